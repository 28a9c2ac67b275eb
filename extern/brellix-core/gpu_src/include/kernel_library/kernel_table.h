// Every row of the kernel table, family by family. Include with BRELLIX_KERNEL defined; this file
// has no include guard on purpose. A row reads
//     BRELLIX_KERNEL(name, backends, dims, parameter kinds in the kernel's order)
// with the words of kernel_library/kernel_params.h: backends is both, opencl_only or cuda_only
// (the backend that starts the kernel; the OpenCL program compiles every kernel all the same),
// dims is dims_2d (over width x height), dims_1d (over columns or rows) or groups_2d (explicit
// square work-groups), and each parameter kind names one argument. The rows are the one list
// the CUDA kernel table and the typed launches (kernel_library/launch.h) are made from.
#include <kernel_library/table/basic.rows>
#include <kernel_library/table/colour_management.rows>
#include <kernel_library/table/lut_look.rows>
#include <kernel_library/table/grain.rows>
#include <kernel_library/table/halation_blur.rows>
#include <kernel_library/table/grading.rows>
