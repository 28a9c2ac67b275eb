#include "gpu/execute.h"

#include "gpu/detail/calls.h"

namespace BrellixCore::gpu::detail {

void set_kernel_arg(const cl_kernel& kernel, cl_uint index, std::size_t size, const void* value)
{
    if (opencl_api().set_kernel_arg(kernel.handle, index, size, value) != CL_SUCCESS)
        throw std::runtime_error("Failed to set kernel [" + kernel.name + "] parameter " + std::to_string(index));
}

void enqueue_kernel(const cl_command_queue& queue, const cl_kernel& kernel, cl_uint dimensions,
                    const std::size_t* global, const std::size_t* local)
{
    if (const cl_int result = opencl_api().enqueue_nd_range_kernel(queue.handle, kernel.handle, dimensions, nullptr, global,
                                                               local, 0, nullptr, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed execute " + kernel.name + " kernel:" + cl_error_name(result));
}

void throw_cuda_launch_failure(const std::string& kernel_name, int code)
{
    throw std::runtime_error("Failed execute " + kernel_name + " kernel:" + cuda_error_text(code));
}

} // namespace BrellixCore::gpu::detail
