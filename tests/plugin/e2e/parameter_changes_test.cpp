// The effect's answers to parameter edits, through the host: each rule's writes come back as
// "plug-in edited" changes, and every chain must settle. The calls the host delivered are counted.

#include "brellix_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace brellix_e2e {
namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;

class ParameterChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        instance = session().plugin->create_instance();
        instance->clear_changes();
    }

    Calls calls() const
    {
        Calls result;
        for (const ofxhost::ChangeRecord& c : instance->changes()) result.emplace_back(c.name, c.reason);
        return result;
    }

    // Plug-in writes made since the last clear (each comes back as one "plug-in edited" call).
    int plugin_writes() const
    {
        int writes = 0;
        for (const ofxhost::ChangeRecord& c : instance->changes())
            writes += c.reason == kOfxChangePluginEdited;
        return writes;
    }

    void edit(const std::string& name, double value)
    {
        const std::string type = instance->param(name).type;
        if (type == kOfxParamTypeDouble) {
            instance->user_edit(name, std::vector<double>{value});
        } else {
            instance->user_edit(name, std::vector<int>{static_cast<int>(value)});
        }
    }

    std::unique_ptr<ofxhost::Instance> instance;
};

const std::string user = kOfxChangeUserEdited;
const std::string plugin = kOfxChangePluginEdited;

TEST_F(ParameterChanges, MakeRebuildsModelAndProfileAndPicksTheCamera)
{
    edit("Make", 1);  // Sony
    EXPECT_EQ(instance->param("Model").options, std::vector<std::string>{"FX6"});
    EXPECT_EQ(instance->param("Profile").options,
              (std::vector<std::string>{"S-Log3 S-Gamut3.Cine", "Rec709"}));
    EXPECT_EQ(number(*instance, "Profile"), 0);
    EXPECT_EQ(number(*instance, "ProfileID"), 2);
    // A log profile weighs the film with "Film Color" and shows the print film.
    EXPECT_TRUE(instance->param("Film Chroma").secret);
    EXPECT_TRUE(instance->param("Film Luma").secret);
    EXPECT_FALSE(instance->param("Film Color").secret);
    EXPECT_FALSE(instance->param("Cineon to Print Film").secret);
    EXPECT_TRUE(instance->param("Download Camera Profile").secret);  // its data are present

    instance->clear_changes();
    edit("Profile", 1);  // Rec709 of the same camera
    EXPECT_EQ(number(*instance, "ProfileID"), 3);
    EXPECT_FALSE(instance->param("Film Chroma").secret);
    EXPECT_TRUE(instance->param("Film Color").secret);
    EXPECT_EQ(calls(), (Calls{{"Profile", user}, {"ProfileID", plugin}}));
}

TEST_F(ParameterChanges, MissingProfileDataShowTheDownloadButton)
{
    edit("Make", 3);  // Panasonic: its film LUTs are not installed
    EXPECT_EQ(number(*instance, "ProfileID"), 5);
    EXPECT_FALSE(instance->param("Download Camera Profile").secret);
    edit("Make", 0);
    EXPECT_EQ(number(*instance, "ProfileID"), 1);
    EXPECT_TRUE(instance->param("Download Camera Profile").secret);
}

TEST_F(ParameterChanges, EnableSwitchesEnableTheirParameters)
{
    edit("grain_enable", 0);
    for (const char* name : {"Grain Size", "Grain Strength", "Image Softness", "Grain Saturation",
                             "OSC Grain Curve", "Grain Shadows", "Grain Highlights"}) {
        EXPECT_FALSE(instance->param(name).enabled) << name;
    }
    EXPECT_TRUE(instance->param("Film Size").enabled);  // the film still uses it
    edit("film_stock_enable", 0);
    EXPECT_FALSE(instance->param("Film Size").enabled);
    EXPECT_FALSE(instance->param("Film Luma").enabled);
    edit("grain_enable", 1);
    EXPECT_TRUE(instance->param("Film Size").enabled);
    EXPECT_TRUE(instance->param("Grain Size").enabled);

    edit("wheels_enable", 0);
    for (const char* name : {"OSC Wheels", "Lift", "Highlights Angle", "Saturation"}) {
        EXPECT_FALSE(instance->param(name).enabled) << name;
    }
    edit("curves_enable", 0);
    EXPECT_FALSE(instance->param("OSC Blue Curve").enabled);
    edit("hal_enable", 1);
    EXPECT_TRUE(instance->param("hal_proxy_size").enabled);
    EXPECT_EQ(plugin_writes(), 0);  // states only, no values
}

TEST_F(ParameterChanges, GrainZoneAndGrainTextSettleInOneRound)
{
    edit("Grain Midtones", 20);
    EXPECT_EQ(text(*instance, "OSC Grain Curve"), "0.0221|0.145|0.2|0.106|0.00767");
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Shadows"), 2.21);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Mid Shadows"), 14.5);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Mid Highlights"), 10.6);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Midtones"), 20);
    EXPECT_EQ(calls(), (Calls{{"Grain Midtones", user},
                              {"OSC Grain Curve", plugin},
                              {"Grain Shadows", plugin},
                              {"Grain Mid Shadows", plugin},
                              {"Grain Mid Highlights", plugin}}));

    // The text edited directly moves the zones; a text without five values moves nothing.
    instance->clear_changes();
    instance->user_edit("OSC Grain Curve", std::string("0.1|0.2|0.3|0.4|0.5"));
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Highlights"), 50);
    EXPECT_EQ(plugin_writes(), 5);
    instance->clear_changes();
    instance->user_edit("OSC Grain Curve", std::string("0.9|0.9"));
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Shadows"), 10);
    EXPECT_EQ(plugin_writes(), 0);
    // Then a zone edit rebuilds the whole text.
    edit("Grain Shadows", 30);
    EXPECT_EQ(text(*instance, "OSC Grain Curve"), "0.3|0.2|0.3|0.4|0.5");
}

TEST_F(ParameterChanges, FilmStockAndFilmSizeSetTheGrain)
{
    edit("Film Stock", 1);
    const std::vector<float> response = BrellixCore::resgen::grain_response_values(1);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Shadows"), static_cast<double>(response[0]) * 100.0);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Highlights"), static_cast<double>(response[4]) * 100.0);

    edit("Film Size", 0);  // 8mm
    EXPECT_DOUBLE_EQ(number(*instance, "Image Softness"), 75);
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Size"), 100);
    edit("Film Size", 7);  // 35mm Full Frame
    EXPECT_DOUBLE_EQ(number(*instance, "Image Softness"), 0);
    EXPECT_NEAR(number(*instance, "Grain Size"), 4.0, 1e-6);
}

TEST_F(ParameterChanges, WheelsTextAndWheelParametersFollowEachOther)
{
    instance->user_edit("OSC Wheels", std::string("0.5,1.5708,2|0,0,1|0,0,1"));
    EXPECT_DOUBLE_EQ(number(*instance, "Shadows Amount"), 50);
    EXPECT_NEAR(number(*instance, "Shadows Angle"), -90, 0.001);
    EXPECT_DOUBLE_EQ(number(*instance, "Lift"), 50);
    EXPECT_EQ(plugin_writes(), 3);

    instance->clear_changes();
    edit("Midtones Amount", 25);
    // A turned zero angle is written as a stream writes it: -0.
    EXPECT_EQ(text(*instance, "OSC Wheels"), "0.5,1.571,2|0.25,-0,1|0,-0,1");
    // The text's four digits move the shadows angle once; then everything agrees.
    EXPECT_EQ(calls(), (Calls{{"Midtones Amount", user}, {"OSC Wheels", plugin}, {"Shadows Angle", plugin}}));

    instance->clear_changes();
    instance->user_edit("OSC Wheels", std::string("0,0,1|0,0,1|0,0,1"));
    for (const char* name : {"Shadows Amount", "Shadows Angle", "Lift", "Midtones Amount"}) {
        EXPECT_EQ(number(*instance, name), 0) << name;
    }
    instance->clear_changes();
    instance->user_edit("OSC Wheels", std::string("1,1|0,0,1|0,0,1"));
    EXPECT_EQ(plugin_writes(), 0);
}

// A wheels text past the sliders' ends moves them to their ends and is written again from them, as
// a grain text past the zones' range is: each text then says what the render uses, and the overlay
// reads it. The writes settle.
TEST_F(ParameterChanges, TextsPastTheirSlidersEndsAreWrittenAgainFromThem)
{
    instance->user_edit("OSC Wheels", std::string("1.5,120,2.5|0,0,1|0,0,-1"));
    EXPECT_EQ(number(*instance, "Shadows Amount"), 100);
    EXPECT_EQ(number(*instance, "Shadows Angle"), -180);
    EXPECT_EQ(number(*instance, "Lift"), 50);
    EXPECT_EQ(number(*instance, "Gain"), -50);
    EXPECT_EQ(text(*instance, "OSC Wheels"), "1,3.142,2|0,0,1|0,0,0");
    for (const ofxhost::ChangeRecord& change : instance->changes()) EXPECT_LE(change.depth, 3) << change.name;

    instance->user_edit("OSC Grain Curve", std::string("1.5|0.2|0.3|0.4|-0.5"));
    EXPECT_EQ(number(*instance, "Grain Shadows"), 100);
    EXPECT_EQ(number(*instance, "Grain Highlights"), 0);
    EXPECT_EQ(text(*instance, "OSC Grain Curve"), "1|0.2|0.3|0.4|0");

    // Texts within the ranges stay as typed.
    instance->clear_changes();
    instance->user_edit("OSC Wheels", std::string("1,-3.1,0|0.5,1,2|0,0,1"));
    EXPECT_EQ(text(*instance, "OSC Wheels"), "1,-3.1,0|0.5,1,2|0,0,1");
    for (const ofxhost::ChangeRecord& change : instance->changes())
        if (change.name == "OSC Wheels") EXPECT_EQ(change.reason, user);
}

TEST_F(ParameterChanges, LevelsKeepTheirOrder)
{
    edit("Black Point", 60);
    EXPECT_DOUBLE_EQ(number(*instance, "Black Point"), 49);
    EXPECT_DOUBLE_EQ(number(*instance, "Mid Point"), 74.5);
    EXPECT_EQ(calls(), (Calls{{"Black Point", user}, {"Black Point", plugin}, {"Mid Point", plugin}}));

    const auto fresh = session().plugin->create_instance();
    fresh->user_edit("White Point", std::vector<double>{40});
    EXPECT_DOUBLE_EQ(number(*fresh, "White Point"), 51);
    EXPECT_DOUBLE_EQ(number(*fresh, "Mid Point"), 25.5);

    const auto third = session().plugin->create_instance();
    third->user_edit("Mid Point", std::vector<double>{100});
    EXPECT_DOUBLE_EQ(number(*third, "Mid Point"), 99);
}

TEST_F(ParameterChanges, OtherParametersChangeNothing)
{
    for (const char* name : {"Exposure", "Temp", "vibrance", "hal_radius"}) edit(name, 1);
    edit("ProfileID", 4);
    EXPECT_EQ(plugin_writes(), 0);
    instance->user_press("Reset OSC UI Position");
    EXPECT_EQ(plugin_writes(), 0);
}

}  // namespace
}  // namespace brellix_e2e
