#pragma once
// The kernel library: the embedded OpenCL source and the CUDA kernel table, and the programs
// made from them.

#include <string_view>

#include <gpu/program.h>

namespace BrellixCore::kernels {

// The preprocessed OpenCL kernel source, macro-free, with #line directives.
std::string_view opencl_source();

// Registers every row of the CUDA kernel table (nothing in a build without the CUDA form).
void register_cuda_kernels(gpu::cu_program& program);

// The library as gpu::create_program takes it.
const gpu::kernel_library& library();

}  // namespace BrellixCore::kernels

namespace BrellixCore::gpu {

// The program of the kernel library for a device (see gpu::create_program).
program create_program(const device& dev, const context& ctx);

}  // namespace BrellixCore::gpu
