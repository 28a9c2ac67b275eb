#pragma once

// How a curve text's curve goes on past its outer points: the render and the on-screen drawing
// both carry it to x -0.1 and 1.1 along its end segments, so the spline keeps the end slopes at
// 0 and 1.
//
// Which points make the end segments differs on purpose. The render sorts every point of the text
// by x and works its right end from the last point; the drawing takes the points in their order
// while x increases (nothing more of the text is drawn) and works its right end from the point
// before the last. The on-screen controls write only increasing points, for which both take the
// same end segments.

#include <math/vector.h>

namespace BrellixCore::paramtext {

inline constexpr float curve_start_x = -0.1f;
inline constexpr float curve_end_x = 1.1f;

// The height at `x` of the line through `anchor` and `other`, worked from the anchor in single
// precision: (other.y - anchor.y) / (other.x - anchor.x) x (x - anchor.x) + anchor.y. Two points
// that share x give the anchor's height (a flat end).
float along_end_segment(const math::vector2<float>& anchor, const math::vector2<float>& other, float x);

}  // namespace BrellixCore::paramtext
