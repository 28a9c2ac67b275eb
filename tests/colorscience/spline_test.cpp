/*
 * Tests the linear and constrained cubic splines through one shared driver. Each table case sets
 * points, range and the normalized_input flag on a fresh spline, evaluates one input, and compares
 * x and y. A NaN expectation means the result must be NaN. Other tests check the defaults, that
 * copies hold their own points, the knot slopes of the cubic spline, and that NaN, repeated or
 * unordered knots still give back the mapped input as x.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <math/constrained_cubic_spline.h>
#include <math/linear_spline.h>

namespace {

using math::vector2;
using Points = std::vector<vector2<float>>;

// Serves both as a NaN input and as the "must be NaN" marker in the expected fields.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct SplineCase {
    std::string name;
    Points points;
    // When true, input is a fraction of [range_min, range_max]. For example, with range 0..0.18,
    // input 1.0 gives x 0.18 and input 0.5 gives x 0.09, per the linear cases.
    bool normalized;
    float range_min;
    float range_max;
    float input;
    float expected_x;  // NaN: must be NaN
    float expected_y;  // NaN: must be NaN
};

// EXPECT_NEAR always fails when either side is NaN, so a NaN expectation has to be checked with
// isnan instead. Other values are checked against an absolute tolerance of 1e-6.
void expect_value(float actual, float expected, const std::string& what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-6f) << what;
    }
}

// The spline is taken by value, so each case starts from a default-constructed spline whatever its
// type's defaults are. Points, range and flag are all set before the single evaluation.
template <typename Spline>
void expect_case(Spline spline, const SplineCase& c)
{
    spline.set_points(c.points);
    spline.set_range(c.range_min, c.range_max);
    spline.normalized_input = c.normalized;
    // x is the input mapped through the range, not a looked-up knot, and y is the curve there.
    const vector2<float> result = spline(c.input);
    expect_value(result.x, c.expected_x, c.name + " (x)");
    expect_value(result.y, c.expected_y, c.name + " (y)");
}

TEST(SplineBase, InterfaceStoresPointsRangeAndCount)
{
    math::constrained_cubic_spline<float> spline;
    math::ispline<float>& curve = spline;
    // A default cubic spline spans 0..1 and reads its input unnormalized, unlike the linear one.
    EXPECT_EQ(curve.range(), (std::pair<float, float>{0.0f, 1.0f}));
    EXPECT_FALSE(spline.normalized_input);

    const Points points = {{0.0f, 0.5f}, {0.25f, 0.0f}, {1.0f, 1.0f}};
    curve.set_points(points);
    curve.set_range(-0.1f, 1.1f);
    EXPECT_EQ(curve.points(), points);  // kept as given
    EXPECT_EQ(spline.point_count(), 3u);
    EXPECT_EQ(curve.range(), (std::pair<float, float>{-0.1f, 1.1f}));
    // The call operator and evaluate must give the same result.
    EXPECT_EQ(curve(0.3f), curve.evaluate(0.3f));

    // A copy carries the points and evaluates identically.
    const math::constrained_cubic_spline<float> copy = spline;
    EXPECT_EQ(copy.points(), points);
    EXPECT_EQ(copy(0.6f), spline(0.6f));
}

TEST(LinearSpline, StartsNormalizedOverUnitRange)
{
    const math::linear_spline<float> spline;
    EXPECT_TRUE(spline.normalized_input);
    EXPECT_EQ(spline.range(), (std::pair<float, float>{0.0f, 1.0f}));
    // With no points, any input gives (0, 0), including x, even though normalized_input is on.
    EXPECT_EQ(spline(0.7f), (vector2<float>{0.0f, 0.0f}));  // no points
}

TEST(LinearSpline, EvaluatesCases)
{
    const Points line = {{0.0f, 0.0f}, {1.0f, 2.0f}};
    const std::vector<SplineCase> cases = {
        {"left of the first knot is constant", line, false, 0, 1, -1.0f, -1.0f, 0.0f},
        {"between knots", line, false, 0, 1, 0.5f, 0.5f, 1.0f},
        {"beyond the last knot continues the last segment", line, false, 0, 1, 2.0f, 2.0f, 4.0f},
        {"normalised input maps onto the range",
         {{0.0f, 0.0f}, {0.18f, 1.8f}},
         true,
         0,
         0.18f,
         1.0f,
         0.18f,
         1.8f},
        {"normalised input halfway", {{0.0f, 0.0f}, {0.18f, 1.8f}}, true, 0, 0.18f, 0.5f, 0.09f, 0.9f},
        {"several segments", {{0, 0}, {0.5f, 1}, {1, 0}}, false, 0, 1, 0.75f, 0.75f, 0.5f},
        {"equal knot x in the selected interval gives the right y",
         {{0, 0}, {1, 1}, {1, 5}},
         false,
         0,
         1,
         2.0f,
         2.0f,
         5.0f},
        {"one point gives its y", {{0.3f, 0.7f}}, false, 0, 1, 5.0f, 5.0f, 0.7f},
        {"no points gives (0, 0)", {}, false, 0, 1, 5.0f, 0.0f, 0.0f},
        {"NaN input stays NaN", line, false, 0, 1, nan, nan, nan},
    };
    // A fresh spline for every case, so no case sees points left over from another.
    for (const auto& c : cases) expect_case(math::linear_spline<float>{}, c);
}

TEST(LinearSpline, CopiesAreIndependentValues)
{
    math::linear_spline<float> original;
    original.set_points({{0.0f, 0.0f}, {1.0f, 1.0f}});
    original.normalized_input = false;
    math::linear_spline<float> copy = original;
    original.set_points({{0.0f, 1.0f}, {1.0f, 1.0f}});
    // The copy still has the y = x line, so it gives 0.25 at 0.25. The original's new flat line
    // gives 1.
    EXPECT_FLOAT_EQ(copy(0.25f).y, 0.25f);
    EXPECT_FLOAT_EQ(original(0.25f).y, 1.0f);
}

TEST(ConstrainedCubicSpline, EvaluatesCases)
{
    const Points peak = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
    const Points user_identity = {{-0.1f, -0.1f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.1f, 1.1f}};
    // Peak at 0.25 as a Hermite segment from (0, 0) with slope 3 to (0.5, 1) with slope 0: at t =
    // 0.5, h = 0.5 this is 0.125·0.5·3 + 0.5·1 = 0.6875. The mirror case gives the same value.
    const std::vector<SplineCase> cases = {
        {"peak at a quarter", peak, false, 0, 1, 0.25f, 0.25f, 0.6875f},
        {"peak at three quarters", peak, false, 0, 1, 0.75f, 0.75f, 0.6875f},
        {"first knot exactly", peak, false, 0, 1, 0.0f, 0.0f, 0.0f},
        {"interior knot exactly", peak, false, 0, 1, 0.5f, 0.5f, 1.0f},
        {"last knot exactly", {{0, 0.2f}, {0.5f, 1}, {1, 0.3f}}, false, 0, 1, 1.0f, 1.0f, 0.3f},
        {"clamped flat left", {{0, 0.2f}, {0.5f, 1}, {1, 0.3f}}, false, 0, 1, -3.0f, -3.0f, 0.2f},
        {"clamped flat right", {{0, 0.2f}, {0.5f, 1}, {1, 0.3f}}, false, 0, 1, 3.0f, 3.0f, 0.3f},
        {"collinear knots give the line", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, false, 0, 1, 0.3f, 0.3f, 0.3f},
        {"user curve with anchors is the identity", user_identity, false, -0.1f, 1.1f, 0.42f, 0.42f, 0.42f},
        {"two points are the straight line", {{0.0f, 1.0f}, {2.0f, 2.0f}}, false, 0, 1, 0.5f, 0.5f, 1.25f},
        {"normalised input maps onto the range", {{0, 0}, {1, 1}, {2, 2}}, true, 0, 2, 0.75f, 1.5f, 1.5f},
        {"one point gives its y", {{0.3f, 0.7f}}, false, 0, 1, 5.0f, 5.0f, 0.7f},
        {"no points gives (0, 0)", {}, false, 0, 1, 5.0f, 0.0f, 0.0f},
        {"NaN input stays NaN", peak, false, 0, 1, nan, nan, nan},
    };
    for (const auto& c : cases) expect_case(math::constrained_cubic_spline<float>{}, c);
}

TEST(ConstrainedCubicSpline, KnotSlopesNeverOvershoot)
{
    math::constrained_cubic_spline<float> spline;
    spline.set_points({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    // The end slope 3 is steeper than the secant 2, yet the sampled curve stays within [0, 1]
    // below.
    EXPECT_FLOAT_EQ(spline.evaluate_slope(0), 3.0f);
    EXPECT_FLOAT_EQ(spline.evaluate_slope(1), 0.0f);  // secants of opposite sign
    EXPECT_FLOAT_EQ(spline.evaluate_slope(2), -3.0f);
    // 1001 evenly spaced samples over [0, 1]. Each must lie within the knots' y range, so no
    // overshoot above the peak or below zero.
    for (int i = 0; i <= 1000; ++i) {
        const float y = spline(static_cast<float>(i) / 1000.0f).y;
        EXPECT_LE(y, 1.0f);
        EXPECT_GE(y, 0.0f);
    }

    // A flat neighbouring segment makes the interior slope 0.
    spline.set_points({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 2.0f}});
    EXPECT_FLOAT_EQ(spline.evaluate_slope(1), 0.0f);
    EXPECT_FLOAT_EQ(spline.evaluate_slope(2), 0.0f);
}

TEST(ConstrainedCubicSpline, BadInputNeverLeavesThePoints)
{
    // NaN input, repeated and unordered knots: whatever the value, evaluation stays within the
    // points (AddressSanitizer watches) and returns the mapped input.
    const std::vector<Points> point_sets = {
        {{0, 0}, {0.5f, 1}, {1, 0}},
        {{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}},
        {{1, 1}, {0, 0}, {0.5f, 0.3f}, {0.2f, 0.9f}},
        {{0, 0}, {nan, 0.5f}, {1, 1}},
    };
    // Covers one peak, a repeated x, unordered knots and a NaN knot x, each checked against the
    // same inputs.
    for (const auto& points : point_sets) {
        math::constrained_cubic_spline<float> spline;
        spline.set_points(points);
        for (float input : {nan, -1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f}) {
            const vector2<float> result = spline(input);
            // NaN compares unequal to itself, so NaN inputs are checked with isnan rather than
            // EXPECT_EQ.
            if (std::isnan(input)) {
                EXPECT_TRUE(std::isnan(result.x));
            } else {
                // x is exactly the input, since no range is set and normalized_input stays at its
                // default.
                EXPECT_EQ(result.x, input);
            }
        }
    }
}

}  // namespace
