// The overlay's own behaviour: layout in the viewport, moving and resizing, clicks and double
// clicks, translucency, a host without a viewer projection, and what a failed draw leaves.
#include <algorithm>
#include <array>
#include <cmath>

#include "overlay_harness.h"

namespace BrellixCore::overlay::testing {
namespace {

// Fixture with no members of its own; each test works through the harness's recording GL state,
// settings, parameter store and clock `now`.
class ControllerTest : public OverlayHarness {};

TEST_F(ControllerTest, FirstLayoutPutsTheScaledPanelInTheBottomRightCorner)
{
    make_overlay();
    // On the 1920-wide harness viewport the first layout picks this scale; width and height below
    // are the panel's unscaled 769 x 672 times it, e.g. 769 * 0.73846 = 567.877.
    EXPECT_EQ(settings->scale, 0.7384615540504456f);
    EXPECT_DOUBLE_EQ(settings->width, 567.8769350647926);
    EXPECT_DOUBLE_EQ(settings->height, 496.2461643218994);
    // x is 1920 minus the width, so the right edge meets the viewport's right side, and y = 0 puts
    // the panel on the bottom edge.
    EXPECT_DOUBLE_EQ(settings->x, 1352.1230649352074);
    EXPECT_EQ(settings->y, 0);

    OSCSettings narrow = default_osc_settings();
    // A 1000-pixel viewport gives the smaller scale 0.4, and the width follows as 769 * 0.4 =
    // 307.6.
    first_layout(narrow, 1000);
    EXPECT_EQ(narrow.scale, 0.4f);
    EXPECT_DOUBLE_EQ(narrow.width, 307.6000045835972);

    // A second instance keeps the layout the first one made.
    settings->x = 10;
    gl.viewport = {0, 0, 1000, 800};
    // The settings are already initialised, so this controller makes no first layout of its own
    // even though the viewport is now 1000 wide.
    controller second(environment());
    second.draw();
    EXPECT_EQ(settings->x, 10);
}

TEST_F(ControllerTest, AHostWithoutAViewerProjectionGetsNothingDrawnForGood)
{
    // An identity projection is what the overlay treats as a host without a viewer projection, so
    // it disables itself at construction.
    gl.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    make_overlay();
    EXPECT_FALSE(overlay->enabled());
    EXPECT_TRUE(gl.primitives.empty());
    EXPECT_FALSE(settings->initialised);
    // Even after the harness's usual projection is restored, draws and clicks still produce no
    // primitives and no parameter writes.
    gl.projection = recording_gl().projection;
    draw();
    click({1500, 200});
    EXPECT_TRUE(gl.primitives.empty());
    EXPECT_TRUE(params.writes.empty());
}

TEST_F(ControllerTest, WideningTheViewportKeepsThePanelsRelativePlace)
{
    settings->initialised = true;
    settings->width = 400;
    settings->height = 300;
    settings->x = 600;
    settings->y = 0;
    gl.viewport = {0, 0, 1000, 800};
    make_overlay();
    gl.viewport = {0, 0, 2000, 800};
    draw();
    // The panel sat at the right end of its free range (x 600 of 1000 - 400), so in the 2000-wide
    // viewport it lands at 2000 - 400 = 1600.
    EXPECT_EQ(settings->x, 1600);
    EXPECT_EQ(settings->viewport_width, 2000);
}

TEST_F(ControllerTest, RescaleWithoutRoomAlignsRightAndBottomAndAnEmptyViewportChangesNothing)
{
    OSCSettings s = default_osc_settings();
    s.width = 1000;
    s.height = 300;
    s.x = 0;
    s.y = 200;
    // Width 1000 in an old viewport 1000 wide, and height 300 in one 300 high, leave zero free
    // range both ways; the panel is then aligned right (1500 - 1000 = 500) and bottom (y = 0).
    rescale_layout(s, 1000, 300, 1500, 600);  // no room either way in the old viewport
    EXPECT_EQ(s.x, 500);
    EXPECT_EQ(s.y, 0);
    // With no free range in the old viewport, this checks that the new position comes out as real
    // numbers.
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));

    make_overlay();
    const OSCSettings before = *settings;
    // A zero-size viewport is skipped: neither the position nor the stored viewport width (still
    // 1920) changes.
    gl.viewport = {0, 0, 0, 0};
    draw();
    EXPECT_EQ(settings->x, before.x);
    EXPECT_EQ(settings->viewport_width, 1920);
}

TEST_F(ControllerTest, DraggingTheBottomRightCornerKeepsTheAspectAndTheTopEdge)
{
    make_unit_scale_overlay(500, 100);
    // y counts up from the bottom, so y + height is the top edge, which a bottom-right drag has to
    // leave in place.
    const double top = settings->y + settings->height;
    // The corner grabbed 10 pixels inside, dropped where the panel would be 100 x 400.
    drag({500 + 769 - 10, 100 + 10}, {500 + 100 - 10, 100 + 10 + (672 - 400)});
    // The drop asks for 100 wide but 400 high; the height's scale 400 / 672 = 0.5952 wins, and the
    // width follows the aspect: 769 * 0.5952 = 457.738.
    EXPECT_EQ(settings->width, 457.73809814453125);
    EXPECT_EQ(settings->height, 400);
    EXPECT_EQ(settings->scale, 0.5952380895614624f);
    EXPECT_EQ(settings->y + settings->height, top);
}

TEST_F(ControllerTest, EdgesAndCornersResizeAroundTheOppositeSide)
{
    struct row {
        const char* handle;
        point press, pen_move;
        double x, y, width, height;
    };
    // Pulling a side edge out by 100 gives width 869, and the height keeps the 672 : 769 aspect.
    const float grown_height = static_cast<float>(672.0 / 769.0 * 869.0f);
    // The bottom-left corner pulled down by 100 gives height 772, and the width follows the same
    // aspect.
    const float grown_width = static_cast<float>(769.0 / 672.0 * 772.0f);
    const row rows[] = {
        {"right edge", {500 + 769 - 5, 700}, {100, 50}, 500, 100, 869, grown_height},
        {"left edge", {505, 700}, {-100, 0}, 400, 100, 869, grown_height},
        {"bottom-left corner", {505, 105}, {-100, -100}, 500 - (grown_width - 769), 0, grown_width, 772},
    };
    for (const row& r : rows) {
        make_unit_scale_overlay(500, 100);
        drag(r.press, {r.press.x + r.pen_move.x, r.press.y + r.pen_move.y});
        EXPECT_NEAR(settings->x, r.x, 1e-3) << r.handle;
        EXPECT_NEAR(settings->y, r.y, 1e-3) << r.handle;
        EXPECT_NEAR(settings->width, r.width, 1e-3) << r.handle;
        EXPECT_NEAR(settings->height, r.height, 1e-3) << r.handle;
        // Whatever the handle, the stored scale stays the width over the unscaled 769.
        EXPECT_FLOAT_EQ(settings->scale, static_cast<float>(settings->width / 769)) << r.handle;
    }
}

TEST_F(ControllerTest, APanelMovesWithThePenButNotWhenMinimized)
{
    make_overlay();
    const point start = panel_point(300, 300);
    const double x = settings->x, y = settings->y;
    drag(start, {start.x - 200, start.y + 50});
    EXPECT_NEAR(settings->x, x - 200, 1e-3);
    EXPECT_NEAR(settings->y, y + 50, 1e-3);

    // With the panel minimized and tab 4 current, a drag across the screen must leave x alone.
    settings->expanded = 0;
    settings->current_tab = 4;
    const double moved_x = settings->x;
    drag({1900, 400}, {1000, 400});
    EXPECT_EQ(settings->x, moved_x);
}

TEST_F(ControllerTest, APressTheToolbarTookMovesThePanelOnlyAfter80ms)
{
    make_overlay();
    const point tab_button = panel_point(600, 630);
    const double x = settings->x;
    // This press lands on a toolbar tab button, where a move has to wait for the press to age.
    overlay->pen_down(pen(tab_button));
    now += 80;
    overlay->pen_motion(pen({tab_button.x - 100, tab_button.y}));
    // At exactly 80 ms the motion is still ignored; one millisecond more and the panel follows the
    // pen by the full 100 pixels.
    EXPECT_EQ(settings->x, x);
    now += 1;
    overlay->pen_motion(pen({tab_button.x - 100, tab_button.y}));
    EXPECT_NEAR(settings->x, x - 100, 1e-3);
}

TEST_F(ControllerTest, TranslucencyToggleFlipsOnAClickButNotOnADoubleClick)
{
    make_overlay();
    const point toggle = panel_point(470, 540);
    // The second argument is the press length: 150 ms still counts as a click and flips
    // translucency on, but 250 ms does not.
    click(toggle, 150);
    EXPECT_TRUE(settings->translucent);
    click(toggle, 250);  // not a click
    EXPECT_TRUE(settings->translucent);

    overlay->pen_down(pen(toggle));
    now += 100;
    overlay->pen_up(pen(toggle));
    // A 100 ms press and release is a click, so translucency flips back off.
    EXPECT_FALSE(settings->translucent);
    now += 100;
    overlay->pen_down(pen(toggle));
    now += 99;
    overlay->pen_up(pen(toggle));  // 199 ms after the last release: a double click
    // The second release comes within the double-click window of the first, so it is taken as a
    // double click and does not flip the toggle again.
    EXPECT_FALSE(settings->translucent);
}

TEST_F(ControllerTest, APressAPanelTakesIsNoClickOnTheButtonTheLastPressHit)
{
    make_overlay();
    click(panel_point(470, 540), 150);  // the translucency toggle
    ASSERT_TRUE(settings->translucent);
    // A quick tap on a grain point, with no motion in between (as on a touch screen).
    click(overlay->grain().from_graph({0.5, 0.154967}), 50);
    EXPECT_TRUE(settings->translucent);
}

TEST_F(ControllerTest, TheResetButtonSetsOnlyTheTextsThatChange)
{
    const std::string straight =
        paramtext::write_curve_text(std::vector<math::vector2<double>>{{0, 0}, {1, 1}});
    // The stock 0 response is copied into the fixed-size heights array that write_grain_text
    // takes.
    std::array<double, paramtext::grain_point_count> stock_heights{};
    std::copy(stock0_response.begin(), stock0_response.end(), stock_heights.begin());
    const std::string stock_grain = paramtext::write_grain_text(stock_heights);
    // Default-constructed wheel values give the neutral wheels text.
    const std::string neutral_wheels = paramtext::write_wheels_text(std::array<paramtext::WheelValues, 3>{});
    struct row {
        std::int32_t tab;
        overlay_text edited;  // set to `edited_text` before the reset unless that is empty
        const char* edited_text;
        std::vector<param_write> expected;
    };
    const row rows[] = {
        {1, overlay_text::grain_curve, "", {}},
        {1, overlay_text::grain_curve, "0.5|0.5|0.5|0.5|0.5", {{"OSC Grain Curve", stock_grain}}},
        {2, overlay_text::red_curve, "", {}},
        {2, overlay_text::red_curve, "0,0|0.5,0.6|1,1", {{"OSC Red Curve", straight}}},
        {3, overlay_text::wheels, "", {}},
        {3, overlay_text::wheels, "0.5,1,1|0,0,1|0,0,1", {{"OSC Wheels", neutral_wheels}}},
    };
    for (const row& r : rows) {
        params.texts = {{overlay_text::grain_curve, stock_grain}, {overlay_text::luma_curve, straight},
                        {overlay_text::red_curve, straight},      {overlay_text::green_curve, straight},
                        {overlay_text::blue_curve, straight},     {overlay_text::wheels, neutral_wheels}};
        // An empty edited_text leaves every text at its default, and those rows expect the reset
        // to write nothing.
        if (*r.edited_text) params.texts[r.edited] = r.edited_text;
        make_unit_scale_overlay(100, 50);
        show_tab(r.tab);
        params.writes.clear();
        // The reset button sits 25 pixels into its box at (695, 523) on the unit-scale panel.
        click(panel_point(695 + 25, 523 + 25), 50);
        std::vector<param_write> text_writes;
        for (const param_write& w : params.writes) {
            // Only writes whose names start with "OSC " are texts; any other writes the click
            // makes are ignored here.
            if (w.name.starts_with("OSC ")) text_writes.push_back(w);
        }
        EXPECT_EQ(text_writes, r.expected) << "tab " << r.tab << ", edited text '" << r.edited_text << "'";
    }
}

TEST_F(ControllerTest, TwoReleases299msApartAreADoubleClick)
{
    make_overlay();
    show_tab(2);
    params.texts[overlay_text::luma_curve] = "0,0|0.5,0.8|1,1";
    draw();
    const point inner = overlay->curves().from_graph({0.5, 0.8});
    overlay->pen_down(pen(inner));
    overlay->pen_up(pen(inner));
    now += 299;
    overlay->pen_down(pen(inner));
    overlay->pen_up(pen(inner));
    // Two releases 299 ms apart count as a double click, and a double click on an inner point
    // deletes it, leaving the straight line.
    EXPECT_EQ(params.texts[overlay_text::luma_curve], "0,0|1,1");
}

TEST_F(ControllerTest, LosingFocusClearsAPanelsPress)
{
    make_overlay();
    overlay->pen_down(pen(overlay->grain().from_graph({0.5, 0.154967})));
    EXPECT_TRUE(overlay->grain().pressed());
    overlay->lose_focus({});
    // Besides pressed() going false, the pressed point id goes back to -1.
    EXPECT_FALSE(overlay->grain().pressed());
    EXPECT_EQ(overlay->grain().pressed_id(), -1);
}

TEST_F(ControllerTest, DrawsInViewportPixelsAndPutsTheHostsProjectionBack)
{
    gl.matrix_mode(GL_MODELVIEW);
    make_overlay();
    // The orthographic box covers the whole 1920 x 1080 viewport, so the overlay draws in viewport
    // pixels.
    EXPECT_EQ(gl.ortho_box, (std::array<double, 4>{0, 1920, 0, 1080}));
    EXPECT_EQ(gl.blend, (std::array<GLenum, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    // Depth 1 means whatever projection the overlay pushed has been popped again; the host's
    // matrix mode and a white current colour are left behind.
    EXPECT_EQ(gl.projection_depth, 1);
    EXPECT_EQ(gl.current_matrix_mode, GLenum{GL_MODELVIEW});
    EXPECT_EQ(gl.current_colour, (std::array<float, 4>{1, 1, 1, 1}));
}

TEST_F(ControllerTest, AFailedDrawLeavesTheProjectionStackAndMatrixModeAsTheHostHadThem)
{
    make_overlay();
    // An unreadable grain text with a film stock whose response cannot be had: nothing to show.
    params.texts[overlay_text::grain_curve] = "0.1|oops";
    params.stock = 3;
    // GL_TEXTURE is chosen so that the check below can tell the host's mode from one the overlay
    // set itself.
    gl.matrix_mode(GL_TEXTURE);
    EXPECT_THROW(logged_errors([&] { draw(); }), std::runtime_error);
    EXPECT_EQ(gl.projection_depth, 1);
    // Even though the draw throws, every push is matched by a pop, and the host's matrix mode
    // comes back.
    EXPECT_EQ(gl.stack_errors, 0);
    EXPECT_EQ(gl.current_matrix_mode, GLenum{GL_TEXTURE});
}

// The overlay is made and draws every tab whatever text it finds, whether its tool is on or off:
// each text that does not read is logged once, by name and reason, and its tab shows the default.
TEST_F(ControllerTest, AnOverlayIsMadeAndDrawsWhateverTextsItFinds)
{
    struct row {
        overlay_text which;
        const char* text;
        const char* reason;
    };
    const row rows[] = {
        {overlay_text::luma_curve, "0,0|x,1|1,1", "invalid stof argument"},
        {overlay_text::blue_curve, "0,0|0.5,1e30|1,1", "curve point out of range"},
        {overlay_text::red_curve, "0,0|0.005,0.5|1,1", "curve points too close"},
        {overlay_text::green_curve, "0,0|0.5,0.8,0|1,1", "curve point is not two numbers"},
        {overlay_text::grain_curve, "0.1|x|0.1|0.1|0.1", "invalid stod argument"},
        {overlay_text::grain_curve, "1|1|1|1", "grain text is not five numbers"},
        {overlay_text::grain_curve, "0.1|1.5|0.1|0.1|0.1", "grain height out of range"},
        {overlay_text::wheels, "0,0,1|0,y,1|0,0,1", "invalid stof argument"},
        {overlay_text::wheels, "1.5,120,2.5|0,0,1|0,0,1", "wheel value out of range"},
        {overlay_text::wheels, "0.5,1,1|0,0,1|0,0", "wheels text is not three groups of three numbers"},
    };
    for (const bool tools_on : {true, false}) {
        for (const row& r : rows) {
            SCOPED_TRACE(r.text);
            // A fresh parameter store for each row keeps one row's texts, switches and writes from
            // reaching the next.
            params = memory_params{};
            for (auto& [which, on] : params.switches) on = tools_on;
            params.texts[r.which] = r.text;
            const auto errors = logged_errors([&] {
                // Making the overlay and showing all three tabs must not throw, even with a text
                // that cannot be read.
                ASSERT_NO_THROW(make_unit_scale_overlay(100, 50));
                for (std::int32_t tab : {1, 2, 3}) ASSERT_NO_THROW(show_tab(tab));
            });
            // Each unreadable text is logged exactly once, by its parameter name and reason,
            // however many tabs read it.
            EXPECT_EQ(errors, std::vector<std::string>{unread_text_error(params.name(r.which), r.reason)});
            for (std::int32_t channel = 0; channel < 4; ++channel)
                EXPECT_EQ(overlay->curves().points(channel), (curve_points{{0, 0}, {1, 1}}));
            EXPECT_EQ(overlay->wheels().wheels(), (std::array<paramtext::WheelValues, 3>{}));
            for (std::size_t i = 0; i < stock0_response.size(); ++i)
                EXPECT_EQ(overlay->grain().heights()[i], static_cast<double>(stock0_response[i]));
            // Falling back to defaults writes nothing back, so the bad text stays as the user
            // typed it.
            EXPECT_TRUE(params.writes.empty());
        }
    }
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
