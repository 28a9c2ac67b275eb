/*
 * Answers device questions for the OpenCL backend: whether the queue's device is a CPU, and the
 * square tile side the transpose kernel can use. opencl_backend keeps each answer after the first
 * successful query, using an optional and a zero sentinel. It also turns transpose failures into
 * runtime_errors that carry the Renderer::transpose_cl prefix.
 */
#include <render/kernel_backends.h>

#include <stdexcept>
#include <string>

#include <gpu/detail/calls.h>

namespace BrellixCore {

namespace {

// The queue's device, borrowed without a retain, so nothing is left to release.
cl_device_id device_of(const gpu::cl_command_queue& queue, const char* failure)
{
    cl_device_id device_id = nullptr;
    // The caller's failure prefix goes before the OpenCL error name, so each caller reports its
    // own step.
    if (const cl_int result = gpu::detail::opencl_api().get_command_queue_info(
            queue.handle, CL_QUEUE_DEVICE, sizeof device_id, &device_id, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error(failure + gpu::cl_error_name(result));
    return device_id;
}

}  // namespace

bool runs_on_cpu_device(const gpu::cl_command_queue& queue)
{
    const char* failure = "Failed to get the device type: ";
    cl_device_type type = 0;
    if (const cl_int result = gpu::detail::opencl_api().get_device_info(
            device_of(queue, failure), CL_DEVICE_TYPE, sizeof type, &type, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error(failure + gpu::cl_error_name(result));
    // The device type is a bit field, so only the CPU bit is tested.
    return (type & CL_DEVICE_TYPE_CPU) != 0;
}

bool opencl_backend::on_cpu_device()
{
    // Queried on first use; a query that throws leaves the optional empty, so the next call tries
    // again.
    if (!on_cpu_device_) on_cpu_device_ = runs_on_cpu_device(queue);
    return *on_cpu_device_;
}

std::size_t opencl_backend::transpose_tile()
{
    // Zero marks a side not yet computed.
    if (transpose_tile_ != 0) return transpose_tile_;
    try {
        const gpu::cl_device device(device_of(queue, "Failed to get kernel WG size [transpose]: "), true);
        transpose_tile_ = gpu::square_tile_side(program.get_kernel("transpose"), device);
    } catch (const std::runtime_error& e) {
        // A runtime_error from the device or kernel lookup is rethrown with the renderer prefix
        // before its message.
        throw std::runtime_error(std::string("Renderer::transpose_cl: ") + e.what());
    }
    return transpose_tile_;
}

void opencl_backend::throw_transpose_failure(const gpu::kernel_call_error& e)
{
    // A bad argument gives "Renderer::transpose_cl: Failed to set kernel args [transpose]: " plus
    // the error name; a failure at any other step says "Failed to exec kernel".
    const char* what = e.failed_step == gpu::kernel_call_error::step::set_argument
                           ? "Failed to set kernel args"
                           : "Failed to exec kernel";
    throw std::runtime_error(std::string("Renderer::transpose_cl: ") + what +
                             " [transpose]: " + gpu::cl_error_name(e.code));
}

}  // namespace BrellixCore
