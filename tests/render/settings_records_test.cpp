// The two plain records of the render side: the render settings' defaults and the overlay
// settings' layout numbers.
#include <gtest/gtest.h>

#include <render/OSCSettings.h>
#include <render/RenderSettings.h>

namespace BrellixCore {
namespace {

// An empty curve has no points, the range 0 to 1, and is not marked normalized.
void expect_empty_curve(const math::constrained_cubic_spline<float>& curve)
{
    EXPECT_TRUE(curve.points().empty());
    EXPECT_EQ(curve.point_count(), 0u);
    EXPECT_EQ(curve.range(), (std::pair<float, float>{0.0f, 1.0f}));
    EXPECT_FALSE(curve.normalized_input);
}

TEST(RenderSettings, Defaults)
{
    const RenderSettings s;
    EXPECT_EQ(s.width, 0u);
    EXPECT_EQ(s.height, 0u);
    // profile_id starts at 1, while the image size and row bytes start at 0.
    EXPECT_EQ(s.profile_id, 1);
    EXPECT_EQ(s.src_row_bytes, 0);
    EXPECT_EQ(s.dst_row_bytes, 0);
    EXPECT_EQ(s.film_stock, 0);
    // Weights and scales that leave the image alone are 1; amounts and offsets 0.
    for (const float one : {s.film_chroma, s.film_luma, s.print_film, s.film_color, s.vibrance,
                            s.film_saturation, s.grain_saturation, s.grain_size, s.saturation, s.hal_radius,
                            s.hal_soften, s.hal_brightness, s.hal_falloff, s.hal_strength, s.hal_saturation})
        EXPECT_EQ(one, 1.0f);
    for (const float zero :
         {s.exposure, s.temp, s.tint, s.grain_strength, s.softness, s.black_point, s.mid_point, s.white_point,
          s.lift, s.gamma, s.gain, s.hal_exposure, s.hal_rotation})
        EXPECT_EQ(zero, 0.0f);
    // The kernel power of 50 and the green weight of 0.3 are the only defaults that are neither 0
    // nor 1.
    EXPECT_EQ(s.hal_kernel_power, 50.0f);
    EXPECT_EQ(s.hal_green, 0.3f);
    EXPECT_EQ(s.grain_col_offset, 0u);
    EXPECT_EQ(s.grain_row_offset, 0u);
    EXPECT_EQ(s.hal_proxy_width, 0u);
    EXPECT_EQ(s.hal_proxy_height, 0u);
    // Every flag starts false, so a default record has each stage off and host_memory unset.
    for (const bool flag :
         {s.host_memory,       s.primary_enable,    s.monochrome,         s.log_profile,
          s.film_stock_enable, s.film_lut_active,   s.view_lut_1d_active, s.view_lut_3d_active,
          s.exposure_active,   s.temp_tint_active,  s.grain_enable,       s.levels_enable,
          s.levels_active,     s.saturation_active, s.wheels_enable,      s.wheels_active,
          s.lgg_active,        s.curves_enable,     s.rgb_curves_active,  s.luma_curve_active,
          s.hal_enable,        s.hal_active,        s.hal_view_map,       s.hal_exposure_active})
        EXPECT_FALSE(flag);
    for (const auto& wheel : s.wheels) {
        EXPECT_EQ(wheel.x, 0.0f);
        EXPECT_EQ(wheel.y, 0.0f);
    }
    expect_empty_curve(s.grain_curve);
    expect_empty_curve(s.luma_curve);
    for (const auto& curve : s.rgb_curves) expect_empty_curve(curve);
}

TEST(OSCSettings, DefaultLayout)
{
    const OSCSettings s = default_osc_settings();
    EXPECT_FALSE(s.initialised);
    EXPECT_EQ(s.scale, 0.7f);
    // These are floats widened to double: the width is 0.7 * 769 = 538.3 and the height is 0.7 *
    // 672 = 470.4, as float values.
    EXPECT_EQ(s.width, 538.2999877929688);
    EXPECT_EQ(s.height, 470.3999938964844);
    // x = 1920 - 538.3 places the panel flush with the right edge at the top.
    EXPECT_EQ(s.x, 1381.7000122070312);
    EXPECT_EQ(s.y, 0.0);
    EXPECT_EQ(s.viewport_width, 1920.0);
    EXPECT_EQ(s.viewport_height, 1080.0);
    EXPECT_EQ(s.expanded, 1);
    EXPECT_EQ(s.current_tab, 1);
    EXPECT_FALSE(s.translucent);
    // Every texture slot starts at -1.
    for (const std::int32_t texture : s.textures) EXPECT_EQ(texture, -1);
}

struct reset_case {
    double viewport_width;
    float scale;
    double width, height, x;
};

class OSCReset : public ::testing::TestWithParam<reset_case> {};

// The reset recomputes scale, size and x from viewport_width, and puts y back to 0. It leaves the
// panel's open state, tab, translucency and initialised flag as they were.
TEST_P(OSCReset, PlacesThePanelForTheLastViewportWidth)
{
    const reset_case& c = GetParam();
    OSCSettings s = default_osc_settings();
    s.viewport_width = c.viewport_width;
    s.expanded = 0;  // minimized, on no tab, translucent: all kept
    s.current_tab = 4;
    s.translucent = true;
    s.initialised = true;
    // A non-zero y shows that the reset moves the panel back to the top.
    s.y = 35.0;
    reset_osc_layout(s);
    EXPECT_EQ(s.scale, c.scale);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, 0.0);
    EXPECT_EQ(s.expanded, 0);
    EXPECT_EQ(s.current_tab, 4);
    EXPECT_TRUE(s.translucent);
    EXPECT_TRUE(s.initialised);
}

// The scale is viewport_width / 2600: 1920 gives 0.7384615 and 3900 gives 1.5. For example, 1.5 *
// 769 = 1153.5 wide, 1.5 * 672 = 1008 high, and x = 3900 - 1153.5 = 2746.5.
INSTANTIATE_TEST_SUITE_P(Viewports, OSCReset,
                         ::testing::Values(reset_case{1920, 0.7384615540504456f, 567.876953125,
                                                      496.24615478515625, 1352.123046875},
                                           reset_case{3900, 1.5f, 1153.5, 1008.0, 2746.5},
                                           // Below the 0.4 floor of the first layout: the reset has none.
                                           reset_case{1000, 0.38461539149284363f, 295.76922607421875,
                                                      static_cast<double>(0.38461539149284363f * 672.0f),
                                                      704.2307739257812}));

}  // namespace
}  // namespace BrellixCore
