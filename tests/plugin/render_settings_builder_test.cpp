// The settings builder: parameter values in, render settings out, for the cases the effect's
// sliders and switches are known to give.

#include <plugin/effect_texts.h>
#include <plugin/render_settings_builder.h>

#include <colorscience/catalogue.h>
#include <render/grading_resources.h>

#include <test_support/failure_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BrellixCore {
namespace {

using test_support::failure_text;

constexpr bool log_profile = true;
constexpr bool display_profile = false;

RenderSettings build(const ParamValues& values, bool log = display_profile, std::uint32_t width = 1920,
                     std::uint32_t height = 1080)
{
    return make_render_settings(values, log, width, height);
}

ParamValues with(std::initializer_list<std::pair<ParamId, double>> changes)
{
    ParamValues values = ParamValues::defaults();
    for (const auto& [id, value] : changes) values.set(id, value);
    return values;
}

TEST(RenderSettingsBuilder, DefaultsRenderTheFilmAndGrainOnly)
{
    const RenderSettings s = build(ParamValues::defaults());
    const FilmStock& stock = FilmStockTable[0];
    EXPECT_EQ(s.width, 1920u);
    EXPECT_EQ(s.height, 1080u);
    EXPECT_EQ(s.profile_id, 1);
    EXPECT_EQ(s.film_stock, 0);
    EXPECT_TRUE(s.film_lut_active);
    EXPECT_FLOAT_EQ(s.film_chroma, 1.0f);
    EXPECT_FLOAT_EQ(s.film_luma, 1.0f);
    EXPECT_EQ(s.print_film, 0.0f);
    EXPECT_FALSE(s.view_lut_1d_active || s.view_lut_3d_active);
    EXPECT_EQ(s.vibrance, 0.0f);
    EXPECT_FLOAT_EQ(s.film_saturation, 1.0f);
    // Stock 0: grain size factor 0.75, strength factor 1.82.
    ASSERT_EQ(stock.look[0], 0.75f);
    ASSERT_EQ(stock.look[1], 1.82f);
    EXPECT_FLOAT_EQ(s.grain_strength, 1.82f);
    // The default Grain Size 4 (of 1 .. 100) gives 0.651515... x 0.75 = 0.488636..., below the
    // smallest grain size, 0.5.
    EXPECT_EQ(s.grain_size, 0.5f);
    EXPECT_FLOAT_EQ(s.grain_saturation, 1.0f);
    EXPECT_EQ(s.softness, 0.0f);
    for (bool flag :
         {s.levels_active, s.wheels_active, s.lgg_active, s.saturation_active, s.rgb_curves_active,
          s.luma_curve_active, s.exposure_active, s.temp_tint_active, s.hal_enable, s.hal_active}) {
        EXPECT_FALSE(flag);
    }
    // The grain zones at the display tones, the zone defaults / 100.
    const auto& grain = s.grain_curve.points();
    ASSERT_EQ(grain.size(), 5u);
    EXPECT_EQ(grain[2].x, 0.5f);
    EXPECT_FLOAT_EQ(grain[2].y, 0.154967f);
}

TEST(RenderSettingsBuilder, GrainSizeScalesTheSliderByTheStockFactorAboveTheFloor)
{
    // (norm("Grain Size") x 5 + 0.5) x the stock's grain-size factor, norm = (v - 1) / (100 - 1),
    // limited to 0.5 .. 5.5; stock 0's factor is 0.75. The values worked out by hand:
    //   40: (39 / 99 x 5 + 0.5) x 0.75 = 2.469697 x 0.75 = 1.852273
    //   70: (69 / 99 x 5 + 0.5) x 0.75 = 3.984848 x 0.75 = 2.988636
    //  100: (1 x 5 + 0.5) x 0.75 = 4.125
    //    1: 0.5 x 0.75 = 0.375, raised to 0.5
    ASSERT_EQ(FilmStockTable[0].look[0], 0.75f);
    struct Case {
        double slider;
        float grain_size;
    };
    for (const Case& c : {Case{40, 1.852273f}, Case{70, 2.988636f}, Case{100, 4.125f}, Case{1, 0.5f}}) {
        EXPECT_NEAR(build(with({{ParamId::grain_size, c.slider}})).grain_size, c.grain_size, 1e-6f)
            << c.slider;
    }
}

TEST(RenderSettingsBuilder, LogProfileTakesFilmColourAndPrintFilm)
{
    const RenderSettings colour = build(with({{ParamId::film_color, 40}}), log_profile);
    EXPECT_FLOAT_EQ(colour.film_chroma, 0.4f);
    EXPECT_FLOAT_EQ(colour.film_luma, 0.4f);
    EXPECT_FLOAT_EQ(colour.print_film, 1.0f);
    EXPECT_TRUE(colour.view_lut_3d_active);
    EXPECT_FALSE(colour.view_lut_1d_active);
    // Stock 8 is black and white (one channel).
    const RenderSettings mono = build(with({{ParamId::film_stock, 8}}), log_profile);
    EXPECT_TRUE(mono.monochrome);
    EXPECT_TRUE(mono.view_lut_1d_active);
    EXPECT_FALSE(mono.view_lut_3d_active);
    // No film LUT once both weights are 0.
    EXPECT_FALSE(
        build(with({{ParamId::film_color, 0}, {ParamId::print_film, 0}}), log_profile).film_lut_active);
    // Grain zones sit at the log tones.
    EXPECT_EQ(colour.grain_curve.points()[0].x, 0.098f);
}

TEST(RenderSettingsBuilder, HalationDefaultsPerProfileKind)
{
    const ParamValues on = with({{ParamId::hal_enable, 1}});
    const RenderSettings display = build(on, display_profile);
    EXPECT_FLOAT_EQ(display.hal_exposure, -0.125f);
    EXPECT_FLOAT_EQ(display.hal_strength, 1.2f);
    EXPECT_FLOAT_EQ(display.hal_radius, 0.00323f);
    EXPECT_FLOAT_EQ(display.hal_soften, 2.595f);
    EXPECT_NEAR(display.hal_rotation, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(display.hal_green, 0.3f);
    EXPECT_FLOAT_EQ(display.hal_brightness, 0.375f);
    EXPECT_FLOAT_EQ(display.hal_falloff, 1.4f);
    EXPECT_FLOAT_EQ(display.hal_saturation, 0.665f);
    EXPECT_EQ(display.hal_kernel_power, 11.0f);
    EXPECT_TRUE(display.hal_active);
    EXPECT_TRUE(display.hal_exposure_active);

    const RenderSettings log = build(on, log_profile);
    EXPECT_FLOAT_EQ(log.hal_exposure, 1.5f);
    EXPECT_NEAR(log.hal_strength, std::pow(0.856, 1.7) - 0.172, 1e-6);
    EXPECT_NEAR(log.hal_strength, 0.5957f, 1e-4f);
    EXPECT_FLOAT_EQ(log.hal_saturation, 1.0f);
    EXPECT_EQ(log.hal_kernel_power, 30.0f);

    // No strength and no map view: nothing to add.
    EXPECT_FALSE(build(with({{ParamId::hal_enable, 1}, {ParamId::hal_blend_amount, 0}})).hal_active);
    EXPECT_TRUE(
        build(with({{ParamId::hal_enable, 1}, {ParamId::hal_blend_amount, 0}, {ParamId::hal_view_map, 1}}))
            .hal_active);
}

TEST(RenderSettingsBuilder, HalationProxySizeFollowsQuality)
{
    struct Case {
        int quality;
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{0, 480, 270}, Case{1, 960, 540}, Case{2, 1440, 810}}) {
        const RenderSettings s =
            build(with({{ParamId::hal_enable, 1}, {ParamId::hal_proxy_size, c.quality}}));
        EXPECT_EQ(s.hal_proxy_width, c.width) << c.quality;
        EXPECT_EQ(s.hal_proxy_height, c.height) << c.quality;
    }
}

TEST(RenderSettingsBuilder, CameraSlidersMapPerProfileKind)
{
    EXPECT_FLOAT_EQ(build(with({{ParamId::temp, 50}}), log_profile).temp, 2000.0f);
    EXPECT_FLOAT_EQ(build(with({{ParamId::temp, 50}}), display_profile).temp, 0.25f);
    EXPECT_FLOAT_EQ(build(with({{ParamId::tint, -100}}), log_profile).tint, -100.0f);
    EXPECT_FLOAT_EQ(build(with({{ParamId::tint, 100}}), display_profile).tint, 0.3f);
    const RenderSettings exposure = build(with({{ParamId::exposure, 1.5}}));
    EXPECT_FLOAT_EQ(exposure.exposure, 1.5f);
    EXPECT_TRUE(exposure.exposure_active);
    EXPECT_TRUE(build(with({{ParamId::temp, 1}})).temp_tint_active);
    // The switch off keeps the block's defaults.
    const RenderSettings off = build(with({{ParamId::primary_enable, 0}, {ParamId::exposure, 2}}));
    EXPECT_FALSE(off.exposure_active);
    EXPECT_EQ(off.exposure, RenderSettings{}.exposure);
}

TEST(RenderSettingsBuilder, WheelsLevelsAndSaturation)
{
    const RenderSettings wheels = build(with({{ParamId::shadows_amount, 50}, {ParamId::shadows_angle, 90}}));
    EXPECT_TRUE(wheels.wheels_active);
    EXPECT_FLOAT_EQ(wheels.wheels[0].x, 0.25f);
    EXPECT_FLOAT_EQ(wheels.wheels[0].y, static_cast<float>(-std::numbers::pi / 2));
    EXPECT_EQ(wheels.wheels[1].x, 0.0f);

    const RenderSettings lgg = build(with({{ParamId::gain, -20}}));
    EXPECT_TRUE(lgg.lgg_active);
    EXPECT_FLOAT_EQ(lgg.gain, -0.2f);
    EXPECT_FALSE(lgg.wheels_active);
    EXPECT_TRUE(build(with({{ParamId::saturation, 150}})).saturation_active);

    EXPECT_FALSE(build(with({{ParamId::mid_point, 50}})).levels_active);
    const RenderSettings mid = build(with({{ParamId::mid_point, 50.001}}));
    EXPECT_TRUE(mid.levels_active);
    EXPECT_FLOAT_EQ(mid.mid_point, 0.50001f);
    EXPECT_FLOAT_EQ(mid.white_point, 1.0f);
}

TEST(RenderSettingsBuilder, CurvesAreActiveUnlessStraight)
{
    struct Case {
        const char* text;
        bool active;
    };
    const Case cases[] = {
        {"0.0,0.0|1.0,1.0", false},
        {"0,0|1,1", false},
        {"0,0|1.0,1.0", false},
        {"0,0|0.5,0.6|1,1", true},
        {"0,0|1,0.8", true},
        {"0,0.1|1,1", true},
        {"", false},
        {"0.5,0.5", false},
    };
    for (const Case& c : cases) {
        ParamValues values = ParamValues::defaults();
        values.set(ParamId::osc_green_curve, std::string(c.text));
        values.set(ParamId::osc_luma_curve, std::string(c.text));
        const RenderSettings s = build(values);
        EXPECT_EQ(s.rgb_curves_active, c.active) << c.text;
        EXPECT_EQ(s.luma_curve_active, c.active) << c.text;
    }
}

TEST(RenderSettingsBuilder, CurveTextsGetLinearEndsOverTheWiderRange)
{
    const auto curve = parse_curve("0.0,0.0|1.0,1.0");
    const std::vector<math::vector2<float>> straight = {{-0.1f, -0.1f}, {0, 0}, {1, 1}, {1.1f, 1.1f}};
    EXPECT_EQ(curve.points(), straight);
    EXPECT_EQ(curve.range(), std::make_pair(-0.1f, 1.1f));
    EXPECT_FALSE(curve.normalized_input);
    EXPECT_EQ(curve.point_count(), 4u);

    EXPECT_FLOAT_EQ(parse_curve("0,0|1,0.8").points().back().y, 0.88f);
    // Fewer than two points: the straight curve.
    EXPECT_EQ(parse_curve("").points(), straight);
    EXPECT_EQ(parse_curve("0.3,0.4").points(), straight);
}

// Points closer in x than the controls keep them (0.01), falling or repeated x included, are
// refused as points outside the square are: between such points the cubic reaches 1e10.
TEST(RenderSettingsBuilder, CurvePointsCloserThanTheControlsKeepThemAreRefused)
{
    std::string thousand_points;
    for (int k = 0; k < 1000; ++k) thousand_points += (k > 0 ? "|" : "") + std::to_string(k * 1e-6) + ",0";
    for (const std::string& text :
         {std::string("0,0|0.5,0|0.5003,1|1,1"), std::string("0,0|0.5,0|0.501,1|1,1"), thousand_points,
          std::string("1,1|0,0"), std::string("0,0.2|0,0.4|1,1|1,0.9"), std::string("0,0|0.005,0.5|1,1")}) {
        EXPECT_EQ(failure_text<std::out_of_range>([&] { parse_curve(text); }), "curve points too close")
            << text.substr(0, 40);
    }
    // At the least gap, the tightest texts the controls write, the curve keeps within half the
    // square's height of it (0.0003 apart it reached 427).
    for (const char* text : {"0,0|0.5,0|0.51,1|1,1", "0,0|0.01,1|0.02,0|1,1", "0,1|0.98,1|0.99,0|1,0"}) {
        const std::vector<float> table = yrgb_curve_table(parse_curve(text));
        const auto [low, high] = std::minmax_element(table.begin(), table.end());
        EXPECT_GE(*low, -0.5f) << text;
        EXPECT_LE(*high, 1.5f) << text;
    }
}

TEST(RenderSettingsBuilder, BadCurveTextsAndChoicesThrow)
{
    // A part that is not exactly two numbers, read as the overlay reads it (paramtext): never cut
    // to its first two numbers, never skipped.
    for (const char* text : {"0,0|0.5;0.5|1,1", "0,0|1", "0,0||1,1", "0,0|0.5,0.8,0|1,1",
                             "0,0|0.5,0.5|0.505,0.6,7|1,1", "0,0||0.5,0.7|1,1", "0,0|0.5,1e30,7|1,1"}) {
        EXPECT_EQ(failure_text<std::invalid_argument>([&] { parse_curve(text); }),
                  "curve point is not two numbers")
            << text;
    }
    EXPECT_EQ(failure_text<std::invalid_argument>([] { parse_curve("0,0|x,1"); }), "invalid stof argument");
    EXPECT_EQ(failure_text<std::out_of_range>([] { parse_curve("0,0|1,1e39"); }),
              "stof argument out of range");
    // Points outside the unit square.
    for (const char* text : {"0,0|0.5,1e38|1,1", "0,0|0.5,1e30|1,1", "0,1e30|1e30,1e31", "0,0|1.1,1"}) {
        EXPECT_EQ(failure_text<std::out_of_range>([&] { parse_curve(text); }), "curve point out of range")
            << text;
    }

    ParamValues values = ParamValues::defaults();
    values.set(ParamId::osc_red_curve, std::string("0,0|0.5;0.5|1,1"));
    EXPECT_THROW(build(values), std::invalid_argument);
    // A film stock outside the catalogue is refused, never used as an index.
    for (double stock : {-1.0, 19.0, 1e9}) {
        EXPECT_THROW(build(with({{ParamId::film_stock, stock}})), std::out_of_range) << stock;
    }
}

}  // namespace
}  // namespace BrellixCore
