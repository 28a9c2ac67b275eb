// The effect's own overlay end to end: the headless host loads PalvoroBrellix, draws its overlay
// into the off-screen viewer and edits with the pen; the edits come back to the effect as
// instance-changed calls and reach what a render reads.
#include <params/param_table.h>
#include <plugin/effect_texts.h>
#include <plugin/render_settings_builder.h>

#include <map>

#include "../scenes/scene_harness.h"

namespace overlay_scenes {
namespace {

using BrellixCore::ParamKind;
using BrellixCore::ParamValues;

class EffectOverlayTest : public OverlayViewerTest {
protected:
    void SetUp() override
    {
        BrellixCore::resgen::tree_options options;
        options.film_stocks = {0, 1, 8};
        start(PALVORO_BRELLIX_BUNDLE, options);
    }

    // The parameter values as the render action reads them, from what the host holds.
    ParamValues values() const
    {
        ParamValues v = ParamValues::defaults();
        for (const auto& row : BrellixCore::param_rows::rows) {
            if (row.id == BrellixCore::ParamId::none || row.kind == ParamKind::group ||
                row.kind == ParamKind::push_button || row.kind == ParamKind::reserved)
                continue;
            const ofxhost::ParamValue value = instance->value(std::string(row.name));
            if (const auto* text = std::get_if<std::string>(&value)) {
                v.set(row.id, *text);
            } else if (const auto* reals = std::get_if<std::vector<double>>(&value)) {
                v.set(row.id, reals->at(0));
            } else {
                v.set(row.id, static_cast<double>(std::get<std::vector<int>>(value).at(0)));
            }
        }
        return v;
    }

    double number(const std::string& name) const
    {
        return std::get<std::vector<double>>(instance->value(name)).at(0);
    }

    int changes_of(const std::string& name) const
    {
        int count = 0;
        for (const ofxhost::ChangeRecord& change : instance->changes()) count += change.name == name;
        return count;
    }
};

TEST_F(EffectOverlayTest, ACurvesDragReachesTheRenderSettings)
{
    EXPECT_FALSE(BrellixCore::make_render_settings(values(), false, 1920, 1080).rgb_curves_active);
    show_tab(2);
    click(at_panel(361.5, 60));  // the red channel
    draw();
    drag(at_graph(0.5, 0.5), at_graph(0.5, 0.8));
    EXPECT_EQ(text("OSC Red Curve"), "0,0|0.5,0.8|1,1");
    EXPECT_TRUE(BrellixCore::make_render_settings(values(), false, 1920, 1080).rgb_curves_active);
    draw();
    save("effect_curves.png");
}

TEST_F(EffectOverlayTest, APuckDragSetsTheNineWheelParameters)
{
    show_tab(3);
    drag(at_panel(150, 390), at_panel(150 + 200, 390));  // shadows puck to the rim, straight right
    EXPECT_EQ(text("OSC Wheels"), "1,0,1|0,0,1|0,0,1");
    EXPECT_EQ(number("Shadows Amount"), 100);
    EXPECT_EQ(number("Shadows Angle"), 0);
    EXPECT_EQ(number("Midtones Amount"), 0);
    draw();
    save("effect_wheels.png");
}

TEST_F(EffectOverlayTest, AGrainDragMovesGrainMidtonesOnceAndTheWritesSettle)
{
    const OfxPointD midtones = at_graph(0.5, 0.154967);
    press(midtones);
    clock.advance(300);
    instance->clear_changes();
    move(at_graph(0.5, 0.6));
    EXPECT_EQ(text("OSC Grain Curve"), "0.022|0.144|0.6|0.105|0.007");
    EXPECT_NEAR(number("Grain Midtones"), 60, 1e-9);
    EXPECT_EQ(changes_of("Grain Midtones"), 1);
    EXPECT_EQ(changes_of("OSC Grain Curve"), 1);
    for (const ofxhost::ChangeRecord& change : instance->changes()) EXPECT_LE(change.depth, 3) << change.name;
    release(at_graph(0.5, 0.6));
    draw();
    save("effect_grain.png");
}

// Texts the effect's overlay cannot read, in a project: it is made and draws every tab all the
// same. A grain or wheels text past the sliders' ends is written again held at them (every other
// value as typed), and then reads.
TEST_F(EffectOverlayTest, ItIsMadeOverTextsItCannotRead)
{
    ::testing::internal::CaptureStdout();
    open_instance({{"OSC Luma Curve", std::string("0,0|0.005,0.5|1,1")},
                   {"OSC Wheels", std::string("1.5,120,2.5|0,0,1|0,0,1")},
                   {"OSC Grain Curve", std::string("-1|0.123456|0.154967|0.105537|0.00767")}});
    for (int tab : {1, 2, 3}) {
        show_tab(tab);
        EXPECT_EQ(draw(), kOfxStatReplyDefault) << tab;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ERR] BrellixOSC: Parameter \"OSC Luma Curve\" not read (curve points too close)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("[ERR] BrellixOSC: Parameter \"OSC Wheels\""), std::string::npos) << out;
    EXPECT_EQ(out.find("[ERR] BrellixOSC: Parameter \"OSC Grain Curve\""), std::string::npos) << out;
    EXPECT_EQ(text("OSC Wheels"), "1,3.1415927,2|0,0,1|0,0,1");
    EXPECT_EQ(text("OSC Grain Curve"), "0|0.123456|0.15496699512004852|0.10553699731826782|0.007670000195503235");
    // An edit of the luma curve writes over its text.
    show_tab(2);
    drag(at_graph(1, 1), at_graph(1, 0.8005));
    EXPECT_EQ(text("OSC Luma Curve"), "0,0|1,0.8");
}

// Typed texts that are not the shape the controls write: a curve text fails the render and the
// overlay shows the straight curve, both with the same reason; a grain or wheels text is written
// again from the sliders the render uses (one ERR line), and the overlay shows that text, pixel for
// pixel as it shows the sliders' own text, with no ERR line of its own.
TEST_F(EffectOverlayTest, ItShowsWhatTheRenderUsesOfTextsThatDoNotRead)
{
    struct Case {
        const char* param;
        const char* typed;
        int tab;
        const char* reason;
    };
    const char* not_two = "curve point is not two numbers";
    const Case cases[] = {
        {"OSC Luma Curve", "0,0|0.5,0.8,0|1,1", 2, not_two},
        {"OSC Red Curve", "0,0|0.5,0.5|0.505,0.6,7|1,1", 2, not_two},
        {"OSC Luma Curve", "0,0||0.5,0.7|1,1", 2, not_two},
        {"OSC Grain Curve", "1|1|1|1|1|1", 1, "grain text is not five numbers"},
        {"OSC Grain Curve", "1|1|1|1", 1, "grain text is not five numbers"},
        {"OSC Wheels", "0.5,1,1|0,0,1|0,0", 3, "wheels text is not three groups of three numbers"},
    };
    const auto shown = [&](int tab) {
        show_tab(tab);
        EXPECT_EQ(draw(), kOfxStatReplyDefault);
        return viewer.image().rgba;
    };
    const auto count = [](const std::string& out, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string param = c.param;
        ::testing::internal::CaptureStdout();
        open_instance({{param, std::string(c.typed)}});
        const std::vector<float> typed_shows = shown(c.tab);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string overlay_error =
            "[ERR] BrellixOSC: Parameter \"" + param + "\" not read (" + c.reason + ")";
        const std::string effect_error =
            "[ERR] BrellixPlugin::changedParam: Parameter \"" + param + "\" not read (" + c.reason + ")";
        if (c.tab == 2) {
            EXPECT_EQ(text(param), c.typed);
            try {
                (void)BrellixCore::make_render_settings(values(), false, 1920, 1080);
                ADD_FAILURE() << "the render read it";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), c.reason);
            }
            EXPECT_EQ(count(out, overlay_error), 1u) << out;
            open_instance();
            EXPECT_TRUE(shown(c.tab) == typed_shows) << "the straight curve";
            continue;
        }
        // The text the sliders write, which the render's values come from.
        std::string sliders_text;
        if (c.tab == 1) {
            std::array<double, 5> zones{};
            for (std::size_t k = 0; k < zones.size(); ++k)
                zones[k] = number(BrellixCore::param_name(BrellixCore::grain_zone_ids[k]));
            sliders_text = BrellixCore::grain_text_holding_zones(zones);
        } else {
            std::array<double, BrellixCore::wheel_value_count> sliders{};
            for (std::size_t k = 0; k < sliders.size(); ++k)
                sliders[k] = number(BrellixCore::param_name(BrellixCore::wheel_slider_ids[k]));
            sliders_text = BrellixCore::wheels_text_holding_params(sliders);
        }
        EXPECT_EQ(text(param), sliders_text);
        EXPECT_EQ(count(out, effect_error), 1u) << out;
        EXPECT_EQ(count(out, "[ERR] BrellixOSC:"), 0u) << out;
        open_instance({{param, sliders_text}});
        EXPECT_TRUE(shown(c.tab) == typed_shows) << "the sliders' text";
    }
}

// The toolbar's check boxes write the enable switches as the plug-in's own edits, and these grey
// out what belongs to each switch as a user's edit does, and bring it back.
TEST_F(EffectOverlayTest, TheToolbarSwitchesGreyOutWhatBelongsToThem)
{
    instance->clear_changes();
    for (const double x : {35.0, 260.0, 498.0}) click(at_panel(x, 632));  // grain, curves, wheels
    for (const char* name : {"grain_enable", "curves_enable", "wheels_enable"})
        EXPECT_EQ(std::get<std::vector<int>>(instance->value(name)).at(0), 0) << name;
    EXPECT_EQ(instance->changes().size(), 3u);
    for (const ofxhost::ChangeRecord& change : instance->changes())
        EXPECT_EQ(change.reason, kOfxChangePluginEdited) << change.name;
    for (const char* name : {"Grain Strength", "OSC Grain Curve", "Grain Midtones", "OSC Red Curve",
                             "OSC Wheels", "Lift", "Highlights Angle", "Saturation"})
        EXPECT_FALSE(instance->param(name).enabled) << name;
    click(at_panel(498, 632));
    EXPECT_TRUE(instance->param("Lift").enabled);
    EXPECT_FALSE(instance->param("OSC Red Curve").enabled);
}

TEST_F(EffectOverlayTest, ChangesOfTheParametersItShowsCallForARedraw)
{
    EXPECT_FALSE(overlay->needs_redraw());
    instance->user_edit("Saturation", std::vector<double>{150});
    EXPECT_FALSE(overlay->needs_redraw());
    instance->user_edit("OSC Wheels", std::string("0.5,1,1|0,0,1|0,0,1"));
    EXPECT_TRUE(overlay->needs_redraw());
    draw();
    EXPECT_FALSE(overlay->needs_redraw());
    // An edit the overlay makes itself comes back as a change of a parameter it shows.
    show_tab(3);
    drag(at_panel(150, 390), at_panel(150, 390 + 50));
    EXPECT_TRUE(overlay->needs_redraw());
}

TEST_F(EffectOverlayTest, TheOverlayIsSlavedToTheParametersItShows)
{
    const std::vector<std::string> expected = {
        "OSC Grain Curve", "OSC Luma Curve", "OSC Red Curve", "OSC Green Curve", "OSC Blue Curve",
        "OSC Wheels",      "grain_enable",   "Film Stock",    "curves_enable",   "wheels_enable"};
    const ofxhost::PropertySet& props = overlay->properties();
    ASSERT_EQ(props.dimension(kOfxInteractPropSlaveToParam), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(props.get_string(kOfxInteractPropSlaveToParam, static_cast<int>(i)), expected[i]);
}

}  // namespace
}  // namespace overlay_scenes
