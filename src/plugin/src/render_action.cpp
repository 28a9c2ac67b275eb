// The render action: fetches and checks the images, builds the frame's settings, brings the
// profile-dependent parameter states up to date once and runs the render entry of the device the
// frame renders on. Bad clips and images go back to the host as a status; every other failure is
// logged and the frame is reported as failed, so a host never takes an Output left unwritten for
// a rendered frame.
#include <plugin/BrellixPlugin.h>

#include <colorscience/logger.h>
#include <render/CoreContext.h>
#include <render/render_entries.h>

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

HostImage host_image(const OFX::Image& image)
{
    const OfxRectI& b = image.getBounds();
    return {image.getPixelData(), {b.x1, b.y1, b.x2, b.y2}, image.getRowBytes()};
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
    // Without an image on either side (an unconnected Source) nothing can be written.
    if (!source || !output) fail(kOfxStatFailed, "no image to render");

    const OfxRectI& window = args.renderWindow;
    // The window must also lie inside the source, or the entries would read past its pixels.
    if (empty(window) || !inside(window, output->getBounds()) || !inside(window, source->getBounds())) {
        log_message(log_warning, "BrellixPlugin::render", __FILE__, __LINE__,
                    "renderWindow not within dstBounds");
        fail(kOfxStatFailed, "renderWindow not within dstBounds");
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
        fail(kOfxStatFailed, e.what());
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
    // Cleared only after a sync that did not throw: a failed sync is tried again by the next frame.
    if (profile_dirty_) {
        sync_profile_state(settings);
        profile_dirty_ = false;
    }
    const HostImage source_image = host_image(source);
    const HostImage output_image = host_image(output);
    const PixelRect pixels{window.x1, window.y1, window.x2, window.y2};
    if (args.isEnabledOpenCLRender || args.isEnabledCudaRender) {
        // The host's queue or stream, borrowed for this frame: the set never releases them.
        const HostQueue host{args.isEnabledOpenCLRender, static_cast<cl_command_queue>(args.pOpenCLCmdQ),
                             args.isEnabledCudaRender, static_cast<CUstream_st*>(args.pCudaStream)};
        gpu::device_set set = core_.renderer_for_host_queue(host);
        render_host_buffers(core_, set, settings, render_state_, source_image, output_image, pixels);
        core_.release_device_resources(set.key);
    } else {
        gpu::device_set& set = core_.software_renderer();
        render_host_memory(core_, set, settings, render_state_, source_image, output_image, pixels);
        core_.release_device_resources(set.key);
    }
}

}  // namespace BrellixCore
