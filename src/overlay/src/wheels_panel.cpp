/*
 * Draws the colour-wheels panel (three hue discs with a puck each, a level slider under each disc
 * and one saturation slider) and turns pen input into the wheels text parameter and the saturation
 * parameter. wheels_ holds each wheel's amount, angle and level, and puck_offsets_ holds the
 * pucks' positions. read_wheels rebuilds both from the text, drag_wheel and set_level change them,
 * and write_wheels stores the text back. draw rereads the text and the wheels switch first, so
 * edits made elsewhere show up. With the switch off, pen_down starts no puck drag or jump along a
 * track, and set_level does nothing.
 */
#include <overlay/wheels_panel.h>

#include <algorithm>
#include <cmath>

namespace BrellixCore {

using overlay::point;

namespace overlay {

// Clamps an offset from a wheel's centre to the travel radius while keeping its direction, and
// gives the amount as a fraction of that radius. For example, (3, 4) with radius 10 gives r 5 and
// amount 0.5, while (30, 40) gives offset (6, 8) and amount 1. A zero radius gives amount 0.
puck_state puck_from_offset(double dx, double dy, float travel_radius)
{
    const double angle = std::atan2(dy, dx);
    const float r = std::min(travel_radius, static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    puck_state puck;
    puck.offset = {std::cos(angle) * r, std::sin(angle) * r};
    puck.amount = travel_radius > 0 ? r / travel_radius : 0.0f;
    puck.angle = static_cast<float>(angle);
    return puck;
}

}  // namespace overlay

namespace {
constexpr std::uint32_t knob_idle = 0x989898, knob_hot = 0xCCCCCC;
}

// travel_radius_ starts at 104 scaled units, the disc's 120 less the puck's 16, which is the same
// value draw recomputes for the current scale.
BrellixOSCWheels::BrellixOSCWheels(overlay::panel_services services, overlay::panel_owner* owner,
                                   std::shared_ptr<OSCSettings> settings)
    : BrellixOSCBase(OSCSettings::wheels_tab, std::move(services), owner, std::move(settings)),
      travel_radius_(104 * this->settings().scale),
      saturation_max_(params().saturation_max())
{
    // The panel's own hit rectangles; pen_down looks them up through hit_test after the wheels,
    // and pen_motion looks them up last of all.
    rects_ = {{22, 184, 132, 36, 36, 1},
              {23, 414, 132, 36, 36, 1},
              {24, 656, 132, 36, 36, 1},
              {25, 421, 54, 36, 36, 1}};
    read_wheels();
}

void BrellixOSCWheels::read_wheels()
{
    // When the text cannot be read, every wheel is reset to zero instead; otherwise the values are
    // bounded and each puck is placed at amount times travel radius along its angle.
    if (!read_text(overlay::overlay_text::wheels, [&](const std::string& text) {
            wheels_ = paramtext::bounded_wheels(paramtext::read_wheels_text(text));
        })) {
        for (std::size_t k = 0; k < wheels_.size(); ++k) reset_wheel(static_cast<std::int32_t>(k));
        return;
    }
    for (std::size_t k = 0; k < wheels_.size(); ++k) {
        const double r = static_cast<double>(wheels_[k].amount) * travel_radius_;
        puck_offsets_[k] = {std::cos(wheels_[k].angle) * r, std::sin(wheels_[k].angle) * r};
    }
}

void BrellixOSCWheels::write_wheels()
{
    const std::string text = paramtext::write_wheels_text(wheels_);
    // Writing only on a difference keeps an unchanged text from being set again.
    if (text != params().text(overlay::overlay_text::wheels))
        params().set_text(overlay::overlay_text::wheels, text);
}

point BrellixOSCWheels::wheel_center(std::int32_t k) const
{
    const OSCSettings& s = settings();
    // Wheel 0 sits 150 scaled units in from the left edge and wheel 2 the same distance in from
    // the right, both at y 390; wheel 1 is centred at y 300. Any other index gives x 0.
    switch (k) {
        case 0:
            return {s.x + 30 * s.scale + 120 * s.scale, s.y + 390 * s.scale};
        case 1:
            return {s.x + s.width / 2, s.y + 300 * s.scale};
        case 2:
            return {s.x + s.width - 30 * s.scale - 120 * s.scale, s.y + 390 * s.scale};
        default:
            return {0, s.y + 390 * s.scale};
    }
}

float BrellixOSCWheels::slider_length() const
{
    return static_cast<float>(1.6 * 120 * settings().scale);
}

float BrellixOSCWheels::saturation_groove() const
{
    // Leaves 55 scaled units at each end of the panel, since the groove starts at x 55.
    return static_cast<float>(settings().width - 110 * settings().scale);
}

point BrellixOSCWheels::level_knob_position(std::int32_t k) const
{
    const double s = settings().scale;
    const double L = slider_length();
    // Level 0 to 2 maps onto the groove less 16 units at each end. For example, at scale 1, L is
    // 192 and the span is 160, so level 1 puts the knob at the wheel's centre x.
    return {wheel_center(k).x - L / 2 + 16 * s + wheels_[k].level * 0.5 * (L - 32 * s),
            settings().y + 115 * s};
}

point BrellixOSCWheels::saturation_knob_position() const
{
    const OSCSettings& s = settings();
    const double G = saturation_groove();
    // A zero maximum puts the knob at the groove's left end rather than dividing by zero.
    const double value = saturation_max_ != 0 ? params().saturation() / saturation_max_ : 0;
    return {s.x + 55 * s.scale + 16 * s.scale + (G - 32 * s.scale) * value, s.y + 35 * s.scale};
}

std::int32_t BrellixOSCWheels::hit_test_wheels(point pen) const
{
    // Returns 0 to 2 for a puck (within a 16-unit square around it) or 3 to 5 for anywhere inside
    // a disc's 120-unit radius. Pucks are tried first, so a puck wins over a disc, and nothing is
    // hit off the wheels tab.
    if (settings().current_tab != OSCSettings::wheels_tab) return -1;
    const double s = settings().scale;
    for (std::int32_t k = 0; k < 3; ++k) {
        const point centre = wheel_center(k);
        const double px = centre.x + puck_offsets_[k].x, py = centre.y + puck_offsets_[k].y;
        if (std::abs(pen.x - px) <= 16 * s && std::abs(pen.y - py) <= 16 * s) return k;
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        const point centre = wheel_center(k);
        if (static_cast<float>(std::hypot(pen.x - centre.x, pen.y - centre.y)) <= static_cast<float>(120 * s))
            return 3 + k;
    }
    return -1;
}

bool BrellixOSCWheels::on_level_track(std::int32_t k, point pen) const
{
    const double s = settings().scale;
    const double cx = wheel_center(k).x, L = slider_length();
    return pen.x >= cx - L / 2 && pen.x <= cx + L / 2 && pen.y >= settings().y + 99 * s &&
           pen.y <= settings().y + 131 * s;
}

bool BrellixOSCWheels::on_saturation_track(point pen) const
{
    const OSCSettings& s = settings();
    const double left = s.x + 55 * s.scale;
    return pen.x >= left && pen.x <= left + saturation_groove() && pen.y >= s.y + 19 * s.scale &&
           pen.y <= s.y + 51 * s.scale;
}

void BrellixOSCWheels::drag_wheel(point pen, std::int32_t index)
{
    // Indexes outside 0 to 5, such as the -1 that pen_up leaves, drag nothing.
    if (index < 0 || index > 5) return;
    const std::int32_t w = index < 3 ? index : index - 3;
    point d;
    if (index < 3) {
        const point centre = wheel_center(w);
        d = {pen.x - centre.x, pen.y - centre.y};  // the puck jumps under the pen
    } else {
        // Fine drag: a tenth of the pen's travel since the press, from where the puck was.
        d = {(pen.x - press_pen_.x) * 0.1 + press_puck_.x, (pen.y - press_pen_.y) * 0.1 + press_puck_.y};
    }
    const overlay::puck_state puck = overlay::puck_from_offset(d.x, d.y, travel_radius_);
    puck_offsets_[w] = puck.offset;
    wheels_[w].amount = puck.amount;
    wheels_[w].angle = puck.angle;
    // Every drag step writes the text, so the parameter follows the pen.
    write_wheels();
}

void BrellixOSCWheels::set_level(point pen, std::int32_t code)
{
    if (!enabled_ || code < first_level_code || code > first_level_code + 2) return;
    const std::int32_t k = code - first_level_code;
    const double s = settings().scale;
    const double lo = wheel_center(k).x - slider_length() / 2 + 16 * s;
    const double span = static_cast<float>(slider_length() - 32 * s);
    // For example, a pen halfway along the span gives level 1; the pen is clamped, so any position
    // beyond either end gives 0 or 2.
    wheels_[k].level = static_cast<float>((std::clamp(pen.x, lo, lo + span) - lo) / span * 2);
    write_wheels();
}

void BrellixOSCWheels::set_saturation(point pen)
{
    const OSCSettings& s = settings();
    const double t = (pen.x - s.x - 55 * s.scale - 16 * s.scale) / (saturation_groove() - 32 * s.scale);
    params().set_saturation(std::clamp(t, 0.0, 1.0) * saturation_max_);
}

void BrellixOSCWheels::reset_wheel(std::int32_t k)
{
    wheels_[k] = {};
    puck_offsets_[k] = {};
}

void BrellixOSCWheels::reset_to_defaults()
{
    if (!enabled_) return;
    for (std::int32_t k = 0; k < 3; ++k) reset_wheel(k);
    write_wheels();
    params().set_saturation(params().saturation_default());
}

void BrellixOSCWheels::reset()
{
    reset_to_defaults();
    write_wheels();
}

bool BrellixOSCWheels::draw()
{
    read_wheels();
    enabled_ = params().switch_on(overlay::overlay_switch::wheels);
    const OSCSettings& s = settings();
    const double sc = s.scale;
    // Recomputed on every draw so puck travel follows a change of scale; read_wheels above still
    // used the previous value.
    travel_radius_ = static_cast<float>(120 * sc - 16 * sc);
    draw_background();
    gl().color(1, 1, 1, 1);
    draw_image(s.textures[OSCSettings::wheels_labels_texture], s.x, s.y + 150 * sc - 29 * sc / 2, s.width,
               29 * sc);
    draw_image(s.textures[OSCSettings::saturation_label_texture], s.x + 305 * sc, s.y + 70 * sc - 28 * sc / 2,
               150 * sc, 28 * sc);
    draw_toggle();
    for (std::int32_t k = 0; k < 3; ++k) draw_wheel(k);
    draw_knobs();
    draw_saturation_slider();
    // Drawn last, so the veil covers every control when the wheels switch is off.
    if (!enabled_) draw_veil();
    return true;
}

void BrellixOSCWheels::draw_groove(double left, double y, double length)
{
    const double s = settings().scale;
    set_color(0x000000, 0.4f);
    draw_quad(left - s, y, length + 2 * s, 7 * s);
    set_color(0x000000, 0.8f);
    draw_quad(left, y + s, length, 5 * s);
    set_color(0x000000, 0.3f);
    draw_quad(left + s, y - s, length - 2 * s, s);
    set_color(0x000000, 0.2f);
    draw_quad(left + 2 * s, y - 2 * s, length - 4 * s, s);
}

void BrellixOSCWheels::draw_wheel(std::int32_t k)
{
    const point centre = wheel_center(k);
    const double s = settings().scale;
    draw_hue_disc(centre.x, centre.y, 120 * s);
    const double L = slider_length();
    draw_groove(centre.x - L / 2, settings().y + 110 * s, L);
}

void BrellixOSCWheels::draw_knob(point at, std::uint32_t colour)
{
    const double s = settings().scale;
    set_color(0x000000, 0.2f);
    draw_disc(at.x, at.y, 16 * s, 50);
    set_color(0x000000, 0.3f);
    draw_disc(at.x, at.y, 15 * s, 50);
    set_color(colour, 0.8f);
    // Four concentric discs, radius 16 down to 13 scaled units, with the inner two in the knob's
    // colour.
    draw_disc(at.x, at.y, 14 * s, 50);
    draw_disc(at.x, at.y, 13 * s, 50);
}

void BrellixOSCWheels::draw_knobs()
{
    // A hovered control lights only while the switch is on; a puck lights by hovered_index_, which
    // is 0 to 2 only over the puck itself.
    const std::uint32_t hot = enabled_ ? knob_hot : knob_idle;
    for (std::int32_t k = 0; k < 3; ++k) {
        const point centre = wheel_center(k);
        draw_knob({centre.x + puck_offsets_[k].x, centre.y + puck_offsets_[k].y},
                  hovered_index_ == k ? hot : knob_idle);
    }
    for (std::int32_t k = 0; k < 3; ++k)
        draw_knob(level_knob_position(k), hover_id_ == first_level_code + k ? hot : knob_idle);
}

void BrellixOSCWheels::draw_saturation_slider()
{
    const OSCSettings& s = settings();
    draw_groove(s.x + 55 * s.scale, s.y + 30 * s.scale, saturation_groove());
    draw_knob(saturation_knob_position(), hover_id_ == saturation_code && enabled_ ? knob_hot : knob_idle);
}

bool BrellixOSCWheels::pen_down(const OFX::PenArgs& args)
{
    pressed_ = true;
    const point pen = to_viewport(args);
    const double s = settings().scale;
    const std::int32_t k = hit_test_wheels(pen);
    if (k >= 0 && enabled_) {
        pressed_id_ = hover_id_ = wheel_code;
        dragged_index_ = hovered_index_ = k;
        // A press on a disc rather than on its puck starts a fine drag from the puck's current
        // offset, so the first drag_wheel call leaves the puck where it was.
        if (k >= 3) {
            press_puck_ = puck_offsets_[k - 3];
            press_pen_ = pen;
        }
        drag_wheel(pen, k);
    }
    // With no wheel taken, the order is: hit rectangles, then a level knob within 16 units, then
    // the saturation knob, and, only with the switch on, a jump along a level or saturation track.
    if (pressed_id_ == -1) {
        pressed_id_ = hover_id_ = hit_test(pen.x, pen.y);
        if (pressed_id_ == -1) {
            for (std::int32_t w = 0; w < 3 && pressed_id_ == -1; ++w) {
                const point knob = level_knob_position(w);
                if (std::hypot(pen.x - knob.x, pen.y - knob.y) <= 16 * s)
                    pressed_id_ = hover_id_ = first_level_code + w;
            }
        }
        if (pressed_id_ == -1) {
            const point knob = saturation_knob_position();
            if (on_saturation_track(pen) && pen.x >= knob.x - 16 * s && pen.x <= knob.x + 16 * s)
                pressed_id_ = hover_id_ = saturation_code;
        }
        if (pressed_id_ == -1 && enabled_) {
            for (std::int32_t w = 0; w < 3; ++w) {
                if (on_level_track(w, pen)) {
                    pressed_id_ = hover_id_ = first_level_code + w;
                    set_level(pen, pressed_id_);
                }
            }
            if (on_saturation_track(pen)) {
                pressed_id_ = hover_id_ = saturation_code;
                set_saturation(pen);
            }
        }
    }
    return pressed_id_ != -1;
}

bool BrellixOSCWheels::pen_motion(const OFX::PenArgs& args)
{
    const point pen = to_viewport(args);
    // Hover is resolved wheels first, then the level tracks, then the saturation track, and last
    // the hit rectangles.
    hover_id_ = -1;
    hovered_index_ = hit_test_wheels(pen);
    if (hovered_index_ >= 0) {
        hover_id_ = wheel_code;
    } else {
        for (std::int32_t w = 0; w < 3 && hover_id_ == -1; ++w) {
            if (on_level_track(w, pen)) hover_id_ = first_level_code + w;
        }
        if (hover_id_ == -1 && on_saturation_track(pen)) hover_id_ = saturation_code;
        if (hover_id_ == -1) hover_id_ = hit_test(pen.x, pen.y);
    }
    // While pressed, motion keeps driving whatever the press took, even after the pen leaves it.
    if (pressed_) {
        if (pressed_id_ >= first_level_code && pressed_id_ <= first_level_code + 2)
            set_level(pen, pressed_id_);
        else if (pressed_id_ == saturation_code)
            set_saturation(pen);
        else if (pressed_id_ == wheel_code)  // the reset buttons drag nothing
            drag_wheel(pen, dragged_index_);
    }
    return hover_id_ != -1 || pressed_id_ != -1;
}

bool BrellixOSCWheels::pen_up(const OFX::PenArgs& args)
{
    to_viewport(args);
    // Reset buttons act on release however long the press lasted; reset_wheel zeroes one wheel and
    // its puck.
    if (pressed_id_ >= first_reset_button && pressed_id_ <= first_reset_button + 2) {
        reset_wheel(pressed_id_ - first_reset_button);
        write_wheels();
    } else if (pressed_id_ == saturation_reset_button) {
        params().set_saturation(params().saturation_default());
    }
    // Clearing the index makes later drag_wheel calls do nothing until the next press.
    dragged_index_ = -1;
    clear_press();
    return true;
}

}  // namespace BrellixCore
