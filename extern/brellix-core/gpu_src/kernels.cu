// The CUDA form of the kernel library: the one kernel source compiled by nvcc, one launcher per
// row of the kernel table (launchers/*.rows) and the registration of those rows.

#include <array>
#include <cstddef>

#include <gpu/program.h>
#include <kernel_library/kernel_library.h>

#include "kernels.h"
#include "launchers/launch.cuh"

namespace BrellixCore::kernels {

#define BRELLIX_CUDA_ROW(name, N, ...)                                                                 \
    cudaError_t (*const launch_##name)(cudaStream_t, const std::array<std::size_t, N>&, __VA_ARGS__) = \
        &launch<N, ::name, __VA_ARGS__>;
#include "launchers/table.h"
#undef BRELLIX_CUDA_ROW

void register_cuda_kernels(gpu::cu_program& program)
{
#define BRELLIX_CUDA_ROW(name, N, ...) program.register_kernel(#name, launch_##name);
#include "launchers/table.h"
#undef BRELLIX_CUDA_ROW
}

}  // namespace BrellixCore::kernels
