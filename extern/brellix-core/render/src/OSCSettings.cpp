/*
 * Sets up the on-screen panel's defaults and rescales the panel from the viewport width, deriving
 * its size and its top-right position from a single scale value.
 */
#include <render/OSCSettings.h>

namespace BrellixCore {

namespace {

// Width and height follow the scale in single precision, as every layout of the panel makes them.
void size_from_scale(OSCSettings& settings)
{
    settings.width = static_cast<double>(settings.scale * OSCSettings::panel_width_units);
    settings.height = static_cast<double>(settings.scale * OSCSettings::panel_height_units);
    // Anchors the panel's right edge to the viewport's right edge, at the top. viewport_width must
    // therefore be set before this runs.
    settings.x = settings.viewport_width - settings.width;
    settings.y = 0.0;
}

}  // namespace

OSCSettings default_osc_settings()
{
    OSCSettings settings;
    settings.initialised = false;
    settings.viewport_width = 1920.0;
    settings.viewport_height = 1080.0;
    settings.scale = 0.7f;
    size_from_scale(settings);
    settings.expanded = 1;
    settings.current_tab = OSCSettings::grain_tab;
    settings.translucent = false;
    settings.textures.fill(-1);
    return settings;
}

float default_osc_scale(double viewport_width)
{
    // The scale grows with viewport width: a width of 1920 gives 1920 / 3900 × 1.5 ≈ 0.738.
    return static_cast<float>(viewport_width / 3900.0 * 1.5);
}

void reset_osc_layout(OSCSettings& settings)
{
    settings.scale = default_osc_scale(settings.viewport_width);
    size_from_scale(settings);
}

}  // namespace BrellixCore
