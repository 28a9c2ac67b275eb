// The painting of the overlay images (packed bitmaps) the overlay names: toolbar strips, tab
// backgrounds, the translucency toggle, the check mark and the labels. Each image is painted in
// panel units over the rectangle the overlay stretches it onto (overlay_layout.h), so its dividers,
// labels, rings and button marks sit under the overlay's own controls.

#include "byte_writer.h"
#include "overlay_layout.h"

#include <overlay/overlay_images.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace BrellixCore::resgen {

namespace {

using detail::overlay_layout;
using detail::unit_point;
using detail::unit_rect;
using colour = std::array<std::uint8_t, 4>;

// A 5 x 7 capital font: one byte per row, bit 4 the leftmost pixel.
struct glyph {
    char letter;
    std::array<std::uint8_t, 7> rows;
};
// Lookup is by letter, so labels can use only the capitals, '-' and space listed here; glyph_of
// throws on anything else.
constexpr glyph font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};
// The advance is the glyph width plus one blank column. text_width drops that column after the
// last letter.
constexpr int glyph_width = 5, glyph_height = 7, glyph_advance = 6;

// The search is linear, and a lowercase letter or a digit throws invalid_argument, so every
// painted string must be in capitals.
const glyph& glyph_of(char letter)
{
    for (const glyph& g : font)
        if (g.letter == letter) return g;
    throw std::invalid_argument(std::string("no glyph for '") + letter + "'");
}

// Width of a text in units at `size` units per font pixel.
double text_width(std::string_view text, double size)
{
    // For "AB" at size 2 this gives (2 * 6 - 1) * 2 = 22 units. An empty text is 0 wide.
    return text.empty() ? 0 : (static_cast<double>(text.size()) * glyph_advance - 1) * size;
}

// The largest font size up to `size` at which the text fits `width` units.
double fitting_size(std::string_view text, double width, double size)
{
    // width / text_width(text, 1) is the size at which the text spans exactly `width`, and the min
    // caps it at `size`. For "GRAIN" (29 units at size 1) in 58 units with a cap of 3, the result
    // is min(3, 2) = 2.
    return std::min(size, width / text_width(text, 1));
}

// Every named colour is RGBA with full alpha. Only paint_ground and the wheel rims use a lower
// alpha.
constexpr colour ink{228, 228, 232, 255};
constexpr colour dim_ink{150, 150, 158, 255};
constexpr colour divider{105, 105, 114, 255};
constexpr colour accent{236, 160, 48, 255};
constexpr colour selected_fill{72, 84, 112, 255};

// An RGBA image covering a rectangle of panel units; drawing takes units (y up) and fills the
// pixels whose centres lie inside the shape.
class canvas {
public:
    // The pixel buffer is value-initialised, so any pixel no shape covers stays 0 in all four
    // channels, which is transparent.
    canvas(std::int32_t width, std::int32_t height, unit_rect frame)
        : width_(width),
          height_(height),
          frame_(frame),
          rgba_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    {}
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    // Every pixel by its centre in units.
    template <typename Paint>
    void each(const unit_rect& area, Paint paint)
    {
        // sx and sy are pixels per unit. Pixel rows count down from the frame's top while units
        // count up, so y0 starts at the area's top edge. For a frame {0, 0, 100, 50} at 200 x 100
        // pixels and an area {10, 10, 5, 5}: x runs 20..30 and y runs floor(35 * 2) = 70 to
        // ceil(40 * 2) = 80. The clamps cut off any part outside the canvas.
        const double sx = width_ / frame_.w, sy = height_ / frame_.h;
        const int x0 = std::max(0, static_cast<int>(std::floor((area.x - frame_.x) * sx)));
        const int x1 = std::min(width_, static_cast<int>(std::ceil((area.x + area.w - frame_.x) * sx)));
        const int y0 =
            std::max(0, static_cast<int>(std::floor((frame_.y + frame_.h - area.y - area.h) * sy)));
        const int y1 = std::min(height_, static_cast<int>(std::ceil((frame_.y + frame_.h - area.y) * sy)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Each pixel's centre is mapped back to units. A nullopt leaves the pixel as it
                // was, and a colour replaces all four channels with no blending, so later shapes
                // cover earlier ones.
                const unit_point at{frame_.x + (x + 0.5) / sx, frame_.y + frame_.h - (y + 0.5) / sy};
                if (const std::optional<colour> c = paint(at)) set(x, y, *c);
            }
    }

    void fill(const unit_rect& r, colour c)
    {
        each(r, [&](unit_point p) -> std::optional<colour> {
            // The scan box is rounded outwards, so this inclusive test drops pixels at the rim
            // whose centres lie outside r.
            if (p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h) return c;
            return std::nullopt;
        });
    }
    void outline(const unit_rect& r, double thickness, colour c)
    {
        // Four bands, each `thickness` wide, lie inside r. The corners are painted twice, which
        // with no blending changes nothing.
        fill({r.x, r.y, r.w, thickness}, c);
        fill({r.x, r.y + r.h - thickness, r.w, thickness}, c);
        fill({r.x, r.y, thickness, r.h}, c);
        fill({r.x + r.w - thickness, r.y, thickness, r.h}, c);
    }
    // A ring (or a disc with inner 0) between two radii; `gap_from` to `gap_to` (radians,
    // counter-clockwise from +x) left open.
    void ring(unit_point centre, double inner, double outer, colour c, double gap_from = 0, double gap_to = 0)
    {
        // The scan covers the square that bounds the outer radius.
        each({centre.x - outer, centre.y - outer, 2 * outer, 2 * outer},
             [&](unit_point p) -> std::optional<colour> {
                 const double d = std::hypot(p.x - centre.x, p.y - centre.y);
                 // atan2 returns angles in (-pi, pi], and the gap test needs gap_from < gap_to
                 // within that range. With the default 0, 0 the test can never hold, so the ring
                 // is closed.
                 const double a = std::atan2(p.y - centre.y, p.x - centre.x);
                 if (d < inner || d > outer || (a > gap_from && a < gap_to)) return std::nullopt;
                 return c;
             });
    }
    void line(unit_point a, unit_point b, double thickness, colour c)
    {
        // The box is padded by the full thickness on every side, more than the half thickness the
        // distance test needs.
        const unit_rect box{std::min(a.x, b.x) - thickness, std::min(a.y, b.y) - thickness,
                            std::abs(b.x - a.x) + 2 * thickness, std::abs(b.y - a.y) + 2 * thickness};
        each(box, [&](unit_point p) -> std::optional<colour> {
            const double dx = b.x - a.x, dy = b.y - a.y;
            // t is the pixel's projection onto the segment, clamped to 0..1, so pixels beyond
            // either end are measured to that endpoint. This gives the line round caps.
            const double t =
                std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy) > thickness / 2) return std::nullopt;
            return c;
        });
    }
    // Capitals, `size` units per font pixel, the text's bottom-left corner at `at`.
    void text(std::string_view letters, unit_point at, double size, colour c)
    {
        // Each lit font bit becomes a size x size square. Letters are placed glyph_advance * size
        // apart.
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const glyph& g = glyph_of(letters[i]);
            const double left = at.x + static_cast<double>(i) * glyph_advance * size;
            for (int row = 0; row < glyph_height; ++row)
                for (int column = 0; column < glyph_width; ++column)
                    if (g.rows[static_cast<std::size_t>(row)] & (0x10 >> column))
                        fill({left + column * size, at.y + (glyph_height - 1 - row) * size, size, size}, c);
        }
    }
    void centred_text(std::string_view letters, unit_point centre, double size, colour c)
    {
        // The corner is moved left by half the text width and down by half the glyph height (3.5 *
        // size).
        text(letters, {centre.x - text_width(letters, size) / 2, centre.y - glyph_height * size / 2}, size,
             c);
    }

private:
    void set(int x, int y, colour c)
    {
        // Pixels are stored row by row from the top, 4 bytes each. There is no bounds check here;
        // each() keeps x and y in range.
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
            4;
        std::copy(c.begin(), c.end(), rgba_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::int32_t width_;
    std::int32_t height_;
    unit_rect frame_;
    std::vector<std::uint8_t> rgba_;
};

// A canvas at `pixels_per_unit` over `frame`.
canvas canvas_over(const unit_rect& frame, double pixels_per_unit)
{
    // The pixel size is rounded, so the scale each() works out can differ a little from
    // pixels_per_unit. For example, 100.4 units at 2 pixels per unit become 201 pixels.
    return canvas(static_cast<std::int32_t>(std::lround(frame.w * pixels_per_unit)),
                  static_cast<std::int32_t>(std::lround(frame.h * pixels_per_unit)), frame);
}

using overlay::image_file;

// The panel's dark ground, darker towards the bottom, with a light rim.
void paint_ground(canvas& c, const unit_rect& area, std::uint8_t alpha)
{
    c.each(area, [&](unit_point p) -> std::optional<colour> {
        // (p.y - area.y) / area.h runs from 0 at the bottom to 1 at the top, so the shade runs
        // from 34 to 56, with blue 6 higher. Only the fill takes `alpha`; the 1-unit rim is always
        // opaque.
        const auto shade = static_cast<std::uint8_t>(34 + 22 * (p.y - area.y) / area.h);
        return colour{shade, shade, static_cast<std::uint8_t>(shade + 6), alpha};
    });
    c.outline(area, 1, {90, 90, 98, 255});
}

// The reset mark: an open circle with an arrow head, in a button's rectangle.
void paint_reset_mark(canvas& c, const unit_rect& button, colour colour_of_mark)
{
    const unit_point centre{button.centre_x(), button.centre_y()};
    // The radius is 0.32 of the button's shorter side, and the stroke is 0.28 of that but never
    // under 2 units.
    const double r = std::min(button.w, button.h) * 0.32, stroke = std::max(2.0, r * 0.28);
    // The arc is left open between 0.2 and 1.4 radians. The arrow head sits at the 0.2-radian end
    // as two short strokes meeting at `tip`.
    c.ring(centre, r - stroke / 2, r + stroke / 2, colour_of_mark, 0.2, 1.4);
    const unit_point tip{centre.x + r * std::cos(0.2), centre.y + r * std::sin(0.2)};
    c.line(tip, {tip.x - 1.6 * stroke, tip.y + 0.4 * stroke}, stroke, colour_of_mark);
    c.line(tip, {tip.x + 0.3 * stroke, tip.y + 1.6 * stroke}, stroke, colour_of_mark);
}

// A title in the tab's top-left corner, left of the translucency toggle.
void paint_title(canvas& c, const overlay_layout& l, std::string_view title)
{
    // The title is fitted to toggle.x - 2 * graph.x / 3 units, with a size of at most 3. It starts
    // at the graph's left edge and is centred on the toggle's height.
    const double size = fitting_size(title, l.toggle.x - 2 * l.graph.x / 3, 3);
    c.text(title, {l.graph.x, l.toggle.centre_y() - glyph_height * size / 2}, size, dim_ink);
}

void paint_toolbar(canvas& c, const overlay_layout& l, image_file look)
{
    // The toolbar ground is always opaque.
    paint_ground(c, l.toolbar_band, 255);
    if (look == image_file::toolbar_selected) {
        // Every tab slice in its selected form; the overlay shows only the chosen tab's slice of it.
        for (const detail::toolbar_slice& slice : l.slices) {
            // A slice still tagged toolbar_tab holds no tab button (see read_toolbar), so it gets
            // no selected fill.
            if (slice.tab == OSCSettings::toolbar_tab) continue;
            c.fill(slice.area, selected_fill);
            // A 5-unit accent band runs along the band's bottom edge, because y is the bottom in
            // units.
            c.fill({slice.area.x, l.toolbar_band.y, slice.area.w, 5}, accent);
        }
    }
    // Each divider is 2 units wide, centred on a slice's left edge, and inset 8 units at top and
    // bottom. Starting at k = 1 puts no divider before the first slice.
    for (std::size_t k = 1; k < l.slices.size(); ++k)  // dividers between the slices
        c.fill({l.slices[k].area.x - 1, l.toolbar_band.y + 8, 2, l.toolbar_band.h - 16}, divider);
    constexpr std::string_view labels[] = {"GRAIN", "CURVES", "WHEELS"};
    // The three labels go with tab_buttons and check_marks by index.
    for (std::size_t k = 0; k < 3; ++k) {
        const unit_rect& button = l.tab_buttons[k];
        const unit_rect& check = l.check_marks[k];
        // The label in the part of the button right of the tab's check box.
        const double left = std::max(button.x, check.x + check.w), width = button.x + button.w - left;
        const double size = fitting_size(labels[k], width - 8, 3);
        c.centred_text(labels[k], {left + width / 2, check.centre_y()}, size,
                       look == image_file::toolbar_selected ? colour{255, 255, 255, 255} : ink);
        // The box sits 3 units outside the check mark's rectangle with a 2-unit border, so the
        // separate check image fits inside it.
        c.outline({check.x - 3, check.y - 3, check.w + 6, check.h + 6}, 2, dim_ink);  // the check box
    }
    const unit_rect& button = l.minimize_button;
    const unit_point centre{button.centre_x(), button.centre_y()};
    // Only the minimized look gets the outline. The default and selected looks both get the bar.
    if (look == image_file::toolbar_minimized)  // restore: a window outline
        c.outline({centre.x - 14, centre.y - 10, 28, 20}, 3, ink);
    else  // minimize: a bar
        c.fill({centre.x - 14, centre.y - 10, 28, 5}, ink);
}

void paint_tab(canvas& c, const overlay_layout& l, std::int32_t tab, std::uint8_t alpha)
{
    // Every tab gets the ground and the panel's reset mark. Values outside the three tabs get
    // nothing more.
    paint_ground(c, l.tab_area, alpha);
    paint_reset_mark(c, l.reset_button, ink);
    switch (tab) {
        case OSCSettings::grain_tab: {
            paint_title(c, l, "GRAIN RESPONSE");
            // Under the graph, the tonal zones its five points set.
            constexpr std::string_view zones[] = {"SHADOWS", "MIDTONES", "HIGHLIGHTS"};
            // y is the text's bottom, placed 16 units plus one glyph height below the graph's
            // bottom, so each label's top is 16 units under the graph.
            const double size = 2.4, y = l.graph.y - 16 - glyph_height * size;
            c.text(zones[0], {l.graph.x, y}, size, dim_ink);
            // centred_text takes a centre, so half a glyph height is added back to keep the same
            // bottom as the other two labels.
            c.centred_text(zones[1], {l.graph.centre_x(), y + glyph_height * size / 2}, size, dim_ink);
            c.text(zones[2], {l.graph.x + l.graph.w - text_width(zones[2], size), y}, size, dim_ink);
            break;
        }
        case OSCSettings::curves_tab: {
            paint_title(c, l, "CURVES");
            constexpr std::string_view channels[] = {"L", "R", "G", "B"};
            constexpr colour rims[] = {
                {218, 212, 212, 255}, {200, 70, 66, 255}, {60, 170, 60, 255}, {90, 125, 200, 255}};
            for (std::size_t k = 0; k < 4; ++k) {
                const unit_rect& b = l.channel_buttons[k];
                const unit_point centre{b.centre_x(), b.centre_y()};
                // The rim is 0.08 of the button width thick, and its outer edge is at half the
                // width. Both radii come from the width alone.
                c.ring(centre, b.w * 0.42, b.w * 0.5, rims[k]);
                c.centred_text(channels[k], centre, 2.4, rims[k]);
            }
            break;
        }
        case OSCSettings::wheels_tab:
            paint_title(c, l, "COLOUR WHEELS");
            for (const unit_point& centre : l.wheel_centres)  // a rim just outside each hue disc
                c.ring(centre, l.wheel_radius + 1, l.wheel_radius + 5, {110, 110, 120, alpha});
            for (const unit_rect& button : l.wheel_reset_buttons) paint_reset_mark(c, button, ink);
            paint_reset_mark(c, l.saturation_reset_button, ink);
            break;
        default:  // not a tab
            break;
    }
}

// The wheels' names on a clear strip, each ending before its wheel's reset button.
void paint_wheel_labels(canvas& c, const overlay_layout& l)
{
    constexpr std::string_view names[] = {"SHADOWS", "MIDTONES", "HIGHLIGHTS"};
    for (std::size_t k = 0; k < 3; ++k) {
        // Each name ends 6 units left of its wheel's reset button and is fitted between that point
        // and the wheel's left edge.
        const double right = l.wheel_reset_buttons[k].x - 6;
        const double room = right - (l.wheel_centres[k].x - l.wheel_radius);
        const double size = fitting_size(names[k], room, 2.6);
        c.text(names[k],
               {right - text_width(names[k], size), l.wheels_labels.centre_y() - glyph_height * size / 2},
               size, ink);
    }
}

void paint_saturation_label(canvas& c, const overlay_layout& l)
{
    constexpr std::string_view name = "SATURATION";
    const unit_rect& area = l.saturation_label;
    // Ending before the saturation reset button where it overlaps the label's rectangle.
    const double right = std::min(area.x + area.w, l.saturation_reset_button.x) - 4;
    const double size = fitting_size(name, right - area.x, 2.6);
    c.text(name, {right - text_width(name, size), area.centre_y() - glyph_height * size / 2}, size, ink);
}

void paint_toggle(canvas& c, const unit_rect& area, bool opaque)
{
    const double r = area.h / 2 - 2;
    const unit_point left{area.x + r + 2, area.centre_y()}, right{area.x + area.w - r - 2, area.centre_y()};
    const colour track = opaque ? accent : colour{95, 95, 104, 255};
    c.line(left, right, 2 * r, track);
    c.ring(opaque ? right : left, 0, r - 3, ink);
}

void paint_check(canvas& c, const unit_rect& area)
{
    // The tick is two strokes, a-b and b-d, placed as fractions of the area, with a stroke 0.16 of
    // its width.
    const double stroke = area.w * 0.16;
    const unit_point a{area.x + area.w * 0.18, area.y + area.h * 0.5},
        b{area.x + area.w * 0.42, area.y + area.h * 0.22}, d{area.x + area.w * 0.84, area.y + area.h * 0.8};
    c.line(a, b, stroke, accent);
    c.line(b, d, stroke, accent);
}

// The ground's alpha of the translucent tab backgrounds.
constexpr std::uint8_t translucent_ground = 90;

canvas tab_background(const overlay_layout& l, std::int32_t tab, std::uint8_t alpha)
{
    // Tab backgrounds are painted at one pixel per unit over the whole tab area.
    canvas c = canvas_over(l.tab_area, 1);
    paint_tab(c, l, tab, alpha);
    return c;
}

canvas paint(image_file image, const overlay_layout& l)
{
    // crisp is used for the toggle, the check and the saturation label.
    constexpr double crisp = 2;  // pixels per unit of the small images
    switch (image) {
        case image_file::toggle_on:
        case image_file::toggle_off: {
            canvas c = canvas_over(l.toggle, crisp);
            paint_toggle(c, l.toggle, image == image_file::toggle_on);
            return c;
        }
        case image_file::check: {
            // There is one check image for all three marks the toolbar draws, and it is sized on
            // the first of them.
            canvas c = canvas_over(l.check_marks[0], crisp);
            paint_check(c, l.check_marks[0]);
            return c;
        }
        case image_file::toolbar_default:
        case image_file::toolbar_minimized:
        case image_file::toolbar_selected: {
            canvas c = canvas_over(l.toolbar_band, 1);
            paint_toolbar(c, l, image);
            return c;
        }
        case image_file::grain_translucent:
            return tab_background(l, OSCSettings::grain_tab, translucent_ground);
        case image_file::grain_opaque:
            return tab_background(l, OSCSettings::grain_tab, 255);
        case image_file::curves_translucent:
            return tab_background(l, OSCSettings::curves_tab, translucent_ground);
        case image_file::curves_opaque:
            return tab_background(l, OSCSettings::curves_tab, 255);
        case image_file::wheels_translucent:
            return tab_background(l, OSCSettings::wheels_tab, translucent_ground);
        case image_file::wheels_opaque:
            return tab_background(l, OSCSettings::wheels_tab, 255);
        case image_file::wheels_labels: {
            canvas c = canvas_over(l.wheels_labels, 1);
            paint_wheel_labels(c, l);
            return c;
        }
        case image_file::saturation_label: {
            canvas c = canvas_over(l.saturation_label, crisp);
            paint_saturation_label(c, l);
            return c;
        }
    }
    // This is reached only for a value outside the enumerators, such as one produced by a cast.
    throw std::logic_error("unknown overlay image");
}

}  // namespace

const std::vector<std::string>& overlay_image_names()
{
    // The copy into std::string is built on the first call and shared after that.
    static const std::vector<std::string> names(overlay::image_file_names().begin(),
                                                overlay::image_file_names().end());
    return names;
}

bytes overlay_image_file(const std::string& name)
{
    const auto names = overlay::image_file_names();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) throw std::invalid_argument("Unknown overlay image: " + name);
    // The name's position in image_file_names is cast to image_file, so that list must be in
    // enumerator order. The layout comes from the cached panel layout.
    const canvas c = paint(static_cast<image_file>(found - names.begin()), detail::overlay_layout_of_panel());
    return packed_bitmap_file(bitmap_file(c.width(), c.height(), 2, c.rgba()), detail::text_seed(name));
}

}  // namespace BrellixCore::resgen
