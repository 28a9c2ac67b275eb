// The image-effect suite: effects, clips, the images of the render in progress, image memory.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "objects.h"

namespace ofxhost {

namespace {

// Images handed out by clipGetImage, keyed by their handle so that a release of an unknown or
// already released handle is refused before anything is dereferenced.
struct LentImage {
    // Ties the image to the render that lent it, so release_frame_images can reclaim every image
    // of one render at once.
    std::uint64_t frame_id = 0;
    // The effect whose unreleased_images count rose when the image was lent; the release lowers
    // the same effect's count.
    Effect* effect = nullptr;
    // The property set whose handle the plug-in receives; its address is this entry's key in
    // lent_images.
    PropertySet props;
};
// Guards lent_images, since images may be fetched and released from the threads multiThread
// spawns.
std::mutex lent_images_mutex;
// Each value is held by unique_ptr, so a LentImage and its props never move when the map rehashes,
// and the key stays the address of the live props.
std::unordered_map<const void*, std::unique_ptr<LentImage>> lent_images;

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* props)
{
    Effect* effect = object_from<Effect>(h);
    if (effect == nullptr) return kOfxStatErrBadHandle;
    if (props == nullptr) return kOfxStatErrValue;
    *props = effect->props.handle();
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* params)
{
    Effect* effect = object_from<Effect>(h);
    if (effect == nullptr) return kOfxStatErrBadHandle;
    if (params == nullptr) return kOfxStatErrValue;
    *params = effect->params.handle();
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* props)
{
    Effect* effect = object_from<Effect>(h);
    // Clips may be defined only on a context descriptor; any other kind of effect, like an invalid
    // handle, gets kOfxStatErrBadHandle.
    if (effect == nullptr || effect->kind != EffectKind::ContextDescriptor) return kOfxStatErrBadHandle;
    if (name == nullptr) return kOfxStatErrValue;
    // Defining a name a second time makes no duplicate; the existing clip's properties are
    // returned.
    Clip* clip = effect->find_clip(name);
    if (clip == nullptr) {
        auto made = std::make_unique<Clip>();
        made->name = name;
        made->owner = effect;
        define_clip_descriptor(made->props, name);
        clip = made.get();
        // The vector holds unique_ptrs, so a clip's address, and with it the handles already given
        // out, stays put as the vector grows.
        effect->clips.push_back(std::move(made));
    }
    if (props != nullptr) *props = clip->props.handle();
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* out,
                        OfxPropertySetHandle* props)
{
    Effect* effect = object_from<Effect>(h);
    if (effect == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrValue;
    Clip* clip = effect->find_clip(name);
    // A name that was never defined on this effect gets kOfxStatErrUnknown.
    if (clip == nullptr) return kOfxStatErrUnknown;
    *out = clip->handle();
    if (props != nullptr) *props = clip->props.handle();
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* props)
{
    Clip* clip = object_from<Clip>(h);
    if (clip == nullptr) return kOfxStatErrBadHandle;
    if (props == nullptr) return kOfxStatErrValue;
    *props = clip->props.handle();
    return kOfxStatOK;
}

// Clips are matched by name, and only the output clip and the simple source clip have images; any
// other clip gets null, and clipGetImage then fails.
const ImageView* frame_view(const RenderFrame& frame, const Clip& clip)
{
    if (clip.name == kOfxImageEffectOutputClipName) return frame.output;
    if (clip.name == kOfxImageEffectSimpleSourceClipName) return frame.source;
    return nullptr;
}

// The time and region are ignored: the result is always the whole image of the current render.
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime, const OfxRectD*, OfxPropertySetHandle* image)
{
    Clip* clip = object_from<Clip>(h);
    if (clip == nullptr) return kOfxStatErrBadHandle;
    if (image == nullptr) return kOfxStatErrValue;
    RenderFrame* frame = current_frame();
    // Images exist only within a render of the clip's own instance.
    if (frame == nullptr || frame->effect != clip->owner) return kOfxStatFailed;
    const ImageView* view = frame_view(*frame, *clip);
    if (view == nullptr) return kOfxStatFailed;

    // Every call lends a new image, even for the same clip in the same render, and each one needs
    // its own release.
    auto lent = std::make_unique<LentImage>();
    lent->frame_id = frame->id;
    lent->effect = frame->effect;
    PropertySet& p = lent->props;
    p.define_string(kOfxPropType, {kOfxTypeImage});
    p.define_string(kOfxImageEffectPropPixelDepth, {view->pixel_depth});
    p.define_string(kOfxImageEffectPropComponents, {view->components});
    p.define_string(kOfxImageEffectPropPreMultiplication, {kOfxImageUnPreMultiplied});
    p.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    p.define_double(kOfxImagePropPixelAspectRatio, {1.0});
    p.define_pointer(kOfxImagePropData, view->data);
    // Bounds are x1, y1, x2, y2 with the far edges exclusive: a view at 0,0 that is 1920 wide and
    // 1080 high gives 0, 0, 1920, 1080, and the region of definition is the same.
    const std::vector<int> bounds{view->x, view->y, view->x + view->width, view->y + view->height};
    p.define_int(kOfxImagePropBounds, bounds);
    p.define_int(kOfxImagePropRegionOfDefinition, bounds);
    p.define_int(kOfxImagePropRowBytes, {static_cast<int>(view->row_bytes)});
    p.define_string(kOfxImagePropField, {kOfxImageFieldNone});
    // An output clip named Output in render 7 gives "Output:7"; two images of the same clip in the
    // same render share this identifier.
    p.define_string(kOfxImagePropUniqueIdentifier, {clip->name + ":" + std::to_string(frame->id)});
    *image = p.handle();
    // The count rises before the entry is stored. Moving the unique_ptr into the map does not move
    // the LentImage, so the handle in *image stays valid.
    frame->effect->unreleased_images.fetch_add(1);
    std::lock_guard lock(lent_images_mutex);
    lent_images.emplace(&p, std::move(lent));
    return kOfxStatOK;
}

// The handle is looked up before anything is dereferenced, so an unknown handle, or one already
// released, gets kOfxStatErrBadHandle.
OfxStatus clipReleaseImage(OfxPropertySetHandle h)
{
    std::unique_ptr<LentImage> released;
    {
        std::lock_guard lock(lent_images_mutex);
        auto it = lent_images.find(h);
        if (it == lent_images.end()) return kOfxStatErrBadHandle;
        // The entry is removed under the lock; its LentImage and PropertySet are destroyed when
        // `released` goes out of scope, after the lock is gone.
        released = std::move(it->second);
        lent_images.erase(it);
    }
    released->effect->unreleased_images.fetch_sub(1);
    return kOfxStatOK;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD* bounds)
{
    Clip* clip = object_from<Clip>(h);
    if (clip == nullptr) return kOfxStatErrBadHandle;
    if (bounds == nullptr) return kOfxStatErrValue;
    RenderFrame* frame = current_frame();
    // During a render of the clip's own instance, the clip spans its image's bounds.
    if (frame != nullptr && frame->effect == clip->owner) {
        if (const ImageView* view = frame_view(*frame, *clip)) {
            *bounds = OfxRectD{double(view->x), double(view->y), double(view->x + view->width),
                               double(view->y + view->height)};
            return kOfxStatOK;
        }
    }
    // Outside a render the clips span the project.
    const Effect* effect = clip->owner;
    if (effect == nullptr || !effect->props.has(kOfxImageEffectPropProjectExtent)) return kOfxStatFailed;
    *bounds = OfxRectD{0, 0, effect->props.get_double(kOfxImageEffectPropProjectExtent, 0),
                       effect->props.get_double(kOfxImageEffectPropProjectExtent, 1)};
    return kOfxStatOK;
}

int abortRender(OfxImageEffectHandle)
{
    // Always 0: the host never asks a render to stop.
    return 0;
}

struct ImageMemory : Tagged<0x494d454d> {
    void* data = nullptr;
    // Counts the locks that have not been unlocked; data never moves, whatever the count.
    int locks = 0;
    std::mutex mutex;
};

// The effect handle is not used. Zero bytes are allocated as one, so a null pointer means malloc
// failed.
OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* out)
{
    if (out == nullptr) return kOfxStatErrValue;
    auto memory = std::make_unique<ImageMemory>();
    memory->data = std::malloc(bytes != 0 ? bytes : 1);
    // If malloc fails, the unique_ptr frees the ImageMemory on return, so nothing leaks.
    if (memory->data == nullptr) return kOfxStatErrMemory;
    *out = reinterpret_cast<OfxImageMemoryHandle>(memory.release());
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h)
{
    ImageMemory* memory = object_from<ImageMemory>(h);
    if (memory == nullptr) return kOfxStatErrBadHandle;
    // The data is freed whatever the lock count is.
    std::free(memory->data);
    delete memory;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** out)
{
    ImageMemory* memory = object_from<ImageMemory>(h);
    if (memory == nullptr) return kOfxStatErrBadHandle;
    if (out == nullptr) return kOfxStatErrValue;
    std::lock_guard lock(memory->mutex);
    ++memory->locks;
    *out = memory->data;
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h)
{
    ImageMemory* memory = object_from<ImageMemory>(h);
    if (memory == nullptr) return kOfxStatErrBadHandle;
    std::lock_guard lock(memory->mutex);
    // An unlock at zero is ignored, so the count never goes negative.
    if (memory->locks > 0) --memory->locks;
    return kOfxStatOK;
}

// Null on every thread until set_current_frame gives that thread a frame.
thread_local RenderFrame* this_thread_frame = nullptr;

}  // namespace

const OfxImageEffectSuiteV1& image_effect_suite()
{
    // The entries must follow the order of the fields of OfxImageEffectSuiteV1. abortRender
    // returns an int and is installed without Guard.
    static const OfxImageEffectSuiteV1 suite = {
        Guard<getPropertySet>::call,
        Guard<getParamSet>::call,
        Guard<clipDefine>::call,
        Guard<clipGetHandle>::call,
        Guard<clipGetPropertySet>::call,
        Guard<clipGetImage>::call,
        Guard<clipReleaseImage>::call,
        Guard<clipGetRegionOfDefinition>::call,
        abortRender,
        Guard<imageMemoryAlloc>::call,
        Guard<imageMemoryFree>::call,
        Guard<imageMemoryLock>::call,
        Guard<imageMemoryUnlock>::call,
    };
    return suite;
}

RenderFrame* current_frame()
{
    return this_thread_frame;
}
void set_current_frame(RenderFrame* frame)
{
    this_thread_frame = frame;
}

// Removes every image still lent from the render frame_id, under the lock, and destroys them after
// the lock is released, when `left` goes out of scope.
int release_frame_images(std::uint64_t frame_id)
{
    std::vector<std::unique_ptr<LentImage>> left;
    {
        std::lock_guard lock(lent_images_mutex);
        for (auto it = lent_images.begin(); it != lent_images.end();) {
            if (it->second->frame_id == frame_id) {
                left.push_back(std::move(it->second));
                it = lent_images.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Returns how many images were left unreleased: with three lent in a render and one released,
    // it returns 2.
    return static_cast<int>(left.size());
}

}  // namespace ofxhost
