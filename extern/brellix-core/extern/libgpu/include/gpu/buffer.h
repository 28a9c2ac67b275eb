#pragma once
// Device buffers of float4 (16-byte) or half4 (8-byte) pixels with a row pitch, and the
// whole-buffer transfers between host memory and the device.

#include <CL/cl.h>

#include <cstdint>
#include <variant>

#include <gpu/objects.h>

namespace BrellixCore::gpu {

enum class pixel_format { float4, half4 };

// Bytes of one pixel.
constexpr std::uint64_t pixel_bytes(pixel_format format)
{
    return format == pixel_format::half4 ? 8 : 16;
}

// The geometry every buffer carries; `pitch` is the row pitch in pixels that kernels receive.
struct buffer_layout {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t row_pitch = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t pitch = 0;

    // w x h pixels, rows `row_bytes` bytes apart. Throws std::length_error when the size does not
    // fit in 64 bits. Buffers themselves also refuse a pitch shorter than a row of w pixels
    // (std::invalid_argument), which kernels would address past the memory.
    static buffer_layout of(std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes, pixel_format format);
};

class cl_buffer : public buffer_layout {
public:
    cl_mem handle = nullptr;
    bool borrowed = false;

    cl_buffer() = default;
    // One row of n float4 pixels.
    cl_buffer(const cl_context& ctx, std::uint64_t n);
    // width x height float4 pixels, tightly packed.
    cl_buffer(const cl_context& ctx, std::uint64_t w, std::uint64_t h);
    // width x height pixels of the format, rows `row_pitch` bytes apart (uninitialised).
    cl_buffer(const cl_context& ctx, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
              pixel_format format);
    // A host's memory object: borrowed, never released.
    static cl_buffer wrap(cl_mem host_memory, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes);

    cl_buffer(cl_buffer&& other) noexcept;
    cl_buffer& operator=(cl_buffer&& other) noexcept;
    ~cl_buffer();

private:
    void release() noexcept;
};

class cu_buffer : public buffer_layout {
public:
    void* handle = nullptr;  // device pointer
    bool borrowed = false;

    cu_buffer() = default;
    // The same forms as cl_buffer, so code over both backends makes buffers alike. The context
    // is not used: CUDA allocates on the calling thread's current device.
    cu_buffer(const cu_context& ctx, std::uint64_t n);
    cu_buffer(const cu_context& ctx, std::uint64_t w, std::uint64_t h);
    cu_buffer(const cu_context& ctx, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes,
              pixel_format format);
    static cu_buffer wrap(void* host_memory, std::uint64_t w, std::uint64_t h, std::uint64_t row_bytes);

    cu_buffer(cu_buffer&& other) noexcept;
    cu_buffer& operator=(cu_buffer&& other) noexcept;
    ~cu_buffer();

private:
    void release() noexcept;
};

using buffer = std::variant<std::monostate, cu_buffer, cl_buffer>;

// Blocking copies of the whole buffer (`size` bytes, the bytes between rows included). The CUDA
// forms are synchronous copies on the default stream whatever queue is passed.
void write(const cl_command_queue& queue, cl_buffer& target, const void* host);
void read(const cl_command_queue& queue, const cl_buffer& source, void* host);
void write(const cu_command_queue& queue, cu_buffer& target, const void* host);
void read(const cu_command_queue& queue, const cu_buffer& source, void* host);

}  // namespace BrellixCore::gpu
