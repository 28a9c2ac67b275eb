// The effect's conversions between the grain and wheels texts and their parameters.

#include <plugin/effect_texts.h>

#include <paramtext/param_text.h>

#include <gtest/gtest.h>

#include <vector>

namespace BrellixCore {
namespace {

TEST(EffectTexts, GrainTextHasThreeSignificantDigits)
{
    const std::array<double, 5> defaults = {2.2088000550866127, 14.482999742031097, 20.0, 10.553699731826782,
                                            0.7670000195503235};
    EXPECT_EQ(grain_text_of_zones(defaults), "0.0221|0.145|0.2|0.106|0.00767");
    EXPECT_EQ(grain_text_of_zones(std::array<double, 5>{0, 100, 50, 0.001, 99.99}), "0|1|0.5|1e-05|1");
}

TEST(EffectTexts, WheelsTextReadsIntoParameterUnits)
{
    const auto neutral = wheel_params_of_wheels(paramtext::read_wheels_text("0,0,1|0,0,1|0,0,1"));
    for (float v : neutral) EXPECT_EQ(v, 0.0f);

    const auto moved = wheel_params_of_wheels(paramtext::read_wheels_text("0.5,1.5708,2|0,0,0|1,-3.1416,1"));
    EXPECT_FLOAT_EQ(moved[0], 50.0f);
    EXPECT_NEAR(moved[1], -90.0f, 0.001f);  // the text's angle turns the other way
    EXPECT_FLOAT_EQ(moved[2], 50.0f);
    EXPECT_FLOAT_EQ(moved[5], -50.0f);
    EXPECT_NEAR(moved[7], 180.0f, 0.001f);
    // Past the sliders' ends as written: the parameter-change answer holds them there.
    const auto past = wheel_params_of_wheels(paramtext::read_wheels_text("1.5,120,2.5|0,0,1|0,0,-1"));
    EXPECT_FLOAT_EQ(past[0], 150.0f);
    EXPECT_FLOAT_EQ(past[2], 75.0f);
    EXPECT_FLOAT_EQ(past[8], -100.0f);
}

TEST(EffectTexts, WheelsTextHasFourSignificantDigits)
{
    const std::array<double, 9> params = {50, 90, 50, 0, 0, 0, 12.3456, -33.3333, -25};
    EXPECT_EQ(wheels_text_of_params(params), "0.5,-1.571,2|0,0,1|0.1235,0.5818,0.5");
    // Four digits of an angle in radians hold it to about a hundredth of a degree.
    const auto read = wheel_params_of_wheels(paramtext::read_wheels_text(wheels_text_of_params(params)));
    EXPECT_NEAR(read[1], 90.0f, 0.02f);
}

// A text written again from the sliders (in place of one refused or held at their ends) reads back
// as the sliders' values exactly, whatever digits set them, so that the text typed anew sets the
// sliders it was written from; a value a short text reaches keeps its short text.
TEST(EffectTexts, TextsWrittenAgainReadBackAsTheSlidersExactly)
{
    const char* typed_grain_texts[] = {
        "0|0.0000123456|0.3|0.999999|0.3",
        "0.123456789|0.987654321|1|0.5|0.000001",
        "0.022088000550866127|0.14482999742031097|0.2|0.10553699731826782|0.007670000195503235",
        "0.1|0.2|0.7|0.9999999|0.33333333333333331",
    };
    for (const char* typed : typed_grain_texts) {
        std::array<double, 5> zones{};
        const std::array<double, 5> heights = paramtext::read_grain_text(typed);
        for (std::size_t i = 0; i < zones.size(); ++i) zones[i] = grain_zone_of_height(heights[i]);
        const std::string held = grain_text_holding_zones(zones);
        const std::array<double, 5> read = paramtext::read_grain_text(held);
        for (std::size_t i = 0; i < zones.size(); ++i)
            EXPECT_EQ(grain_zone_of_height(read[i]), zones[i]) << typed << " held as " << held << ", zone " << i;
    }
    EXPECT_EQ(grain_text_holding_zones(std::array<double, 5>{0, grain_zone_of_height(0.0000123456), 30, 100, -0.0}),
              "0|1.23456e-05|0.3|1|0");

    const char* typed_wheels_texts[] = {
        "0.123456789,2.7182818,1.23456789|1,-3.14159265,0|0.000123456,0.5,1.999999",
        "0.5,1.5708,2|0,0,1|0.333333333,-0.0000001,1.0000001",
        "0.7,0.1,0.3|0.9999999,3.1415927,0.0000001|0.01,-1,1.9",
    };
    for (const char* typed : typed_wheels_texts) {
        const std::array<float, wheel_value_count> set = wheel_params_of_wheels(paramtext::read_wheels_text(typed));
        std::array<double, wheel_value_count> sliders{};
        for (std::size_t i = 0; i < sliders.size(); ++i) sliders[i] = static_cast<double>(set[i]);
        const std::string held = wheels_text_holding_params(sliders);
        EXPECT_EQ(wheel_params_of_wheels(paramtext::read_wheels_text(held)), set) << typed << " held as " << held;
    }
    EXPECT_EQ(wheels_text_holding_params(std::array<double, 9>{50, -90, 50, 100, 0, -50, 0, 0, 0}),
              "0.5,1.5707964,2|1,0,0|0,0,1");
}

// A zero angle turned into the text's direction, or a zero of a host's that carries a sign, is a
// negative zero: every writer of a text (the effect's from its parameters, the on-screen
// controls' from their models) writes it as 0, which reads back the same.
TEST(EffectTexts, NoWrittenTextShowsANegativeZero)
{
    // Amount, angle, level per wheel: zero angles, and zeros of both signs.
    const std::array<double, wheel_value_count> zero_angles = {0, 0, 0, 25, -0.0, 10, -0.0, -0.0, -0.0};
    const std::array<double, 5> zones = {-0.0, 0, -0.0, 50, -0.0};
    const std::array<paramtext::WheelValues, paramtext::wheel_count> wheels = {
        {{-0.0f, -0.0f, 1.0f}, {0.25f, 0.0f, -0.0f}, {-0.0f, -0.0f, 2.0f}}};
    const std::vector<math::vector2<double>> points = {{-0.0, -0.0}, {0.5, -0.0}, {1, 1}};
    struct Case {
        const char* writer;
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"wheels_text_of_params", wheels_text_of_params(zero_angles), "0,0,1|0.25,0,1.2|0,0,1"},
        {"wheels_text_holding_params", wheels_text_holding_params(zero_angles), "0,0,1|0.25,0,1.2|0,0,1"},
        {"grain_text_of_zones", grain_text_of_zones(zones), "0|0|0|0.5|0"},
        {"grain_text_holding_zones", grain_text_holding_zones(zones), "0|0|0|0.5|0"},
        {"write_wheels_text", paramtext::write_wheels_text(wheels), "0,0,1|0.25,0,0|0,0,2"},
        {"write_grain_text", paramtext::write_grain_text(zones), "0|0|0|50|0"},
        {"write_curve_text", paramtext::write_curve_text(points), "0,0|0.5,0|1,1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.writer;
}

// The texts the effect writes from its parameters, anywhere in their ranges, are texts the
// on-screen controls read.
TEST(EffectTexts, TextsOfParametersAtTheirEndsReadOnScreen)
{
    for (const auto& zones :
         {std::array<double, 5>{0, 100, 50, 99.999, 0.001}, std::array<double, 5>{100, 100, 100, 100, 100}}) {
        EXPECT_NO_THROW(
            paramtext::bounded_grain_heights(paramtext::read_grain_text(grain_text_of_zones(zones))));
    }
    for (const auto& params :
         {std::array<double, 9>{100, -180, 50, 100, 180, -50, 0, 0, 0},
          std::array<double, 9>{99.999, -179.999, 49.999, 0.001, 179.999, -49.999, 0, 0, 0}}) {
        EXPECT_NO_THROW(
            paramtext::bounded_wheels(paramtext::read_wheels_text(wheels_text_of_params(params))));
    }
}

}  // namespace
}  // namespace BrellixCore
