// The panel base: mappings, hit test, colours and the exact geometry of the drawing primitives.
#include <cmath>

#include "overlay_harness.h"

namespace BrellixCore::overlay::testing {
namespace {

class PanelBaseTest : public OverlayHarness {
protected:
    // Scale 1 with the panel's corner at (100, 50): panel units are pixels shifted by the corner.
    void SetUp() override { make_unit_scale_overlay(100, 50); }

    std::vector<recorded_primitive> of_mode(GLenum mode) const
    {
        std::vector<recorded_primitive> found;
        for (const auto& p : gl.primitives)
            if (p.mode == mode) found.push_back(p);
        return found;
    }
};

TEST_F(PanelBaseTest, GraphMappingPutsTheUnitSquareInsideTheMargins)
{
    const BrellixOSCBase& curves = overlay->curves();
    EXPECT_EQ(curves.to_graph({169, 162}), (point{0, 0}));
    EXPECT_EQ(curves.to_graph({169 + 631, 162 + 370}), (point{1, 1}));
    EXPECT_EQ(curves.from_graph({1, 1}), (point{800, 532}));
    // The toolbar's area is the band above the tab area.
    EXPECT_EQ(overlay->toolbar().area_origin(), (point{100, 50 + 595}));
    EXPECT_EQ(overlay->toolbar().area_size(), (point{769, 77}));
}

TEST_F(PanelBaseTest, ButtonsOfTheMinimizedToolbarAreMeasuredFromTheViewportsBottomRight)
{
    const BrellixOSCToolbar& toolbar = overlay->toolbar();
    // Expanded: the minimize button over the band; the restore button is inactive.
    EXPECT_EQ(toolbar.hit_test(100 + 700, 50 + 600), BrellixOSCToolbar::minimize_button);
    EXPECT_EQ(toolbar.hit_test(1920 - 769 + 700, 10), -1);
    settings->expanded = 0;
    EXPECT_EQ(toolbar.hit_test(1920 - 769 + 700, 10), BrellixOSCToolbar::restore_button);
    EXPECT_EQ(toolbar.hit_test(1920 - 769 + 600, 77), BrellixOSCToolbar::wheels_tab_button);  // top border
    EXPECT_EQ(toolbar.hit_test(1920 - 769 + 600, 77.01), -1);
    EXPECT_EQ(toolbar.hit_test(100 + 700, 50 + 600), -1);
}

TEST_F(PanelBaseTest, HueToRgbWrapsTAndFollowsTheFourRanges)
{
    struct row {
        float p, q, t, expected;
    } rows[] = {
        {0.2f, 1, 1.2f, 1},             // t wraps to 0.2, in the second range
        {0.2f, 1, 0.1f, 0.2f + 0.48f},  // rising edge
        {0.2f, 1, 0.4f, 1},             // plateau
        {0.2f, 1, 0.6f, 0.2f + 0.8f * (0.6666667f - 0.6f) * 6},
        {0.2f, 1, 0.9f, 0.2f},
        {0.2f, 1, -0.5f, 1},  // wraps to 0.5
    };
    for (const row& r : rows) EXPECT_FLOAT_EQ(BrellixOSCBase::hue_to_rgb(r.p, r.q, r.t), r.expected) << r.t;
}

TEST_F(PanelBaseTest, MissingImagesAreHalfTransparentRedRectanglesWithExactCorners)
{
    show_tab(1);
    // The background is the first quad after the toolbar's four slices and the check marks.
    const auto quads = of_mode(GL_QUADS);
    const auto background = std::find_if(quads.begin(), quads.end(), [](const recorded_primitive& p) {
        return p.vertices[0].x == 100 && p.vertices[3].y == 50;
    });
    ASSERT_NE(background, quads.end());
    EXPECT_FALSE(background->texture.has_value());
    const std::array<float, 4> red{1, 0, 0, 0.5f};
    const double corners[4][2] = {{100, 50 + 594}, {869, 50 + 594}, {869, 50}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(background->vertices[i].x, corners[i][0]);
        EXPECT_EQ(background->vertices[i].y, corners[i][1]);
        EXPECT_EQ(background->vertices[i].colour, red);
    }
}

TEST_F(PanelBaseTest, LoadedImagesAreTexturedQuadsWithTheirFirstRowAtTheTop)
{
    settings->textures[17] = 42;  // grain background, opaque
    show_tab(1);
    const auto quads = of_mode(GL_QUADS);
    const auto image = std::find_if(quads.begin(), quads.end(),
                                    [](const recorded_primitive& p) { return p.texture == GLuint{42}; });
    ASSERT_NE(image, quads.end());
    const double expected[4][4] = {{100, 50, 0, 1}, {869, 50, 1, 1}, {869, 644, 1, 0}, {100, 644, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const recorded_vertex& v = image->vertices[i];
        EXPECT_EQ((std::array<double, 4>{v.x, v.y, v.u, v.v}),
                  (std::array<double, 4>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}));
        EXPECT_EQ(v.z, 0);
    }
    EXPECT_FALSE(gl.enabled.contains(GL_TEXTURE_2D));  // texturing is off again after each image
}

// Each tab's background: the "35" image while translucent, the "100" one while opaque, in the
// slots the images are loaded into (grain 16/17, curves 18/19, wheels 20/21).
TEST_F(PanelBaseTest, EachTabDrawsItsOwnBackgroundForItsTranslucency)
{
    for (std::int32_t slot = 16; slot <= 21; ++slot) settings->textures[slot] = 100 + slot;
    const struct {
        std::int32_t tab;
        bool translucent;
        GLuint texture;
    } cases[] = {{1, true, 116},  {1, false, 117}, {2, true, 118},
                 {2, false, 119}, {3, true, 120},  {3, false, 121}};
    for (const auto& c : cases) {
        settings->translucent = c.translucent;
        show_tab(c.tab);
        const auto quads = of_mode(GL_QUADS);
        const auto background = std::find_if(quads.begin(), quads.end(), [](const recorded_primitive& p) {
            return p.texture && *p.texture >= 116 && *p.texture <= 121;
        });
        ASSERT_NE(background, quads.end()) << c.tab;
        EXPECT_EQ(*background->texture, c.texture) << c.tab << " translucent " << c.translucent;
    }
}

TEST_F(PanelBaseTest, GridIsNineAndFiveLinesEachWayInsideAFrame)
{
    show_tab(1);
    const auto lines = of_mode(GL_LINES);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].vertices.size(), 2u * 18);
    EXPECT_EQ(lines[1].vertices.size(), 2u * 10);
    // The first vertical line is the graph's left edge from bottom to top.
    EXPECT_EQ(lines[0].vertices[0].x, 169);
    EXPECT_EQ(lines[0].vertices[0].y, 162);
    EXPECT_EQ(lines[0].vertices[1].y, 532);
    EXPECT_FLOAT_EQ(lines[0].vertices[0].colour[0], 0x2B / 255.0f);
    EXPECT_EQ(lines[0].line_width, 1);
    const auto frame = of_mode(GL_LINE_STRIP).front();
    const double corners[5][2] = {{169, 162}, {800, 162}, {800, 532}, {169, 532}, {169, 162}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frame.vertices[i].x, corners[i][0]);
        EXPECT_EQ(frame.vertices[i].y, corners[i][1]);
    }
}

TEST_F(PanelBaseTest, HueDiscIsThreeFansStartingAtTheTopAndRunningClockwise)
{
    show_tab(3);
    const auto fans = of_mode(GL_TRIANGLE_FAN);
    const point centre = overlay->wheels().wheel_center(0);
    std::vector<recorded_primitive> discs;
    for (const auto& fan : fans)
        if (fan.vertices[0].x == centre.x && fan.vertices[0].y == centre.y && fan.vertices.size() > 300)
            discs.push_back(fan);
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_EQ(discs[0].vertices.size(), 362u);
    EXPECT_EQ(discs[1].vertices.size(), 361u);
    EXPECT_EQ(discs[2].vertices.size(), 360u);
    const auto& fan = discs[0].vertices;
    EXPECT_EQ(fan[0].colour, (std::array<float, 4>{1, 1, 1, 0.5f}));
    EXPECT_NEAR(fan[1].x, centre.x, 1e-9);
    EXPECT_NEAR(fan[1].y, centre.y + 120, 1e-9);
    EXPECT_GT(fan[2].x, centre.x);  // clockwise from the top
    // Hue 1 at the top: red; a quarter turn on, hue 0.75: violet-blue.
    EXPECT_FLOAT_EQ(fan[1].colour[0], 1);
    EXPECT_FLOAT_EQ(fan[1].colour[1], 0.20000005f);
    EXPECT_FLOAT_EQ(fan[1].colour[3], 0.2f);
    EXPECT_GT(fan[91].colour[2], fan[91].colour[1]);
}

TEST_F(PanelBaseTest, PointDiscsAreFansOfThirtySegmentsInTheGivenColours)
{
    show_tab(2);
    const auto fans = of_mode(GL_TRIANGLE_FAN);
    // Four discs per point of the straight luma curve, then the channel indicator.
    ASSERT_EQ(fans.size(), 4u * 2 + 1);
    EXPECT_EQ(fans[0].vertices.size(), 32u);
    EXPECT_NEAR(fans[0].vertices[1].x - fans[0].vertices[0].x, 14, 1e-9);
    EXPECT_EQ(fans[2].vertices[0].colour,
              (std::array<float, 4>{218 / 255.0f, 212 / 255.0f, 212 / 255.0f, 0.7f}));
    EXPECT_EQ(fans[8].vertices.size(), 52u);
    EXPECT_EQ(fans[8].vertices[0].x, 100 + 312.5);
}

TEST_F(PanelBaseTest, NoDrawSetsALineWidthOfZero)
{
    for (std::int32_t tab : {1, 2, 3, 4}) show_tab(tab);
    for (float width : gl.line_widths_set) EXPECT_GT(width, 0);
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
