// The toolbar: tab buttons, minimize and restore, the enable check boxes, the strip's slices.
#include "overlay_harness.h"

namespace BrellixCore::overlay::testing {
namespace {

class ToolbarTest : public OverlayHarness {
protected:
    void SetUp() override
    {
        make_overlay();
        params.writes.clear();
    }
    point button(double ux) const { return panel_point(ux, 594 + 38); }
    // The minimized toolbar sits in the viewport's bottom-right corner.
    point minimized_button(double ux) const
    {
        return {1920 - settings->width + ux * settings->scale, 38 * settings->scale};
    }
};

TEST_F(ToolbarTest, ATabButtonClickedWithin200msShowsItsTab)
{
    click(button(375), 150);
    EXPECT_EQ(settings->current_tab, 2);
    EXPECT_EQ(redraws, 1);
    click(button(600), 250);  // too slow for a click
    EXPECT_EQ(settings->current_tab, 2);
    EXPECT_TRUE(params.writes.empty());  // tab buttons write no parameter
}

// The middle the off-screen viewer clicks to choose a tab lies on that tab's button.
TEST_F(ToolbarTest, ATabButtonsCentreShowsItsTab)
{
    for (std::int32_t tab : {OSCSettings::wheels_tab, OSCSettings::grain_tab, OSCSettings::curves_tab}) {
        const point centre = BrellixOSCToolbar::tab_button_centre(tab);
        click(panel_point(centre.x, centre.y));
        EXPECT_EQ(settings->current_tab, tab);
    }
    EXPECT_THROW(BrellixOSCToolbar::tab_button_centre(OSCSettings::toolbar_tab), std::invalid_argument);
}

TEST_F(ToolbarTest, RestoreShowsTheTabLastChosenWithATabButton)
{
    click(button(720));  // minimize
    EXPECT_EQ(settings->expanded, 0);
    EXPECT_EQ(settings->current_tab, 4);
    draw();
    click(minimized_button(720));  // restore
    EXPECT_EQ(settings->expanded, 1);
    EXPECT_EQ(settings->current_tab, 1);

    click(button(600));  // wheels
    click(button(720));
    draw();
    click(minimized_button(600));  // the wheels button of the minimized toolbar restores on that tab
    EXPECT_EQ(settings->current_tab, 3);
    EXPECT_EQ(settings->expanded, 1);
    click(button(720));
    draw();
    click(minimized_button(720));
    EXPECT_EQ(settings->current_tab, 3);
}

TEST_F(ToolbarTest, ACheckBoxClickWritesOnlyItsSwitchNegatingItsValueNow)
{
    click(button(35));
    EXPECT_EQ(params.writes, (std::vector<param_write>{{"grain_enable", "false"}}));
    params.switches[overlay_switch::wheels] = false;  // changed by the host since the last draw
    click(button(498));
    EXPECT_EQ(params.writes.back(), (param_write{"wheels_enable", "true"}));
    click(panel_point(300, 300));  // anywhere else: no write
    click(button(260), 250);       // too slow: no write
    EXPECT_EQ(params.writes.size(), 2u);
}

TEST_F(ToolbarTest, SlicesComeFromTheSelectedOrTheBaseImageOfTheLook)
{
    for (int slot = 4; slot <= 8; ++slot) settings->textures[slot] = 100 + slot;
    settings->translucent = true;
    show_tab(3);
    std::vector<std::optional<GLuint>> slices;
    std::vector<std::array<double, 2>> ranges;
    for (const auto& p : gl.primitives) {
        if (p.mode == GL_QUADS && p.texture && *p.texture >= 104 && *p.texture <= 108) {
            slices.push_back(p.texture);
            ranges.push_back({p.vertices[0].u, p.vertices[1].u});
        }
    }
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_EQ(slices, (std::vector<std::optional<GLuint>>{105, 105, 107, 105}));
    EXPECT_EQ(ranges[1][0], 0.3016905188560486);
    EXPECT_EQ(ranges[2][1], 0.8933680057525635);
    EXPECT_EQ(ranges[3][1], 1);
}

TEST_F(ToolbarTest, MinimizedOnlyTheToolbarIsDrawnInTheCorner)
{
    settings->textures[8] = 108;
    click(button(720));
    draw();
    ASSERT_FALSE(gl.primitives.empty());
    const recorded_primitive& strip = gl.primitives.front();
    EXPECT_EQ(strip.texture, GLuint{108});
    EXPECT_EQ(strip.vertices[0].x, 1920 - settings->width);
    EXPECT_EQ(strip.vertices[0].y, 0);
    // Three check marks (missing images) and nothing of a tab.
    EXPECT_EQ(gl.primitives.size(), 4u);
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
