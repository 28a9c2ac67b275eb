#pragma once
// Where the on-screen panel puts its controls, read from the overlay itself, so the generated
// overlay images line up with them: the panel is built at one pixel per unit at the viewport's
// origin, its hit rectangles are read, and the parts that only its drawing places (toolbar
// slices, check marks, wheel discs, label images) come from drawing it through a recording GL.
// All rectangles are in panel units from the panel's bottom-left corner, y up.

#include <render/OSCSettings.h>

#include <array>
#include <cstdint>
#include <vector>

namespace BrellixCore::resgen::detail {

struct unit_rect {
    double x = 0, y = 0, w = 0, h = 0;
    double centre_x() const { return x + w / 2; }
    double centre_y() const { return y + h / 2; }
};

struct unit_point {
    double x = 0, y = 0;
};

struct toolbar_slice {
    unit_rect area;
    std::int32_t tab = OSCSettings::toolbar_tab;  // the tab it shows selected; the toolbar's own for the
                                                  // minimize button's slice
};

struct overlay_layout {
    unit_rect toolbar_band;  // where the toolbar images are drawn
    std::vector<toolbar_slice> slices;
    std::array<unit_rect, 3> tab_buttons;  // grain curve, curves, wheels
    unit_rect minimize_button;
    std::array<unit_rect, 3> check_marks;      // grain, curves, wheels
    unit_rect tab_area;                        // where the tab backgrounds are drawn
    unit_rect toggle;                          // the translucency toggle image
    unit_rect reset_button;                    // resets the shown tab
    unit_rect graph;                           // the grain and curves graph's unit square
    std::array<unit_rect, 4> channel_buttons;  // luma, red, green, blue
    std::array<unit_point, 3> wheel_centres;   // shadows, midtones, highlights
    double wheel_radius = 0;
    std::array<unit_rect, 3> wheel_reset_buttons;
    unit_rect saturation_reset_button;
    unit_rect wheels_labels;     // where the wheels' label image is drawn
    unit_rect saturation_label;  // where the saturation label image is drawn
};

const overlay_layout& overlay_layout_of_panel();

}  // namespace BrellixCore::resgen::detail
