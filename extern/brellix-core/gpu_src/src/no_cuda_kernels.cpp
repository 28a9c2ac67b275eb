// A build without the CUDA form has an empty CUDA kernel table.

#include "kernels/kernel_library.h"

namespace BrellixCore::kernels {

void register_cuda_kernels(gpu::cu_program& /*program*/) {}

}  // namespace BrellixCore::kernels
