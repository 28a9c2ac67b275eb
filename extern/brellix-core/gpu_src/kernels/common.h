// Constant samplers and kernel constants shared by every kernel family.

DEFINE_SAMPLER(sampler_curves_texture,
               CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR);
DEFINE_SAMPLER(sampler_texture_normalized,
               CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR);
DEFINE_SAMPLER(sampler_texture_normalized2,
               CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR);
DEFINE_SAMPLER(sampler_texture_unnormalized,
               CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST);
DEFINE_SAMPLER(sampler_grain_map, CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST);
DEFINE_SAMPLER(sampler_grain_curve,
               CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR);
DEFINE_SAMPLER(sampler_blur_in, CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_LINEAR);
DEFINE_SAMPLER(sampler_blur_out, CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_LINEAR);

// Data range ids, shared with the host.
#include <kernel_library/data_range_ids.h>
__constant const int limited = BRELLIX_DATA_RANGE_LIMITED;
__constant const int full = BRELLIX_DATA_RANGE_FULL;
// Rec. 709 luma weights.
__constant const float3 luminance_coefs = FLOAT3_CONSTANT(0.2126f, 0.7152f, 0.0722f);
// Smallest chroma difference that counts as a colour rather than grey.
__constant const float epsilon = 1e-6f;
// The Source's finite samples enter the working buffer held within +-this: far above any film's
// top, and small enough that the chain's sums, matrices and blends (even a product of two such
// values) stay finite. The largest float turned into infinity in the film LUT's colour blend and
// the frame into NaN.
__constant const float largest_source_magnitude = 1e12f;
// Black offset of the Cineon encoding, 10^((95 - 685) / 300).
__constant const float cineon_black_offset = 0.010797751623294f;
// pi and pi / 2. The SBS_ names are the kernel source's established ones, kept on purpose.
__constant const float SBS_M_PI = 3.14159265358979323846264338327950288f;
__constant const float SBS_M_PI_2 = 1.57079632679489661923132169163975144f;
