// The grading resources: curve keys, wheel colours and vectors, curve tables, cache names, and the
// loaders on the OpenCL device.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <render/grading_resources.h>

#include "loader_checks.h"
#include "render_fixture.h"

namespace BrellixCore {
namespace {

// Tests the grading helpers: the text key built from a curve's points, the mapping from a hue
// angle to a colour, the per-wheel lift, offset and gain vectors, the 4096-entry curve tables, and
// the cache names that carry those values. The later tests cover the loaders that put the tables
// into the fixture's OpenCL caches. The host functions are checked on their own first. The loader
// tests then read the device data back and compare it with the same host functions, so a change to
// a table builder shows up in both places. curve_through is the shared way to turn a list of
// points into a spline. Every loader call takes a LockedResources made over the fixture's manager.
math::constrained_cubic_spline<float> curve_through(const std::vector<math::vector2<float>>& points)
{
    math::constrained_cubic_spline<float> curve;
    curve.set_points(points);
    return curve;
}

constexpr float pi = std::numbers::pi_v<float>;

// Each point gives two coordinates, x then y, concatenated with no separator. Each coordinate is
// printed with three significant digits, so 0.50001 becomes 0.5 and 1234.5 becomes 1.23e+03. An
// empty curve gives an empty key. Curves that differ only past the third digit therefore get the
// same key, and so the same cache name.
TEST(CurveKey, PrintsEveryCoordinateWithThreeSignificantDigitsAndNoSeparator)
{
    const struct {
        std::vector<math::vector2<float>> points;
        std::string key;
    } cases[] = {
        {{{0, 0}, {1, 1}}, "0011"},
        {{{0, 0.1f}, {0.5f, 0.62f}, {1, 1}}, "00.10.50.6211"},
        {{{0, 0}, {0.5f, 0.6f}, {1, 1}}, "000.50.611"},
        {{{0, 0}, {0.50001f, 0.60004f}, {1, 1}}, "000.50.611"},  // beyond three digits: the same key
        {{{1234.5f, -0.000123f}}, "1.23e+03-0.000123"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(curve_key(curve_through(c.points)), c.key);
}

// Angles are in radians. Zero is violet and pi/2 is red, and pi and -pi give the same colour, so
// the wheel closes. Angles past pi are not wrapped: at 4 the red channel is 3.5 - 3 × 0.99999 =
// 0.50003, the value at the clamped end of the last segment.
TEST(HueToRgb, KnownAnglesGiveTheirColours)
{
    const struct {
        float angle;
        math::vector3<float> rgb;
    } cases[] = {
        {0.0f, {0.5f, 0.0f, 1.0f}},        // violet
        {pi / 2, {1.0f, 0.0f, 0.0f}},      // red
        {5 * pi / 6, {1.0f, 1.0f, 0.0f}},  // yellow
        {-pi / 2, {0.0f, 1.0f, 1.0f}},     // cyan
        {-pi / 6, {0.0f, 0.0f, 1.0f}},     // blue
        {pi, {0.5f, 1.0f, 0.0f}},          // yellow-green, from both sides
        {-pi, {0.5f, 1.0f, 0.0f}},
        {4.0f, {3.5f - 3.0f * 0.99999f, 1.0f, 0.0f}},  // beyond pi: held at t = 0.99999
        {-4.0f, {-3.0f * -0.99999f - 2.5f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const math::vector3<float> rgb = hue_to_rgb(c.angle);
        // The tolerance of 1e-5 absorbs float error in the segment arithmetic near each boundary
        // angle.
        EXPECT_NEAR(rgb.x, c.rgb.x, 1e-5f) << c.angle;
        EXPECT_NEAR(rgb.y, c.rgb.y, 1e-5f) << c.angle;
        EXPECT_NEAR(rgb.z, c.rgb.z, 1e-5f) << c.angle;
    }
}

TEST(HueToRgb, RunsContinuouslyAroundTheCircle)
{
    math::vector3<float> previous = hue_to_rgb(-pi);
    for (int step = 1; step <= 20000; ++step) {
        // step/20000 reaches 1 on the last step, so the walk ends exactly at pi, which has the
        // colour it started from at -pi.
        const float angle = -pi + 2 * pi * static_cast<float>(step) / 20000.0f;
        const math::vector3<float> rgb = hue_to_rgb(angle);
        // 3t moves 3 * 2 / 20000 per step; no case may leave a gap or a black point.
        EXPECT_NEAR(rgb.x, previous.x, 1e-3f) << angle;
        EXPECT_NEAR(rgb.y, previous.y, 1e-3f) << angle;
        EXPECT_NEAR(rgb.z, previous.z, 1e-3f) << angle;
        // The largest channel must stay at 1 on every step, so every hue keeps full saturation.
        EXPECT_GE(std::max({rgb.x, rgb.y, rgb.z}), 1.0f - 1e-6f) << angle;
        previous = rgb;
    }
}

TEST(WheelsData, LiftOffsetAndGainFollowTheWheelColours)
{
    // Shadows half-way to red, midtones 0.4 towards violet, highlights fully towards cyan.
    const std::array<math::vector2<float>, 3> wheels{{{0.5f, pi / 2}, {0.4f, 0.0f}, {1.0f, -pi / 2}}};
    // ks, km and kh are the factors the test expects for shadows, midtones and highlights under
    // each profile. The expected rows are rebuilt by hand from them.
    const struct {
        bool log_profile;
        float ks, km, kh;
    } cases[] = {{false, 0.75f, 0.25f, 1.639f}, {true, 0.37f, 0.407f, 1.351f}};
    for (const auto& c : cases) {
        const wheels_data data = build_wheels_data(wheels, c.log_profile);
        // Display case: lift on red is (0.75 - 1) × 0.5 + 1 = 0.875, the midtone offset is 0.25 ×
        // 0.4 = 0.1, giving (0.05, 0, 0.1), and the gain row is (1, 1.639, 1.639).
        const float lift = (c.ks - 1) * 0.5f + 1;  // red (1, 0, 0): lift on red only
        const float offset = c.km * 0.4f;          // violet (0.5, 0, 1)
        const float gain = c.kh - 1;               // cyan (0, 1, 1)
        // Rows are shadows, midtones and highlights; columns are r, g and b. Untouched channels
        // keep their neutral values: 1 for lift, 0 for offset, 1 for gain.
        const std::array<std::array<float, 3>, 3> expected{
            {{lift, 1, 1}, {0.5f * offset, 0, offset}, {1, gain + 1, gain + 1}}};
        for (int v = 0; v < 3; ++v)
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(data[v][ch], expected[v][ch], 1e-6f) << v << ch;
    }
}

// With every amount at zero, the angles must have no effect, whatever the wheel colour would be.
TEST(WheelsData, ZeroAmountsAreNeutralWhateverTheAngles)
{
    const wheels_data data = build_wheels_data({{{0, 0.3f}, {0, -2.0f}, {0, 1.1f}}}, false);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(data[0][ch], 1.0f, 1e-6f);
        EXPECT_EQ(data[1][ch], 0.0f);
        EXPECT_EQ(data[2][ch], 1.0f);
    }
}

// Both tables hold 4096 samples, texel i taken at x = i/4095, so the first and last texels fall
// exactly on 0 and 1. For example, texel 2047 samples x ≈ 0.49988.
TEST(CurveTables, SampleTheCurvesOnTheTexelGrid)
{
    const auto luma = curve_through({{0, 0}, {0.5f, 0.6f}, {1, 1}});
    const auto red = curve_through({{0, 0.2f}, {1, 1}});
    const auto green = curve_through({{0, 0}, {1, 0.5f}});
    const auto blue = curve_through({{0, 1}, {1, 0}});

    const std::vector<float> luma_table = yrgb_curve_table(luma);
    // The rgb table packs red, green and blue into the first three lanes of each host_float4.
    const std::vector<host_float4> rgb_table = rgb_curves_table(red, green, blue);
    ASSERT_EQ(luma_table.size(), 4096u);
    ASSERT_EQ(rgb_table.size(), 4096u);
    EXPECT_EQ(luma_table[0], 0.0f);
    EXPECT_EQ(luma_table[4095], 1.0f);
    for (const std::uint32_t i : {0u, 1u, 1000u, 2047u, 4095u}) {
        const float x = static_cast<float>(i) / 4095.0f;
        EXPECT_EQ(luma_table[i], luma(x).y) << i;
        // Two-point curves are straight lines.
        EXPECT_NEAR(rgb_table[i][0], 0.2f + 0.8f * x, 1e-6f) << i;
        EXPECT_NEAR(rgb_table[i][1], 0.5f * x, 1e-6f) << i;
        EXPECT_NEAR(rgb_table[i][2], 1.0f - x, 1e-6f) << i;
    }
}

// Every table builder must throw runtime_error "Invalid curve data." when a sample is not finite.
// This is checked for luma and for the green and blue slots of the rgb builder.
TEST(CurveTables, ACurveThatOverflowsIsRefusedNotUploaded)
{
    // Two knots 1e-13 apart at 0 (every point in the unit square): the first texel falls between
    // them, where the cubic's coefficients overflow.
    const auto overflowing = curve_through({{-0.1f, -0.1f}, {0, 0}, {1e-13f, 0.5f}, {1, 1}});
    const auto straight = curve_through({{0, 0}, {1, 1}});
    // This proves the sample at x = 0 really is non-finite before the builders are asked to refuse
    // it.
    ASSERT_FALSE(std::isfinite(overflowing(0.0f).y));
    // Passes only if build throws runtime_error with exactly that message; returning normally is
    // recorded as a failure.
    const auto expect_refused = [](auto&& build) {
        try {
            build();
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid curve data.");
        }
    };
    expect_refused([&] { yrgb_curve_table(overflowing); });
    expect_refused([&] { rgb_curves_table(straight, overflowing, straight); });
    expect_refused([&] { rgb_curves_table(straight, straight, overflowing); });
}

// Names are GPU_ID_<device>_<kind>_ followed by the values. The rgb name joins the three curve
// keys with underscores, so the empty third curve leaves a trailing underscore. The wheel name
// gives each amount and angle with six decimals, then 1 or 0 for the log flag. The device id is
// printed in full, up to the largest 64-bit value.
TEST(GradingCacheNames, CarryTheCurveKeysOrTheWheelValues)
{
    const auto luma = curve_through({{0, 0}, {0.5f, 0.6f}, {1, 1}});
    const std::array<math::constrained_cubic_spline<float>, 3> curves{
        curve_through({{0, 0}, {1, 1}}), curve_through({{0, 0.1f}, {0.5f, 0.62f}, {1, 1}}),
        curve_through({})};
    const std::array<math::vector2<float>, 3> wheels{{{0.25f, -1.5f}, {0, 0}, {1, pi}}};

    const auto check = [&] {
        EXPECT_EQ(yrgb_curve_cache_name(555, luma), "GPU_ID_555_YRGB_CURVE_000.50.611");
        EXPECT_EQ(rgb_curves_cache_name(42, curves), "GPU_ID_42_RGB_CURVES_0011_00.10.50.6211_");
        EXPECT_EQ(
            wheels_cache_name(18446744073709551615u, wheels, true),
            "GPU_ID_18446744073709551615_WHEELS_0.250000_-1.500000_0.000000_0.000000_1.000000_3.141593_1");
        EXPECT_EQ(wheels_cache_name(555, wheels, false),
                  "GPU_ID_555_WHEELS_0.250000_-1.500000_0.000000_0.000000_1.000000_3.141593_0");
    };
    check();
    // Repeating the check under a decimal-comma locale requires the names to keep the dot, so a
    // name does not depend on the host's locale.
    render_testing::decimal_comma_locale host_locale;
    check();
    // curve_key also keeps the dot and the exponent form under that locale.
    EXPECT_EQ(curve_key(curve_through({{1234.5f, 0.5f}})), "1.23e+030.5");
}

class GradingLoaders : public render_testing::RenderTest {};

// Each expect_built_once is given the cache and the name the loader must use. The returned entry
// is then read back from the device and compared exactly with the host builders.
TEST_F(GradingLoaders, BuildTheTablesOnceOnTheDevice)
{
    const LockedResources locked(manager);
    const auto luma = curve_through({{0, 0}, {0.3f, 0.5f}, {1, 1}});
    const std::array<math::constrained_cubic_spline<float>, 3> curves{
        curve_through({{0, 0.2f}, {1, 1}}), curve_through({{0, 0}, {0.5f, 0.7f}, {1, 1}}),
        curve_through({{0, 1}, {1, 0}})};
    const std::array<math::vector2<float>, 3> wheels{{{0.5f, pi / 2}, {0.4f, 0}, {1, -pi / 2}}};

    auto& luma_entry = render_testing::expect_built_once(
        manager.texture_1d_cache, yrgb_curve_cache_name(555, luma), [&]() -> auto& {
            return load_yrgb_curve(locked, 555, queue(), luma);
        });
    auto& curves_entry = render_testing::expect_built_once(
        manager.rgba_texture_1d_cache, rgb_curves_cache_name(555, curves), [&]() -> auto& {
            return load_rgb_curves(locked, 555, queue(), curves);
        });
    auto& wheels_entry = render_testing::expect_built_once(
        manager.float4_buffer_cache, wheels_cache_name(555, wheels, true), [&]() -> auto& {
            return load_wheels(locked, 555, queue(), wheels, true);
        });

    const auto luma_texels = render_testing::read_texels<float>(luma_entry.value);
    const auto curve_texels = render_testing::read_texels<host_float4>(curves_entry.value);
    ASSERT_EQ(luma_texels.size(), 4096u);
    ASSERT_EQ(curve_texels.size(), 4096u);
    // 1228 gives x ≈ 0.29988, just below the luma curve's 0.3 knot; both ends are sampled too.
    for (const std::uint32_t i : {0u, 1u, 1228u, 2048u, 4094u, 4095u}) {
        const float x = static_cast<float>(i) / 4095.0f;
        EXPECT_EQ(luma_texels[i], luma(x).y) << i;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(curve_texels[i][c], curves[c](x).y) << i << c;
    }

    const auto wheel_values = render_testing::read_float4s(wheels_entry.value);
    ASSERT_EQ(wheel_values.size(), 3u);
    const wheels_data expected = build_wheels_data(wheels, true);
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(wheel_values[v][c], expected[v][c]) << v << c;
    const auto& buffer = std::get<gpu::cl_buffer>(wheels_entry.value);
    // Three float4 values of 16 bytes each make 48 bytes, while width counts the three elements.
    EXPECT_EQ(buffer.size, 48u);
    EXPECT_EQ(buffer.width, 3u);

    // Log and display wheels, and another device, are entries of their own.
    EXPECT_NE(&load_wheels(locked, 555, queue(), wheels, false), &wheels_entry);
    EXPECT_NE(&load_yrgb_curve(locked, 42, queue(), luma), &luma_entry);
}

// The inner block ends the LockedResources before expect_purged_after_idle advances the fixture
// clock.
TEST_F(GradingLoaders, AreDroppedAfterOneSecondIdle)
{
    const std::array<math::vector2<float>, 3> wheels{{{0.5f, 1.0f}, {0, 0}, {0, 0}}};
    {
        const LockedResources locked(manager);
        load_wheels(locked, 555, queue(), wheels, false);
    }
    render_testing::expect_purged_after_idle(manager, clock, 555, manager.float4_buffer_cache,
                                             wheels_cache_name(555, wheels, false));
}

// A null cu_command_queue selects the CUDA form of each loader. Each call is checked against the
// cache that form would fill.
TEST_F(GradingLoaders, CudaFormsEndInTheRuntimeError)
{
    const LockedResources locked(manager);
    const gpu::cu_command_queue stream(nullptr);
    const auto luma = curve_through({{0, 0}, {0.3f, 0.5f}, {1, 1}});
    render_testing::expect_cuda_form_fails_cleanly(manager.texture_1d_cache,
                                                   [&] { load_yrgb_curve(locked, 0, stream, luma); });
    render_testing::expect_cuda_form_fails_cleanly(manager.rgba_texture_1d_cache, [&] {
        load_rgb_curves(locked, 0, stream, {luma, luma, luma});
    });
    render_testing::expect_cuda_form_fails_cleanly(manager.float4_buffer_cache,
                                                   [&] { load_wheels(locked, 0, stream, {}, false); });
}

}  // namespace
}  // namespace BrellixCore
