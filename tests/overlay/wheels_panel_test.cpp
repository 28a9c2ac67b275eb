// The wheels tab: puck drags, fine drags, level and saturation sliders, reset buttons, the switch.
#include <cmath>
#include <stdexcept>

#include "overlay_harness.h"

namespace BrellixCore::overlay::testing {
namespace {

// Scale 1 with the panel placed by (100, 50): the tests below reach panel units by adding 100 to x
// and 50 to y, or through panel_point.
class WheelsPanelTest : public OverlayHarness {
protected:
    // Scale 1, so pixels and panel units agree.
    void SetUp() override
    {
        make_unit_scale_overlay(100, 50);
        // Tab 3 is the wheels tab; the writes are cleared after the first draw so each test sees
        // only the writes its own pen events cause.
        show_tab(3);
        params.writes.clear();
    }
    BrellixOSCWheels& wheels() { return overlay->wheels(); }
    point centre(int k) { return wheels().wheel_center(k); }
    std::string& text() { return params.texts[overlay_text::wheels]; }
};

// A drag 200 pixels up from the centre goes past the rim: the puck stops at the travel radius 104,
// so the amount is 1 and the angle pi/2; the angle 1.5707963 is written truncated to three
// decimals, giving "1.57".
TEST_F(WheelsPanelTest, APuckDraggedFarOutStopsAtTheRim)
{
    const point c = centre(0);
    drag(c, {c.x, c.y + 200});
    EXPECT_EQ(wheels().travel_radius(), 104);
    EXPECT_FLOAT_EQ(wheels().wheels()[0].amount, 1);
    EXPECT_FLOAT_EQ(wheels().wheels()[0].angle, static_cast<float>(M_PI / 2));
    EXPECT_NEAR(wheels().puck_offsets()[0].y, 104, 1e-4);
    EXPECT_EQ(text(), "1,1.57,1|0,0,1|0,0,1");
}

// The press lands 50 pixels left of the centre, off the puck; the pen then moves 30 pixels right
// and the puck moves a tenth of that, 3 pixels, with no vertical change.
TEST_F(WheelsPanelTest, APressOffThePuckDragsItAtATenthOfThePensSpeed)
{
    const point c = centre(1);
    overlay->pen_down(pen({c.x - 50, c.y}));
    overlay->pen_motion(pen({c.x - 20, c.y}));
    overlay->pen_up(pen({c.x - 20, c.y}));
    EXPECT_NEAR(wheels().puck_offsets()[1].x, 3, 1e-5);
    EXPECT_NEAR(wheels().puck_offsets()[1].y, 0, 1e-9);
}

TEST_F(WheelsPanelTest, LevelTrackEndsAreZeroAndTwoAndTheMiddleKnobIsOne)
{
    // The level track is 192 pixels wide, centred under the wheel, at panel y 115; its left end
    // maps to level 0 and its right end to level 2, so the middle stands for level 1.
    const double L = 192, left = centre(0).x - L / 2, track_y = 50 + 115;
    click({left, track_y});
    EXPECT_FLOAT_EQ(wheels().wheels()[0].level, 0);
    click({left + L - 0.01, track_y});  // inside the border, after the pen's float mapping
    EXPECT_FLOAT_EQ(wheels().wheels()[0].level, 2);
    EXPECT_EQ(text(), "0,0,2|0,0,1|0,0,1");
    EXPECT_NEAR(wheels().level_knob_position(1).x, centre(1).x, 1e-9);
}

TEST_F(WheelsPanelTest, SaturationSliderEndSetsTheMaximumAndItsButtonTheDefault)
{
    // Panel x 55 plus the track width 769 - 110 = 659, minus 0.01, is the saturation track's right
    // end at panel y 35, which sets 200; the button centred 18 units into its box at (421, 54)
    // resets it to 100.
    click({100 + 55 + (769 - 110) - 0.01, 50 + 35});
    EXPECT_EQ(params.saturation_value, 200);
    click(panel_point(421 + 18, 54 + 18));
    EXPECT_EQ(params.saturation_value, 100);
}

// Losing focus ends the wheel drag with no pen-up; the later press on the saturation reset must
// not resume that drag, so moving over the wheel leaves the wheels text as the first drag left it.
TEST_F(WheelsPanelTest, APressOnTheSaturationResetAfterALostFocusDragsNoWheel)
{
    const point c = centre(0);
    overlay->pen_down(pen(c));
    now += 500;
    overlay->pen_motion(pen({c.x + 50, c.y}));
    overlay->lose_focus({});  // the press ends without a pen-up
    const std::string dragged = text();
    now += 1000;
    const point saturation_reset = panel_point(421 + 18, 54 + 18);
    overlay->pen_down(pen(saturation_reset));
    now += 50;
    overlay->pen_motion(pen({c.x, c.y - 80}));
    EXPECT_EQ(text(), dragged);
    overlay->pen_up(pen({c.x, c.y - 80}));
    EXPECT_EQ(text(), dragged);
}

TEST_F(WheelsPanelTest, AWheelResetButtonActsOnReleaseHoweverLateAndWherever)
{
    text() = "0.5,1,1|0.5,1,1.5|0.5,1,1";
    draw();
    // The midtones reset button (wheel 1) is pressed here; it acts only on release, 5 s later and
    // far outside the panel, and resets wheel 1 alone.
    overlay->pen_down(pen(panel_point(414 + 18, 132 + 18)));
    now += 5000;
    overlay->pen_up(pen({5, 5}));
    EXPECT_EQ(text(), "0.5,1,1|0,0,1|0.5,1,1");
}

TEST_F(WheelsPanelTest, ReadingPlacesPucksByAngleAndAmountAtTheCurrentRadius)
{
    // Amount 0.5 at angle 1.5708 gives offset 0.5 * 104 = 52 straight up, at x 0.
    text() = "0.5,1.5708,1|0,0,1|0,0,1";
    draw();
    EXPECT_NEAR(wheels().puck_offsets()[0].x, 0, 1e-3);
    EXPECT_NEAR(wheels().puck_offsets()[0].y, 52, 1e-3);
}

// An amount or level off the wheel, or a text that does not read, shows neutral wheels instead of
// failing the draw, with one ERR line however often it is drawn; a drag writes over it.
TEST_F(WheelsPanelTest, AnUnreadableTextShowsNeutralWheelsUntilEdited)
{
    // A readable text with nonzero values is drawn first, so the neutral wheels after each refused
    // text come from the refusal and not from an earlier state.
    text() = "0.5,1,1.5|0.5,1,1.5|0.5,1,1.5";
    draw();
    const char* off_the_wheel = "wheel value out of range";
    const char* not_three = "wheels text is not three groups of three numbers";
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"1e30,0,1|0,0,1|0,0,1", off_the_wheel},
        {"0,0,1|0,0,1|0,0,1e30", off_the_wheel},
        {"0,0,1|1.5,0,1|0,0,1", off_the_wheel},
        {"0,0,1|0,0,-0.5|0,0,1", off_the_wheel},
        {"0.5,0,1|1.5,120,2.5|0,0,1", off_the_wheel},
        {"0.5,0,1|0,y,1|0,0,1", "invalid stof argument"},
        // Never read wheel by wheel.
        {"0.5,1,1|0,0,1|0,0", not_three},
        {"0.5,1.5708,1|0,0,1|0,0,1|9,9,9", not_three},
    };
    for (const Case& c : cases) {
        // Each refused text must log exactly one ERR line however often it is drawn, and leave
        // every wheel value-initialized with its puck at the centre.
        expect_unread_once(overlay_text::wheels, c.text, c.reason);
        EXPECT_EQ(wheels().wheels(), (std::array<paramtext::WheelValues, 3>{})) << c.text;
        EXPECT_EQ(wheels().puck_offsets(), (std::array<point, 3>{})) << c.text;
    }
    // Refusals write nothing, so the unread text stays in the parameter until an edit; the drag of
    // wheel 2 to the rim then writes amount 1, angle 0 and neutral texts for the other two wheels.
    EXPECT_TRUE(params.writes.empty());
    const point c = centre(2);
    drag(c, {c.x + 200, c.y});
    EXPECT_EQ(text(), "0,0,1|0,0,1|1,0,1");
}

TEST_F(WheelsPanelTest, AnyAngleTurnsThePuckOnly)
{
    // Any angle turns the puck about the centre only.
    text() = "0.5,1e30,1|0,0,1|0,0,1";
    draw();
    EXPECT_NEAR(std::hypot(wheels().puck_offsets()[0].x, wheels().puck_offsets()[0].y),
                0.5 * wheels().travel_radius(), 1e-3);
}

TEST_F(WheelsPanelTest, SwitchedOffOnlyTheButtonsAndTheSaturationKnobWork)
{
    params.switches[overlay_switch::wheels] = false;
    text() = "0,0,1|0.5,1,1|0,0,1";
    draw();
    // The last primitive drawn is the veil over the switched-off tab, dark grey at half alpha.
    EXPECT_EQ(gl.primitives.back().vertices[0].colour, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.5f}));
    const point c = centre(0);
    // With the switch off, the puck drag and the level-track click write nothing; the midtones
    // reset and the saturation knob still work.
    drag(c, {c.x + 50, c.y});
    click({centre(0).x - 96, 50 + 115});  // level track
    EXPECT_EQ(text(), "0,0,1|0.5,1,1|0,0,1");
    click(panel_point(414 + 18, 132 + 18));  // reset midtones
    EXPECT_EQ(text(), "0,0,1|0,0,1|0,0,1");
    const point knob = wheels().saturation_knob_position();
    drag(knob, {knob.x + 100, knob.y});
    EXPECT_NE(params.saturation_value, 100);
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
