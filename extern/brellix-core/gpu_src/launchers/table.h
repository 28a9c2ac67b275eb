// Every row of the CUDA kernel table, family by family. Include with BRELLIX_CUDA_ROW defined;
// this file has no include guard on purpose.
#include "launchers/basic.rows"
#include "launchers/colour_management.rows"
#include "launchers/lut_look.rows"
#include "launchers/grain.rows"
#include "launchers/halation_blur.rows"
#include "launchers/grading.rows"
