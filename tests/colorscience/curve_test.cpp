/*
 * Tests the math curve code: a banded matrix solver, the cubic spline that uses it, and the
 * BrellixCore curve helpers. sample_curve turns control points into evenly spaced, clamped
 * samples. build_hue_curve turns percent pairs into a periodic pchip spline over 0 .. 1.
 * points_differ compares points after rounding to six decimals, and find_non_identity_curve
 * returns the first curve that changes its input. Most cases carry worked numbers so each expected
 * value can be checked by hand, and they cover empty, NaN, huge, duplicate and decreasing inputs.
 */
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <math/cubic_spline.h>
#include <math/curve.h>

namespace {

using BrellixCore::build_hue_curve;
using BrellixCore::find_non_identity_curve;
using BrellixCore::points_differ;
using BrellixCore::sample_curve;
using math::vector2;
using Points = std::vector<vector2<float>>;

// A quiet NaN for the malformed-input cases. NaN compares unequal to everything, itself included.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(BandedMatrix, SolvesATridiagonalSystem)
{
    // [4 1 0; 1 4 1; 0 1 4] x = b with x = (1, 2, 3).
    math::banded_matrix m;
    m.resize(3, 1, 1);
    for (std::size_t i = 0; i < 3; ++i) m(i, i) = 4.0;
    m(0, 1) = m(1, 0) = m(1, 2) = m(2, 1) = 1.0;
    // The right-hand side is A times (1, 2, 3): 4 + 2 = 6, 1 + 8 + 3 = 12 and 2 + 12 = 14.
    const std::vector<double> x = m.solve({6.0, 12.0, 14.0}, false);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
    EXPECT_NEAR(x[2], 3.0, 1e-12);

    // Once factorised, further right-hand sides reuse the factors.
    const std::vector<double> y = m.solve({5.0, 6.0, 5.0}, true);
    // (5, 6, 5) is A times (1, 1, 1): 4 + 1, 1 + 4 + 1 and 1 + 4.
    EXPECT_NEAR(y[0], 1.0, 1e-12);
    EXPECT_NEAR(y[1], 1.0, 1e-12);
    EXPECT_NEAR(y[2], 1.0, 1e-12);
}

TEST(CubicSpline, NaturalSplineThroughAPeak)
{
    // Natural spline through (0, 0), (1, 1), (2, 0): second derivative -3 at the middle knot.
    math::cubic_spline spline;
    spline.set_points({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0}, true);
    // On [0, 1] the spline is -0.5x^3 + 1.5x, so at 0.5 it gives -0.0625 + 0.75 = 0.6875. The
    // right half mirrors the left.
    EXPECT_NEAR(spline(0.5), 0.6875, 1e-12);
    EXPECT_NEAR(spline(1.5), 0.6875, 1e-12);
    EXPECT_NEAR(spline(1.0), 1.0, 1e-12);
    // Natural ends: the curve leaves both ends along straight lines of slope +-1.5.
    EXPECT_NEAR(spline(-1.0), -1.5, 1e-12);
    // One unit outside either end knot, the value is 0 - 1.5 = -1.5.
    EXPECT_NEAR(spline(3.0), -1.5, 1e-12);

    math::cubic_spline linear;
    // Passing false gives straight segments between the knots, so at 1.25 the value is 1 - 0.25 =
    // 0.75.
    linear.set_points({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0}, false);
    EXPECT_NEAR(linear(0.5), 0.5, 1e-12);
    EXPECT_NEAR(linear(1.25), 0.75, 1e-12);
}

TEST(CubicSpline, CollinearKnotsGiveTheLineForEitherEndCondition)
{
    using end = math::cubic_spline::end_condition;
    const std::vector<double> x = {0.0, 0.2, 0.5, 1.0};
    const std::vector<double> y = {1.0, 1.4, 2.0, 3.0};  // y = 2x + 1
    for (const end kind : {end::second_derivative, end::first_derivative}) {
        // The line already meets both end conditions: its second derivative is 0 and its slope is
        // 2.
        const double value = kind == end::first_derivative ? 2.0 : 0.0;
        math::cubic_spline spline;
        spline.set_end_conditions(kind, value, kind, value);
        spline.set_points(x, y, true);
        // Includes points outside [0, 1], where the spline must extrapolate along the same line.
        // For example, 1.5 gives 4.
        for (double t : {-0.5, 0.0, 0.1, 0.35, 0.77, 1.0, 1.5}) {
            EXPECT_NEAR(spline(t), 2.0 * t + 1.0, 1e-12) << "kind " << static_cast<int>(kind) << " at " << t;
        }
    }
}

TEST(SampleCurve, GrainWeightPoints)
{
    const Points weights = {{0.0f, 1.0f}, {0.188f, 0.78f}, {0.384f, 0.276f}, {1.0f, 1.0f}};
    // Asks for 256 samples from x = 0 to 1, with values clamped to [0, 1].
    const Points samples = sample_curve(weights, 256, 0.0f, 1.0f);
    ASSERT_EQ(samples.size(), 256u);
    EXPECT_EQ(samples[0], (vector2<float>{0.0f, 1.0f}));
    EXPECT_EQ(samples[255].x, 1.0f);
    EXPECT_NEAR(samples[255].y, 1.0f, 1e-6f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The x steps are exactly i / 255 in float, so sample 255 lands on 1.
        EXPECT_EQ(samples[i].x, static_cast<float>(i) / 255.0f);
        EXPECT_GE(samples[i].y, 0.0f);
        EXPECT_LE(samples[i].y, 1.0f);
    }
    EXPECT_NEAR(samples[48].y, 0.78f, 0.01f);  // 48 / 255 is 0.188
}

TEST(SampleCurve, TwoPointsGetAMidpointAndStayOnTheLine)
{
    // Two control points are enough, and every sample must stay on the line y = x through them.
    const Points samples = sample_curve({{0.0f, 0.0f}, {1.0f, 1.0f}}, 11, 0.0f, 1.0f);
    ASSERT_EQ(samples.size(), 11u);
    for (const auto& s : samples) EXPECT_NEAR(s.y, s.x, 1e-6f);
}

TEST(SampleCurve, HoldsEndValuesOutsideTheControlPoints)
{
    const Points samples = sample_curve({{0.5f, 0.3f}, {0.7f, 0.6f}, {0.75f, 0.9f}}, 10, 0.0f, 1.0f);
    ASSERT_EQ(samples.size(), 10u);
    // trunc(10 * 0.5) = 5 leading samples hold the first point's value; trunc(0.25 * 10) = 2
    // trailing samples hold the last point's value.
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(samples[j].y, 0.3f, 1e-6f) << j;
    EXPECT_NEAR(samples[8].y, 0.9f, 1e-6f);
    EXPECT_NEAR(samples[9].y, 0.9f, 1e-6f);
}

TEST(SampleCurve, EqualXIsMovedApartBeforeFitting)
{
    const Points samples =
        sample_curve({{0.0f, 0.0f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1.0f, 1.0f}}, 21, -1e6f, 1e6f);
    math::cubic_spline reference;
    // The second point at x = 0.5 is moved right by the float 0.001 widened to double, and the y
    // values are widened floats as well.
    reference.set_points({0.0, 0.5, 0.5 + 0.0010000000474974513, 1.0},
                         {0.0, static_cast<double>(0.2f), static_cast<double>(0.8f), 1.0}, true);
    for (const auto& s : samples)
        EXPECT_EQ(s.y, static_cast<float>(reference(static_cast<double>(s.x)))) << s.x;
}

TEST(SampleCurve, ClampsToTheValueRange)
{
    // The hump through (0.5, 1) would leave [0.1, 0.9] both at its peak and at its ends.
    const Points samples = sample_curve({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}, 101, 0.1f, 0.9f);
    for (const auto& s : samples) {
        EXPECT_GE(s.y, 0.1f);
        EXPECT_LE(s.y, 0.9f);
    }
    // Sample 50 is x = 0.5, the peak, clamped from 1 down to 0.9. Sample 0 is clamped from 0 up to
    // 0.1.
    EXPECT_EQ(samples[50].y, 0.9f);
    EXPECT_EQ(samples[0].y, 0.1f);
}

TEST(SampleCurve, RejectsTooFewPointsOrSamples)
{
    const Points two = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Fewer than two points or fewer than two samples throw. Two of each is the smallest input
    // accepted.
    EXPECT_THROW(sample_curve({}, 256, 0.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(sample_curve({{0.5f, 0.5f}}, 256, 0.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(sample_curve(two, 1, 0.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(sample_curve(two, 0, 0.0f, 1.0f), std::invalid_argument);
    EXPECT_EQ(sample_curve(two, 2, 0.0f, 1.0f).size(), 2u);
}

TEST(SampleCurve, OutOfRangeAndNaNPointsStillGiveNSamples)
{
    struct Case {
        std::string name;
        Points points;
    };
    const float huge = 1e30f;
    // These inputs lie outside [0, 1], span a huge range, hold NaN, or run backwards.
    const std::vector<Case> cases = {
        {"first x above 1", {{1.5f, 0.2f}, {2.0f, 0.4f}}},
        {"last x below 0", {{-2.0f, 0.2f}, {-1.0f, 0.4f}}},
        {"huge x", {{-huge, 0.2f}, {huge, 0.4f}}},
        {"NaN first x", {{nan, 0.2f}, {0.5f, 0.4f}, {1.0f, 0.6f}}},
        {"NaN last x", {{0.0f, 0.2f}, {0.5f, 0.4f}, {nan, 0.6f}}},
        {"NaN y", {{0.0f, nan}, {0.5f, 0.4f}, {1.0f, 0.6f}}},
        {"decreasing x", {{1.0f, 0.2f}, {0.5f, 0.4f}, {0.0f, 0.6f}}},
    };
    for (const auto& c : cases) {
        const Points samples = sample_curve(c.points, 16, 0.0f, 1.0f);
        ASSERT_EQ(samples.size(), 16u) << c.name;
        for (const auto& s : samples) {
            EXPECT_GE(s.y, 0.0f) << c.name;  // NaN would fail both: it clamps to lo
            EXPECT_LE(s.y, 1.0f) << c.name;
        }
    }
}

TEST(HueCurve, Cases)
{
    using Pairs = std::array<vector2<float>, 5>;
    struct Case {
        std::string name;
        Pairs pairs;
        std::size_t point_count;
        float expected;  // everywhere over 0 .. 1
    };
    const vector2<float> unused{0.0f, 0.0f};
    // Positions and values are percent. A pair is used only when its position is a number and its
    // value is far enough from 0. Each used pair adds three points to the two anchors, giving 5. A
    // value of 0.00005 percent is 5e-7 and is dropped, while 0.001 percent is 1e-5 and is kept.
    const std::vector<Case> cases = {
        {"no pairs used: only the anchors", {unused, unused, unused, unused, unused}, 2, 0.0f},
        {"one pair at 10 percent", {vector2<float>{10.0f, 50.0f}, unused, unused, unused, unused}, 5, 0.5f},
        {"one pair at 5 percent wraps",
         {vector2<float>{5.0f, 20.0f}, unused, unused, unused, unused},
         5,
         0.2f},
        {"value 5e-7 is ignored", {vector2<float>{0.0f, 0.00005f}, unused, unused, unused, unused}, 2, 0.0f},
        {"value 1e-5 is used", {vector2<float>{0.0f, 0.001f}, unused, unused, unused, unused}, 5, 0.00001f},
        {"NaN position is skipped", {vector2<float>{nan, 20.0f}, unused, unused, unused, unused}, 2, 0.0f},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const math::pchip_spline<float> curve = build_hue_curve(c.pairs);
        // Valid input prints nothing, since errors are reported on stdout, as the
        // duplicate-position test shows.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(curve.points().size(), c.point_count) << c.name;
        // Every hue curve spans 0 .. 1 with a 500-entry table, whatever the pairs.
        EXPECT_EQ(curve.range(), (std::pair<float, float>{0.0f, 1.0f}));
        EXPECT_EQ(curve.table_size(), 500u);
        // A single used pair gives a flat curve at value / 100 across the whole range.
        for (float t : {0.0f, 0.1f, 0.5f, 0.95f, 1.0f})
            EXPECT_NEAR(curve(t).y, c.expected, 1e-6f) << c.name << " at " << t;
    }
}

TEST(HueCurve, PointsArePeriodicCopiesSortedBetweenTheAnchors)
{
    const std::array<vector2<float>, 2> pairs = {{{5.0f, 20.0f}, {50.0f, 80.0f}}};
    const math::pchip_spline<float> curve = build_hue_curve(pairs);
    const Points& p = curve.points();
    ASSERT_EQ(p.size(), 8u);
    // The 5 percent pair appears at -0.05, 0.95 and 1.95, and the 50 percent pair at -0.6, 0.4 and
    // 1.4. All of them are sorted between the anchors at -1.1 and 2.2.
    const float expected_x[] = {-1.1f, -0.6f, -0.05f, 0.4f, 0.95f, 1.4f, 1.95f, 2.2f};
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i].x, expected_x[i], 1e-6f) << i;
    // Values are percent / 100: the 80 percent pair gives 0.8 at 0.4, and the 20 percent pair
    // gives 0.2 at 0.95.
    EXPECT_NEAR(curve(0.4f).y, 0.8f, 1e-3f);
    EXPECT_NEAR(curve(0.95f).y, 0.2f, 1e-3f);
}

TEST(HueCurve, TwoPairsAtOnePositionReportAndGiveZero)
{
    const std::array<vector2<float>, 2> pairs = {{{30.0f, 20.0f}, {30.0f, 60.0f}}};
    testing::internal::CaptureStdout();
    const math::pchip_spline<float> curve = build_hue_curve(pairs);
    const std::string output = testing::internal::GetCapturedStdout();
    // Equal positions make x not strictly increasing, so both setting up and evaluating the spline
    // print an error.
    EXPECT_NE(output.find("SPLINE_PCHIP_SET - Fatal error!\n  X array not strictly increasing.\n"),
              std::string::npos);
    EXPECT_NE(output.find("SPLINE_PCHIP_VAL - Fatal error!\n  X array not strictly increasing.\n"),
              std::string::npos);
    // After those errors, every evaluation gives 0.
    for (float t : {0.0f, 0.2f, 0.7f, 1.0f}) EXPECT_EQ(curve(t).y, 0.0f);
}

TEST(PointsDiffer, RoundsToSixDecimals)
{
    struct Case {
        vector2<float> a;
        vector2<float> b;
        bool differ;
    };
    // 0.1234564 and 0.1234561 both round to 0.123456 and match, while 0.1234566 rounds to 0.123457
    // and differs. NaN equals nothing, so a point holding NaN differs even from an identical
    // point.
    const std::vector<Case> cases = {
        {{0.1234564f, 0.0f}, {0.1234561f, 0.0f}, false},
        {{0.1234566f, 0.0f}, {0.1234564f, 0.0f}, true},
        {{0.0f, 0.1234564f}, {0.0f, 0.1234561f}, false},
        {{0.0f, 0.1234566f}, {0.0f, 0.1234564f}, true},
        {{1.0f, 1.0f}, {1.0f, 1.0f}, false},
        {{0.0000004f, -0.0000004f}, {0.0f, 0.0f}, false},
        {{nan, 0.0f}, {nan, 0.0f}, true},
        {{0.0f, nan}, {0.0f, 0.0f}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(points_differ(c.a, c.b), c.differ)
            << c.a.x << ", " << c.a.y << " vs " << c.b.x << ", " << c.b.y;
        // Swapping the arguments must give the same answer.
        EXPECT_EQ(points_differ(c.b, c.a), c.differ);
    }
}

math::constrained_cubic_spline<float> curve_of(const Points& points)
{
    math::constrained_cubic_spline<float> curve;
    curve.set_points(points);
    // The range -0.1 .. 1.1 matches the outer points that the curves below use.
    curve.set_range(-0.1f, 1.1f);
    return curve;
}

TEST(FindNonIdentityCurve, FindsTheFirstCurveThatChangesItsInput)
{
    // The identity curve: every point lies on y = x, including points beyond 0 and 1.
    const auto identity = curve_of({{-0.1f, -0.1f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.1f, 1.1f}});
    const auto lifted = curve_of({{-0.1f, -0.08f}, {0.0f, 0.02f}, {1.0f, 1.0f}, {1.1f, 1.1f}});
    const auto bent = curve_of({{-0.1f, -0.1f}, {0.0f, 0.0f}, {0.5f, 0.6f}, {1.0f, 1.0f}, {1.1f, 1.1f}});
    // Only two points, both off the diagonal, yet this curve still counts as the identity.
    const auto short_curve = curve_of({{0.0f, 0.5f}, {1.0f, 0.2f}});
    const auto nearly_identity =
        curve_of({{-0.1f, -0.1f}, {0.0000004f, 0.0f}, {1.0f, 0.9999996f}, {1.1f, 1.1f}});

    struct Case {
        std::string name;
        std::vector<math::constrained_cubic_spline<float>> curves;
        std::ptrdiff_t expected;  // index of the found curve; the size for none
    };
    const std::vector<Case> cases = {
        {"all identity", {identity, identity, identity}, 3},
        {"point 1 differs", {identity, lifted, identity}, 1},
        {"point 2 differs", {bent, lifted}, 0},
        {"fewer than three points count as identity", {short_curve, identity}, 2},
        {"identity after rounding", {nearly_identity}, 1},
        {"empty range", {}, 0},
    };
    for (const auto& c : cases) {
        // The result is an iterator, and its distance from begin is the index found. That distance
        // equals the size when no curve changes its input.
        const auto found = find_non_identity_curve(c.curves.begin(), c.curves.end());
        EXPECT_EQ(found - c.curves.begin(), c.expected) << c.name;
    }

    // The render settings keep their curves in a plain array.
    const math::constrained_cubic_spline<float> rgb[3] = {identity, identity, bent};
    // Raw pointers work as iterators too.
    EXPECT_EQ(find_non_identity_curve(rgb, rgb + 3), rgb + 2);
}

}  // namespace
