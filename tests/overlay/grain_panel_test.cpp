// The grain curve tab: dragging heights, the pick box, the film stock's defaults, the switch.
#include "overlay_harness.h"

#include <stdexcept>

namespace BrellixCore::overlay::testing {
namespace {

class GrainPanelTest : public OverlayHarness {
protected:
    void SetUp() override
    {
        make_overlay();
        params.writes.clear();
    }
    point at(double gx, double gy) const { return overlay->grain().from_graph({gx, gy}); }
    std::string& text() { return params.texts[overlay_text::grain_curve]; }
};

TEST_F(GrainPanelTest, DraggingTheMiddlePointAboveTheGraphWritesOneAtEveryMotion)
{
    overlay->pen_down(pen(at(0.5, 0.154967)));
    now += 500;
    overlay->pen_motion(pen(at(0.5, 0.9)));
    overlay->pen_motion(pen(at(0.52, 1.4)));  // beyond the top; x does not matter
    overlay->pen_up(pen(at(0.52, 1.4)));
    EXPECT_EQ(text(), "0.022|0.144|1|0.105|0.007");
    ASSERT_EQ(params.writes.size(), 3u);  // press, two motions: each a new height
    EXPECT_EQ(params.writes[1].value, "0.022|0.144|0.9|0.105|0.007");
}

TEST_F(GrainPanelTest, APressGrabsAPointWithinTheBoxOtherwiseMovesThePanel)
{
    const double x_before = settings->x;
    drag(at(0.25 + 0.04, 0.14483 - 0.03), at(0.25, 0.5));
    EXPECT_EQ(text(), "0.022|0.5|0.154|0.105|0.007");
    EXPECT_EQ(settings->x, x_before);

    drag(at(0.75 + 0.06, 0.105537), at(0.75 + 0.06 + 0.1, 0.105537));
    EXPECT_EQ(text(), "0.022|0.5|0.154|0.105|0.007");
    EXPECT_GT(settings->x, x_before);  // the press went on to the overlay, which moved the panel
}

TEST_F(GrainPanelTest, DoubleClickOnAPointLoadsTheCurrentStocksResponseIntoAllFive)
{
    text() = "0.1|0.2|0.3|0.4|0.5";
    params.stock = 1;
    draw();
    overlay->pen_down(pen(at(0, 0.1)));
    overlay->pen_up(pen(at(0, 0.1)));
    now += 100;
    overlay->pen_down(pen(at(0, 0.1)));
    overlay->pen_up(pen(at(0, 0.1)));
    EXPECT_EQ(text(), "0.3|0.4|0.5|0.6|0.7");
}

TEST_F(GrainPanelTest, AResponseAboveTheGraphLoadsAtItsTop)
{
    text() = "0.1|0.2|0.3|0.4|0.5";
    params.stock = 2;
    draw();
    for (int click = 0; click < 2; ++click) {
        overlay->pen_down(pen(at(0, 0.1)));
        overlay->pen_up(pen(at(0, 0.1)));
        now += 100;
    }
    EXPECT_EQ(text(), "0.5|1|1|0.8|0.5");
    EXPECT_NO_THROW(draw());
}

// A height outside the graph, or a text that does not read, shows the film stock's response
// instead of failing the draw, with one ERR line however often it is drawn; a drag writes over it.
TEST_F(GrainPanelTest, AnUnreadableTextShowsTheStocksResponseUntilEdited)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"0.1|1e30|0.1|0.1|0.1", "grain height out of range"},
        {"0.1|0.1|0.1|0.1|-1e30", "grain height out of range"},
        {"1.5|0.1|0.1|0.1|0.1", "grain height out of range"},
        {"0.1|oops|0.1|0.1|0.1", "invalid stod argument"},
        {"0.1|oops", "grain text is not five numbers"},
        {"1|1|1|1|1|1", "grain text is not five numbers"},  // never read in part
        {"1|1|1|1", "grain text is not five numbers"},
    };
    params.stock = 1;
    for (const Case& c : cases) {
        expect_unread_once(overlay_text::grain_curve, c.text, c.reason);
        for (std::size_t i = 0; i < stock1_response.size(); ++i)
            EXPECT_EQ(overlay->grain().heights()[i], static_cast<double>(stock1_response[i])) << c.text;
    }
    EXPECT_TRUE(params.writes.empty());
    drag(at(0.5, 0.5), at(0.5, 0.8005));
    EXPECT_EQ(text(), "0.3|0.4|0.8|0.6|0.7");
}

TEST_F(GrainPanelTest, SwitchedOffAPressIsTakenButChangesNothing)
{
    params.switches[overlay_switch::grain] = false;
    draw();
    EXPECT_EQ(gl.primitives.back().vertices[0].colour, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.5f}));
    const double x_before = settings->x;
    drag(at(0.5, 0.154967), at(0.5, 0.9));
    EXPECT_TRUE(params.writes.empty());
    EXPECT_EQ(settings->x, x_before);
}

TEST_F(GrainPanelTest, ResetButtonBringsBackTheStocksResponse)
{
    text() = "0.9|0.9|0.9|0.9|0.9";
    draw();
    click(panel_point(720, 548));
    EXPECT_EQ(text(), "0.022|0.144|0.154|0.105|0.007");
}

TEST_F(GrainPanelTest, CurveStartsAtTheFirstPointAndFollowsEveryPixelColumn)
{
    const auto strip = std::find_if(
        gl.primitives.begin(), gl.primitives.end(),
        [](const recorded_primitive& p) { return p.mode == GL_LINE_STRIP && p.vertices.size() > 100; });
    ASSERT_NE(strip, gl.primitives.end());
    EXPECT_EQ(strip->line_width, 2);  // not scaled
    const point first = at(0, stock0_response[0]);
    EXPECT_EQ(strip->vertices[0].x, first.x);
    EXPECT_NEAR(strip->vertices[0].y, first.y, 1e-6);
    EXPECT_EQ(strip->vertices.size(), static_cast<std::size_t>(overlay->grain().graph_size().x));
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
