#pragma once

// The on-screen panel's layout and looks, one record for the whole process: every overlay
// instance shares it (through the core context), so all viewers show the panel at the same place
// and size. Used only on the host's user-interface thread, without a lock. Never saved.

#include <array>
#include <cstdint>

namespace BrellixCore {

struct OSCSettings {
    static constexpr float panel_width_units = 769.0f;  // the panel is 769 x 672 units
    static constexpr float panel_height_units = 672.0f;
    static constexpr std::size_t texture_slots = 24;

    bool initialised = false;  // the first layout from a real viewport has been made
    float scale = 0.0f;        // pixels per panel unit
    double x = 0.0;            // left edge in viewport pixels (origin bottom-left, y up)
    double y = 0.0;            // bottom edge
    double width = 0.0;        // panel size in pixels, 769 : 672
    double height = 0.0;
    double viewport_width = 0.0;  // viewport of the last draw, pixels
    double viewport_height = 0.0;
    std::int32_t expanded = 0;     // 1 whole panel, 0 only the toolbar (bottom-right)
    std::int32_t current_tab = 0;  // 1 grain curve, 2 curves, 3 wheels, 4 none (while minimized)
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
