// The overlay's tabs drawn through the effect's interact entry point into a real (software)
// OpenGL context, as PNGs a person can open, with pixel probes at tolerances.
#include <GL/gl.h>
#include <colorscience/catalogue.h>

#include "scene_harness.h"

namespace overlay_scenes {
namespace {

class SceneTest : public OverlayViewerTest {
protected:
    void SetUp() override { start(OVERLAY_TEST_BUNDLE, overlay_tree()); }
};

TEST_F(SceneTest, GrainTabShowsTheCurveAndItsPointsOverThePanelImage)
{
    save("grain.png");
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find("softpipe"), std::string::npos) << renderer;
    // The graph spans units 69..700 in x and 112..482 in y; point 2 sits at tone 0.5.
    const double point_x = 69 + 0.5 * 631, point_y = 112 + 0.154967 * 370;
    EXPECT_TRUE(near(probe_panel(point_x, point_y), {198, 193, 193}, 12))
        << describe(probe_panel(point_x, point_y));
    EXPECT_FALSE(near(probe_panel(30, 300), background_bytes, 8)) << "the panel image covers the viewer";
    EXPECT_TRUE(near(viewer.pixel(100, 600), background_bytes, 2)) << "outside the panel the viewer shows";
}

TEST_F(SceneTest, CurvesTabShowsAnEditedRedCurve)
{
    show_tab(2);
    click(at_panel(361.5, 60));  // the red channel
    draw();
    // Insert a point on the straight curve and pull it up.
    const auto graph = [&](double gx, double gy) {
        return at_panel(69 + gx * 631, 112 + gy * 370);
    };
    drag(graph(0.5, 0.5), graph(0.5, 0.8));
    EXPECT_EQ(text("OSC Red Curve"), "0,0|0.5,0.8|1,1");
    EXPECT_EQ(text("OSC Luma Curve"), "0.0,0.0|1.0,1.0");
    draw();
    save("curves_red.png");
    // Somewhere in the column at graph x 0.25, from y 0.3 to 0.7, the red curve runs.
    int red_pixels = 0;
    const int column = static_cast<int>(px(69 + 0.25 * 631));
    for (int row = static_cast<int>(py(112 + 0.3 * 370)); row <= static_cast<int>(py(112 + 0.7 * 370));
         ++row) {
        const pixel p = viewer.pixel(column, row);
        if (p[0] > 150 && p[1] < 90 && p[2] < 90) ++red_pixels;
    }
    EXPECT_GE(red_pixels, 1);
    EXPECT_LE(red_pixels, 6);  // one line, a few pixels thick
}

TEST_F(SceneTest, WheelsTabShowsMovedPucksAndHuesClockwiseFromRedAtTheTop)
{
    show_tab(3);
    // Shadows wheel centre at units (150, 390); its puck dragged straight right to the rim.
    drag(at_panel(150, 390), at_panel(150 + 200, 390));
    EXPECT_EQ(text("OSC Wheels"), "1,0,1|0,0,1|0,0,1");
    draw();
    save("wheels.png");
    const pixel puck = probe_panel(150 + 104, 390);
    EXPECT_TRUE(near(puck, {122, 122, 122}, 30)) << describe(puck);
    // The highlights wheel (centre 769 - 150 units) is untouched: probe its rim at 100 units.
    const double cx = 769 - 150, cy = 390, r = 100;
    const pixel top = probe_panel(cx, cy + r), right = probe_panel(cx + r, cy);
    const pixel bottom = probe_panel(cx, cy - r), left = probe_panel(cx - r, cy);
    EXPECT_GT(top[0], top[1] + 20) << "red at the top " << describe(top);
    EXPECT_GT(right[2], right[1] + 20) << "violet on the right " << describe(right);
    EXPECT_GT(bottom[2], bottom[0] + 20) << "cyan at the bottom " << describe(bottom);
    EXPECT_GT(left[1], left[2] + 20) << "green on the left " << describe(left);
}

TEST_F(SceneTest, TranslucentModeShowsMoreOfTheViewer)
{
    const pixel opaque = probe_panel(30, 300);
    click(at_panel(470, 546));  // the translucency toggle
    draw();
    save("grain_translucent.png");
    const pixel translucent = probe_panel(30, 300);
    auto distance = [](pixel p) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(p[c] - background_bytes[c]);
        return d;
    };
    EXPECT_LT(distance(translucent), distance(opaque)) << describe(opaque) << " " << describe(translucent);
}

TEST_F(SceneTest, MinimizedOnlyTheToolbarShowsInTheCorner)
{
    click(at_panel(720, 632));
    draw();
    save("minimized.png");
    EXPECT_TRUE(near(probe_panel(300, 300), background_bytes, 2)) << "the tab area is gone";
    const pixel toolbar =
        viewer.pixel(static_cast<int>(viewer_width - panel_width / 2), static_cast<int>(40 * scale));
    EXPECT_FALSE(near(toolbar, background_bytes, 8)) << describe(toolbar);
}

TEST_F(SceneTest, ASwitchedOffToolIsVeiled)
{
    const pixel before = probe_panel(30, 300);
    instance->user_edit("grain_enable", std::vector<int>{0});
    draw();
    save("grain_disabled.png");
    const pixel after = probe_panel(30, 300);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[c] * 0.5 + 0.2 * 0.5 * 255, 3) << c;
}

TEST_F(SceneTest, APanelDraggedByItsEmptyAreaShowsAtItsNewPlace)
{
    const pixel panel = probe_panel(30, 300);
    drag(at_panel(30, 300), viewer.canonical(px(30) - 500, py(300) + 200));
    draw();
    save("moved.png");
    EXPECT_TRUE(near(probe_panel(30, 300), background_bytes, 2));
    panel_x -= 500;
    panel_y += 200;
    EXPECT_TRUE(near(probe_panel(30, 300), {panel[0], panel[1], panel[2]}, 2))
        << describe(probe_panel(30, 300));
}

TEST_F(SceneTest, LosingFocusEndsADrag)
{
    EXPECT_EQ(overlay->gain_focus(), kOfxStatOK);
    press(at_graph(0.5, 0.154967));
    const std::string pressed = text("OSC Grain Curve");
    EXPECT_EQ(overlay->lose_focus(), kOfxStatOK);
    clock.advance(300);
    move(at_graph(0.5, 0.8));
    release(at_graph(0.5, 0.8));
    EXPECT_EQ(text("OSC Grain Curve"), pressed);
}

TEST_F(SceneTest, AFailedDrawLeavesTheHostsGlStateAsItWas)
{
    // A grain text that does not read, over a film stock whose grain response is not installed:
    // the grain tab has nothing to show.
    const auto& stocks = BrellixCore::FilmStockTable;
    ASSERT_NE(stocks[2].grain_name, stocks[0].grain_name);
    ASSERT_TRUE(std::filesystem::remove(resources / (stocks[2].grain_name + ".emoGrain")));
    instance->user_edit("Film Stock", std::vector<int>{2});
    instance->user_edit("OSC Grain Curve", std::string("0.1|oops"));
    viewer.begin_frame(viewer_background);
    glMatrixMode(GL_MODELVIEW);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    EXPECT_EQ(overlay->draw(), kOfxStatFailed);
    GLint depth = 0, mode = 0, row_length = 0, alignment = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(row_length, 3);
    EXPECT_EQ(alignment, 8);
}

}  // namespace
}  // namespace overlay_scenes
