#include <gpu/execute.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gpu/detail/calls.h>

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

void enqueue_kernel(const cl_command_queue& queue, const cl_kernel& kernel, cl_uint dimensions,
                    const std::size_t* global, const std::size_t* local)
{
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
