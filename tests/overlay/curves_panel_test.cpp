// The curves tab through the overlay: insert, drag, delete, straighten, channels, the switch.
#include "overlay_harness.h"

#include <stdexcept>

namespace BrellixCore::overlay::testing {
namespace {

class CurvesPanelTest : public OverlayHarness {
protected:
    void SetUp() override
    {
        make_overlay();
        show_tab(2);
        params.writes.clear();
    }
    point at(double gx, double gy) const { return overlay->curves().from_graph({gx, gy}); }
    std::string& luma() { return params.texts[overlay_text::luma_curve]; }
    void double_click(point where)
    {
        overlay->pen_down(pen(where));
        now += 50;
        overlay->pen_up(pen(where));
        now += 100;
        overlay->pen_down(pen(where));
        now += 50;
        overlay->pen_up(pen(where));  // 150 ms after the first release
        now += 1000;
    }
};

TEST_F(CurvesPanelTest, AClickOnTheStraightCurveInsertsAPointAndWritesOnce)
{
    click(at(0.5, 0.5));
    EXPECT_EQ(luma(), "0,0|0.5,0.5|1,1");
    EXPECT_EQ(params.writes, (std::vector<param_write>{{"OSC Luma Curve", "0,0|0.5,0.5|1,1"}}));
}

TEST_F(CurvesPanelTest, DraggingAPointWritesTheTruncatedPositionAndLeavesThePanelInPlace)
{
    luma() = "0,0|0.5,0.5|1,1";
    draw();
    const double x_before = settings->x;
    drag(at(0.5, 0.5), at(0.6, 0.7399));
    EXPECT_EQ(luma(), "0,0|0.6,0.739|1,1");
    EXPECT_EQ(settings->x, x_before);
}

TEST_F(CurvesPanelTest, AFullCurveTakesTheClickButInsertsNothing)
{
    luma() = "0,0|0.1,0.1|0.2,0.2|0.3,0.3|0.4,0.4|0.6,0.6|0.7,0.7|0.8,0.8|0.9,0.9|1,1";
    draw();
    const double x_before = settings->x;
    drag(at(0.5, 0.5), at(0.4, 0.3));
    EXPECT_TRUE(params.writes.empty());
    EXPECT_EQ(settings->x, x_before);  // accepted: the panel did not move
}

TEST_F(CurvesPanelTest, DoubleClicksDeleteInnerPointsAndStraightenOnlyOnTheGraph)
{
    luma() = "0,0|0.5,0.8|1,1";
    params.texts[overlay_text::red_curve] = "0,0|0.5,0.2|1,1";
    draw();
    double_click(at(0, 0));  // an end point stays
    EXPECT_EQ(luma(), "0,0|0.5,0.8|1,1");
    double_click(at(0.5, 0.8));
    EXPECT_EQ(luma(), "0,0|1,1");

    luma() = "0,0|0.5,0.8|1,1";
    draw();
    double_click(at(1.5, 0.2));  // beside the graph: nothing
    EXPECT_EQ(luma(), "0,0|0.5,0.8|1,1");
    double_click(at(0.8, 0.2));  // the empty graph: the current curve only
    EXPECT_EQ(luma(), "0,0|1,1");
    EXPECT_EQ(params.texts[overlay_text::red_curve], "0,0|0.5,0.2|1,1");
}

TEST_F(CurvesPanelTest, ChannelButtonsPickTheEditedCurveAndItsIndicator)
{
    const point red_button = panel_point(361.5, 60);
    click(red_button);
    EXPECT_EQ(overlay->curves().channel(), 1);
    draw();
    const recorded_primitive& indicator = gl.primitives.back();
    EXPECT_EQ(indicator.vertices[0].colour,
              (std::array<float, 4>{0x92 / 255.0f, 0x33 / 255.0f, 0x31 / 255.0f, 0.8f}));
    click(at(0.5, 0.5));
    EXPECT_EQ(params.texts[overlay_text::red_curve], "0,0|0.5,0.5|1,1");
    EXPECT_EQ(luma(), "0.0,0.0|1.0,1.0");
}

TEST_F(CurvesPanelTest, SwitchedOffThePanelIsVeiledAndTakesNoEdits)
{
    params.switches[overlay_switch::curves] = false;
    luma() = "0,0|0.5,0.8|1,1";
    draw();
    const recorded_primitive& veil = gl.primitives.back();
    EXPECT_EQ(veil.vertices[0].colour, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.5f}));
    drag(at(0.5, 0.8), at(0.5, 0.2));
    click(at(0.25, 0.5));
    double_click(at(0.5, 0.8));
    click(panel_point(361.5, 60));
    EXPECT_TRUE(params.writes.empty());
    EXPECT_EQ(overlay->curves().channel(), 0);
}

TEST_F(CurvesPanelTest, CurveIsDrawnColumnByColumnBetweenItsEndPoints)
{
    luma() = "0.2,0.2|0.5,0.8|0.8,0.9";
    draw();
    // The luma curve is current: drawn last of the four, three pixels wide at this scale.
    const recorded_primitive* strip = nullptr;
    for (const auto& p : gl.primitives)
        if (p.mode == GL_LINE_STRIP && p.vertices.size() > 10) strip = &p;
    ASSERT_NE(strip, nullptr);
    EXPECT_FLOAT_EQ(strip->line_width, settings->scale * 3);
    EXPECT_GE(strip->vertices.front().x, at(0.2, 0).x);
    EXPECT_LE(strip->vertices.back().x, at(0.8, 0).x);
    EXPECT_NEAR(strip->vertices.size(), 0.6 * overlay->curves().graph_size().x, 2);
}

// A text that does not read (a bad number, a part that is not two numbers, a point outside the
// graph, points closer than the controls keep them) shows the straight curve instead of failing
// the draw, with one ERR line however often it is drawn. An edit of that channel writes over it; straightening another channel
// writes the curves that read and leaves it.
TEST_F(CurvesPanelTest, AnUnreadableTextShowsTheStraightCurveUntilItsChannelIsEdited)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"0,0|x,1", "invalid stof argument"},
        {"0,0|0.5,1e30|1,1", "curve point out of range"},
        // Refused as the render refuses them: never cut to two numbers, never skipped.
        {"0,0|0.5,0.8,0|1,1", "curve point is not two numbers"},
        {"0,0|0.5,0.5|0.505,0.6,7|1,1", "curve point is not two numbers"},
        {"0,0||0.5,0.7|1,1", "curve point is not two numbers"},
        {"0,0|0.5,0|0.5003,1|1,1", "curve points too close"},
        {"0,0|0.005,0.5|1,1", "curve points too close"},
    };
    for (const Case& c : cases) {
        expect_unread_once(overlay_text::luma_curve, c.text, c.reason);
        EXPECT_EQ(overlay->curves().points(0), (curve_points{{0, 0}, {1, 1}})) << c.text;
    }
    EXPECT_TRUE(params.writes.empty());

    click(panel_point(361.5, 60));  // the red channel
    draw();
    double_click(at(0.8, 0.2));
    EXPECT_EQ(params.texts[overlay_text::red_curve], "0,0|1,1");
    EXPECT_EQ(params.texts[overlay_text::green_curve], "0,0|1,1");
    EXPECT_EQ(luma(), "0,0|0.005,0.5|1,1");

    click(panel_point(312.5, 60));  // back to luma: its first point dragged up the left edge
    draw();
    drag(at(0, 0), at(0, 0.2005));
    EXPECT_EQ(luma(), "0,0.2|1,1");
    EXPECT_TRUE(logged_errors([&] { draw(); }).empty());
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
