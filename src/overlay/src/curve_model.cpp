/*
 * Edits and tests a curve held as points in the unit square, which move_point and insert_point
 * keep in increasing x: picking, moving and inserting points, building display knots for a spline,
 * and testing a pen against the drawn curve. All coordinates are graph units, 0 to 1 on both axes.
 */
#include <overlay/curve_model.h>
#include <paramtext/curve_ends.h>

#include <algorithm>
#include <cmath>

namespace BrellixCore::overlay {

// Only points whose x and y are each within box of the pen are candidates. Of those, the one
// nearest in straight-line distance wins, and on equal distances the earlier index stays; -1 when
// no point is close enough.
std::int32_t pick_point(const curve_points& points, double gx, double gy, float box)
{
    std::int32_t best = -1;
    double best_distance = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float dx = static_cast<float>(gx - points[i].x);
        const float dy = static_cast<float>(gy - points[i].y);
        if (std::abs(dx) > box || std::abs(dy) > box) continue;
        const double distance = std::hypot(gx - points[i].x, gy - points[i].y);
        if (best == -1 || distance < best_distance) {
            best = static_cast<std::int32_t>(i);
            best_distance = distance;
        }
    }
    return best;
}

void move_point(curve_points& points, std::int32_t i, double gx, double gy)
{
    if (i < 0 || static_cast<std::size_t>(i) >= points.size()) return;
    double x = std::clamp(gx, 0.0, 1.0);
    double y = std::clamp(gy, 0.0, 1.0);
    const bool first = i == 0;
    const bool last = static_cast<std::size_t>(i) == points.size() - 1;
    // The end points stay on the edges of the square: the nearest of top, side and bottom.
    auto snap = [&](float to_side, bool left_side) {
        const float top = static_cast<float>(1 - y), bottom = static_cast<float>(y);
        if (top <= to_side && top <= bottom)
            y = 1;
        else if (to_side <= bottom)
            x = left_side ? 0 : 1;
        else
            y = 0;
    };
    if (first)
        snap(static_cast<float>(x), true);
    else if (last)
        snap(static_cast<float>(1 - x), false);

    const bool has_lower = !first, has_upper = !last;
    // The neighbours bound x so that min_point_gap is kept on each side; an end point has only one
    // neighbour, and its other bound is an unused 0.
    const double lower = has_lower ? points[i - 1].x + min_point_gap : 0;
    const double upper = has_upper ? points[i + 1].x - min_point_gap : 0;
    if (has_lower && has_upper && lower > upper)
        x = (points[i - 1].x + points[i + 1].x) / 2;  // neighbours too close for the gap
    else if (has_lower && x < lower)
        x = lower;
    else if (has_upper && x > upper)
        x = upper;
    points[i] = {std::clamp(x, 0.0, 1.0), y};
}

std::int32_t insert_point(curve_points& points, double gx, double gy)
{
    // Returns the new index, or -1 when the curve is full, the pen is outside the square, or the
    // pen is closer than min_point_gap to either neighbour.
    if (points.size() >= max_curve_points) return -1;
    if (!(gx >= 0 && gx <= 1 && gy >= 0 && gy <= 1)) return -1;
    // Inserted before the first point with a larger x, which keeps the points in x order.
    const auto at = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.x > gx; });
    if (at != points.end() && at->x - gx < min_point_gap) return -1;
    if (at != points.begin() && gx - std::prev(at)->x < min_point_gap) return -1;
    const auto inserted = points.insert(at, math::vector2<double>{gx, gy});
    return static_cast<std::int32_t>(inserted - points.begin());
}

std::vector<math::vector2<float>> display_knots(const curve_points& points)
{
    // Only the increasing points, in their order: see curve_ends.h.
    std::vector<math::vector2<float>> knots;
    for (const auto& p : points) {
        const math::vector2<float> k{static_cast<float>(p.x), static_cast<float>(p.y)};
        // Stops at the first point not to the right of the one before it; later points are left
        // out even if they rise again.
        if (!knots.empty() && !(k.x > knots.back().x)) break;
        knots.push_back(k);
    }
    // Fewer than two usable points give no curve.
    if (knots.size() < 2) return {};
    const auto a0 = knots[0], a1 = knots[1];
    const auto b0 = knots[knots.size() - 2], b1 = knots.back();
    using paramtext::curve_end_x;
    using paramtext::curve_start_x;
    // Extends the knots to curve_start_x and curve_end_x, with heights taken along the first and
    // last segments.
    knots.insert(knots.begin(), {curve_start_x, paramtext::along_end_segment(a0, a1, curve_start_x)});
    knots.push_back({curve_end_x, paramtext::along_end_segment(b0, b1, curve_end_x)});
    return knots;
}

std::int32_t hit_test_curve(const curve_points& points, const math::pchip_spline<float>& display, double gx,
                            double gy)
{
    // The exact origin never counts as on the curve.
    if (gx == 0 && gy == 0) return -1;
    if (points.size() < 2) return -1;
    if (gx < points.front().x || gx > points.back().x || gy < 0 || gy > 1) return -1;
    // With more than two points the test is vertical: the pen must be within 0.05 of the given
    // display spline at its x.
    if (points.size() > 2) {
        return std::abs(display(static_cast<float>(gx)).y - gy) < 0.05 ? on_curve : -1;
    }
    const auto& a = points[0];
    const auto& b = points[1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length_squared = dx * dx + dy * dy;
    // With two points, the pen is projected onto the segment, clamped to its ends, and compared by
    // perpendicular distance; a zero-length segment uses its first point.
    double t = length_squared > 0 ? ((gx - a.x) * dx + (gy - a.y) * dy) / length_squared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const float distance = static_cast<float>(std::hypot(gx - (a.x + t * dx), gy - (a.y + t * dy)));
    return distance < 0.05f ? on_curve : -1;
}

}  // namespace BrellixCore::overlay
