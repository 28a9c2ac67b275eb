#include <gpu/buffer.h>

#include <limits>
#include <string>
#include <stdexcept>
#include <utility>

#include <gpu/detail/calls.h>
#include "release.h"

namespace BrellixCore::gpu {

using detail::cuda_api;
using detail::opencl_api;
using detail::throw_cuda_error;

buffer_layout buffer_layout::of(std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
                                pixel_format format)
{
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    if (h != 0 && (row_bytes > max / h || w > max / h))
        throw std::length_error("Buffer size does not fit in 64 bits");
    buffer_layout layout;
    layout.count = w * h;
    layout.size = row_bytes * h;
    layout.row_pitch = row_bytes;
    layout.width = w;
    layout.height = h;
    layout.pitch = row_bytes / pixel_bytes(format);
    return layout;
}

namespace {

// The layout of a buffer that kernels may address: pixel (x, y) is element y * pitch + x, so a
// pitch shorter than a row would let them reach past the memory.
buffer_layout addressable_layout(std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
                                 pixel_format format)
{
    const buffer_layout layout = buffer_layout::of(w, h, row_bytes, format);
    if (layout.pitch < w)
        throw std::invalid_argument("Row pitch of " + std::to_string(row_bytes) + " bytes is shorter than " +
                                    std::to_string(w) + " pixels");
    return layout;
}

// Row pitch of tightly packed float4 rows.
std::uint64_t float4_row_pitch(std::uint64_t width)
{
    if (width > std::numeric_limits<std::uint64_t>::max() / 16)
        throw std::length_error("Buffer size does not fit in 64 bits");
    return width * 16;
}

template <typename Buffer>
void move_fields(Buffer& target, Buffer& source) noexcept
{
    static_cast<buffer_layout&>(target) = static_cast<const buffer_layout&>(source);
    target.borrowed = source.borrowed;
    target.handle = std::exchange(source.handle, nullptr);
}

cl_mem create_cl_memory(const cl_context& ctx, std::uint64_t size)
{
    cl_int result = CL_SUCCESS;
    cl_mem memory = opencl_api().create_buffer(ctx.handle, CL_MEM_READ_WRITE, size, nullptr, &result);
    if (result != CL_SUCCESS)
        throw std::runtime_error("Failed to create OCL memory buffer: " + cl_error_name(result));
    return memory;
}

void* create_cu_memory(std::uint64_t size)
{
    void* memory = nullptr;
    if (const int result = cuda_api().malloc(&memory, size); result != 0)
        throw_cuda_error("Failed to allocate Cuda GPU memory: ", result);
    return memory;
}

}  // namespace

// ---------------------------------------------------------------- cl_buffer

cl_buffer::cl_buffer(const cl_context& ctx, std::uint64_t n) : cl_buffer(ctx, n, 1) {}

cl_buffer::cl_buffer(const cl_context& ctx, std::uint64_t w, std::uint64_t h)
    : cl_buffer(ctx, w, h, float4_row_pitch(w), pixel_format::float4)
{}

cl_buffer::cl_buffer(const cl_context& ctx, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
                     pixel_format format)
    : buffer_layout(addressable_layout(w, h, row_bytes, format))
{
    handle = create_cl_memory(ctx, size);
}

cl_buffer cl_buffer::wrap(cl_mem host_memory, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes)
{
    cl_buffer wrapped;
    static_cast<buffer_layout&>(wrapped) = addressable_layout(w, h, row_bytes, pixel_format::float4);
    wrapped.handle = host_memory;
    wrapped.borrowed = true;
    return wrapped;
}

cl_buffer::cl_buffer(cl_buffer&& other) noexcept
{
    move_fields(*this, other);
}

cl_buffer& cl_buffer::operator=(cl_buffer&& other) noexcept
{
    if (this != &other) {
        release();
        move_fields(*this, other);
    }
    return *this;
}

cl_buffer::~cl_buffer()
{
    release();
}

void cl_buffer::release() noexcept
{
    if (!borrowed)
        detail::release_opencl_object(opencl_api().release_mem_object, handle, "cl_buffer",
                                      "Failed to release OpenCL memory! %s");
    handle = nullptr;
}

void write(const cl_command_queue& queue, cl_buffer& target, const void* host)
{
    if (const cl_int result = opencl_api().enqueue_write_buffer(queue.handle, target.handle, CL_TRUE, 0,
                                                                target.size, host, 0, nullptr, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to write CPU buffer to OpenCL device buffer: " +
                                 cl_error_name(result));
}

void read(const cl_command_queue& queue, const cl_buffer& source, void* host)
{
    if (const cl_int result = opencl_api().enqueue_read_buffer(queue.handle, source.handle, CL_TRUE, 0,
                                                               source.size, host, 0, nullptr, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to read OpenCL buffer: " + cl_error_name(result));
}

// ---------------------------------------------------------------- cu_buffer

cu_buffer::cu_buffer(const cu_context& ctx, std::uint64_t n) : cu_buffer(ctx, n, 1) {}

cu_buffer::cu_buffer(const cu_context& ctx, std::uint64_t w, std::uint64_t h)
    : cu_buffer(ctx, w, h, float4_row_pitch(w), pixel_format::float4)
{}

cu_buffer::cu_buffer(const cu_context& /*ctx*/, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
                     pixel_format format)
    : buffer_layout(addressable_layout(w, h, row_bytes, format))
{
    handle = create_cu_memory(size);
}

cu_buffer cu_buffer::wrap(void* host_memory, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes)
{
    cu_buffer wrapped;
    static_cast<buffer_layout&>(wrapped) = addressable_layout(w, h, row_bytes, pixel_format::float4);
    wrapped.handle = host_memory;
    wrapped.borrowed = true;
    return wrapped;
}

cu_buffer::cu_buffer(cu_buffer&& other) noexcept
{
    move_fields(*this, other);
}

cu_buffer& cu_buffer::operator=(cu_buffer&& other) noexcept
{
    if (this != &other) {
        release();
        move_fields(*this, other);
    }
    return *this;
}

cu_buffer::~cu_buffer()
{
    release();
}

void cu_buffer::release() noexcept
{
    if (handle && !borrowed)
        if (const int result = cuda_api().free(handle); result != 0)
            detail::log_cuda_release_failure(result, "cu_buffer", "Failed to free cuda buffer! %s");
    handle = nullptr;
}

void write(const cu_command_queue& /*queue: the copy is synchronous on the default stream*/,
           cu_buffer& target, const void* host)
{
    if (const int result =
            cuda_api().memcpy(target.handle, host, target.size, detail::cuda_copy_direction::host_to_device);
        result != 0)
        throw_cuda_error("Failed to copy CPU buffer to Cuda device memory: ", result);
}

void read(const cu_command_queue& /*queue: the copy is synchronous on the default stream*/,
          const cu_buffer& source, void* host)
{
    if (const int result =
            cuda_api().memcpy(host, source.handle, source.size, detail::cuda_copy_direction::device_to_host);
        result != 0)
        throw_cuda_error("Failed to copy Cuda GPU buffer to CPU memory: ", result);
}

}  // namespace BrellixCore::gpu
