// The id-to-name table: the names are the keys of saved projects, so each is checked against the
// list the projects were written with.

#include <params/param_table.h>

#include <test_support/failure_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace BrellixCore {
namespace {

// The saved ids, with gaps at 37, 38 and 63 to 66 and nothing past 75; every id missing here must
// be refused by the table.
const std::map<int, std::string> saved_names = {
    {1, "Compatibility Version Number"},
    {2, "Plugin Version Number"},
    {3, "Download Camera Profile"},
    {4, "Choose Camera Profile"},
    {5, "Make"},
    {6, "Model"},
    {7, "Profile"},
    {8, "ProfileID"},
    {9, "primary_enable"},
    {10, "Exposure"},
    {11, "Temp"},
    {12, "Tint"},
    {13, "film_stock_enable"},
    {14, "Film Stock"},
    {15, "vibrance"},
    {16, "film_saturation"},
    {17, "Film Chroma"},
    {18, "Film Luma"},
    {19, "Film Color"},
    {20, "Cineon to Print Film"},
    {21, "Film Size"},
    {22, "Grain Size"},
    {23, "grain_enable"},
    {24, "Grain Strength"},
    {25, "Image Softness"},
    {26, "Grain Saturation"},
    {27, "Grain Shadows"},
    {28, "Grain Mid Shadows"},
    {29, "Grain Midtones"},
    {30, "Grain Mid Highlights"},
    {31, "Grain Highlights"},
    {32, "Saturation"},
    {33, "Lift"},
    {34, "Gamma"},
    {35, "Gain"},
    {36, "hal_enable"},
    {39, "hal_exposure"},
    {40, "hal_radius"},
    {41, "hal_hue"},
    {42, "hal_green_bias"},
    {43, "hal_soften"},
    {44, "hal_blend_amount"},
    {45, "hal_blend_boost"},
    {46, "hal_blend_brightness"},
    {47, "hal_blend_saturation"},
    {48, "hal_blend_falloff"},
    {49, "hal_view_map"},
    {50, "hal_proxy_size"},
    {51, "wheels_enable"},
    {52, "Shadows Angle"},
    {53, "Shadows Amount"},
    {54, "Midtones Angle"},
    {55, "Midtones Amount"},
    {56, "Highlights Angle"},
    {57, "Highlights Amount"},
    {58, "levels_enable"},
    {59, "Black Point"},
    {60, "Mid Point"},
    {61, "White Point"},
    {62, "3D LUT Size"},
    {67, "Reset OSC UI Position"},
    {68, "OSC Grain Curve"},
    {69, "curves_enable"},
    {70, "OSC Luma Curve"},
    {71, "OSC Red Curve"},
    {72, "OSC Green Curve"},
    {73, "OSC Blue Curve"},
    {74, "OSC Wheels"},
    {75, "Overlay Controls"},
};

TEST(ParamNameTable, EveryIdHasItsSavedName)
{
    // The range from -2 to 79 covers negative ids, the gaps and ids past the last one; each saved
    // id must map to its name and back again.
    for (int id = -2; id < 80; ++id) {
        const auto saved = saved_names.find(id);
        if (saved != saved_names.end()) {
            EXPECT_EQ(ParamNameTable::at(id), saved->second) << id;
            EXPECT_EQ(param_id_of(saved->second), static_cast<ParamId>(id)) << id;
        } else {
            // An unknown id throws out_of_range, and its exact message is pinned here.
            EXPECT_EQ(test_support::failure_text<std::out_of_range>([&] { ParamNameTable::at(id); }),
                      "invalid unordered_map<K, T> key")
                << id;
        }
    }
    // Names that are not in the table map to none instead of throwing.
    EXPECT_EQ(param_id_of("debug1"), ParamId::none);
    EXPECT_EQ(param_id_of("cameragroup"), ParamId::none);
    EXPECT_EQ(param_id_of("no such parameter"), ParamId::none);
}

// Whatever the first render greys out, a change of the same switch brings back; every switch is
// a boolean and every follower a parameter of its own.
TEST(EnableSwitches, ChangeCoversWhatTheFirstRenderGreysOut)
{
    // Every at_first_render follower must also be in on_change, so a switch that is turned on
    // again brings back everything the first render greyed out; no follower is a group or the
    // switch itself.
    for (const EnableSwitchFollowers& followers : enable_switches) {
        const std::string_view name = param_row(followers.enable_switch).name;
        EXPECT_EQ(param_row(followers.enable_switch).kind, ParamKind::boolean) << name;
        EXPECT_FALSE(followers.on_change.empty()) << name;
        for (ParamId id : followers.at_first_render) {
            EXPECT_NE(std::find(followers.on_change.begin(), followers.on_change.end(), id),
                      followers.on_change.end())
                << name << " leaves " << param_row(id).name << " greyed";
        }
        for (ParamId id : followers.on_change) {
            EXPECT_NE(param_row(id).kind, ParamKind::group) << name;
            EXPECT_NE(id, followers.enable_switch) << name;
        }
    }
    // Exposure has no followers at all; grain_enable greys out 4 parameters at the first render
    // and changes 10 when it is switched.
    EXPECT_TRUE(followers_of(ParamId::exposure).on_change.empty());
    EXPECT_EQ(followers_of(ParamId::grain_enable).at_first_render.size(), 4u);
    EXPECT_EQ(followers_of(ParamId::grain_enable).on_change.size(), 10u);
}

// The increment is 0.1 divided by the slider's range: shadows_angle spans 360, giving 0.1/360,
// about 0.000278; vibrance's 0.001 and hal_exposure's 0.002 follow from ranges of 100 and 50.
TEST(ParamDefinitions, SliderIncrementIsATenthOverTheRange)
{
    EXPECT_EQ(slider_increment(param_row(ParamId::vibrance)), 0.001f);
    EXPECT_EQ(slider_increment(param_row(ParamId::hal_exposure)), 0.002f);
    EXPECT_EQ(slider_increment(param_row(ParamId::exposure)), static_cast<float>(0.1 / 8.0));
    EXPECT_EQ(slider_increment(param_row(ParamId::grain_size)), static_cast<float>(0.1 / 99.0));
    EXPECT_EQ(slider_increment(param_row(ParamId::shadows_angle)), static_cast<float>(0.1 / 360.0));
}

}  // namespace
}  // namespace BrellixCore
