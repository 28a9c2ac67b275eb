/*
 * Tests pchip_spline, a float or double lookup table sampled from a monotone piecewise-cubic curve
 * through the given knots. spline_pchip_set computes the knot derivatives and spline_pchip_val
 * evaluates the curve at positions. Evaluation returns the input (or, when normalized_input is
 * set, its mapped position) as x, and a table entry as y. The tests cover defaults, clamping, the
 * derivative rules, exact values at table positions, which setters resample the table, error
 * reports on standard output, and the table being kept after bad knots. Error reports are compared
 * as exact strings.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <math/pchip_spline.h>

namespace {

using math::pchip_spline;
using math::vector2;
using Points = std::vector<vector2<float>>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// When a setter rejects its knots, the setter's report is followed by the evaluator's, so the
// expected output of a failed set_points is always two of these joined.
const std::string set_too_few = "\nSPLINE_PCHIP_SET - Fatal error!\n  Number of data points less than 2.\n";
const std::string set_unordered = "\nSPLINE_PCHIP_SET - Fatal error!\n  X array not strictly increasing.\n";
const std::string val_too_few = "\nSPLINE_PCHIP_VAL - Fatal error!\n  Number of data points less than 2.\n";
const std::string val_unordered = "\nSPLINE_PCHIP_VAL - Fatal error!\n  X array not strictly increasing.\n";
const std::string val_no_positions =
    "\nSPLINE_PCHIP_VAL - Fatal error!\n  Number of evaluation points less than 1.\n";

// Sets the points and returns what the spline wrote to standard output meanwhile.
template <typename T>
std::string set_points_output(pchip_spline<T>& spline, const std::vector<vector2<T>>& points)
{
    // The capture wraps only set_points, so the returned text is exactly what that call printed.
    testing::internal::CaptureStdout();
    spline.set_points(points);
    return testing::internal::GetCapturedStdout();
}

// For knots that must be accepted: no report may be printed.
pchip_spline<float> spline_of(const Points& points)
{
    pchip_spline<float> spline;
    EXPECT_EQ(set_points_output(spline, points), "");
    return spline;
}

TEST(PchipSpline, DefaultsAndPolymorphicUse)
{
    pchip_spline<float> spline;
    // Defaults: 500 table entries, range [0, 1], raw input; with no knots, evaluation returns (0,
    // 0).
    EXPECT_EQ(spline.table_size(), 500u);
    EXPECT_FALSE(spline.normalized_input);
    EXPECT_EQ(spline.range(), (std::pair<float, float>{0.0f, 1.0f}));
    EXPECT_EQ(spline(0.5f), (vector2<float>{0.0f, 0.0f}));

    spline = spline_of({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // Calling through an ispline reference must give the same result as evaluate.
    const math::ispline<float>& curve = spline;
    EXPECT_EQ(curve(0.25f), spline.evaluate(0.25f));
}

TEST(PchipSpline, EvaluatesCases)
{
    struct Case {
        std::string name;
        Points points;
        bool normalized;
        float input;
        float expected_x;
        float expected_y;
    };
    const Points line = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Inputs outside the range clamp to the end entries while x still echoes the input. With the
    // normalised flag, 0.75 over [0, 2] maps to x = 1.5, where the line through (0, 0) and (2, 1)
    // gives 0.75. A single knot gives a constant, and NaN takes the first entry.
    const std::vector<Case> cases = {
        {"line inside the range", line, false, 0.3f, 0.3f, 0.3f},
        {"line at the range start", line, false, 0.0f, 0.0f, 0.0f},
        {"line at the range end", line, false, 1.0f, 1.0f, 1.0f},
        {"held at the first entry below the range", line, false, -0.5f, -0.5f, 0.0f},
        {"held at the last entry above the range", line, false, 1.5f, 1.5f, 1.0f},
        {"normalised input maps onto the range", {{0, 0}, {2, 1}}, true, 0.75f, 1.5f, 0.75f},
        {"one point gives its y", {{0.4f, 0.6f}}, false, 0.9f, 0.9f, 0.6f},
        {"NaN input takes the first entry", {{0, 0.25f}, {1, 1}}, false, nan, nan, 0.25f},
    };
    for (const auto& c : cases) {
        pchip_spline<float> spline;
        // The range is set before the knots so the table is sampled over it; [0, 2] for the
        // normalised case.
        spline.set_range(0.0f, c.normalized ? 2.0f : 1.0f);
        testing::internal::CaptureStdout();
        spline.set_points(c.points);
        // Output is discarded because the single-knot case prints rejection reports.
        testing::internal::GetCapturedStdout();
        spline.normalized_input = c.normalized;
        const vector2<float> result = spline(c.input);
        if (std::isnan(c.expected_x)) {
            EXPECT_TRUE(std::isnan(result.x)) << c.name;
        } else {
            EXPECT_FLOAT_EQ(result.x, c.expected_x) << c.name;
        }
        EXPECT_NEAR(result.y, c.expected_y, 1e-6f) << c.name;
    }
}

TEST(PchipSpline, DerivativesFollowTheMonotoneRules)
{
    struct Case {
        std::string name;
        std::vector<double> x;
        std::vector<double> f;
        std::vector<double> expected;
    };
    // Last row: secants 1 and -10 give a first estimate of (2.1 * 1 + 10) / 1.1 = 11, clamped to
    // 3; the last estimate is (1.2 * -10 - 0.1) / 1.1 = -11.
    const std::vector<Case> cases = {
        {"two knots: the secant", {0, 2}, {1, 2}, {0.5, 0.5}},
        // Interior: harmonic mean 1.5; first end estimate 0 (sign check), last 4.
        {"parabola", {0, 1, 2}, {0, 1, 4}, {0.0, 1.5, 4.0}},
        {"peak: interior 0", {0, 0.5, 1}, {0, 1, 0}, {4.0, 0.0, -4.0}},
        // The first estimate 11 next to an extremum is limited to three times the secant.
        {"end limited to 3 secants", {0, 1, 1.1}, {0, 1, 0}, {3.0, 0.0, -11.0}},
        {"flat neighbour: interior 0", {0, 1, 2}, {0, 1, 1}, {1.5, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        // Filling with -99 makes any knot the function leaves unwritten fail.
        std::vector<double> d(c.x.size(), -99.0);
        math::spline_pchip_set(c.x, c.f, d);
        for (std::size_t k = 0; k < d.size(); ++k)
            EXPECT_NEAR(d[k], c.expected[k], 1e-9) << c.name << " knot " << k;
    }
}

TEST(PchipSpline, NoOvershootAtAPeakAndMonotoneDataStayMonotone)
{
    std::vector<double> derivatives(3);
    math::spline_pchip_set(std::vector<double>{0.0, 0.5, 1.0}, std::vector<double>{0.0, 1.0, 0.0},
                           derivatives);
    // Exactly zero, not just small.
    EXPECT_EQ(derivatives[1], 0.0);  // secants of opposite sign

    const pchip_spline<float> peak = spline_of({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    const pchip_spline<float> rising = spline_of({{0.0f, 0.0f}, {0.1f, 0.9f}, {1.0f, 1.0f}});
    float previous = rising(0.0f).y;
    // 2001 evenly spaced samples: the peak curve never rises above its top knot and the rising
    // curve never decreases.
    for (int i = 0; i <= 2000; ++i) {
        const float x = static_cast<float>(i) / 2000.0f;
        EXPECT_LE(peak(x).y, 1.0f);
        EXPECT_GE(rising(x).y, previous) << x;
        previous = rising(x).y;
    }
    // The looser tolerance is needed because the result is a table entry near 0.1, not the curve
    // evaluated at 0.1 itself.
    EXPECT_NEAR(rising(0.1f).y, 0.9f, 1e-3f);  // 0.1 lies between two table entries
}

TEST(PchipSpline, TablePositionsGiveTableEntriesExactly)
{
    // The spline widens its float knots to double.
    const std::vector<double> x = {0.0, static_cast<double>(0.3f), 1.0};
    const std::vector<double> f = {static_cast<double>(0.1f), static_cast<double>(0.8f),
                                   static_cast<double>(0.2f)};
    std::vector<double> d(3);
    math::spline_pchip_set(x, f, d);

    pchip_spline<float> spline = spline_of({{0.0f, 0.1f}, {0.3f, 0.8f}, {1.0f, 0.2f}});
    // 4097 entries put the table positions on multiples of 2^-12, which a float input hits exactly.
    spline.set_table_size(4097);  // resampled at once
    EXPECT_EQ(spline.table_size(), 4097u);
    for (int i : {0, 1, 1000, 2047, 4095, 4096}) {
        // With 4097 entries over [0, 1], entry i lies at i / 4096.
        const double position = static_cast<double>(i) / 4096.0;
        std::vector<double> value(1);
        math::spline_pchip_val(x, f, d, std::vector<double>{position}, value);
        // Exact equality shows that at a table position the spline returns the evaluator's value
        // cast to float, with no interpolation error.
        EXPECT_EQ(spline(static_cast<float>(i) / 4096.0f).y, static_cast<float>(value[0])) << i;
    }
}

TEST(PchipSpline, RangeAndTableSizeWithoutPointsOnlyStore)
{
    pchip_spline<float> spline;
    spline.set_range(0.0f, 2.0f);
    spline.set_table_size(4096);
    EXPECT_EQ(spline.range(), (std::pair<float, float>{0.0f, 2.0f}));
    spline = spline_of({{0.0f, 0.0f}, {2.0f, 2.0f}});
    // spline_of returns a fresh spline, so the table size set earlier is replaced by the default
    // along with everything else.
    EXPECT_EQ(spline.table_size(), 500u);  // assignment replaced the whole value

    pchip_spline<float> stored;
    stored.set_range(0.0f, 2.0f);
    EXPECT_EQ(set_points_output(stored, {{0.0f, 0.0f}, {2.0f, 2.0f}}), "");
    // The range was stored before the knots, so sampling covers [0, 2]; the line y = x gives 1.5.
    EXPECT_NEAR(stored(1.5f).y, 1.5f, 1e-6f);  // sampled over the stored range
    EXPECT_NEAR(stored(2.0f).y, 2.0f, 1e-6f);
}

TEST(PchipSpline, BadKnotsAreReportedOnStdoutAndKeepTheTable)
{
    pchip_spline<float> spline;
    // A single knot is reported as too few, yet the table becomes constant at its y.
    EXPECT_EQ(set_points_output(spline, {{0.5f, 0.7f}}), set_too_few + val_too_few);
    EXPECT_FLOAT_EQ(spline(0.2f).y, 0.7f);

    // With no knots at all, evaluation gives (0, 0), x included.
    EXPECT_EQ(set_points_output(spline, {}), set_too_few + val_too_few);
    EXPECT_EQ(spline(0.2f), (vector2<float>{0.0f, 0.0f}));

    // A new spline with equal knots has a zero table.
    pchip_spline<float> fresh;
    // Equal x values count as not strictly increasing.
    EXPECT_EQ(set_points_output(fresh, {{0.2f, 0.5f}, {0.2f, 0.9f}, {1.0f, 1.0f}}),
              set_unordered + val_unordered);
    for (float x : {0.0f, 0.2f, 0.6f, 1.0f}) EXPECT_EQ(fresh(x).y, 0.0f);

    // A spline that had a good table keeps it.
    pchip_spline<float> earlier = spline_of({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // Decreasing knots are rejected and the previous table of y = x stays.
    EXPECT_EQ(set_points_output(earlier, {{1.0f, 0.0f}, {0.0f, 1.0f}}), set_unordered + val_unordered);
    EXPECT_NEAR(earlier(0.25f).y, 0.25f, 1e-6f);
    // A NaN x also fails the strictly-increasing check.
    EXPECT_EQ(set_points_output(earlier, {{0.0f, 0.0f}, {nan, 0.5f}, {1.0f, 1.0f}}),
              set_unordered + val_unordered);
    EXPECT_NEAR(earlier(0.75f).y, 0.75f, 1e-6f);

    // Preset to 42 to show that nothing is written when there are no positions.
    std::vector<double> values(1, 42.0);
    testing::internal::CaptureStdout();
    math::spline_pchip_val(std::vector<double>{0.0, 1.0}, std::vector<double>{0.0, 1.0},
                           std::vector<double>{1.0, 1.0}, std::vector<double>{}, values);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), val_no_positions);
    EXPECT_EQ(values[0], 42.0);
}

TEST(PchipSpline, DegenerateRangesAndTablesStayInsideTheTable)
{
    // An empty range, NaN inputs and tables of 0 or 1 entries never index outside the table
    // (AddressSanitizer watches); the results are the table's ends or 0.
    pchip_spline<float> empty_range = spline_of({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // With knots present, set_range resamples at once, so every entry becomes the curve's value at
    // 0.5.
    empty_range.set_range(0.5f, 0.5f);
    EXPECT_NEAR(empty_range(0.2f).y, 0.5f, 1e-6f);  // below: the first entry
    EXPECT_NEAR(empty_range(0.5f).y, 0.5f, 1e-6f);  // 0 / 0: the first entry
    EXPECT_NEAR(empty_range(0.9f).y, 0.5f, 1e-6f);  // above: the last entry
    EXPECT_NEAR(empty_range(nan).y, 0.5f, 1e-6f);

    pchip_spline<float> one_entry = spline_of({{0.0f, 0.2f}, {1.0f, 1.0f}});
    // The single entry holds the value at the range start, 0.2.
    one_entry.set_table_size(1);
    for (float x : {nan, -1.0f, 0.0f, 0.5f, 3.0f}) EXPECT_NEAR(one_entry(x).y, 0.2f, 1e-6f);

    pchip_spline<float> no_entries = spline_of({{0.0f, 0.2f}, {1.0f, 1.0f}});
    testing::internal::CaptureStdout();
    // A table of 0 entries asks the evaluator for no positions, which it reports; every result is
    // then 0.
    no_entries.set_table_size(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), val_no_positions);
    for (float x : {nan, 0.0f, 0.5f}) EXPECT_EQ(no_entries(x).y, 0.0f);
}

TEST(PchipSpline, DoublePrecisionForm)
{
    pchip_spline<double> spline;
    // 501 entries step by 1/500, so 0.5 is entry 250.
    spline.set_table_size(501);  // puts 0.5 on a table position
    EXPECT_EQ(set_points_output(spline, {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}}), "");
    // The float argument 0.5f converts to exactly 0.5 in the double spline.
    const vector2<double> result = spline(0.5f);
    EXPECT_EQ(result.x, 0.5);
    EXPECT_NEAR(result.y, 0.25, 1e-12);
}

}  // namespace
