/*
 * Builds and compares curves made from control points. sample_curve fits a cubic spline with zero
 * end curvature and samples it at n evenly spaced positions from 0 to 1, holding the ends flat and
 * clamping to lo and hi. build_hue_curve turns percent pairs into a pchip curve that repeats with
 * period 1. points_differ and is_identity_curve compare points at six decimal places.
 */
#include <math/curve.h>

#include <cmath>
#include <stdexcept>

#include <math/cubic_spline.h>
#include <math/knot_arrays.h>

namespace BrellixCore {

namespace {

// trunc(v) as a sample count within 0 .. n; NaN and negative values give 0.
std::uint32_t sample_count_within(float v, std::uint32_t n)
{
    // For example, v = 25.6 with n = 256 gives 25, and v = 300 gives 256.
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(n)) return n;
    return std::min(static_cast<std::uint32_t>(v), n);
}

}  // namespace

std::vector<math::vector2<float>> sample_curve(const std::vector<math::vector2<float>>& points,
                                               std::uint32_t n, float lo, float hi)
{
    if (points.size() < 2 || n < 2) {
        throw std::invalid_argument("sample_curve needs at least two control points and two samples");
    }

    // The held head and tail, on the grid of sample positions, from the points as given.
    const float count = static_cast<float>(n);
    // Samples before head_end repeat the first knot's value; with n = 256 and a first knot at x =
    // 0.1, the first 25 are held. tail_begin never precedes head_end, so the head and the tail
    // never overlap.
    const std::uint32_t head_end =
        points.front().x > 0.0f ? sample_count_within(count * points.front().x, n) : 0;
    const std::uint32_t tail =
        points.back().x < 1.0f ? sample_count_within((1.0f - points.back().x) * count, n) : 0;
    const std::uint32_t tail_begin = std::max(n - tail, head_end);

    auto [x, y] = math::knot_arrays(points);
    // Strictly increasing knots (a NaN knot is replaced too).
    const double nudge = static_cast<double>(0.001f);
    // Each knot not above its already adjusted predecessor moves 0.001 past it, so 0.5, 0.5, 0.5
    // becomes 0.5, 0.501, 0.502.
    for (std::size_t j = 1; j < x.size(); ++j) {
        if (!(x[j - 1] < x[j])) x[j] = x[j - 1] + nudge;
    }
    if (x.size() == 2) {  // insert the midpoint so the fit has three knots
        x = {x[0], (x[1] + x[0]) * 0.5, x[1]};
        y = {y[0], (y[1] + y[0]) * 0.5, y[1]};
    }

    // Zero second derivatives at both ends solve to b_ = 0 at the first and last knots, so beyond
    // the knots the spline continues linearly.
    math::cubic_spline spline;
    spline.set_end_conditions(math::cubic_spline::end_condition::second_derivative, 0.0,
                              math::cubic_spline::end_condition::second_derivative, 0.0);
    spline.set_linear_extrapolation(false);
    spline.set_points(x, y, true);

    const auto clamp = [lo, hi](double v) {
        if (std::isnan(v)) return lo;
        return static_cast<float>(std::min(std::max(v, static_cast<double>(lo)), static_cast<double>(hi)));
    };
    const float head_value = clamp(spline(x.front()));
    const float tail_value = clamp(spline(x.back()));

    std::vector<math::vector2<float>> samples;
    samples.reserve(n);
    for (std::uint32_t j = 0; j < n; ++j) {
        // Positions run from 0 to 1 inclusive, while the head and tail counts above are scaled by
        // n.
        const float position = static_cast<float>(j) / static_cast<float>(n - 1);
        float value = 0.0f;
        if (j < head_end) {
            value = head_value;
        } else if (j < tail_begin) {
            value = clamp(spline(static_cast<double>(position)));
        } else {
            value = tail_value;
        }
        samples.push_back({position, value});
    }
    return samples;
}

math::pchip_spline<float> build_hue_curve(std::span<const math::vector2<float>> hue_pairs)
{
    constexpr float epsilon = 0.000001f;
    std::vector<math::vector2<float>> points;
    for (const auto& pair : hue_pairs) {
        const float hue = pair.x / 100.0f;
        const float value = pair.y / 100.0f;
        // A pair is skipped when both of its coordinates lie within 1e-6 of zero.
        const bool used = hue > epsilon || hue < -epsilon || value > epsilon || value < -epsilon;
        if (!used || std::isnan(hue)) continue;  // a NaN position could not be sorted
        // The hue moves down by 0.1, gains 1 if it goes negative, and is then copied one period to
        // either side; hue 5 gives knots at -0.05, 0.95 and 1.95.
        float shifted = hue - 0.1f;
        if (shifted < 0.0f) shifted = shifted + 1.0f;
        points.push_back({shifted - 1.0f, value});
        points.push_back({shifted, value});
        points.push_back({shifted + 1.0f, value});
    }
    points.push_back({-1.1f, 0.0f});
    points.push_back({2.2f, 0.0f});
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });

    math::pchip_spline<float> curve;
    curve.set_points(points);
    return curve;
}

bool points_differ(const math::vector2<float>& a, const math::vector2<float>& b)
{
    const auto rounded = [](float c) {
        return std::round(c * 1000000.0f) / 1000000.0f;
    };
    return rounded(a.x) != rounded(b.x) || rounded(a.y) != rounded(b.y);
}

bool is_identity_curve(const math::ispline<float>& curve)
{
    const std::vector<math::vector2<float>>& points = curve.points();
    // Fewer than three points count as identity; otherwise points 1 and 2 must round to (0, 0) and
    // (1, 1).
    if (points.size() < 3) return true;
    return !points_differ(points[1], {0.0f, 0.0f}) && !points_differ(points[2], {1.0f, 1.0f});
}

}  // namespace BrellixCore
