#pragma once

// Curve helpers of the render side: lookup tables from control points, the periodic hue curve
// and the identity test of the user curves.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <math/constrained_cubic_spline.h>
#include <math/pchip_spline.h>
#include <math/vector.h>

namespace BrellixCore {

// n evenly spaced samples (position i / (n - 1), value) of the natural cubic spline through the
// control points (increasing x within 0 .. 1), clamped to [lo, hi] (NaN becomes lo). Before the
// first and after the last control x the curve holds its end values. Equal x values are pulled
// apart by 0.001; two points get their midpoint inserted. Throws std::invalid_argument with fewer
// than two points or samples.
std::vector<math::vector2<float>> sample_curve(const std::vector<math::vector2<float>>& points,
                                               std::uint32_t n, float lo, float hi);

// A periodic PCHIP curve over the hue circle (range 0 to 1, 500 table entries) from
// (hue position, value) pairs in percent. Pairs within 1e-6 of (0, 0) are unused, as are pairs
// whose position is NaN; each used pair is shifted by -0.1 of the circle and repeated one period
// to either side.
math::pchip_spline<float> build_hue_curve(std::span<const math::vector2<float>> hue_pairs);

// Whether two points differ after each coordinate is rounded to six decimals. NaN differs.
bool points_differ(const math::vector2<float>& a, const math::vector2<float>& b);

// A user curve (two anchors around the user's points) is the identity when its first two user
// points are (0, 0) and (1, 1) after rounding. Fewer than three points count as the identity.
bool is_identity_curve(const math::ispline<float>& curve);

// The first curve of [first, last) that is not the identity, or last.
template <typename Iterator>
Iterator find_non_identity_curve(Iterator first, Iterator last)
{
    return std::find_if_not(first, last,
                            [](const math::ispline<float>& curve) { return is_identity_curve(curve); });
}

}  // namespace BrellixCore
