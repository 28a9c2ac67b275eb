#pragma once

// The two matrix builders every colour conversion rests on.

#include <array>

#include <math/matrix.h>
#include <math/vector.h>

namespace colorscience {

// The Bradford cone-response matrix, and its inverse as the published seven-decimal table
// (stored, not computed, so adaptations match the published matrices).
const math::matrix4<float>& bradford_matrix();
const math::matrix4<float>& bradford_inverse_matrix();

// Linear RGB in the given primaries to CIE XYZ, scaled so that RGB (1, 1, 1) maps to the white
// point with Y = 1 (the normalised primary matrix). Arguments are CIE xy: red, green, blue and
// white, in that order. A y of 0 gives non-finite elements.
math::matrix4<float> rgb_to_xyz_matrix(const math::vector2<float>& red, const math::vector2<float>& green,
                                       const math::vector2<float>& blue, const math::vector2<float>& white);

// Convenience form over the four chromaticities as the gamut tables hold them.
math::matrix4<float> rgb_to_xyz_matrix(const std::array<math::vector2<float>, 4>& primaries_and_white);

// Bradford chromatic adaptation: maps an XYZ colour seen under src_white (CIE XYZ) to the
// corresponding colour under dst_white. Result = B^-1 * D * B, D the ratio of the cone responses.
math::matrix4<float> bradford_adaptation(const math::vector3<float>& src_white,
                                         const math::vector3<float>& dst_white);

}  // namespace colorscience
