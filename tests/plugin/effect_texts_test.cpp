// The effect's conversions between the grain and wheels texts and their parameters.

#include <plugin/effect_texts.h>

#include <paramtext/param_text.h>

#include <test_support/failure_text.h>

#include <gtest/gtest.h>

namespace BrellixCore {
namespace {

TEST(EffectTexts, GrainTextHasThreeSignificantDigits)
{
    const std::array<double, 5> defaults = {2.2088000550866127, 14.482999742031097, 20.0, 10.553699731826782,
                                            0.7670000195503235};
    EXPECT_EQ(grain_text_of_zones(defaults), "0.0221|0.145|0.2|0.106|0.00767");
    EXPECT_EQ(grain_text_of_zones(std::array<double, 5>{0, 100, 50, 0.001, 99.99}), "0|1|0.5|1e-05|1");
}

TEST(EffectTexts, GrainZonesAreReadOnlyFromFivePieces)
{
    EXPECT_EQ(grain_zone_of_text("0.1|0.2|0.3|0.4|0.5", 2), 0.3);
    EXPECT_EQ(grain_zone_of_text("0.1|0.2|0.3|0.4", 2), std::nullopt);
    EXPECT_EQ(grain_zone_of_text("0.1|0.2|0.3|0.4|0.5|0.6", 0), std::nullopt);
    EXPECT_EQ(grain_zone_of_text("", 0), std::nullopt);
    EXPECT_EQ(test_support::failure_text<std::invalid_argument>([] { grain_zone_of_text("0|x|0|0|0", 1); }),
              "invalid stod argument");
}

TEST(EffectTexts, WheelsTextReadsIntoParameterUnits)
{
    const auto neutral = wheel_params_of_text("0,0,1|0,0,1|0,0,1");
    ASSERT_TRUE(neutral);
    for (float v : *neutral) EXPECT_EQ(v, 0.0f);

    const auto moved = wheel_params_of_text("0.5,1.5708,2|0,0,0|1,-3.1416,1");
    ASSERT_TRUE(moved);
    EXPECT_FLOAT_EQ((*moved)[0], 50.0f);
    EXPECT_NEAR((*moved)[1], -90.0f, 0.001f);  // the text's angle turns the other way
    EXPECT_FLOAT_EQ((*moved)[2], 50.0f);
    EXPECT_FLOAT_EQ((*moved)[5], -50.0f);
    EXPECT_NEAR((*moved)[7], 180.0f, 0.001f);

    for (const char* text : {"0,0|0,0,1|0,0,1", "0,0,1|0,0,1", "0,0,1|0,0,1|0,0,1|0,0,1", ""}) {
        EXPECT_EQ(wheel_params_of_text(text), std::nullopt) << text;
    }
}

TEST(EffectTexts, WheelsTextHasFourSignificantDigits)
{
    const std::array<double, 9> params = {50, 90, 50, 0, 0, 0, 12.3456, -33.3333, -25};
    EXPECT_EQ(wheels_text_of_params(params), "0.5,-1.571,2|0,-0,1|0.1235,0.5818,0.5");
    // Four digits of an angle in radians hold it to about a hundredth of a degree.
    const auto read = wheel_params_of_text(wheels_text_of_params(params));
    ASSERT_TRUE(read);
    EXPECT_NEAR((*read)[1], 90.0f, 0.02f);
}

// The texts the effect writes from its parameters, anywhere in their ranges, are texts the
// on-screen controls read.
TEST(EffectTexts, TextsOfParametersAtTheirEndsReadOnScreen)
{
    std::array<double, 5> heights{};
    for (const auto& zones :
         {std::array<double, 5>{0, 100, 50, 99.999, 0.001}, std::array<double, 5>{100, 100, 100, 100, 100}}) {
        EXPECT_NO_THROW(paramtext::read_grain_text(grain_text_of_zones(zones), heights));
    }
    std::array<paramtext::WheelValues, 3> wheels{};
    for (const auto& params :
         {std::array<double, 9>{100, -180, 50, 100, 180, -50, 0, 0, 0},
          std::array<double, 9>{99.999, -179.999, 49.999, 0.001, 179.999, -49.999, 0, 0, 0}}) {
        EXPECT_EQ(paramtext::read_wheels_text(wheels_text_of_params(params), wheels),
                  (std::array<bool, 3>{true, true, true}));
    }
}

}  // namespace
}  // namespace BrellixCore
