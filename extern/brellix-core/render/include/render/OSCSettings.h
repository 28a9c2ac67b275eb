#pragma once

// The on-screen panel's layout and looks, one record for the whole process: every overlay
// instance shares it (through the core context), so all viewers show the panel at the same place
// and size. Used only on the host's user-interface thread, without a lock. Never saved.

#include <array>
#include <cstdint>

namespace BrellixCore {

struct OSCSettings {
    // The panel's geometry in panel units (pixels are units x `scale`), y up from its bottom edge:
    // the tab panels draw in 0 to 594, the toolbar in the band 595 to 672, 77 high; the toolbar's
    // buttons are hit from 594 up.
    static constexpr float panel_width_units = 769.0f;  // the panel is 769 x 672 units
    static constexpr float panel_height_units = 672.0f;
    static constexpr float tab_area_height_units = 594.0f;
    static constexpr float toolbar_bottom_units = 595.0f;
    static constexpr float toolbar_height_units = 77.0f;

    // The tabs as `current_tab` holds them. Each panel carries its own; the toolbar's is never
    // the current tab. No tab is shown while the panel is minimized to its toolbar.
    enum tab : std::int32_t { toolbar_tab = 0, grain_tab = 1, curves_tab = 2, wheels_tab = 3, no_tab = 4 };

    // The slots of `textures`: what each overlay image is drawn as. Slots 3 and 9 to 15 stay empty.
    static constexpr std::size_t texture_slots = 24;
    enum texture_slot : std::int32_t {
        toggle_on_texture = 0,  // the translucency toggle while the panel is opaque
        toggle_off_texture = 1,
        check_texture = 2,
        toolbar_texture = 4,  // the expanded toolbar: unselected parts, then the selected tab
        toolbar_translucent_texture = 5,
        toolbar_selected_texture = 6,
        toolbar_selected_translucent_texture = 7,
        minimized_toolbar_texture = 8,
        first_background_texture = 16,  // two per tab panel, see background_texture
        wheels_labels_texture = 22,
        saturation_label_texture = 23,
    };
    // The background of a tab panel: slots 16 to 21, two per tab from the grain tab on, the
    // translucent image first.
    static constexpr std::int32_t background_texture(std::int32_t tab, bool translucent)
    {
        return first_background_texture + 2 * (tab - grain_tab) + (translucent ? 0 : 1);
    }

    bool initialised = false;  // the first layout from a real viewport has been made
    float scale = 0.0f;        // pixels per panel unit
    double x = 0.0;            // left edge in viewport pixels (origin bottom-left, y up)
    double y = 0.0;            // bottom edge
    double width = 0.0;        // panel size in pixels, 769 : 672
    double height = 0.0;
    double viewport_width = 0.0;  // viewport of the last draw, pixels
    double viewport_height = 0.0;
    std::int32_t expanded = 0;     // 1 whole panel, 0 only the toolbar (bottom-right)
    std::int32_t current_tab = 0;  // a `tab`: grain curve, curves, wheels, or none while minimized
    bool translucent = false;
    std::array<std::int32_t, texture_slots> textures{};  // OpenGL texture names, -1 when not loaded
};

// The record as the core context makes it: a 1920 x 1080 viewport, scale 0.7, the panel in the
// bottom-right corner, expanded on the grain-curve tab, opaque, no textures.
OSCSettings default_osc_settings();

// The panel's default scale for a viewport `viewport_width` pixels wide: W / 3900 x 1.5, worked
// in double and kept as a float. Shared by the reset below and the overlay's first layout.
float default_osc_scale(double viewport_width);

// Back to the default place and size for the last viewport width W: the default scale, width and
// height from it in single precision, x = W - width, y = 0. Every other field keeps its value.
// It differs from the overlay's first layout on purpose, so the two stay apart: the reset keeps a
// scale below 0.4 (a narrow viewer gets a small panel) and multiplies in single precision, where
// the first layout raises the scale to 0.4 and multiplies in double.
void reset_osc_layout(OSCSettings& settings);

}  // namespace BrellixCore
