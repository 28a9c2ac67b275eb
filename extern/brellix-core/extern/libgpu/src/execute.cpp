#include <gpu/execute.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <gpu/detail/calls.h>
#include <platform/process.h>

namespace BrellixCore::gpu {

std::size_t square_tile_side(std::size_t kernel_work_group_size, std::size_t max_items_x,
                             std::size_t max_items_y, std::uint64_t local_memory_bytes)
{
    std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(kernel_work_group_size)));
    while (side * side > kernel_work_group_size)  // exact integer square root
        --side;
    while ((side + 1) * (side + 1) <= kernel_work_group_size) ++side;
    side = std::min({side, max_items_x, max_items_y});
    while (side > 1 && static_cast<std::uint64_t>(side) * (side + 1) * 16 > local_memory_bytes) --side;
    return std::max<std::size_t>(side, 1);
}

std::size_t square_tile_side(const cl_kernel& kernel, const cl_device& dev)
{
    auto query = [&](auto&& call, const char* what) {
        if (const cl_int result = call(); result != CL_SUCCESS)
            throw std::runtime_error(std::string("Failed to get ") + what + " [" + kernel.name +
                                     "]: " + cl_error_name(result));
    };
    // One size per work-item dimension: at least three, but a device may have more.
    std::size_t items_bytes = 0;
    query(
        [&] {
            return detail::opencl_api().get_device_info(dev.id, CL_DEVICE_MAX_WORK_ITEM_SIZES, 0, nullptr,
                                                        &items_bytes);
        },
        "work-item sizes");
    std::vector<std::size_t> items(std::max<std::size_t>(items_bytes / sizeof(std::size_t), 2), 1);
    query(
        [&] {
            return detail::opencl_api().get_device_info(dev.id, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                                                        items.size() * sizeof(std::size_t), items.data(),
                                                        nullptr);
        },
        "work-item sizes");
    cl_ulong device_local = 0;
    query(
        [&] {
            return detail::opencl_api().get_device_info(dev.id, CL_DEVICE_LOCAL_MEM_SIZE, sizeof device_local,
                                                        &device_local, nullptr);
        },
        "local memory size");
    return square_tile_side(kernel.work_group_size(dev), items[0], items[1], device_local);
}

}  // namespace BrellixCore::gpu

namespace BrellixCore::gpu::detail {

void set_kernel_arg(const cl_kernel& kernel, cl_uint index, std::size_t size, const void* value)
{
    if (const cl_int result = opencl_api().set_kernel_arg(kernel.handle, index, size, value);
        result != CL_SUCCESS)
        throw kernel_call_error(
            "Failed to set kernel [" + kernel.name + "] parameter " + std::to_string(index),
            kernel_call_error::step::set_argument, result);
}

namespace {

// Whether the queue's device is PoCL's, which builds a kernel for its first launch (its kernel
// cache cold) by starting the system linker and waiting for it.
bool builds_by_starting_the_linker(const cl_command_queue& queue)
{
    cl_device_id device = nullptr;
    cl_platform_id platform = nullptr;
    char name[256] = {};
    return opencl_api().get_command_queue_info(queue.handle, CL_QUEUE_DEVICE, sizeof device, &device, nullptr) ==
               CL_SUCCESS &&
           opencl_api().get_device_info(device, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr) ==
               CL_SUCCESS &&
           opencl_api().get_platform_info(platform, CL_PLATFORM_NAME, sizeof name - 1, name, nullptr) ==
               CL_SUCCESS &&
           std::string_view(name) == "Portable Computing Language";
}

}  // namespace

void enqueue_kernel(const cl_command_queue& queue, const cl_kernel& kernel, cl_uint dimensions,
                    const std::size_t* global, const std::size_t* local)
{
    // In a host process that ignores SIGCHLD the kernel reaps that linker itself, PoCL's wait for it
    // fails and PoCL ends the host (an abort): the launch is refused instead, saying why.
    if (platform::children_reaped_by_kernel() && builds_by_starting_the_linker(queue))
        throw std::runtime_error("Failed execute " + kernel.name +
                                 " kernel: the host process ignores SIGCHLD, so the OpenCL runtime (PoCL), "
                                 "which builds kernels by starting the system linker and waiting for it, "
                                 "cannot build them");
    if (const cl_int result = opencl_api().enqueue_nd_range_kernel(
            queue.handle, kernel.handle, dimensions, nullptr, global, local, 0, nullptr, nullptr);
        result != CL_SUCCESS)
        throw kernel_call_error("Failed execute " + kernel.name + " kernel:" + cl_error_name(result),
                                kernel_call_error::step::enqueue, result);
}

void throw_cuda_launch_failure(const std::string& kernel_name, int code)
{
    throw std::runtime_error("Failed execute " + kernel_name + " kernel:" + cuda_error_text(code));
}

}  // namespace BrellixCore::gpu::detail
