#include <kernel_library/kernel_library.h>

namespace BrellixCore::kernels {

const gpu::kernel_library& library()
{
    static const gpu::kernel_library kernels{opencl_source(), &register_cuda_kernels};
    return kernels;
}

}  // namespace BrellixCore::kernels

namespace BrellixCore::gpu {

program create_program(const device& dev, const context& ctx)
{
    return create_program(dev, ctx, kernels::library());
}

}  // namespace BrellixCore::gpu
