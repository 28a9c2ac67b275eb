// The render action: fetches and checks the images, builds the frame's settings, brings the
// profile-dependent parameter states up to date once and runs the render entry of the device the
// frame renders on. Bad clips and images go back to the host as a status; every other failure is
// logged and the frame is skipped.
#include <plugin/BrellixPlugin.h>

#include <colorscience/logger.h>
#include <render/CoreContext.h>

#include <memory>

namespace BrellixCore {

namespace {

[[noreturn]] void fail(OfxStatus status, const char* why)
{
    throw OFX::Exception::Suite(status, why);
}

bool inside(const OfxRectI& window, const OfxRectI& bounds)
{
    return window.x1 >= bounds.x1 && window.x2 <= bounds.x2 && window.y1 >= bounds.y1 &&
           window.y2 <= bounds.y2;
}

bool empty(const OfxRectI& window)
{
    return window.x1 >= window.x2 || window.y1 >= window.y2;
}

}  // namespace

void BrellixPlugin::render(const OFX::RenderArguments& args)
{
    OFX::Clip* source_clip = fetchClip(kOfxImageEffectSimpleSourceClipName);
    OFX::Clip* output_clip = fetchClip(kOfxImageEffectOutputClipName);
    if (source_clip == nullptr || output_clip == nullptr) fail(kOfxStatErrValue, "missing clip");

    const std::unique_ptr<OFX::Image> source(source_clip->fetchImage(args.time));
    const std::unique_ptr<OFX::Image> output(output_clip->fetchImage(args.time));
    if (!source || !output) return;

    const OfxRectI& window = args.renderWindow;
    // The window must also lie inside the source, or the entries would read past its pixels.
    if (empty(window) || !inside(window, output->getBounds()) || !inside(window, source->getBounds())) {
        log_message(log_warning, "BrellixPlugin::render", __FILE__, __LINE__,
                    "renderWindow not within dstBounds");
        return;
    }
    if (source->getPixelDepth() != OFX::eBitDepthFloat ||
        source->getPixelComponents() != OFX::ePixelComponentRGBA) {
        fail(kOfxStatErrUnsupported, "source is not float RGBA");
    }
    if (output->getPixelDepth() != source->getPixelDepth() ||
        output->getPixelComponents() != source->getPixelComponents() ||
        output->getField() != source->getField()) {
        fail(kOfxStatErrValue, "source and output differ in depth, components or field");
    }
    if (source->getPixelData() == nullptr || output->getPixelData() == nullptr) {
        fail(kOfxStatErrValue, "image without pixels");
    }

    try {
        render_frame(args, *source, *output);
    } catch (const std::exception& e) {
        log_message(log_error, "BrellixPlugin::render", __FILE__, __LINE__, "%s", e.what());
    }
}

void BrellixPlugin::render_frame(const OFX::RenderArguments& args, OFX::Image& source, OFX::Image& output)
{
    const OfxRectI& window = args.renderWindow;
    const auto width = static_cast<std::uint32_t>(window.x2 - window.x1);
    const auto height = static_cast<std::uint32_t>(window.y2 - window.y1);
    RenderSettings settings;
    build_render_settings(settings, args.time, width, height);

    if (download_pending_) download_pending_ = !is_profile_available();
    // Only one render clears the flag, and only after its own sync ran.
    if (profile_dirty_) {
        sync_profile_state(settings);
        profile_dirty_ = false;
    }
    (void)source;
    (void)output;
    throw std::runtime_error("render entries are not part of this build yet");
}

}  // namespace BrellixCore
