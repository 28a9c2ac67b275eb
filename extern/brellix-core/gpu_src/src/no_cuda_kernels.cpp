// A build without the CUDA form has an empty CUDA kernel table.

#include <kernel_library/kernel_library.h>

namespace BrellixCore::kernels {

void register_cuda_kernels(gpu::cu_program& /*program*/) {}

}  // namespace BrellixCore::kernels
