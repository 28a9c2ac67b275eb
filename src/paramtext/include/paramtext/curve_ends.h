#pragma once

// How a curve text's curve goes on past its outer points: the render and the on-screen drawing
// both carry it to x -0.1 and 1.1 along its end segments, so the spline keeps the end slopes at
// 0 and 1.
//
// Both take the end segments through the first two and the last two points: the reader of
// curve texts (param_text.h, read_curve_text) takes only x values that increase, and the
// on-screen controls keep their points so. The render works the right end's line from the last
// point, the drawing from the point before the last.

#include <math/vector.h>

namespace BrellixCore::paramtext {

inline constexpr float curve_start_x = -0.1f;
inline constexpr float curve_end_x = 1.1f;

// The height at `x` of the line through `anchor` and `other`, worked from the anchor in single
// precision: (other.y - anchor.y) / (other.x - anchor.x) x (x - anchor.x) + anchor.y. Two points
// that share x give the anchor's height (a flat end).
float along_end_segment(const math::vector2<float>& anchor, const math::vector2<float>& other, float x);

}  // namespace BrellixCore::paramtext
