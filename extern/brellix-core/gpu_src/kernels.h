// The one kernel source, compiled as OpenCL at run time and by nvcc ahead of time.
//
// How it is put together
//   - gpu/generic_kernel.h, the backend layer, gives both backends the same device-side names
//     (buffer access, image access, positions, vector maths); read its header comment first.
//   - kernels/common.h holds the constant samplers and kernel constants; kernels/basic.h the
//     kernels that move pixels between buffers and textures; then one file per kernel family.
//   - What a family must agree on with the host is written once in a header of
//     include/kernel_library that both include (halation_disc.h, data_range_ids.h); the OpenCL
//     text is preprocessed with it in.
//   - Every kernel is written exactly "__kernel void name(" on one line: the OpenCL program finds
//     its kernels by that text.
//
// OpenCL: the build preprocesses this file (BRELLIX_OPENCL defined) into macro-free text with
// #line directives and embeds it in brellix_kernels.
//
// The kernel table lists every kernel once: kernel_library/table/<family>.rows, one line per
// kernel,
//     BRELLIX_KERNEL(name, backends, dims, parameter kinds in the kernel's order)
// (the words are explained in kernel_library/kernel_params.h). From it kernels.cu makes one CUDA
// launcher per kernel that CUDA starts, registered under "<name>", and kernel_library/launch.h
// one typed launch per kernel for every backend. Adding a kernel therefore means writing it here
// and adding one line to its family's rows file, nothing else.

#include <gpu/generic_kernel.h>

#include "kernels/common.h"
#include "kernels/basic.h"
#include "kernels/colour_management.h"
#include "kernels/lut_look.h"
#include "kernels/grain.h"
#include "kernels/halation_blur.h"
#include "kernels/grading.h"
