// The halation resources: the exposure and kernel tables, the proxy size, cache names, and the
// loaders on the OpenCL device.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <render/halation_resources.h>

#include "loader_checks.h"
#include "render_fixture.h"

namespace BrellixCore {
namespace {

// Tests the halation resources. hal_exposure_table is a 4096-entry ramp raised by exposure / 5.
// hal_kernel_table is 4096 float4 texels whose lanes hold a power curve, a falloff curve and a log
// compression. The file also covers halation_proxy_size, the cache names, and the loaders on the
// OpenCL device. The host builders are checked against double-precision formulas, and the loader
// tests compare the read-back texels with the same builders.
TEST(HalExposureTable, IsTheRampRaisedByAFifthOfTheSensitivity)
{
    for (const float exposure : {0.0f, -1.0f, 2.5f}) {
        const std::vector<float> table = hal_exposure_table(exposure);
        ASSERT_EQ(table.size(), 4096u);
        for (const std::uint32_t i : {0u, 1u, 2000u, 4095u}) {
            // The exposure is divided by 5 in float, then added in double and rounded back to
            // float. So with exposure -1, texel 0 is exactly -0.2f.
            const double expected = static_cast<double>(i) / 4095.0 + static_cast<double>(exposure / 5.0f);
            EXPECT_EQ(table[i], static_cast<float>(expected)) << exposure << " " << i;
        }
    }
    EXPECT_EQ(hal_exposure_table(-1.0f)[0], -0.2f);
}

TEST(HalKernelTable, ChannelsFollowTheResponseFalloffAndCompression)
{
    // Double-precision references of the three channels at w.
    const auto falloff_reference = [](double w, double f, bool log_profile) {
        if (!log_profile) return std::min(1.0, std::pow(1.05 - w, f));
        if (w <= 0.2 && f > 1) return 1.0 - w;
        return std::max(0.0, std::pow(1.2 - w, f) - 0.2);
    };
    const struct {
        float power, falloff;
        bool log_profile;
    } cases[] = {{30, 2.5f, true}, {30, 1.0f, true}, {30, 0.0f, true}, {11, 2.0f, false}, {11, 0.0f, false}};
    for (const auto& c : cases) {
        const std::vector<host_float4> table = hal_kernel_table(c.power, c.falloff, c.log_profile);
        ASSERT_EQ(table.size(), 4096u);
        // Index 819 is exactly w = 0.2 (4095 / 5), and 820 ≈ 0.20024 is just past it, where the
        // log falloff changes form.
        for (const std::uint32_t i : {0u, 1u, 500u, 819u, 820u, 2047u, 3500u, 4095u}) {
            // w is formed in float and then widened, so the references use the same grid as the
            // table.
            const double w = static_cast<float>(i) / 4095.0f;
            EXPECT_NEAR(table[i][0], std::pow(w, c.power), 1e-6) << i;
            EXPECT_NEAR(table[i][1], falloff_reference(w, c.falloff, c.log_profile), 2e-6) << i;
            // The compression lane is log(1 + 125w): 0 at w = 0 and log 126 ≈ 4.836 at w = 1.
            EXPECT_NEAR(table[i][2], std::log(1 + 125 * w), 2e-6) << i;
            EXPECT_EQ(table[i][3], 0.0f);
        }
        EXPECT_EQ(table[0][0], 0.0f);
        EXPECT_EQ(table[0][2], 0.0f);
        EXPECT_EQ(table[4095][0], 1.0f);
        EXPECT_EQ(table[4095][2], std::log(126.0f));
    }
    // Log profile, falloff 0: 0.8 everywhere; the linear part meets the power part at w = 0.2.
    for (const host_float4& texel : hal_kernel_table(30, 0.0f, true)) EXPECT_NEAR(texel[1], 0.8f, 1e-6f);
    // At w = 0.2 both forms give 0.8 (with f = 3, 1^3 - 0.2). The 1e-3 tolerance covers whichever
    // side float rounding puts the sample on.
    EXPECT_NEAR(hal_kernel_table(30, 3.0f, true)[819][1], 0.8f, 1e-3f);
}

// Quality 0, 1 and 2 scale the width by 1/4, 1/2 and 3/4; the unknown quality 7 gives the quarter
// scale. The height keeps the proportions of the final width. For 3 × 1000 at quality 0, the width
// 0.75 is lifted to 1, and the height is 1000 × 1/3 = 333, not 1000/4. A zero side gives 1 × 1.
TEST(HalationProxySize, ScalesTheWidthByTheQualityAndKeepsTheProportions)
{
    const struct {
        std::uint32_t width, height;
        std::int32_t quality;
        std::uint32_t proxy_width, proxy_height;
    } cases[] = {
        {1920, 1080, 0, 480, 270},
        {1920, 1080, 1, 960, 540},
        {1920, 1080, 2, 1440, 810},
        {1920, 1080, 7, 480, 270},
        {7, 5, 1, 3, 2},
        {3, 1000, 0, 1, 333},  // width 0.75 -> 1
        {1, 1, 0, 1, 1},
        {4000, 1, 0, 1000, 1},
        {0, 1080, 2, 1, 1},
        {1920, 0, 2, 1, 1},
        {4294967295u, 3, 1, 2147483648u, 1},
    };
    for (const auto& c : cases) {
        const halation_size size = halation_proxy_size(c.width, c.height, c.quality);
        EXPECT_EQ(size.width, c.proxy_width) << c.width << "x" << c.height << " q" << c.quality;
        EXPECT_EQ(size.height, c.proxy_height) << c.width << "x" << c.height << " q" << c.quality;
    }
}

// Six decimals print 1.2345674 as 1.234567. Kernel names add the power, the falloff and the log
// flag. The second run under a decimal-comma locale requires the dot to stay.
TEST(HalationCacheNames, PrintTheValuesWithSixDecimals)
{
    const auto check = [] {
        EXPECT_EQ(hal_exposure_curve_cache_name(555, -1.0f), "GPU_ID_555_HAL_EXP_-1.000000");
        EXPECT_EQ(hal_exposure_curve_cache_name(42, 1.2345674f), "GPU_ID_42_HAL_EXP_1.234567");
        EXPECT_EQ(hal_kernel_curves_cache_name(555, 30.0f, 2.5f, true),
                  "GPU_ID_555_HAL_KERNEL_CURVES_30.000000_2.500000_1");
        EXPECT_EQ(hal_kernel_curves_cache_name(555, 11.0f, 0.0f, false),
                  "GPU_ID_555_HAL_KERNEL_CURVES_11.000000_0.000000_0");
    };
    check();
    render_testing::decimal_comma_locale host_locale;
    check();
}

class HalationLoaders : public render_testing::RenderTest {};

// The cache names are written out literally, so a change to the name format also fails here. The
// texels at the sampled indices must equal the host tables exactly.
TEST_F(HalationLoaders, BuildTheTablesOnceOnTheDevice)
{
    const LockedResources locked(manager);
    auto& exposure = render_testing::expect_built_once(
        manager.texture_1d_cache, "GPU_ID_555_HAL_EXP_1.500000", [&]() -> auto& {
            return load_hal_exposure_curve(locked, 555, queue(), 1.5f);
        });
    auto& kernel = render_testing::expect_built_once(
        manager.rgba_texture_1d_cache, "GPU_ID_555_HAL_KERNEL_CURVES_11.000000_1.750000_0", [&]() -> auto& {
            return load_hal_kernel_curves(locked, 555, queue(), 11.0f, 1.75f, false);
        });

    const auto exposure_texels = render_testing::read_texels<float>(exposure.value);
    const auto kernel_texels = render_testing::read_texels<host_float4>(kernel.value);
    ASSERT_EQ(exposure_texels.size(), 4096u);
    ASSERT_EQ(kernel_texels.size(), 4096u);
    const std::vector<float> exposure_table = hal_exposure_table(1.5f);
    const std::vector<host_float4> kernel_table = hal_kernel_table(11.0f, 1.75f, false);
    for (const std::uint32_t i : {0u, 7u, 2048u, 4095u}) {
        EXPECT_EQ(exposure_texels[i], exposure_table[i]) << i;
        EXPECT_EQ(kernel_texels[i], kernel_table[i]) << i;
    }

    // Moving "Highlights" or switching to a log profile makes another entry.
    EXPECT_NE(&load_hal_kernel_curves(locked, 555, queue(), 11.0f, 1.75f, true), &kernel);
    EXPECT_NE(&load_hal_kernel_curves(locked, 555, queue(), 11.0f, 2.0f, false), &kernel);
}

// The inner block ends the LockedResources before expect_purged_after_idle advances the fixture
// clock.
TEST_F(HalationLoaders, AreDroppedAfterOneSecondIdle)
{
    {
        const LockedResources locked(manager);
        load_hal_exposure_curve(locked, 555, queue(), 0.5f);
    }
    render_testing::expect_purged_after_idle(manager, clock, 555, manager.texture_1d_cache,
                                             "GPU_ID_555_HAL_EXP_0.500000");
}

TEST_F(HalationLoaders, CudaFormsEndInTheRuntimeError)
{
    const LockedResources locked(manager);
    const gpu::cu_command_queue stream(nullptr);
    // A null cu_command_queue selects the CUDA form. Each call is checked against the cache it
    // would fill.
    render_testing::expect_cuda_form_fails_cleanly(manager.texture_1d_cache,
                                                   [&] { load_hal_exposure_curve(locked, 0, stream, 0.0f); });
    render_testing::expect_cuda_form_fails_cleanly(
        manager.rgba_texture_1d_cache, [&] { load_hal_kernel_curves(locked, 0, stream, 30.0f, 1.0f, true); });
}

}  // namespace
}  // namespace BrellixCore
