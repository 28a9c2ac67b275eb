#include <render/render_entries.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <colorscience/logger.h>
#include <gpu/buffer.h>
#include <gpu/detail/calls.h>

#include <render/kernel_backends.h>
#include <render/load_resources.h>
#include <render/pass_chain.h>

namespace BrellixCore {

std::uint32_t RenderInstanceState::default_random()
{
    return static_cast<std::uint32_t>(std::rand());
}

namespace {

// The offset advanced by a quarter to three quarters of `size`, wrapping.
std::uint64_t jittered(std::uint64_t offset, std::uint32_t random, std::uint32_t size)
{
    if (size == 0) return 0;
    const std::uint32_t half = std::max(size / 2, 1u);
    return (offset + (random % half) + size / 4) % size;
}

// ---------------------------------------------------------------- image checks

constexpr std::int64_t pixel_bytes = 16;

[[noreturn]] void refuse(const std::string& why)
{
    log_message(log_warning, "render", __FILE__, __LINE__, "%s", why.c_str());
    throw std::invalid_argument(why);
}

bool covers(const PixelRect& outer, const PixelRect& inner)
{
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

// Where the window lies in a checked host image.
struct image_window {
    std::int64_t offset = 0;     // bytes from the image's start to the window's first pixel
    std::int64_t row_bytes = 0;  // of the image
};

image_window checked_window(const HostImage& image, const PixelRect& window, const char* name)
{
    const std::string image_name(name);
    if (image.data == nullptr) refuse(image_name + " image has no pixels.");
    const std::int64_t width = std::int64_t{image.bounds.x2} - image.bounds.x1;
    if (width <= 0 || image.bounds.y2 <= image.bounds.y1) refuse(image_name + " image is empty.");
    if (image.row_bytes <= 0 || image.row_bytes % pixel_bytes != 0 || image.row_bytes < pixel_bytes * width ||
        image.row_bytes > std::numeric_limits<std::int32_t>::max())
        refuse(image_name + " image has invalid row bytes: " + std::to_string(image.row_bytes) + ".");
    if (!covers(image.bounds, window)) refuse(image_name + " image does not cover the render window.");
    return {(std::int64_t{window.y1} - image.bounds.y1) * image.row_bytes +
                (std::int64_t{window.x1} - image.bounds.x1) * pixel_bytes,
            image.row_bytes};
}

struct checked_frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    image_window source;
    image_window output;

    // Bytes from a window's first pixel to the end of its last pixel: what lies inside the image.
    std::uint64_t span(const image_window& w) const
    {
        return static_cast<std::uint64_t>(w.row_bytes) * (height - 1) + pixel_bytes * width;
    }
};

// The images of a render in host memory, or in device memory when host_memory is false.
checked_frame check_frame(const RenderSettings& settings, const HostImage& source, const HostImage& output,
                          const PixelRect& window, bool host_memory)
{
    const std::int64_t width = std::int64_t{window.x2} - window.x1;
    const std::int64_t height = std::int64_t{window.y2} - window.y1;
    if (width <= 0 || height <= 0) refuse("The render window is empty.");
    if (width != settings.width || height != settings.height)
        throw std::invalid_argument("The render settings are not of the render window's size.");
    checked_frame frame;
    frame.width = static_cast<std::uint32_t>(width);
    frame.height = static_cast<std::uint32_t>(height);
    frame.source = checked_window(source, window, "Source");
    frame.output = checked_window(output, window, "Output");
    // Device memory has no pointer to a window inside it.
    if (!host_memory && (frame.source.offset != 0 || output.bounds != window))
        refuse("Device images must start at the render window, and the Output must be the window.");
    return frame;
}

// ---------------------------------------------------------------- the backends' transfers

struct opencl_entry {
    using backend = opencl_backend;
    using queue_type = gpu::cl_command_queue;
    using program_type = gpu::cl_program;
    using context_type = gpu::cl_context;
    using buffer_type = gpu::cl_buffer;

    static void make_current(const gpu::device_set&) {}

    // Blocking copies of the first `bytes` of a buffer.
    static void upload(const queue_type& queue, buffer_type& target, const void* host, std::uint64_t bytes)
    {
        if (const cl_int result = gpu::detail::opencl_api().enqueue_write_buffer(
                queue.handle, target.handle, CL_TRUE, 0, bytes, host, 0, nullptr, nullptr);
            result != CL_SUCCESS)
            throw std::runtime_error("Failed to write CPU buffer to OpenCL device buffer: " +
                                     gpu::cl_error_name(result));
    }
    static void download(const queue_type& queue, const buffer_type& source, void* host, std::uint64_t bytes)
    {
        if (const cl_int result = gpu::detail::opencl_api().enqueue_read_buffer(
                queue.handle, source.handle, CL_TRUE, 0, bytes, host, 0, nullptr, nullptr);
            result != CL_SUCCESS)
            throw std::runtime_error("Failed to read OpenCL buffer: " + gpu::cl_error_name(result));
    }
    static buffer_type wrap(void* data, std::uint32_t width, std::uint32_t height, std::int64_t row_bytes)
    {
        return gpu::cl_buffer::wrap(static_cast<cl_mem>(data), width, height,
                                    static_cast<std::uint64_t>(row_bytes));
    }
    // Waits for everything queued so far.
    static void finish(const queue_type& queue)
    {
        if (const cl_int result = gpu::detail::opencl_api().finish(queue.handle); result != CL_SUCCESS)
            throw std::runtime_error("Failed to finish the OpenCL queue: " + gpu::cl_error_name(result));
    }
};

struct cuda_entry {
    using backend = cuda_backend;
    using queue_type = gpu::cu_command_queue;
    using program_type = gpu::cu_program;
    using context_type = gpu::cu_context;
    using buffer_type = gpu::cu_buffer;

    // Host threads may arrive with another device current.
    static void make_current(const gpu::device_set& set)
    {
        const std::int32_t ordinal = std::get<gpu::cu_device>(set.device).ordinal;
        if (const int code = gpu::detail::cuda_api().set_device(ordinal); code != 0)
            gpu::detail::throw_cuda_error("Failed to set device! ", code);
    }
    static void upload(const queue_type&, buffer_type& target, const void* host, std::uint64_t bytes)
    {
        if (const int code = gpu::detail::cuda_api().memcpy(target.handle, host, bytes,
                                                            gpu::detail::cuda_copy_direction::host_to_device);
            code != 0)
            gpu::detail::throw_cuda_error("Failed to copy CPU buffer to Cuda device memory: ", code);
    }
    static void download(const queue_type&, const buffer_type& source, void* host, std::uint64_t bytes)
    {
        if (const int code = gpu::detail::cuda_api().memcpy(host, source.handle, bytes,
                                                            gpu::detail::cuda_copy_direction::device_to_host);
            code != 0)
            gpu::detail::throw_cuda_error("Failed to copy Cuda GPU buffer to CPU memory: ", code);
    }
    static buffer_type wrap(void* data, std::uint32_t width, std::uint32_t height, std::int64_t row_bytes)
    {
        return gpu::cu_buffer::wrap(data, width, height, static_cast<std::uint64_t>(row_bytes));
    }
    // Waits for everything queued so far on the queue's stream.
    static void finish(const queue_type& queue)
    {
        if (const int code = gpu::detail::cuda_api().stream_synchronize(queue.stream); code != 0)
            gpu::detail::throw_cuda_error("Failed to finish the Cuda stream: ", code);
    }
};

// The host's pixels enter the working buffer: the window of `source` copied into `target`, each
// in its own pitch, NaN and infinite samples made 0 and enormous ones held on the way
// (copy_source). The LUT export's lattice is the plug-in's own colours in [0, 1]: it needs none.
template <typename Backend>
void enter_source(Backend& backend, const typename Backend::buffer_type& source,
                  typename Backend::buffer_type& target)
{
    kernels::launch::copy_source(backend, dims2{target.width, target.height}, source, target,
                                 static_cast<unsigned>(target.width), static_cast<unsigned>(target.height),
                                 static_cast<int>(source.pitch), static_cast<int>(target.pitch), false);
}

// Whether the render holds objects the chain writes besides the image (see load_resources.h).
bool holds_work_objects(const ResourceSet& resources)
{
    return resources.holds(ResourceId::pass_in) || resources.holds(ResourceId::hal_input_tex);
}

// Waits for a render's queue before its leased work objects go back, on every way out of the
// render: `finish` on success (a failed wait throws), else the destructor, which never throws and
// logs a failed wait at ERR. Declared after what holds the leases, so it runs first.
template <typename Entry>
class finish_before_leases_return {
public:
    finish_before_leases_return(const typename Entry::queue_type& queue, bool leases_written)
        : queue_(queue), pending_(leases_written)
    {}
    finish_before_leases_return(const finish_before_leases_return&) = delete;
    finish_before_leases_return& operator=(const finish_before_leases_return&) = delete;

    void finish()
    {
        if (!pending_) return;
        pending_ = false;
        Entry::finish(queue_);
    }

    ~finish_before_leases_return()
    {
        if (!pending_) return;
        try {
            Entry::finish(queue_);
        } catch (const std::exception& e) {
            log_message(log_error, "render", __FILE__, __LINE__, "%s", e.what());
        }
    }

private:
    const typename Entry::queue_type& queue_;
    bool pending_;
};

// ---------------------------------------------------------------- the entries, once

// What both host entries do before their images meet the device: the images checked, their row
// bytes in the settings, the device current, the resources prepared and the grain moved.
template <typename Entry>
struct prepared_frame {
    checked_frame frame;
    // Looked up once, before the queue: a device set whose set-up failed has no program
    // registered and perhaps no queue, and its renders fail with the registry's
    // "invalid unordered_map<K, T> key".
    const gpu::program& program;
    const typename Entry::queue_type& queue;
    typename Entry::backend backend;
    ResourceSet resources;

    prepared_frame(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                   RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                   const PixelRect& window, bool host_memory)
        : frame(check_frame(settings, source, output, window, host_memory)),
          program(core.program_for(set)),
          queue(std::get<typename Entry::queue_type>(set.queue)),
          backend(queue, std::get<typename Entry::program_type>(program)),
          resources(prepare(core, set, settings, host_memory))
    {
        if (!(settings.grain_strength > 0.0f)) return;
        const auto& map =
            resources.get<typename Entry::backend::template texture_type<2>>(ResourceId::grain_map);
        jitter_grain_offset(instance, static_cast<std::uint32_t>(map.width),
                            static_cast<std::uint32_t>(map.height), settings);
    }

    ResourceSet prepare(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                        bool host_memory) const
    {
        settings.host_memory = host_memory;
        settings.src_row_bytes = static_cast<std::int32_t>(frame.source.row_bytes);
        settings.dst_row_bytes = static_cast<std::int32_t>(frame.output.row_bytes);
        Entry::make_current(set);
        return load_resources(core.resources(), static_cast<std::uint64_t>(set.key), queue, program,
                              settings);
    }
};

template <typename Entry>
void render_host_memory_on(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                           RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                           const PixelRect& window)
{
    prepared_frame<Entry> p(core, set, settings, instance, source, output, window, true);
    const checked_frame& frame = p.frame;
    auto& pass_in = p.resources.template get<typename Entry::buffer_type>(ResourceId::pass_in);
    auto& pass_out = p.resources.template get<typename Entry::buffer_type>(ResourceId::pass_out);

    const std::lock_guard<std::mutex> lock(instance.instance_mutex);
    // The window's rows in the Source's row pitch; nothing beyond the window's last pixel is read.
    Entry::upload(p.queue, pass_in, static_cast<const std::byte*>(source.data) + frame.source.offset,
                  frame.span(frame.source));
    enter_source(p.backend, pass_in, pass_out);
    run_pass_chain(p.backend, held_resources<typename Entry::backend>(p.resources), pass_in, pass_out,
                   settings);

    // The window's rows back in the Output's pitch; pixels outside the window stay as they are.
    std::byte* const target = static_cast<std::byte*>(output.data) + frame.output.offset;
    const std::uint64_t row = pixel_bytes * frame.width;
    if (frame.output.row_bytes == static_cast<std::int64_t>(row)) {
        Entry::download(p.queue, pass_out, target, row * frame.height);
        return;
    }
    std::vector<std::byte> rows(frame.span(frame.output));
    Entry::download(p.queue, pass_out, rows.data(), rows.size());
    for (std::uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(target + y * frame.output.row_bytes, rows.data() + y * frame.output.row_bytes, row);
}

template <typename Entry>
void render_host_buffers_on(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                            RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                            const PixelRect& window)
{
    prepared_frame<Entry> p(core, set, settings, instance, source, output, window, false);
    const checked_frame& frame = p.frame;
    // Leased work objects are given back (with p) only once the work that writes them is done:
    // another queue of the device may lease them next. That holds when the chain throws after
    // queueing work too.
    finish_before_leases_return<Entry> wait(p.queue, holds_work_objects(p.resources));
    const auto source_buffer = Entry::wrap(source.data, frame.width, frame.height, frame.source.row_bytes);
    auto output_buffer = Entry::wrap(output.data, frame.width, frame.height, frame.output.row_bytes);
    enter_source(p.backend, source_buffer, output_buffer);
    // Without a scratch of its own the chain writes none (see writes_second_buffer).
    auto& second = p.resources.holds(ResourceId::pass_in)
                       ? p.resources.template get<typename Entry::buffer_type>(ResourceId::pass_in)
                       : output_buffer;
    run_pass_chain(p.backend, held_resources<typename Entry::backend>(p.resources), second, output_buffer,
                   settings);
    wait.finish();
}

template <typename Entry>
void render_lut_on(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                   std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings)
{
    if (pixels.size() != std::uint64_t{width} * height)
        throw std::invalid_argument("The LUT lattice does not hold width x height colours.");
    // The lattice is its own scratch: nothing may write a second buffer.
    settings.grain_strength = 0.0f;
    settings.softness = 0.0f;
    settings.hal_active = false;
    settings.host_memory = false;

    Entry::make_current(set);
    const auto& kernels = std::get<typename Entry::program_type>(program);
    const auto& queue = std::get<typename Entry::queue_type>(set.queue);
    typename Entry::buffer_type lattice(std::get<typename Entry::context_type>(set.context), width, height);
    Entry::upload(queue, lattice, pixels.data(), lattice.size);
    ResourceSet resources =
        load_resources(core.resources(), static_cast<std::uint64_t>(set.key), queue, program, settings);
    typename Entry::backend backend(queue, kernels);
    run_pass_chain(backend, held_resources<typename Entry::backend>(resources), lattice, lattice, settings);
    Entry::download(queue, lattice, pixels.data(), lattice.size);
}

// The entries without suffix take the CUDA form for a CUDA device, else the OpenCL form (which
// refuses a set without a backend with std::bad_variant_access).
bool on_cuda(const gpu::device_set& set)
{
    return std::holds_alternative<gpu::cu_device>(set.device);
}

}  // namespace

void jitter_grain_offset(RenderInstanceState& instance, std::uint32_t grain_map_width,
                         std::uint32_t grain_map_height, RenderSettings& settings)
{
    const std::lock_guard<std::mutex> lock(instance.instance_mutex);
    instance.grain_col_offset = jittered(instance.grain_col_offset, instance.random(), grain_map_width);
    instance.grain_row_offset = jittered(instance.grain_row_offset, instance.random(), grain_map_height);
    settings.grain_col_offset = instance.grain_col_offset;
    settings.grain_row_offset = instance.grain_row_offset;
}

void render_host_memory_cl(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                           RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                           const PixelRect& window)
{
    render_host_memory_on<opencl_entry>(core, set, settings, instance, source, output, window);
}

void render_host_memory_cu(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                           RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                           const PixelRect& window)
{
    render_host_memory_on<cuda_entry>(core, set, settings, instance, source, output, window);
}

void render_host_memory(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                        RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                        const PixelRect& window)
{
    (on_cuda(set) ? render_host_memory_cu : render_host_memory_cl)(core, set, settings, instance, source,
                                                                   output, window);
}

void render_host_buffers_cl(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                            RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                            const PixelRect& window)
{
    render_host_buffers_on<opencl_entry>(core, set, settings, instance, source, output, window);
}

void render_host_buffers_cu(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                            RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                            const PixelRect& window)
{
    render_host_buffers_on<cuda_entry>(core, set, settings, instance, source, output, window);
}

void render_host_buffers(CoreContext& core, gpu::device_set& set, RenderSettings& settings,
                         RenderInstanceState& instance, const HostImage& source, const HostImage& output,
                         const PixelRect& window)
{
    (on_cuda(set) ? render_host_buffers_cu : render_host_buffers_cl)(core, set, settings, instance, source,
                                                                     output, window);
}

void render_lut_cl(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                   std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings)
{
    render_lut_on<opencl_entry>(core, set, program, width, height, pixels, settings);
}

void render_lut_cu(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                   std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings)
{
    render_lut_on<cuda_entry>(core, set, program, width, height, pixels, settings);
}

void render_lut(CoreContext& core, gpu::device_set& set, const gpu::program& program, std::uint32_t width,
                std::uint32_t height, std::vector<host_float4>& pixels, RenderSettings& settings)
{
    (on_cuda(set) ? render_lut_cu : render_lut_cl)(core, set, program, width, height, pixels, settings);
}

}  // namespace BrellixCore
