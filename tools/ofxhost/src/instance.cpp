// Effect instances: the parameter store's user edits and their instance-changed calls, renders.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <iostream>

#include <ofxGPURender.h>
#include "objects.h"

namespace ofxhost {

namespace {

// Ids start at 1 and each render takes the next one with fetch_add, so concurrent renders never
// share an id; release_frame_images uses it to find the images taken during that render.
std::atomic<std::uint64_t> next_frame_id{1};

// Makes the render's frame the one clipGetImage serves on this thread, for the call's length.
class FrameScope {
public:
    // Keeps whatever frame was current before and puts it back on destruction, so a nested scope
    // hands the outer frame back when it ends; copying is deleted so that restore happens exactly
    // once.
    explicit FrameScope(RenderFrame* frame) : previous_(current_frame()) { set_current_frame(frame); }
    ~FrameScope() { set_current_frame(previous_); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    RenderFrame* previous_;
};

// Each unrecognised value falls back to the widest case: float channels (4 bytes) and RGBA (4
// channels). For example, a short RGBA view gives 2 * 4 = 8 bytes and a byte alpha view gives 1.
std::size_t bytes_per_pixel(const ImageView& view)
{
    std::size_t channel = 4;
    if (view.pixel_depth == kOfxBitDepthByte) channel = 1;
    if (view.pixel_depth == kOfxBitDepthShort || view.pixel_depth == kOfxBitDepthHalf) channel = 2;
    std::size_t channels = 4;
    if (view.components == kOfxImageComponentRGB) channels = 3;
    if (view.components == kOfxImageComponentAlpha) channels = 1;
    return channel * channels;
}

// Refuses a view the host cannot address: null data, a side outside 1..kMaxSide, rows shorter than
// a pixel row, row steps beyond int, or an origin so far out that its bounds overflow.
void check_view(const ImageView& view, bool opencl, const char* what)
{
    if (view.data == nullptr) throw HostError(std::string(what) + " image has no data");
    if (view.width <= 0 || view.height <= 0 || view.width > Image::kMaxSide || view.height > Image::kMaxSide)
        throw HostError(std::string(what) + " image has a bad size");
    const auto least =
        static_cast<std::ptrdiff_t>(bytes_per_pixel(view) * static_cast<std::size_t>(view.width));
    // Rows may step backwards (an image stored top down), but never overlap.
    if (!opencl && std::abs(view.row_bytes) < least)
        throw HostError(std::string(what) + " image rows are too short");
    if (std::abs(view.row_bytes) > INT_MAX) throw HostError(std::string(what) + " image rows are too long");
    // Its bounds, x + width and y + height, stay integers.
    constexpr int kFarthest = INT_MAX - Image::kMaxSide;
    if (std::abs(view.x) > kFarthest || std::abs(view.y) > kFarthest)
        throw HostError(std::string(what) + " image lies too far out");
}

// The arguments render and sequence-render actions share: scale, status flags and GPU state.
void define_render_args(PropertySet& args, HostProfile profile, bool opencl, void* queue)
{
    args.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    args.define_int(kOfxImageEffectPropSequentialRenderStatus, {0});
    args.define_int(kOfxImageEffectPropInteractiveRenderStatus, {0});
    args.define_int(kOfxImageEffectPropOpenGLEnabled, {0});
    if (!has_gpu_render_properties(profile)) return;
    args.define_int(kOfxImageEffectPropOpenCLEnabled, {opencl ? 1 : 0});
    args.define_pointer(kOfxImageEffectPropOpenCLCommandQueue, queue);
    args.define_int(kOfxImageEffectPropCudaEnabled, {0});
    args.define_pointer(kOfxImageEffectPropCudaStream, nullptr);
}

// A null view marks the clip disconnected and leaves its depth and components as they were.
// Unmapped values equal the mapped ones because the host converts nothing.
void describe_clip_state(Clip& clip, const ImageView* view)
{
    clip.props.set(kOfxImageClipPropConnected, 0, view != nullptr ? 1 : 0);
    if (view == nullptr) return;
    clip.props.set(kOfxImageEffectPropPixelDepth, 0, view->pixel_depth);
    clip.props.set(kOfxImageEffectPropComponents, 0, view->components);
    clip.props.set(kOfxImageClipPropUnmappedPixelDepth, 0, view->pixel_depth);
    clip.props.set(kOfxImageClipPropUnmappedComponents, 0, view->components);
}

}  // namespace

Clip* Effect::find_clip(const std::string& name) const
{
    for (const auto& clip : clips)
        if (clip->name == name) return clip.get();
    return nullptr;
}

// change_depth counts instance-changed calls running at once, so a change delivered while another
// is still being handled goes one level deeper. Past max_change_depth it stops delivering and
// returns kOfxStatFailed.
OfxStatus Effect::deliver_change(const std::string& name, const char* reason)
{
    std::lock_guard lock(edit_mutex);
    // While the instance is being created, no instance-changed call is made, yet the caller sees
    // success.
    if (creating) return kOfxStatOK;
    if (change_depth >= plugin->settings.max_change_depth) {
        const std::string error = "instance-changed calls nested deeper than " +
                                  std::to_string(plugin->settings.max_change_depth) +
                                  " levels (last parameter: " + name + ")";
        std::cerr << "ofxhost: " << error << "\n";
        // Only the first error is kept, so run_user_action reports the root cause rather than the
        // last nested failure.
        if (pending_error.empty()) pending_error = error;
        return kOfxStatFailed;
    }
    ++change_depth;
    {
        std::lock_guard changes_lock(changes_mutex);
        // The record is taken under changes_mutex so that changes() and clear_changes() on another
        // thread see a whole list.
        changes.push_back(ChangeRecord{name, reason, change_depth});
    }
    PropertySet bracket;
    bracket.define_string(kOfxPropChangeReason, {reason});
    PropertySet args;
    args.define_string(kOfxPropType, {kOfxTypeParameter});
    args.define_string(kOfxPropName, {name});
    args.define_string(kOfxPropChangeReason, {reason});
    args.define_double(kOfxPropTime, {0.0});
    args.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    // The begin and end bracket statuses are ignored. Only instance-changed's failure is recorded,
    // and it becomes pending_error while the call itself still returns OK.
    plugin->run(kOfxActionBeginInstanceChanged, handle(), &bracket, nullptr);
    const OfxStatus status = plugin->run(kOfxActionInstanceChanged, handle(), &args, nullptr);
    plugin->run(kOfxActionEndInstanceChanged, handle(), &bracket, nullptr);
    --change_depth;
    if (!succeeded(status) && pending_error.empty())
        pending_error =
            std::string(kOfxActionInstanceChanged) + " for " + name + " failed with " + status_name(status);
    return kOfxStatOK;
}

Instance::Instance(std::shared_ptr<LoadedPlugin> loaded, std::unique_ptr<Effect> effect)
    : loaded_(std::move(loaded)), effect_(std::move(effect))
{}

// A destructor cannot throw, so a failed destroy action is only logged.
Instance::~Instance()
{
    const OfxStatus status = loaded_->run(kOfxActionDestroyInstance, effect_->handle(), nullptr, nullptr);
    if (!succeeded(status))
        std::cerr << "ofxhost: " << kOfxActionDestroyInstance << " failed with " << status_name(status)
                  << "\n";
}

OfxImageEffectHandle Instance::handle() const
{
    return effect_->handle();
}
PropertySet& Instance::properties() const
{
    return effect_->props;
}

std::vector<std::string> Instance::param_names() const
{
    std::vector<std::string> names;
    for (const auto& param : effect_->params.params) names.push_back(param->name);
    return names;
}

namespace {

Param& find_param(const Effect& effect, const std::string& name)
{
    Param* param = effect.params.find(name);
    if (param == nullptr) throw HostError("unknown parameter \"" + name + "\"");
    return *param;
}

}  // namespace

// Bounds stored as int properties are widened to doubles. The type of the minimum decides how both
// the minimum and the maximum are read.
ParamInfo Instance::param(const std::string& name) const
{
    const Param& param = find_param(*effect_, name);
    const PropertySet& p = param.props;
    ParamInfo info;
    info.name = param.name;
    info.type = param.kind->type;
    info.label = p.get_string(kOfxPropLabel);
    info.parent = p.get_string(kOfxParamPropParent);
    info.value = param.current();
    info.secret = p.get_int(kOfxParamPropSecret) != 0;
    info.enabled = p.get_int(kOfxParamPropEnabled) != 0;
    if (param.kind->kind != ValueKind::None) info.default_value = default_value(param);
    if (p.has(kOfxParamPropChoiceOption)) info.options = p.get_strings(kOfxParamPropChoiceOption);
    if (p.has(kOfxParamPropMin)) {
        const bool ints = p.type(kOfxParamPropMin) == PropType::Int;
        for (const char* bound : {kOfxParamPropMin, kOfxParamPropMax}) {
            std::vector<double> values;
            if (ints) {
                for (int v : p.get_ints(bound)) values.push_back(v);
            } else {
                values = p.get_doubles(bound);
            }
            (bound == std::string(kOfxParamPropMin) ? info.min : info.max) = values;
        }
    }
    return info;
}

PropertySet& Instance::param_properties(const std::string& name) const
{
    return find_param(*effect_, name).props;
}

PropertySet& Instance::clip_properties(const std::string& name) const
{
    Clip* clip = effect_->find_clip(name);
    if (clip == nullptr) throw HostError("unknown clip \"" + name + "\"");
    return clip->props;
}

ParamValue Instance::value(const std::string& name) const
{
    return find_param(*effect_, name).current();
}

// Clears errors left by earlier actions, runs `action`, then throws the first error recorded
// during it. The string is cleared after the move because a moved-from string's contents are
// unspecified.
OfxStatus run_user_action(Effect& effect, const std::function<OfxStatus()>& action)
{
    std::lock_guard lock(effect.edit_mutex);
    effect.pending_error.clear();
    const OfxStatus status = action();
    if (!effect.pending_error.empty()) {
        const std::string error = std::move(effect.pending_error);
        effect.pending_error.clear();
        throw HostError(error);
    }
    return status;
}

// A value that fit_value refuses throws before anything changes. The fitted value is stored under
// value_mutex before the change is delivered, so the plug-in's instance-changed call reads the new
// value.
void Instance::user_edit(const std::string& name, const ParamValue& value)
{
    run_user_action(*effect_, [&] {
        Param& param = find_param(*effect_, name);
        ParamValue fitted = value;
        const std::string error = fit_value(param, fitted, false);
        if (!error.empty()) throw HostError(error);
        {
            std::lock_guard value_lock(param.value_mutex);
            param.value = std::move(fitted);
        }
        return effect_->deliver_change(name, kOfxChangeUserEdited);
    });
}

// A push button holds no value, so pressing it only delivers the change.
void Instance::user_press(const std::string& name)
{
    run_user_action(*effect_, [&] {
        const Param& param = find_param(*effect_, name);
        if (std::string(param.kind->type) != kOfxParamTypePushButton)
            throw HostError("parameter \"" + name + "\" is not a push button");
        return effect_->deliver_change(name, kOfxChangeUserEdited);
    });
}

// Returns a copy taken under the lock, so the caller's list stays fixed while new changes arrive.
std::vector<ChangeRecord> Instance::changes() const
{
    std::lock_guard lock(effect_->changes_mutex);
    return effect_->changes;
}

void Instance::clear_changes()
{
    std::lock_guard lock(effect_->changes_mutex);
    effect_->changes.clear();
}

int Instance::unreleased_images() const
{
    return effect_->unreleased_images.load();
}

// Views are checked, and OpenCL support confirmed, before any action runs or any lock is taken.
OfxStatus Instance::render(const RenderRequest& request)
{
    check_view(request.output, request.opencl, "output");
    if (request.source) check_view(*request.source, request.opencl, "source");
    const Plugin plugin(loaded_);
    if (request.opencl && !plugin.supports_opencl())
        throw HostError("the plug-in does not render with OpenCL");
    void* queue = request.opencl ? static_cast<void*>(plugin.opencl().queue()) : nullptr;

    // Serialise renders as far as the plug-in's thread safety asks.
    const std::string safety = effect_->props.get_string(kOfxImageEffectPluginRenderThreadSafety);
    // An empty unique_lock holds nothing, so a fully thread-safe plug-in renders unserialised.
    // Unsafe plug-ins share one mutex across all of their instances, and instance-safe ones lock
    // per effect.
    std::unique_lock<std::mutex> serial;
    if (safety == kOfxImageEffectRenderUnsafe) serial = std::unique_lock(loaded_->unsafe_render_mutex);
    if (safety == kOfxImageEffectRenderInstanceSafe) serial = std::unique_lock(effect_->render_mutex);

    if (Clip* source = effect_->find_clip(kOfxImageEffectSimpleSourceClipName))
        describe_clip_state(*source, request.source ? &*request.source : nullptr);
    if (Clip* output = effect_->find_clip(kOfxImageEffectOutputClipName))
        describe_clip_state(*output, &request.output);

    RenderFrame frame;
    frame.effect = effect_.get();
    frame.time = request.time;
    frame.source = request.source ? &*request.source : nullptr;
    frame.output = &request.output;
    frame.opencl = request.opencl;
    frame.id = next_frame_id.fetch_add(1);
    // Without a requested window, the whole output is rendered; an output at x 10 and 100 wide
    // gives x1 10 and x2 110.
    const OfxRectI window = request.window.value_or(OfxRectI{request.output.x, request.output.y,
                                                             request.output.x + request.output.width,
                                                             request.output.y + request.output.height});

    // Every render is bracketed by begin and end sequence render over its single frame.
    PropertySet sequence;
    sequence.define_double(kOfxImageEffectPropFrameRange, {request.time, request.time});
    sequence.define_double(kOfxImageEffectPropFrameStep, {1.0});
    sequence.define_int(kOfxPropIsInteractive, {0});
    define_render_args(sequence, plugin.profile(), request.opencl, queue);

    PropertySet in;
    in.define_double(kOfxPropTime, {request.time});
    in.define_string(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    in.define_int(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
    in.define_int(kOfxImageEffectPropRenderQualityDraft, {0});
    define_render_args(in, plugin.profile(), request.opencl, queue);

    OfxStatus status =
        loaded_->run(kOfxImageEffectActionBeginSequenceRender, effect_->handle(), &sequence, nullptr);
    // When begin fails, neither render nor end sequence render runs.
    if (!succeeded(status)) return status;
    {
        // The frame is current only for the render action itself, not for the sequence bracket.
        FrameScope scope(&frame);
        status = loaded_->run(kOfxImageEffectActionRender, effect_->handle(), &in, nullptr);
    }
    const OfxStatus end =
        loaded_->run(kOfxImageEffectActionEndSequenceRender, effect_->handle(), &sequence, nullptr);
    // A failed render's status wins; an end failure is reported only when the render itself
    // succeeded.
    if (status == kOfxStatOK && !succeeded(end)) status = end;
    // Images the plug-in fetched for this frame and never released are released here and counted
    // in a warning.
    if (const int left = release_frame_images(frame.id); left > 0)
        std::cerr << "ofxhost: the render left " << left << " image(s) unreleased\n";
    return status;
}

// An output whose size differs from the source is replaced with a new image of the source's size
// first, so both share dimensions and row bytes.
OfxStatus Instance::render_image(const Image& source, Image& output, RenderPlace place, double time)
{
    if (output.width != source.width || output.height != source.height)
        output = Image(source.width, source.height);
    RenderRequest request;
    request.time = time;
    if (place == RenderPlace::HostMemory) {
        // The plug-in only reads the source; the view's pointer is not const by the API's design.
        request.source = const_cast<Image&>(source).view();
        request.output = output.view();
        return render(request);
    }
    // The OpenCL path copies the source into a device buffer and renders into another one. The
    // output buffer reuses the source's row bytes, which is valid because the sizes now match.
    const OpenCLDevice& device = Plugin(loaded_).opencl();
    const ClBuffer source_buffer = device.make_buffer(source.byte_size());
    const ClBuffer output_buffer = device.make_buffer(output.byte_size());
    device.upload(source_buffer, source.rgba.data(), source.byte_size());
    const auto row_bytes = static_cast<std::ptrdiff_t>(source.row_bytes());
    request.source = ImageView{source_buffer.get(), source.width, source.height, row_bytes};
    request.output = ImageView{output_buffer.get(), output.width, output.height, row_bytes};
    request.opencl = true;
    const OfxStatus status = render(request);
    // The queue is finished before downloading so the plug-in's queued work is done. The output is
    // copied back only on success, so a failed render leaves the output's memory untouched.
    device.finish();
    if (status == kOfxStatOK) device.download(output_buffer, output.rgba.data(), output.byte_size());
    return status;
}

// The overlay is made with both the loaded plug-in and this instance's effect.
std::unique_ptr<Overlay> Instance::create_overlay()
{
    return std::unique_ptr<Overlay>(new Overlay(loaded_, *effect_));
}

}  // namespace ofxhost
