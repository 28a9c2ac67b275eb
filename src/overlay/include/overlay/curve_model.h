#pragma once
// The editing rules of a tone curve's control points in the graph's unit square, apart from any
// drawing: picking, moving, inserting and the hit test against the drawn curve.

#include <math/pchip_spline.h>
#include <math/vector.h>
#include <paramtext/param_text.h>

#include <cstdint>
#include <vector>

namespace BrellixCore::overlay {

using curve_points = std::vector<math::vector2<double>>;

inline constexpr std::size_t max_curve_points = 10;
// The least x distance between neighbours, which the readers of curve texts hold texts to.
inline constexpr double min_point_gap = paramtext::curve_point_least_gap;

// The point nearest (gx, gy) among those within `box` in x and in y (compared in single
// precision); the first of equally near ones; -1 for none.
std::int32_t pick_point(const curve_points& points, double gx, double gy, float box);

// Moves point i to (gx, gy) clamped to the unit square. The first point snaps to the nearest of
// the top, left and bottom edges, the last to the top, right or bottom edge; x then stays at
// least `min_point_gap` from both neighbours, or halfway between them when they are closer than
// twice that, so no two points share an x; last, x is held in the unit square, whatever the
// neighbours. For points as a curve text reads (paramtext::read_curve_text), the text
// written from the result reads again. An index outside the list changes nothing.
void move_point(curve_points& points, std::int32_t i, double gx, double gy);

// Inserts (gx, gy) before the first point with a greater x. Refused (-1) when the curve already
// has `max_curve_points`, a neighbour's x lies within `min_point_gap` or the point lies outside
// the unit square; else the new index.
std::int32_t insert_point(curve_points& points, double gx, double gy);

// The knots of the displayed curve: the points in order while x strictly increases, with one
// point extrapolated linearly through the first two at x -0.1 and one through the last two at
// x 1.1, all in single precision. Empty when fewer than two increasing points remain (which no
// list read from a curve text or edited here has): paramtext/curve_ends.h.
std::vector<math::vector2<float>> display_knots(const curve_points& points);

inline constexpr std::int32_t on_curve = 8;

// `on_curve` when (gx, gy) lies within 0.05 of the curve between its end points (in y against
// the displayed curve for three or more points, as distance to the segment for two), else -1.
// The corner (0, 0) exactly is never on the curve.
std::int32_t hit_test_curve(const curve_points& points, const math::pchip_spline<float>& display, double gx,
                            double gy);

}  // namespace BrellixCore::overlay
