// The exposure and temperature/tint curves of profiles without camera pack: the curves against a
// reference built from the transfer functions, cache names, and the loaders on the OpenCL device.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <colorscience/transfer_functions.h>
#include <render/exposure_curves.h>

#include "loader_checks.h"
#include "render_fixture.h"

namespace BrellixCore {
namespace {

// Curve ids as CameraProfile::gamma holds them, looked up by the curve builders and by
// reference_sample in the colorscience scalar maps.
constexpr std::int32_t rec709 = 17;
constexpr std::int32_t slog3 = 2;
constexpr std::int32_t logc3 = 4;

// Code value i / 4095 above the curve's black offset, scaled in linear light by `gain`, as a
// curve sample.
double reference_sample(std::int32_t curve, std::uint32_t i, double gain)
{
    // Trace for i = 0: decode(0 + black) is decode(encode(0)), zero linear light, so any gain
    // gives encode(0) - black = 0, as the samples[0] check expects; with gain 1 every i gives back
    // i / 4095.
    const auto decode = colorscience::to_linear_scalar_map.lookup(curve);
    const auto encode = colorscience::from_linear_scalar_map.lookup(curve);
    const double black = encode(0.0);
    return encode(gain * decode(i / 4095.0 + black)) - black;
}

constexpr std::uint32_t sample_indices[] = {0, 1, 100, 1024, 2047, 3000, 4095};

TEST(ExposureCurve, ScalesLinearLightByTwoToTheStops)
{
    for (const std::int32_t curve : {rec709, slog3, logc3}) {
        for (const double stops : {1.0, -2.5, 4.0}) {
            const std::vector<float> samples = build_exposure_curve(curve, stops);
            // One sample per code value step from 0 to 4095.
            ASSERT_EQ(samples.size(), 4096u);
            for (const std::uint32_t i : sample_indices)
                EXPECT_NEAR(samples[i], reference_sample(curve, i, std::pow(2.0, stops)), 1e-6)
                    << curve << " " << stops << " " << i;
            EXPECT_NEAR(samples[0], 0.0f, 1e-6f);
        }
        // No exposure: the identity on the grid.
        const std::vector<float> identity = build_exposure_curve(curve, 0.0);
        for (const std::uint32_t i : sample_indices)
            EXPECT_NEAR(identity[i], i / 4095.0, 1e-6) << curve << " " << i;
    }
}

TEST(TempTintCurve, AppliesTheGainSetOfEachSign)
{
    // From the single-sign rows, per red, green and blue: a positive temperature scales by 0.5,
    // -0.35 and -1, a negative one by 0.8, -0.1 and -0.9, a positive tint by 0.5, -1 and 0.5, and
    // a negative tint by 1, -0.5 and 1.
    const struct {
        double temperature, tint;
        double red, green, blue;  // log2 of the combined gains
    } cases[] = {
        {0.5, 0.0, 0.25, -0.175, -0.5},
        {-0.5, 0.0, -0.4, 0.05, 0.45},
        {0.0, 0.3, 0.15, -0.3, 0.15},
        {0.0, -0.3, -0.3, 0.15, -0.3},
        {-0.5, 0.3, -0.4 + 0.15, 0.05 - 0.3, 0.45 + 0.15},  // opposite signs pick their sets apart
        {0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const std::int32_t curve : {rec709, slog3}) {
        for (const auto& c : cases) {
            const std::vector<host_float4> samples = build_temp_tint_curve(curve, c.temperature, c.tint);
            ASSERT_EQ(samples.size(), 4096u);
            for (const std::uint32_t i : sample_indices) {
                EXPECT_NEAR(samples[i][0], reference_sample(curve, i, std::exp2(c.red)), 1e-6) << i;
                EXPECT_NEAR(samples[i][1], reference_sample(curve, i, std::exp2(c.green)), 1e-6) << i;
                EXPECT_NEAR(samples[i][2], reference_sample(curve, i, std::exp2(c.blue)), 1e-6) << i;
                // The alpha channel is 1 for every sample, whatever the gains.
                EXPECT_EQ(samples[i][3], 1.0f);
            }
        }
    }
}

TEST(ExposureCurves, CurveIdsWithoutTransferFunctionsFail)
{
    for (const std::int32_t curve : {0, 14, 15, 25, 37, -1, 1000}) {
        // std::bad_function_call is what calling an empty std::function throws.
        EXPECT_THROW(build_exposure_curve(curve, 1.0), std::bad_function_call) << curve;
        EXPECT_THROW(build_temp_tint_curve(curve, 0.1, 0.1), std::bad_function_call) << curve;
        EXPECT_FALSE(colorscience::to_linear_scalar_map.contains(curve));  // nothing was added
    }
}

TEST(ExposureCurves, CacheNamesEndWithTheProfileId)
{
    CameraProfile profile;
    profile.id = 17;
    const auto check = [&] {
        // Floats print with six decimals, and the name ends with profile.id, 17 here.
        EXPECT_EQ(exposure_curve_cache_name(555, profile, 1.5f), "GPU_ID_555_EXP_1.500000_17");
        EXPECT_EQ(temp_tint_curve_cache_name(555, profile, -0.25f, 0.1f),
                  "GPU_ID_555_TEMP_-0.250000_0.100000_17");
        EXPECT_EQ(exposure_curve_cache_name(42, profile, -4.0f), "GPU_ID_42_EXP_-4.000000_17");
    };
    check();
    // The same names must come out while a decimal-comma locale is in force.
    render_testing::decimal_comma_locale host_locale;
    check();
}

class ExposureLoaders : public render_testing::RenderTest {
protected:
    CameraProfile display_profile() const
    {
        // Profile 1 with gamma set to Rec.709, so both curve loaders find a transfer function.
        CameraProfile profile = manager.get_camera(1);
        profile.gamma = rec709;
        return profile;
    }
};

TEST_F(ExposureLoaders, BuildTheCurvesOnceOnTheDevice)
{
    const LockedResources locked(manager);
    const CameraProfile profile = display_profile();
    auto& exposure = render_testing::expect_built_once(
        manager.texture_1d_cache, exposure_curve_cache_name(555, profile, 1.5f), [&]() -> auto& {
            return load_exposure_curve(locked, 555, queue(), profile, 1.5f);
        });
    auto& temp_tint = render_testing::expect_built_once(
        manager.rgba_texture_1d_cache,
        temp_tint_curve_cache_name(555, profile, -0.25f, 0.1f), [&]() -> auto& {
            return load_temp_tint_curve(locked, 555, queue(), profile, -0.25f, 0.1f);
        });

    const auto exposure_texels = render_testing::read_texels<float>(exposure.value);
    const auto temp_tint_texels = render_testing::read_texels<host_float4>(temp_tint.value);
    ASSERT_EQ(exposure_texels.size(), 4096u);
    ASSERT_EQ(temp_tint_texels.size(), 4096u);
    for (const std::uint32_t i : sample_indices) {
        // Exposure of 1.5 stops: linear light times 2^1.5, about 2.83.
        EXPECT_NEAR(exposure_texels[i], reference_sample(rec709, i, std::pow(2.0, 1.5)), 1e-6) << i;
        // Red log2 gain: temperature -0.25 times the negative set's 0.8, plus tint 0.1 times the
        // positive set's 0.5, giving -0.15; green and blue take the same two sets.
        EXPECT_NEAR(temp_tint_texels[i][0], reference_sample(rec709, i, std::exp2(0.8 * -0.25 + 0.5 * 0.1)),
                    1e-6);
        EXPECT_NEAR(temp_tint_texels[i][1], reference_sample(rec709, i, std::exp2(-0.1 * -0.25 - 0.1)), 1e-6);
        EXPECT_NEAR(temp_tint_texels[i][2], reference_sample(rec709, i, std::exp2(-0.9 * -0.25 + 0.5 * 0.1)),
                    1e-6);
        EXPECT_EQ(temp_tint_texels[i][3], 1.0f);
    }

    // Another profile with the same curve keeps textures of its own.
    CameraProfile other = profile;
    // The cache name ends with the profile id, so id + 1000 gives a new name and a separate
    // texture.
    other.id = profile.id + 1000;
    EXPECT_NE(&load_exposure_curve(locked, 555, queue(), other, 1.5f), &exposure);
}

TEST_F(ExposureLoaders, AreDroppedAfterOneSecondIdle)
{
    const CameraProfile profile = display_profile();
    {
        // The loader's lock ends with this block, before the idle purge is checked.
        const LockedResources locked(manager);
        load_temp_tint_curve(locked, 555, queue(), profile, 0.1f, 0.0f);
    }
    render_testing::expect_purged_after_idle(manager, clock, 555, manager.rgba_texture_1d_cache,
                                             temp_tint_curve_cache_name(555, profile, 0.1f, 0.0f));
}

TEST_F(ExposureLoaders, AProfileWithoutTransferFunctionInsertsNothing)
{
    const LockedResources locked(manager);
    CameraProfile profile = display_profile();
    // Id 14 is among the ids that CurveIdsWithoutTransferFunctionsFail lists as having no transfer
    // function.
    profile.gamma = 14;
    EXPECT_THROW(load_exposure_curve(locked, 555, queue(), profile, 1.0f), std::bad_function_call);
    EXPECT_THROW(load_temp_tint_curve(locked, 555, queue(), profile, 0.1f, 0.0f), std::bad_function_call);
    // Both throws left the two caches empty.
    EXPECT_TRUE(manager.texture_1d_cache.empty());
    EXPECT_TRUE(manager.rgba_texture_1d_cache.empty());
}

TEST_F(ExposureLoaders, CudaFormsEndInTheRuntimeError)
{
    const LockedResources locked(manager);
    // A null CUDA stream picks the CUDA form of each loader; the key here is 0.
    const gpu::cu_command_queue stream(nullptr);
    const CameraProfile profile = display_profile();
    render_testing::expect_cuda_form_fails_cleanly(
        manager.texture_1d_cache, [&] { load_exposure_curve(locked, 0, stream, profile, 1.0f); });
    render_testing::expect_cuda_form_fails_cleanly(
        manager.rgba_texture_1d_cache, [&] { load_temp_tint_curve(locked, 0, stream, profile, 0.1f, 0.1f); });
}

}  // namespace
}  // namespace BrellixCore
