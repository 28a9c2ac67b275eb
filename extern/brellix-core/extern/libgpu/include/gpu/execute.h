#pragma once
// Kernel execution on either backend. `execute` only queues work; it never waits.
//
// OpenCL: the arguments are set by index and the kernel enqueued while the kernel object's
// argument lock is held, so renders sharing one kernel object never run with each other's
// arguments. Forms: 2-D over width x height, 1-D, and 2-D with an explicit work-group size
// (with a `local_memory` argument for scratch memory).
// CUDA: the kernel's launcher is called with exactly the argument types of its table row
// (a cu_buffer is passed as its device pointer); other types are refused.

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gpu/buffer.h>
#include <gpu/detail/calls.h>
#include <gpu/objects.h>
#include <gpu/program.h>
#include <gpu/texture.h>

struct float4;  // CUDA's pixel type; kernels take buffers as float4*

namespace BrellixCore::gpu {

// A __local kernel argument of `bytes` bytes (OpenCL only).
struct local_memory {
    std::size_t bytes = 0;
};

// An explicit 2-D work-group launch: global size (a multiple of the local size) and local size.
struct work_groups_2d {
    std::array<std::size_t, 2> global{};
    std::array<std::size_t, 2> local{};
};

// A kernel argument or launch that the OpenCL runtime refused, with the step and the runtime's
// error code, for callers that report it in words of their own.
class kernel_call_error : public std::runtime_error {
public:
    enum class step { set_argument, enqueue };

    kernel_call_error(const std::string& what, step failed, cl_int result)
        : std::runtime_error(what), failed_step(failed), code(result)
    {}

    step failed_step;
    cl_int code;
};

// The side B of square B x B work-groups for a kernel whose only local memory is a B x (B + 1)
// float4 tile passed as its __local argument (transpose): the integer square root of the
// kernel's work-group size, held within the device's work-item sizes and so that the tile fits
// in the device's local memory. At least 1.
std::size_t square_tile_side(std::size_t kernel_work_group_size, std::size_t max_items_x,
                             std::size_t max_items_y, std::uint64_t local_memory_bytes);
// The same from the kernel's and the device's limits; throws with the OpenCL error name.
// The kernel's own CL_KERNEL_LOCAL_MEM_SIZE is not used: it counts the __local arguments of the
// last launch too, so the answer would depend on what ran before.
std::size_t square_tile_side(const cl_kernel& kernel, const cl_device& dev);

namespace detail {

template <typename T>
inline constexpr bool is_cl_texture = false;
template <int N>
inline constexpr bool is_cl_texture<cl_texture<N>> = true;

// Throw kernel_call_error: "Failed to set kernel [name] parameter index", and
// "Failed execute name kernel:" + the OpenCL error name.
void set_kernel_arg(const cl_kernel& kernel, cl_uint index, std::size_t size, const void* value);
void enqueue_kernel(const cl_command_queue& queue, const cl_kernel& kernel, cl_uint dimensions,
                    const std::size_t* global, const std::size_t* local);
[[noreturn]] void throw_cuda_launch_failure(const std::string& kernel_name, int code);

// One argument by index; sizes of 64 bits reach the kernel as their low 32 bits, bool as 0 or 1.
template <typename T>
void set_arg(const cl_kernel& kernel, cl_uint index, const T& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        const cl_uint v = value ? 1u : 0u;
        set_kernel_arg(kernel, index, sizeof v, &v);
    } else if constexpr (std::is_integral_v<V> && sizeof(V) == 8) {
        const cl_uint v = static_cast<cl_uint>(value);
        set_kernel_arg(kernel, index, sizeof v, &v);
    } else if constexpr ((std::is_integral_v<V> || std::is_same_v<V, float>)&&sizeof(V) == 4) {
        set_kernel_arg(kernel, index, sizeof value, &value);
    } else if constexpr (std::is_same_v<V, cl_mem>) {
        set_kernel_arg(kernel, index, sizeof value, &value);
    } else if constexpr (std::is_same_v<V, cl_buffer> || is_cl_texture<V>) {
        set_kernel_arg(kernel, index, sizeof value.handle, &value.handle);
    } else if constexpr (std::is_same_v<V, local_memory>) {
        set_kernel_arg(kernel, index, value.bytes, nullptr);
    } else if constexpr (std::is_trivially_copyable_v<V> && sizeof(V) == 16) {
        set_kernel_arg(kernel, index, sizeof value, &value);  // float4
    } else {
        static_assert(sizeof(V) == 0, "no OpenCL kernel argument of this type");
    }
}

template <typename... Args>
void run_cl(const cl_command_queue& queue, const cl_kernel& kernel, cl_uint dimensions,
            const std::size_t* global, const std::size_t* local, const Args&... args)
{
    if (!kernel.handle)  // a moved-from kernel has neither a handle nor an argument lock
        throw kernel_call_error(
            "Failed execute " + kernel.name + " kernel:" + cl_error_name(CL_INVALID_KERNEL),
            kernel_call_error::step::enqueue, CL_INVALID_KERNEL);
    std::lock_guard<std::mutex> lock(kernel.argument_lock());
    cl_uint index = 0;
    (set_arg(kernel, index++, args), ...);
    enqueue_kernel(queue, kernel, dimensions, global, local);
}

// The type a CUDA launcher takes for a host argument.
template <typename T>
struct cuda_argument {
    using type = std::remove_cvref_t<T>;
    static type convert(const T& value) { return value; }
};
template <>
struct cuda_argument<cu_buffer> {
    using type = ::float4*;
    static type convert(const cu_buffer& value) { return static_cast<::float4*>(value.handle); }
};

}  // namespace detail

// 2-D over width x height; the driver picks the work-group size.
template <typename... Args>
void execute(const cl_command_queue& queue, const cl_kernel& kernel, std::size_t width, std::size_t height,
             const Args&... args)
{
    const std::size_t global[2] = {width, height};
    detail::run_cl(queue, kernel, 2, global, nullptr, args...);
}

// 1-D or 2-D global size; the driver picks the work-group size.
template <std::size_t N, typename... Args>
requires(N == 1 || N == 2) void execute(const cl_command_queue& queue, const cl_kernel& kernel,
                                        const std::array<std::size_t, N>& global, const Args&... args)
{
    detail::run_cl(queue, kernel, static_cast<cl_uint>(N), global.data(), nullptr, args...);
}

// 2-D with an explicit work-group size.
template <typename... Args>
void execute(const cl_command_queue& queue, const cl_kernel& kernel, const work_groups_2d& range,
             const Args&... args)
{
    detail::run_cl(queue, kernel, 2, range.global.data(), range.local.data(), args...);
}

// CUDA: dims are {width, height} for image kernels and {count} for one-dimensional ones.
template <std::size_t N, typename... Args>
void execute(const cu_command_queue& queue, const cu_kernel& kernel, const std::array<std::size_t, N>& dims,
             const Args&... args)
{
    const int code = kernel.call<N, typename detail::cuda_argument<Args>::type...>(
        queue.stream, dims, detail::cuda_argument<Args>::convert(args)...);
    if (code != 0) detail::throw_cuda_launch_failure(kernel.name, code);
}

}  // namespace BrellixCore::gpu
