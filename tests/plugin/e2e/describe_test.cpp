// The effect as a host first sees it: identity, description, the parameters with every attribute
// (checked against the list a user's projects and the host's panel rely on), and a new instance
// with its version stamps and camera choices.

#include "brellix_host.h"

#include <ofxGPURender.h>
#include <ofxhost/property_set.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace brellix_e2e {
namespace {

// One parameter as the host shows it. Numbers: doubles, integers, booleans (0, 1) and choices.
struct Expected {
    // The parameter's name, the key every lookup uses; the order of the table below is checked
    // against the order the instance lists its parameters in.
    const char* name;
    // Compared by pointer with kDouble, kString and kButton in EveryParameterHasItsAttributes, so
    // an entry must take its type from the constants below rather than from a string literal of
    // the same text.
    const char* type;
    const char* label;
    // Checked as a double for doubles and cast to int for booleans, integers and choices; not read
    // for strings and push buttons.
    double default_value;
    // Checked only for doubles and integers; other types carry kNoRange here.
    double min;
    double max;
    // The enclosing group's name, or "" for a parameter at the top level.
    const char* parent;
    // Whether the host keeps the parameter off its panel.
    bool secret;
    // Defaults to true; only "Overlay Controls" expects a disabled parameter.
    bool enabled = true;
    // Compared with the hint property of every type, so "" means the effect sets an empty hint.
    const char* hint = "";
    // Read only for string parameters; left null for every other type.
    const char* default_text = nullptr;  // strings
};

// Short names for the OpenFX type strings, so a table entry and the test's comparisons share one
// pointer per type.
constexpr const char* kBool = kOfxParamTypeBoolean;
constexpr const char* kDouble = kOfxParamTypeDouble;
constexpr const char* kInt = kOfxParamTypeInteger;
constexpr const char* kChoice = kOfxParamTypeChoice;
constexpr const char* kString = kOfxParamTypeString;
constexpr const char* kButton = kOfxParamTypePushButton;
// Placeholder for range fields the test never reads, for booleans, choices, strings and buttons.
constexpr double kNoRange = 0;

// clang-format off
const Expected expected_params[] = {
    {"hal_enable", kBool, "Enable", 0, kNoRange, kNoRange, "halationgroup", false},
    {"hal_view_map", kBool, "View Halation Alone", 0, kNoRange, kNoRange, "halationgroup", false, true,
     "See the halation blended onto a black background to clarify what effect it is having."},
    {"hal_exposure", kDouble, "Sensitivity", 50, 0, 100, "halationgroup", false, true,
     "Sensitivity determines what parts of the image are bright enough to cause halation."},
    {"hal_blend_amount", kDouble, "Strength", 50, 0, 100, "halationgroup", false, true,
     "Strength determines how much of the halation is blended into the image. See also the 'Highlights' and 'Brightness' sliders."},
    {"hal_hue", kDouble, "Hue", 0, -100, 100, "halationgroup", false, true,
     "Shift the hue of the halaltion. You may want a more magenta or yellow halation. See also the 'Green Channel' slider."},
    {"hal_soften", kDouble, "Soften", 10, 0, 100, "halationgroup", false, true,
     "Soften the halation map to smooth and widen it's effect. See also the 'Spread' slider."},
    {"hal_blend_falloff", kDouble, "Highlights", 65, 0, 100, "halationgroup2", false, true,
     "Determines if only dark areas are modified by the halation... or highlights as well."},
    {"hal_green_bias", kDouble, "Green Channel", 30, 0, 100, "halationgroup2", false, true,
     "Increase the contribution of the green channel. This will make the halation brighter and 'hotter'."},
    {"hal_blend_brightness", kDouble, "Brightness", 50, 0, 100, "halationgroup2", false, true,
     "Brightness controls whether the halation adds only to the chroma of the image or the luma as well."},
    {"hal_blend_saturation", kDouble, "Saturation", 100, 0, 200, "halationgroup2", false, true,
     "Saturation will make the halation more colorful and vivid, or completely white, for a simple bloom effect."},
    {"hal_radius", kDouble, "Spread", 10, 0, 100, "halationgroup2", false, true,
     "Spread will widen the affected areas, without as much softening as the 'Soften' slider."},
    {"hal_blend_boost", kDouble, "Boost", 0, 0, 100, "halationgroup2", false, true,
     "You might need the 'Boost' slider when the 'Sensitivity' is set very low, but you still want a strong effect."},
    {"hal_proxy_size", kChoice, "Quality", 0, kNoRange, kNoRange, "halationgroup2", false, true,
     "The 'Quality' setting can be used if any artifacts are seen. Should not generally be needed."},
    {"debug3", kBool, "2 pass blur", 0, kNoRange, kNoRange, "halationgroup", true},
    {"debug4", kBool, "2 half blurs", 0, kNoRange, kNoRange, "halationgroup", true},
    {"Download Camera Profile", kButton, "Download Camera Profile", 0, kNoRange, kNoRange, "cameragroup", true, true,
     "Download the source camera profile."},
    {"Make", kChoice, "Make", 0, kNoRange, kNoRange, "cameragroup", false},
    {"Model", kChoice, "Model", 0, kNoRange, kNoRange, "cameragroup", false},
    {"Profile", kChoice, "Profile", 0, kNoRange, kNoRange, "cameragroup", false},
    {"ProfileID", kInt, "ProfileID", 1, 0, 5000, "cameragroup", true},
    {"primary_enable", kBool, "Enable", 1, kNoRange, kNoRange, "cameragroup", false},
    {"Exposure", kDouble, "Exposure", 0, -4, 4, "cameragroup", false},
    {"Temp", kDouble, "Temp", 0, -100, 100, "cameragroup", false},
    {"Tint", kDouble, "Tint", 0, -100, 100, "cameragroup", false},
    {"film_stock_enable", kBool, "Enable", 1, kNoRange, kNoRange, "film_group", false},
    {"Film Stock", kChoice, "Film Stock", 0, kNoRange, kNoRange, "film_group", false},
    {"vibrance", kDouble, "Vibrance", 0, 0, 100, "film_group", false},
    {"debug1", kBool, "vibrance enable", 0, kNoRange, kNoRange, "film_group", true},
    {"debug2", kBool, "green clamp", 0, kNoRange, kNoRange, "film_group", true},
    {"film_saturation", kDouble, "Saturation", 100, 50, 150, "film_group", false},
    {"Film Chroma", kDouble, "Film Chroma", 100, 0, 100, "film_group", false},
    {"Film Luma", kDouble, "Film Luma", 100, 0, 100, "film_group", false},
    {"Film Color", kDouble, "Film Color", 100, 0, 100, "film_group", true},
    {"Cineon to Print Film", kDouble, "Cineon to Print Film", 100, 0, 100, "film_group", true},
    {"Film Size", kChoice, "Film Size", 7, kNoRange, kNoRange, "film_group", false},
    {"grain_enable", kBool, "Enable", 1, kNoRange, kNoRange, "graingroup", false},
    {"Grain Strength", kDouble, "Grain Strength", 100, 0, 200, "graingroup", false},
    {"Grain Size", kDouble, "Grain Size", 4, 1, 100, "graingroup", false},
    {"Grain Saturation", kDouble, "Grain Saturation", 100, 0, 200, "graingroup", false},
    {"Image Softness", kDouble, "Image Softness", 0, 0, 100, "graingroup", false},
    {"levels_enable", kBool, "Enable", 1, kNoRange, kNoRange, "color-corrector-group-levels", false},
    {"Black Point", kDouble, "Black Point", 0, 0, 100, "color-corrector-group-levels", false},
    {"Mid Point", kDouble, "Mid Point", 50, 0, 100, "color-corrector-group-levels", false},
    {"White Point", kDouble, "White Point", 100, 0, 100, "color-corrector-group-levels", false},
    {"3D LUT Size", kChoice, "3D LUT Size", 0, kNoRange, kNoRange, "lut-export-group", false},
    {"Reset OSC UI Position", kButton, "Reset OSC UI Position", 0, kNoRange, kNoRange, "lut-export-group", false},
    {"Overlay Controls", kString, "Overlay Controls", 0, kNoRange, kNoRange, "overlay-stnd-controls-group", false,
     false, "", "  Choose \"OpenFX Overlay\" from the view menu to use overlay controls"},
    {"curves_enable", kBool, "Enable", 1, kNoRange, kNoRange, "rgb-curves-group", false},
    {"wheels_enable", kBool, "Enable", 1, kNoRange, kNoRange, "color-wheels-group", false},
    {"Saturation", kDouble, "Saturation", 100, 0, 200, "color-wheels-group", false},
    {"Grain Shadows", kDouble, "Grain Shadows", 2.2088000550866127, 0, 100, "grain-curve-group", false},
    {"Grain Mid Shadows", kDouble, "Grain Mid Shadows", static_cast<double>(0.14483f) * 100, 0, 100, "grain-curve-group", false},
    {"Grain Midtones", kDouble, "Grain Midtones", static_cast<double>(0.154967f) * 100, 0, 100, "grain-curve-group", false},
    {"Grain Mid Highlights", kDouble, "Grain Mid Highlights", static_cast<double>(0.105537f) * 100, 0, 100, "grain-curve-group", false},
    {"Grain Highlights", kDouble, "Grain Highlights", static_cast<double>(0.00767f) * 100, 0, 100, "grain-curve-group", false},
    {"Lift", kDouble, "Lift", 0, -50, 50, "color-corrector-group-shadows", false},
    {"Shadows Angle", kDouble, "Shadows Angle", 0, -180, 180, "color-corrector-group-shadows", false},
    {"Shadows Amount", kDouble, "Shadows Amount", 0, 0, 100, "color-corrector-group-shadows", false},
    {"Gamma", kDouble, "Gamma", 0, -50, 50, "color-corrector-group-mids", false},
    {"Midtones Angle", kDouble, "Midtones Angle", 0, -180, 180, "color-corrector-group-mids", false},
    {"Midtones Amount", kDouble, "Midtones Amount", 0, 0, 100, "color-corrector-group-mids", false},
    {"Gain", kDouble, "Gain", 0, -50, 50, "color-corrector-group-highs", false},
    {"Highlights Angle", kDouble, "Highlights Angle", 0, -180, 180, "color-corrector-group-highs", false},
    {"Highlights Amount", kDouble, "Highlights Amount", 0, 0, 100, "color-corrector-group-highs", false},
    {"OSC Grain Curve", kString, "OSC Grain Curve", 0, kNoRange, kNoRange, "", true, true, "",
     "0.022088|0.14483|0.154967|0.105537|0.00767"},
    {"OSC Luma Curve", kString, "OSC Luma Curve", 0, kNoRange, kNoRange, "rgb-curves-group", false, true, "", "0.0,0.0|1.0,1.0"},
    {"OSC Red Curve", kString, "OSC Red Curve", 0, kNoRange, kNoRange, "rgb-curves-group", false, true, "", "0.0,0.0|1.0,1.0"},
    {"OSC Green Curve", kString, "OSC Green Curve", 0, kNoRange, kNoRange, "rgb-curves-group", false, true, "", "0.0,0.0|1.0,1.0"},
    {"OSC Blue Curve", kString, "OSC Blue Curve", 0, kNoRange, kNoRange, "rgb-curves-group", false, true, "", "0.0,0.0|1.0,1.0"},
    {"OSC Wheels", kString, "OSC Wheels", 0, kNoRange, kNoRange, "", true, true, "", "0,0,1|0,0,1|0,0,1"},
    {"Compatibility Version Number", kInt, "Compatibility Version Number", -1, -1, 10000, "", true},
    {"Plugin Version Number", kInt, "Plugin Version Number", -1, -1, 10000, "", true},
};

// Groups in definition order: label, parent, open state (-1: not set, the host's default 1).
struct ExpectedGroup { const char* name; const char* label; const char* parent; int open; };
// The open state -1 is checked as 1 in GroupsNestAsDefined, so cameragroup, for one, must report
// open 1 though it sets nothing.
const ExpectedGroup expected_groups[] = {
    {"cameragroup", "Camera Settings", "", -1},
    {"film_group", "Film Settings", "", -1},
    {"graingroup", "Grain Settings", "", 1},
    {"halationgroup", "Halation Settings", "", 1},
    {"halationgroup2", "Additional Settings", "halationgroup", 0},
    {"color-corrector-group-levels", "Levels", "", 1},
    {"lut-export-group", "LUT Export", "", -1},
    {"overlay-stnd-controls-group", "Overlay params", "", 0},
    {"rgb-curves-group", "Curves", "overlay-stnd-controls-group", 0},
    {"color-wheels-group", "Wheels", "overlay-stnd-controls-group", 0},
    {"color-corrector-group-shadows", "Shadows", "color-wheels-group", -1},
    {"color-corrector-group-mids", "Midtones", "color-wheels-group", -1},
    {"color-corrector-group-highs", "Highlights", "color-wheels-group", -1},
    {"grain-curve-group", "Grain Curve", "overlay-stnd-controls-group", 0},
};
// clang-format on

class Described : public ::testing::Test {
protected:
    // Each test gets a new instance of the plugin the process loaded once through session(), so
    // edits in one test do not reach another.
    void SetUp() override { instance = session().plugin->create_instance(); }

    // The instance's property set of a parameter, through the host's suites as the effect sees it.
    ofxhost::PropertySet& param_properties(const std::string& name) const
    {
        // The suites are fetched at version 1 from the host's own fetchSuite, the path by which
        // the effect reads these properties.
        OfxHost* host = session().plugin->ofx_host();
        const auto* effects =
            static_cast<const OfxImageEffectSuiteV1*>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
        const auto* params =
            static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
        OfxParamSetHandle set = nullptr;
        // EXPECT rather than ASSERT, since a function returning a reference cannot use ASSERT; a
        // failure is recorded and the lookup goes on.
        EXPECT_EQ(effects->getParamSet(instance->handle(), &set), kOfxStatOK);
        OfxParamHandle param = nullptr;
        OfxPropertySetHandle props = nullptr;
        EXPECT_EQ(params->paramGetHandle(set, name.c_str(), &param, &props), kOfxStatOK) << name;
        // The returned reference is to the property set the host holds for this parameter, so it
        // stays valid while the instance lives.
        return *ofxhost::PropertySet::from(props);
    }

    // Set in SetUp and destroyed with the fixture after each test.
    std::unique_ptr<ofxhost::Instance> instance;
};

TEST_F(Described, OneFloatFilterWithItsIdentity)
{
    const ofxhost::Plugin& plugin = *session().plugin;
    EXPECT_EQ(plugin.identifier(), "com.sebrant:PalvoroBrellix");
    EXPECT_EQ(plugin.version_major(), 3u);
    EXPECT_EQ(plugin.version_minor(), 6u);
    ofxhost::PropertySet& d = plugin.descriptor();
    EXPECT_EQ(d.get_string(kOfxPropLabel), "Palvoro Brellix 3.68");
    EXPECT_EQ(d.get_string(kOfxImageEffectPluginPropGrouping), "Palvoro");
    EXPECT_EQ(d.get_strings(kOfxImageEffectPropSupportedContexts),
              std::vector<std::string>{kOfxImageEffectContextFilter});
    EXPECT_EQ(d.get_strings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthFloat});
    EXPECT_EQ(d.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(d.get_string(kOfxImageEffectPropOpenCLRenderSupported), "true");
    // The effect allows many instances, does its own frame threading, supports differing input and
    // output resolutions, asks for whole images and reads only the current frame.
    EXPECT_EQ(d.get_int(kOfxImageEffectPluginPropSingleInstance), 0);
    EXPECT_EQ(d.get_int(kOfxImageEffectPluginPropHostFrameThreading), 0);
    EXPECT_EQ(d.get_int(kOfxImageEffectPropSupportsMultiResolution), 1);
    EXPECT_EQ(d.get_int(kOfxImageEffectPropSupportsTiles), 0);
    EXPECT_EQ(d.get_int(kOfxImageEffectPropTemporalClipAccess), 0);
    // The descriptor's OpenCL property is the string "true" above; this reads the host's view of
    // the same support.
    EXPECT_TRUE(plugin.supports_opencl());

    // The describe-in-context action started a log with the product and the host.
    const std::string log = session().log_text();
    // The whole line including its newline, so a longer product name or version fails.
    EXPECT_NE(log.find("[INF] PluginFactory: Palvoro Brellix (3.68)\n"), std::string::npos) << log;
    // Only a prefix, since the host's name is followed by text this test does not fix.
    EXPECT_NE(log.find("[INF] PluginFactory: Brellix headless host ("), std::string::npos) << log;
}

TEST_F(Described, EveryParameterHasItsAttributes)
{
    std::vector<std::string> value_params;
    // Groups and pages are left out, so value_params lists only parameters that carry a value or
    // act as buttons.
    for (const std::string& name : instance->param_names()) {
        const std::string type = instance->param(name).type;
        if (type != kOfxParamTypeGroup && type != kOfxParamTypePage) value_params.push_back(name);
    }
    std::vector<std::string> expected_order;
    for (const Expected& e : expected_params) expected_order.push_back(e.name);
    EXPECT_EQ(value_params, expected_order);  // definition order is the order the host shows

    const std::string grain_curve_default = text(*instance, "OSC Grain Curve");
    for (const Expected& e : expected_params) {
        // Names the parameter in every failure below, as the loop checks many fields for each.
        SCOPED_TRACE(e.name);
        const ofxhost::ParamInfo info = instance->param(e.name);
        EXPECT_EQ(info.type, e.type);
        EXPECT_EQ(info.label, e.label);
        EXPECT_EQ(info.parent, e.parent);
        EXPECT_EQ(info.secret, e.secret);
        EXPECT_EQ(info.enabled, e.enabled);
        ofxhost::PropertySet& props = param_properties(e.name);
        EXPECT_EQ(props.get_string(kOfxParamPropHint), e.hint);
        // Doubles check the default, the range both as limits and as display range, the scale
        // double type, that they animate, and their slider increment.
        if (e.type == kDouble) {
            EXPECT_EQ(std::get<std::vector<double>>(info.default_value),
                      std::vector<double>{e.default_value});
            EXPECT_EQ(info.min, std::vector<double>{e.min});
            EXPECT_EQ(info.max, std::vector<double>{e.max});
            EXPECT_EQ(props.get_doubles(kOfxParamPropDisplayMin), std::vector<double>{e.min});
            EXPECT_EQ(props.get_doubles(kOfxParamPropDisplayMax), std::vector<double>{e.max});
            EXPECT_EQ(props.get_string(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
            EXPECT_EQ(props.get_int(kOfxParamPropAnimates), 1);
            // The increment is a tenth of the range, with one exception: Exposure (-4 to 4) gives
            // 0.0125 and Saturation (0 to 200) gives 0.0005, while hal_exposure is set to 0.002.
            const double increment = std::string(e.name) == "hal_exposure" ? 0.002 : 0.1 / (e.max - e.min);
            // The expected value is rounded through float first, so the effect's increment must
            // equal that float widened to double.
            EXPECT_EQ(props.get_double(kOfxParamPropIncrement),
                      static_cast<double>(static_cast<float>(increment)));
        } else if (e.type == kString) {
            // Strings check only their default text, which for the OSC curves is the encoded curve
            // or wheel state.
            EXPECT_EQ(std::get<std::string>(info.default_value), e.default_text);
        } else if (e.type != kButton) {
            EXPECT_EQ(std::get<std::vector<int>>(info.default_value),
                      std::vector<int>{static_cast<int>(e.default_value)});
            // Integers also check their range and that they do not animate.
            if (e.type == kInt) {
                EXPECT_EQ(info.min, std::vector<double>{e.min});
                EXPECT_EQ(info.max, std::vector<double>{e.max});
                EXPECT_EQ(props.get_int(kOfxParamPropAnimates), 0);
            }
        }
    }
    // A ProfileID change triggers a new render, while the version stamp does not.
    EXPECT_EQ(param_properties("ProfileID").get_int(kOfxParamPropEvaluateOnChange), 1);
    EXPECT_EQ(param_properties("Plugin Version Number").get_int(kOfxParamPropEvaluateOnChange), 0);
    // These choices are fixed over time, while Film Stock, also a choice, animates.
    for (const char* fixed : {"Make", "Model", "Profile", "hal_proxy_size", "3D LUT Size"}) {
        EXPECT_EQ(param_properties(fixed).get_int(kOfxParamPropAnimates), 0) << fixed;
    }
    EXPECT_EQ(param_properties("Film Stock").get_int(kOfxParamPropAnimates), 1);
    EXPECT_FALSE(instance->param_names().empty());
    // std::count gives 0 when no parameter bears the name, which the test expects.
    EXPECT_FALSE(std::count(value_params.begin(), value_params.end(), "Choose Camera Profile"));
}

TEST_F(Described, ChoicesOfferTheCatalogue)
{
    // Option labels in index order, as an index saved in a project selects one of them.
    EXPECT_EQ(instance->param("hal_proxy_size").options,
              (std::vector<std::string>{"Performance", "Balanced", "Quality"}));
    EXPECT_EQ(instance->param("Film Size").options,
              (std::vector<std::string>{"8mm", "Super 8", "16mm", "Super 16", "35mm Academy", "35mm 3 Perf",
                                        "Super 35", "35mm Full Frame"}));
    EXPECT_EQ(instance->param("3D LUT Size").options,
              (std::vector<std::string>{"Select Size", "16 cubed", "17 cubed", "32 cubed", "33 cubed",
                                        "64 cubed"}));
    const std::vector<std::string> stocks = instance->param("Film Stock").options;
    // 19 stocks are offered in all, though the generated tree carries only three of them.
    ASSERT_EQ(stocks.size(), 19u);
    EXPECT_EQ(stocks.front(), "KD 5207 Vis3");
    EXPECT_EQ(stocks[8], "FJ Neo");
    EXPECT_EQ(stocks.back(), "Plrd 600");
}

TEST_F(Described, GroupsNestAsDefined)
{
    std::vector<std::string> groups;
    // Groups are gathered in definition order and matched by index against expected_groups, after
    // the size check keeps the index in range.
    for (const std::string& name : instance->param_names()) {
        if (instance->param(name).type == kOfxParamTypeGroup) groups.push_back(name);
    }
    ASSERT_EQ(groups.size(), std::size(expected_groups));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const ExpectedGroup& e = expected_groups[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(groups[i], e.name);
        const ofxhost::ParamInfo info = instance->param(e.name);
        EXPECT_EQ(info.label, e.label);
        EXPECT_EQ(info.parent, e.parent);
        // The -1 entries map to 1 here, the host's default when a group sets no open state.
        EXPECT_EQ(param_properties(e.name).get_int(kOfxParamPropGroupOpen), e.open < 0 ? 1 : e.open);
    }
}

TEST_F(Described, NewInstanceIsStampedAndShowsItsCamera)
{
    // A new instance is stamped with compatibility version 3 and plugin version 1.
    EXPECT_EQ(number(*instance, "Compatibility Version Number"), 3);
    EXPECT_EQ(number(*instance, "Plugin Version Number"), 1);
    // Profile 1 of the generated lists: Generic / Display / sRGB.
    EXPECT_EQ(instance->param("Make").options,
              (std::vector<std::string>{"Generic", "Sony", "ARRI", "Panasonic", "Blackmagic Design"}));
    // Model and Profile hold only the choices of the current camera's make and model, one each for
    // Generic / Display.
    EXPECT_EQ(instance->param("Model").options, std::vector<std::string>{"Display"});
    EXPECT_EQ(instance->param("Profile").options, std::vector<std::string>{"sRGB"});
    // Make index 0 is Generic, the make of profile 1.
    EXPECT_EQ(number(*instance, "Make"), 0);
}

}  // namespace
}  // namespace brellix_e2e
