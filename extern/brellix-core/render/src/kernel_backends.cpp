#include <render/kernel_backends.h>

#include <gpu/detail/calls.h>

namespace BrellixCore {

std::size_t opencl_backend::transpose_tile()
{
    if (transpose_tile_ != 0) return transpose_tile_;
    // The queue's device, borrowed without a retain, so nothing is left to release.
    cl_device_id device_id = nullptr;
    if (const cl_int result = gpu::detail::opencl_api().get_command_queue_info(
            queue_.handle, CL_QUEUE_DEVICE, sizeof device_id, &device_id, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to get kernel WG size [transpose]: " + gpu::cl_error_name(result));
    const gpu::cl_device device(device_id, true);
    transpose_tile_ = gpu::square_tile_side(program_.get_kernel("transpose"), device);
    return transpose_tile_;
}

}  // namespace BrellixCore
