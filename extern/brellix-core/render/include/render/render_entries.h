#pragma once
// The render entries: one frame through resource preparation and the pass chain on one device
// set, for the three places a frame can be in. Nothing here knows OpenFX: the render action
// describes its images with HostImage and its render window with PixelRect.
//
// - Host-memory images (`render_host_memory`): the window of the Source is uploaded to the
//   device set's device (the plug-in's own, key 555), rendered there and the result read back
//   into the window of the Output. Renders of one instance are ordered by its mutex from upload
//   to read-back.
// - Host device buffers (`render_host_buffers`): the images live on the host's OpenCL device or
//   CUDA device; the frame is rendered in place into the Output on the host's queue or stream,
//   and the entry returns without waiting.
// - LUT export (`render_lut`): a lattice of colours in host memory rendered on the export's own
//   device set, its resources cached under the set's key (42, the export's).
// On every entry the Source (or lattice) enters the device's working buffer with its NaN and
// infinite samples made 0, so that no such pixel spreads through the blurs, and its finite samples
// held within +-1e12, so that none overflows in the chain's arithmetic.
// Each has an OpenCL (`_cl`) and a CUDA (`_cu`) form; the forms without suffix choose by the
// device set's device. A context, queue, program or resource of the other backend throws
// std::bad_variant_access; a device set without a registered program (a failed set-up of the
// plug-in's own device) throws std::out_of_range "invalid unordered_map<K, T> key" first. Every failure is an exception; resources taken are given back, owned
// buffers released and the instance's mutex unlocked on the way out.
//
// Images are checked before anything is read: the window must be non-empty and inside the images
// (as below), row bytes positive, a multiple of 16, at least 16 x the image's width and at most
// 2^31 - 1; a bad image is refused with a warning in the log (tag "render") and
// std::invalid_argument, never read past. `settings.width` and `settings.height` must be the
// window's size.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <gpu/objects.h>
#include <gpu/program.h>

#include <render/CoreContext.h>
#include <render/device_objects.h>
#include <render/RenderSettings.h>

namespace BrellixCore {

// Pixels x1 <= x < x2, y1 <= y < y2 (OpenFX's OfxRectI).
struct PixelRect {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A host's float RGBA image (16 bytes a pixel).
struct HostImage {
    // Host memory, or for host device buffers a cl_mem or a CUDA device pointer. It holds pixel
    // (bounds.x1, bounds.y1) at its start.
    void* data = nullptr;
    PixelRect bounds;            // the pixels the image holds
    std::int64_t row_bytes = 0;  // bytes from the start of one row to the next
};

// What the entries use of the effect instance that asks for the render.
struct RenderInstanceState {
    using random_source = std::function<std::uint32_t()>;

    // Orders the instance's host-memory renders and guards the grain offsets.
    std::mutex instance_mutex;
    // Where the grain map starts in this instance's next frame; moved by every frame with grain.
    std::uint64_t grain_col_offset = 0;
    std::uint64_t grain_row_offset = 0;
    // The random source of the grain offsets: the C library's rand, never seeded, unless a test
    // gives its own.
    random_source random = default_random;

    static std::uint32_t default_random();
};

// Moves the instance's grain offsets by a quarter to three quarters of the grain map (less one
// texel) along each axis, wrapping, and copies them into the settings; under the instance's mutex.
// A map narrower or lower than 2 texels moves by a quarter of its size (0 for 1 texel), never
// dividing by zero.
void jitter_grain_offset(RenderInstanceState& instance, std::uint32_t grain_map_width,
                         std::uint32_t grain_map_height, RenderSettings& settings);

// Host-memory images on `set` (registered in `core`). The Source must cover the window; the
// Output must too; only the window's pixels of the Output are written. Sets the settings'
// host_memory and row bytes from the images.
void render_host_memory(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                        RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                        const PixelRect& window);
void render_host_memory_cl(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                           RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                           const PixelRect& window);
void render_host_memory_cu(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                           RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                           const PixelRect& window);

// Host device buffers on the host's device set (from `renderer_for_host_queue`). Device memory is
// addressed from the image's start, so the window must be the Output's bounds and start at the
// Source's first pixel. The chain's scratch is a work buffer of the plug-in's own, never the
// Source. Queues the work and returns; the host waits for it. A render that writes work objects
// (halation, a scratch buffer) waits for its queue or stream before giving them back, so the next
// render that leases them, perhaps on another queue of the device, cannot overlap it; a render
// that fails after queueing work waits too (a failed wait is then logged at ERR, and the render's
// own exception leaves).
void render_host_buffers(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                         RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                         const PixelRect& window);
void render_host_buffers_cl(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                            RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                            const PixelRect& window);
void render_host_buffers_cu(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                            RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                            const PixelRect& window);

// The LUT export's lattice: `pixels` (width x height colours, width N x N and height N for an
// N-point LUT, from identity_lattice) rendered in place on the export's device set and program,
// with resources under the set's key (the export gives its set key 42). Grain, softness and
// halation are switched off in `settings`, so the lattice is its own scratch.
// std::invalid_argument when `pixels` is not width x height colours.
void render_lut(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings);
void render_lut_cl(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                   std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings);
void render_lut_cu(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                   std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings);

}  // namespace BrellixCore
