/*
 * Draws the toolbar panel and turns short clicks on it into tab choices, minimizing and restoring,
 * and flips of the grain, curves and wheels switches. The constructor lays out hit rectangles for
 * both states, with the last field 1 for the expanded band and 0 for the minimized bar. draw
 * rereads the three switches each time and picks the picture by settings().expanded. pen_down
 * stores the press time and hit id, and pen_motion only tracks hover. pen_up acts on the pressed
 * id only when the release comes less than click_ms after the press, then always clears the press.
 */
#include <overlay/toolbar.h>

#include <stdexcept>
#include <string>

namespace BrellixCore {

namespace {
constexpr std::int64_t click_ms = 200;  // a release this soon after the press is a click
}

BrellixOSCToolbar::BrellixOSCToolbar(overlay::panel_services services, overlay::panel_owner* owner,
                                     std::shared_ptr<OSCSettings> settings)
    : BrellixOSCBase(OSCSettings::toolbar_tab, std::move(services), owner, std::move(settings))
{
    // The same buttons twice: over the expanded band (from the tab area's height, 594) and over
    // the minimized toolbar (y 0, measured from the viewport's bottom-right placement).
    constexpr float h = OSCSettings::toolbar_height_units;
    // Only the expanded band has a minimize button; the loop adds the restore button only on its
    // y-0 pass.
    rects_.push_back({minimize_button, 687, OSCSettings::tab_area_height_units, 70, h, 1});
    for (float y : {OSCSettings::tab_area_height_units, 0.0f}) {
        const std::int32_t expanded = y > 0 ? 1 : 0;
        if (expanded == 0) rects_.push_back({restore_button, 687, 0, 70, h, 0});
        for (const tab_button_place& button : tab_buttons)
            rects_.push_back({button.id, button.x, y, button.w, h, expanded});
        // The check boxes sit at the same x in both layouts and cover the check marks that
        // draw_checks places at 20, 251 and 478.
        rects_.push_back({grain_check, 10, y, 50, h, expanded});
        rects_.push_back({curves_check, 230, y, 60, h, expanded});
        rects_.push_back({wheels_check, 468, y, 60, h, expanded});
    }
}

// Gives the button's centre in the expanded band: half its width in from its x, and halfway
// through the toolbar band, which starts at the tab area's height.
overlay::point BrellixOSCToolbar::tab_button_centre(std::int32_t tab)
{
    for (const tab_button_place& button : tab_buttons) {
        if (button.tab == tab)
            return {button.x + button.w / 2.0,
                    OSCSettings::tab_area_height_units + OSCSettings::toolbar_height_units / 2.0};
    }
    throw std::invalid_argument("no toolbar button for tab " + std::to_string(tab));
}

bool BrellixOSCToolbar::draw()
{
    // Read on every draw, so the check marks follow switch changes made outside the toolbar.
    grain_enabled_ = params().switch_on(overlay::overlay_switch::grain);
    curves_enabled_ = params().switch_on(overlay::overlay_switch::curves);
    wheels_enabled_ = params().switch_on(overlay::overlay_switch::wheels);
    const OSCSettings& s = settings();
    if (s.expanded != 0) {
        draw_expanded();
        return true;
    }
    gl().color(1, 1, 1, 1);
    // The minimized bar is right-aligned in the viewport and drawn from y 0.
    const double left = viewport_width_ - s.width;
    draw_image(s.textures[OSCSettings::minimized_toolbar_texture], left, 0, s.width,
               OSCSettings::toolbar_height_units * s.scale);
    draw_checks(left, 25 * s.scale);
    return true;
}

void BrellixOSCToolbar::draw_expanded()
{
    const OSCSettings& s = settings();
    const double band_y = s.y + OSCSettings::toolbar_bottom_units * s.scale;
    const double band_h = OSCSettings::toolbar_height_units * s.scale;
    gl().color(1, 1, 1, 1);
    const std::int32_t base =
        s.textures[s.translucent ? OSCSettings::toolbar_translucent_texture : OSCSettings::toolbar_texture];
    const std::int32_t selected = s.textures[s.translucent ? OSCSettings::toolbar_selected_translucent_texture
                                                           : OSCSettings::toolbar_selected_texture];
    struct slice {
        double x, w;
        std::int32_t tab;  // the toolbar's own: never selected
    };
    // Four pieces of the toolbar texture, 769 units together, each drawn from its own texture
    // slice so that only the current tab's piece uses the selected picture.
    constexpr slice slices[] = {{0, 232, OSCSettings::grain_tab},
                                {232, 225, OSCSettings::curves_tab},
                                {457, 230, OSCSettings::wheels_tab},
                                {687, 82, OSCSettings::toolbar_tab}};
    for (const slice& part : slices) {
        const std::int32_t texture =
            part.tab != OSCSettings::toolbar_tab && s.current_tab == part.tab ? selected : base;
        const double u0 = static_cast<float>(part.x / overlay::panel_units_wide);
        // The last piece runs to u 1.0 instead of its computed end, and the u values are rounded
        // to single precision; for example, the grain piece spans 0 to 232 / panel_units_wide.
        const double u1 = part.tab == OSCSettings::toolbar_tab
                              ? 1.0
                              : static_cast<float>((part.x + part.w) / overlay::panel_units_wide);
        draw_image_part(texture, s.x + part.x * s.scale, band_y, part.w * s.scale, band_h, u0, u1);
    }
    draw_checks(s.x, band_y + 25 * s.scale);
}

void BrellixOSCToolbar::draw_checks(double origin_x, double y)
{
    const OSCSettings& s = settings();
    const std::pair<bool, double> checks[] = {
        {grain_enabled_, 20}, {curves_enabled_, 251}, {wheels_enabled_, 478}};
    for (const auto& [on, offset] : checks) {
        if (on)
            draw_image(s.textures[OSCSettings::check_texture], origin_x + offset * s.scale, y, 26 * s.scale,
                       26 * s.scale);
    }
}

bool BrellixOSCToolbar::pen_down(const OFX::PenArgs& args)
{
    pressed_ = true;
    press_ms_ = services_.clock();
    // A press while an earlier one is still held keeps the first hit id, though the press time is
    // renewed.
    if (pressed_id_ != -1) return true;
    const overlay::point pen = to_viewport(args);
    pressed_id_ = hover_id_ = hit_test(pen.x, pen.y);
    return pressed_id_ != -1;
}

bool BrellixOSCToolbar::pen_motion(const OFX::PenArgs& args)
{
    const overlay::point pen = to_viewport(args);
    hover_id_ = hit_test(pen.x, pen.y);
    return false;
}

bool BrellixOSCToolbar::pen_up(const OFX::PenArgs& args)
{
    release_ms_ = services_.clock();
    to_viewport(args);
    // Example: a press at 1000 and a release at 1150 acts; a release at 1200 or later does nothing
    // but clear the press.
    if (release_ms_ - press_ms_ < click_ms) {
        auto choose_tab = [&](std::int32_t tab) {
            // Remembered so that the restore button reopens the tab chosen last.
            remembered_tab_ = tab;
            settings().expanded = 1;
            owner_->set_tab(tab);
        };
        // A click on a check box writes that one switch, the opposite of its value now.
        auto flip = [&](overlay::overlay_switch which) {
            params().set_switch(which, !params().switch_on(which));
        };
        for (const tab_button_place& button : tab_buttons) {
            if (pressed_id_ == button.id) choose_tab(button.tab);
        }
        switch (pressed_id_) {
            case minimize_button:
                settings().expanded = 0;
                owner_->set_tab(OSCSettings::no_tab);
                break;
            case restore_button:
                settings().expanded = 1;
                owner_->set_tab(remembered_tab_);
                break;
            case grain_check:
                flip(overlay::overlay_switch::grain);
                break;
            case curves_check:
                flip(overlay::overlay_switch::curves);
                break;
            case wheels_check:
                flip(overlay::overlay_switch::wheels);
                break;
            default:
                break;
        }
    }
    clear_press();
    return false;
}

}  // namespace BrellixCore
