// The effect's answers to parameter edits, through the host: each rule's writes come back as
// "plug-in edited" changes, and every chain must settle. The calls the host delivered are counted.

#include "brellix_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

    // The text edited directly moves the zones; a text without five values moves nothing and is
    // written again from them.
    instance->clear_changes();
    instance->user_edit("OSC Grain Curve", std::string("0.1|0.2|0.3|0.4|0.5"));
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Highlights"), 50);
    EXPECT_EQ(plugin_writes(), 5);
    instance->clear_changes();
    instance->user_edit("OSC Grain Curve", std::string("0.9|0.9"));
    EXPECT_DOUBLE_EQ(number(*instance, "Grain Shadows"), 10);
    EXPECT_EQ(text(*instance, "OSC Grain Curve"), "0.1|0.2|0.3|0.4|0.5");
    EXPECT_EQ(calls(), (Calls{{"OSC Grain Curve", user}, {"OSC Grain Curve", plugin}}));
    // A zone edit rebuilds the whole text.
    edit("Grain Shadows", 30);
    EXPECT_EQ(text(*instance, "OSC Grain Curve"), "0.3|0.2|0.3|0.4|0.5");
}

// A grain text past a zone's end sets that zone held at its end and the others as typed, and is
// written again from the zones as a text that does not read is: each zone in the shortest text that
// reads back as it exactly, so that reading it moves no zone (they keep the typed values, to the
// last digit) and the text typed anew sets the same zones.
TEST_F(ParameterChanges, AGrainTextPastAZonesEndIsHeldThereAndWrittenAgainFromTheZones)
{
    const std::array<const char*, 5> zones = {"Grain Shadows", "Grain Mid Shadows", "Grain Midtones",
                                              "Grain Mid Highlights", "Grain Highlights"};
    struct Case {
        const char* typed;
        const char* written;            // the text written again
        std::array<double, 5> heights;  // the zones / 100
    };
    const Case cases[] = {
        {"-1|0.123456|0.654321|0.3|0.0123",
         "0|0.123456|0.654321|0.3|0.0123",
         {0, 0.123456, 0.654321, 0.3, 0.0123}},
        {"0.25|1.5|0.5|1e30|0.75", "0.25|1|0.5|1|0.75", {0.25, 1, 0.5, 1, 0.75}},
        {"-0.5|0.1234567891|0.9999999|0.3333333333|2",
         "0|0.1234567891|0.9999999|0.3333333333|1",
         {0, 0.1234567891, 0.9999999, 0.3333333333, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        instance->clear_changes();
        instance->user_edit("OSC Grain Curve", std::string(c.typed));
        EXPECT_EQ(text(*instance, "OSC Grain Curve"), c.written);
        for (std::size_t i = 0; i < zones.size(); ++i)
            EXPECT_EQ(number(*instance, zones[i]), c.heights[i] * 100.0) << zones[i];
        // The text is written once, last; the zones' answers leave it to the text's.
        const Calls made = calls();
        EXPECT_EQ(std::count_if(made.begin(), made.end(),
                                [](const auto& call) { return call.first == "OSC Grain Curve"; }),
                  2);
        EXPECT_EQ(made.back(), (std::pair<std::string, std::string>{"OSC Grain Curve", plugin}));
    }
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
    // A zero angle turned into the text's direction is a negative zero, written 0.
    EXPECT_EQ(text(*instance, "OSC Wheels"), "0.5,1.571,2|0.25,0,1|0,0,1");
    // The text's four digits move the shadows angle once; then everything agrees.
    EXPECT_EQ(calls(), (Calls{{"Midtones Amount", user}, {"OSC Wheels", plugin}, {"Shadows Angle", plugin}}));

    instance->clear_changes();
    instance->user_edit("OSC Wheels", std::string("0,0,1|0,0,1|0,0,1"));
    for (const char* name : {"Shadows Amount", "Shadows Angle", "Lift", "Midtones Amount"}) {
        EXPECT_EQ(number(*instance, name), 0) << name;
    }
    // A text that does not read moves no slider and is written again from them.
    instance->clear_changes();
    instance->user_edit("OSC Wheels", std::string("1,1|0,0,1|0,0,1"));
    EXPECT_EQ(calls(), (Calls{{"OSC Wheels", user}, {"OSC Wheels", plugin}}));
    EXPECT_EQ(text(*instance, "OSC Wheels"), "0,0,1|0,0,1|0,0,1");
}

// A typed grain or wheels text that is not the shape the controls write (or holds a piece that is
// no number) is read nowhere, in part or whole: the sliders keep the values the render uses, the
// text is written again from them so that the overlay shows those, and one ERR line says the typed
// text was not read. The writes settle.
TEST_F(ParameterChanges, TypedTextsThatDoNotReadAreWrittenAgainFromTheSliders)
{
    edit("Grain Midtones", 30);
    edit("Shadows Amount", 40);
    edit("Highlights Angle", 90);
    const std::vector<std::string> sliders = {"Grain Shadows",  "Grain Midtones",   "Grain Highlights",
                                              "Shadows Amount", "Highlights Angle", "Gain"};
    // The texts the sliders wrote.
    const std::string grain = text(*instance, "OSC Grain Curve");
    const std::string wheels = text(*instance, "OSC Wheels");
    ASSERT_EQ(grain, "0.0221|0.145|0.3|0.106|0.00767");
    // Written again, the zones read back exactly: those the text set (its digits) and the last,
    // which the text left at the stock's (within the reading's tolerance).
    const std::string grain_held = "0.0221|0.145|0.3|0.106|0.007670000195503235";
    ASSERT_EQ(wheels, "0.4,0,1|0,0,1|0,-1.571,1");
    std::vector<double> before;
    for (const std::string& name : sliders) before.push_back(number(*instance, name));

    struct Case {
        const char* param;
        const char* typed;
        const char* reason;
    };
    const char* not_five = "grain text is not five numbers";
    const char* not_three = "wheels text is not three groups of three numbers";
    const Case cases[] = {
        {"OSC Grain Curve", "1|1|1|1|1|1", not_five},
        {"OSC Grain Curve", "1|1|1|1", not_five},
        {"OSC Grain Curve", "", not_five},
        {"OSC Grain Curve", "0.1|x|0.1|0.1|0.1", "invalid stod argument"},
        {"OSC Grain Curve", "0.1|1e999|0.1|0.1|0.1", "stod argument out of range"},
        {"OSC Wheels", "0.5,1,1|0,0,1|0,0", not_three},
        {"OSC Wheels", "0,0,1|0,0,1|0,0,1|0,0,1", not_three},
        {"OSC Wheels", "0,0,1|0,y,1|0,0,1", "invalid stof argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const bool is_grain = std::string(c.param) == "OSC Grain Curve";
        const std::string error = "[ERR] BrellixPlugin::changedParam: Parameter \"" + std::string(c.param) +
                                  "\" not read (" + c.reason + "): written again from " +
                                  (is_grain ? "the grain zones" : "the wheel sliders");
        const std::size_t errors_before = lines_starting(session().log_text(), error).size();
        instance->clear_changes();
        EXPECT_NO_THROW(instance->user_edit(c.param, std::string(c.typed)));
        EXPECT_EQ(text(*instance, c.param), is_grain ? grain_held : wheels);
        for (std::size_t i = 0; i < sliders.size(); ++i) EXPECT_EQ(number(*instance, sliders[i]), before[i]);
        EXPECT_EQ(calls(), (Calls{{c.param, user}, {c.param, plugin}}));
        EXPECT_EQ(lines_starting(session().log_text(), error).size(), errors_before + 1);
    }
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
