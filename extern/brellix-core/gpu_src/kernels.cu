// The CUDA form of the kernel library: the one kernel source compiled by nvcc, and one launcher
// per row of the kernel table (kernel_library/kernel_table.h) that CUDA starts, registered by
// the kernel's name.

#include <gpu/program.h>
#include <kernel_library/kernel_library.h>
#include <kernel_library/kernel_params.h>

#include "kernels.h"
#include "src/cuda_launch.cuh"

namespace BrellixCore::kernels {
namespace {

template <params::backends Where, class Dims, auto Kernel, class... Kinds>
void register_row(gpu::cu_program& program, const char* name)
{
    if constexpr (Where != params::opencl_only)
        program.register_kernel(name,
                                &cuda_launch<Dims, Kernel, typename params::cuda_kinds<Kinds...>::type>::run);
}

}  // namespace

void register_cuda_kernels(gpu::cu_program& program)
{
    using namespace params;
#define BRELLIX_KERNEL(name, where, dims, ...) register_row<where, dims, ::name, __VA_ARGS__>(program, #name);
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL
}

}  // namespace BrellixCore::kernels
