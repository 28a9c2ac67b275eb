// The one kernel source, compiled as OpenCL at run time and by nvcc ahead of time.
//
// How it is put together
//   - gpu/generic_kernel.h, the backend layer, gives both backends the same device-side names
//     (buffer access, image access, positions, vector maths); read its header comment first.
//   - kernels/common.h holds the constant samplers and kernel constants; kernels/basic.h the
//     kernels that move pixels between buffers and textures; then one file per kernel family.
//   - Every kernel is written exactly "__kernel void name(" on one line: the OpenCL program finds
//     its kernels by that text.
//
// OpenCL: the build preprocesses this file (BRELLIX_OPENCL defined) into macro-free text with
// #line directives and embeds it in brellix_kernels.
//
// CUDA: kernels.cu compiles this file with nvcc and defines one launcher per kernel that runs on
// CUDA. A kernel family lists its launchers in launchers/<family>.rows, one line per kernel:
//     BRELLIX_CUDA_ROW(name, N, argument types in the kernel's order)
// N is 2 for kernels over width x height (16 x 16 blocks) and 1 for one-dimensional kernels
// (blocks of 64). Launcher types follow the kernel's parameters, with DEVICE_BOOL as bool, every
// buffer as float4*, every sampled image as cudaTextureObject_t and every image read texel by
// texel or written as cudaSurfaceObject_t. Each row becomes `launch_<name>` and a row of the CUDA
// kernel table under "<name>", and the table tests call it with exactly those types. Adding a
// kernel to CUDA therefore means adding one line to its family's rows file, nothing else.

#include <gpu/generic_kernel.h>

#include "kernels/common.h"
#include "kernels/basic.h"
#include "kernels/colour_management.h"
#include "kernels/lut_look.h"
#include "kernels/grain.h"
#include "kernels/halation_blur.h"
#include "kernels/grading.h"
