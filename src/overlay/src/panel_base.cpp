/*
 * Holds the shared machinery of the overlay panels. It covers coordinate conversion from pen to
 * viewport to graph, hit testing of rectangles, reading of text parameters with logging of refused
 * values, and the GL drawing primitives the panels build on. set_view stores the viewport size and
 * projection. to_viewport, hit_test and the graph conversions read those stored values, so
 * set_view has to be called before them. Every drawing helper goes through gl() and uses the
 * settings' scale to turn panel units into pixels.
 */
#include <overlay/panel_base.h>

#include <colorscience/logger.h>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace BrellixCore {

namespace overlay {

// Positions are in pixels with the origin at the panel's corner. When minimized, the panel is
// pinned to the viewport's right edge at y 0. Only rectangles made for the current expanded state
// are tested; the first one hit wins and -1 means none. For example, with scale 2, ox 100, r.x 10
// and r.w 5, X must lie in [120, 130], edges included.
std::int32_t hit_test_rects(const std::vector<OSCRect>& rects, const OSCSettings& settings,
                            double viewport_width, double X, double Y)
{
    const bool minimized = settings.expanded == 0;
    const double ox = minimized ? viewport_width - settings.width : settings.x;
    const double oy = minimized ? 0.0 : settings.y;
    const double s = settings.scale;
    for (const OSCRect& r : rects) {
        if (r.expanded_flag != settings.expanded) continue;
        if (ox + r.x * s <= X && X <= ox + (r.x + r.w) * s && oy + r.y * s <= Y && Y <= oy + (r.y + r.h) * s)
            return r.id;
    }
    return -1;
}

point canonical_to_viewport(const std::array<float, 16>& m, double viewport_width, double viewport_height,
                            const OfxPointD& pen)
{
    // Applies the column-major projection to the pen point with w taken as 1, giving -1..1, then
    // maps that to pixels. An x of 0 lands at half the viewport width.
    return {(m[0] * pen.x + m[4] * pen.y + m[12] + 1) * 0.5 * viewport_width,
            (m[1] * pen.x + m[5] * pen.y + m[13] + 1) * 0.5 * viewport_height};
}

}  // namespace overlay

using overlay::point;

namespace {
constexpr float two_pi = 6.283185f;
}

BrellixOSCBase::BrellixOSCBase(std::int32_t tab, overlay::panel_services services,
                               overlay::panel_owner* owner, std::shared_ptr<OSCSettings> settings,
                               double margin_x, double margin_y)
    : tab_(tab),
      services_(std::move(services)),
      owner_(owner),
      settings_(std::move(settings)),
      margin_x_(margin_x),
      margin_y_(margin_y)
{}

void BrellixOSCBase::set_view(double viewport_width, double viewport_height,
                              const std::array<float, 16>& projection)
{
    viewport_width_ = viewport_width;
    viewport_height_ = viewport_height;
    projection_ = projection;
}

point BrellixOSCBase::to_viewport(const OFX::PenArgs& args)
{
    // The converted position is also kept in pen_x_ and pen_y_ for later use.
    const point p =
        overlay::canonical_to_viewport(projection_, viewport_width_, viewport_height_, args.penPosition);
    pen_x_ = p.x;
    pen_y_ = p.y;
    return p;
}

point BrellixOSCBase::area_origin() const
{
    const OSCSettings& s = settings();
    // The toolbar's area begins toolbar_bottom_units × scale above the panel origin; every other
    // tab begins at the origin.
    if (tab_ == OSCSettings::toolbar_tab) return {s.x, OSCSettings::toolbar_bottom_units * s.scale + s.y};
    return {s.x, s.y};
}

point BrellixOSCBase::area_size() const
{
    const OSCSettings& s = settings();
    const float height_units = tab_ == OSCSettings::toolbar_tab ? OSCSettings::toolbar_height_units
                                                                : OSCSettings::tab_area_height_units;
    return {s.width, s.scale * static_cast<double>(height_units)};
}

point BrellixOSCBase::graph_margins() const
{
    return {margin_x_ * settings().scale, margin_y_ * settings().scale};
}

point BrellixOSCBase::graph_size() const
{
    const double s = settings().scale;
    // The margin is taken off both sides of each axis. For example, width 400, scale 1 and
    // margin_x 69 leave 262 pixels.
    return {settings().width - 2 * s * margin_x_, area_size().y - 2 * s * margin_y_};
}

point BrellixOSCBase::to_graph(point pixels) const
{
    const point origin = area_origin();
    const point margins = graph_margins();
    const point size = graph_size();
    // Maps the graph's inner rectangle to 0..1 on each axis; from_graph below is its exact
    // inverse. With origin 0, margin 10 and size 200, pixel 110 maps to 0.5.
    return {(pixels.x - origin.x - margins.x) / size.x, (pixels.y - origin.y - margins.y) / size.y};
}

point BrellixOSCBase::from_graph(point graph) const
{
    const point origin = area_origin();
    const point margins = graph_margins();
    const point size = graph_size();
    return {graph.x * size.x + margins.x + origin.x, graph.y * size.y + margins.y + origin.y};
}

std::int32_t BrellixOSCBase::hit_test(double X, double Y) const
{
    return overlay::hit_test_rects(rects_, settings(), viewport_width_, X, Y);
}

float BrellixOSCBase::hue_to_rgb(float p, float q, float t)
{
    // t is wrapped once into 0..1, so inputs from -1 to 2 are handled, as the ±1/3 hue offsets
    // need.
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    // This is the HSL piecewise ramp. With p 0.2, q 1 and t 0.1, 6t is 0.6, which gives 0.2 + 0.8
    // × 0.6 = 0.68.
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (0.6666667f - t) * 6;
    return p;
}

void BrellixOSCBase::clear_press()
{
    pressed_ = false;
    pressed_id_ = -1;
}

bool BrellixOSCBase::read_text(overlay::overlay_text which,
                               const std::function<void(const std::string&)>& read)
{
    const std::string text = params().text(which);
    std::optional<std::string> reason;
    try {
        // Only invalid_argument and out_of_range count as a refusal; any other exception from read
        // propagates to the caller.
        read(text);
    } catch (const std::invalid_argument& e) {
        reason = e.what();
    } catch (const std::out_of_range& e) {
        reason = e.what();
    }
    if (!reason) {
        // A successful read forgets any earlier refusal, so the same bad text is logged again if
        // it comes back later.
        refused_texts_.erase(which);
        return true;
    }
    const auto [refused, first] = refused_texts_.try_emplace(which, text);
    // A refused text is logged once, and again only when it changes, not on every redraw that
    // reads it.
    if (first || refused->second != text) {
        refused->second = text;
        log_message(log_error, "BrellixOSC", __FILE__, __LINE__,
                    "Parameter \"%s\" not read (%s): shown at its default until edited",
                    params().name(which).c_str(), reason->c_str());
    }
    return false;
}

void BrellixOSCBase::set_color(std::uint32_t rgb, float alpha)
{
    // Unpacks 0xRRGGBB into three channels. For example, 0x2B2B30 gives 43/255, 43/255 and 48/255.
    gl().color(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha);
}

void BrellixOSCBase::set_line_width(float width)
{
    // Zero, negative or non-finite widths are ignored, and the current line width stays.
    if (width > 0 && std::isfinite(width)) gl().line_width(width);
}

void BrellixOSCBase::draw_quad(double x, double y, double w, double h)
{
    gl().begin(GL_QUADS);
    gl().vertex(x, y + h);
    gl().vertex(x + w, y + h);
    gl().vertex(x + w, y);
    gl().vertex(x, y);
    gl().end();
}

void BrellixOSCBase::draw_lines(const std::vector<double>& xs, const std::vector<double>& ys, float width)
{
    set_line_width(width);
    gl().begin(GL_LINES);
    // Vertices are taken in pairs, bounded by the shorter vector; an unpaired last vertex is
    // dropped.
    for (std::size_t i = 0; i + 1 < xs.size() && i + 1 < ys.size(); i += 2) {
        gl().vertex(xs[i], ys[i]);
        gl().vertex(xs[i + 1], ys[i + 1]);
    }
    gl().end();
}

void BrellixOSCBase::draw_line_strip(const std::vector<double>& xs, const std::vector<double>& ys,
                                     float width)
{
    set_line_width(width);
    gl().begin(GL_LINE_STRIP);
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) gl().vertex(xs[i], ys[i]);
    gl().end();
}

void BrellixOSCBase::draw_disc(double cx, double cy, double r, int segments)
{
    set_line_width(1);
    gl().begin(GL_TRIANGLE_FAN);
    gl().vertex(cx, cy);
    // segments + 1 rim vertices are emitted, so the last one repeats the first at a full turn and
    // closes the fan. segments must be above 0.
    for (int i = 0; i <= segments; ++i) {
        const float angle = two_pi * static_cast<float>(i) / static_cast<float>(segments);
        gl().vertex(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    gl().end();
}

void BrellixOSCBase::draw_image(std::int32_t texture, double x, double y, double w, double h)
{
    // -1 marks a slot without a texture, which is drawn as a half-transparent red quad.
    if (texture == -1) {
        gl().disable(GL_TEXTURE_2D);
        gl().color(1, 0, 0, 0.5f);
        draw_quad(x, y, w, h);
        return;
    }
    draw_image_part(texture, x, y, w, h, 0, 1);
}

void BrellixOSCBase::draw_image_part(std::int32_t texture, double x, double y, double w, double h, double u0,
                                     double u1)
{
    // Without a texture, a plain quad is drawn in whatever colour is current.
    if (texture == -1) {
        draw_quad(x, y, w, h);
        return;
    }
    gl().enable(GL_TEXTURE_2D);
    gl().bind_texture(static_cast<GLuint>(texture));
    gl().begin(GL_QUADS);
    // v runs from 1 at y to 0 at y + h; u0 and u1 pick a horizontal slice of the image.
    gl().tex_coord(u0, 1);
    gl().vertex(x, y, 0);
    gl().tex_coord(u1, 1);
    gl().vertex(x + w, y, 0);
    gl().tex_coord(u1, 0);
    gl().vertex(x + w, y + h, 0);
    gl().tex_coord(u0, 0);
    gl().vertex(x, y + h, 0);
    gl().end();
    gl().disable(GL_TEXTURE_2D);
}

void BrellixOSCBase::draw_veil()
{
    gl().disable(GL_TEXTURE_2D);
    gl().color(0.2f, 0.2f, 0.2f, 0.5f);
    const point origin = area_origin();
    const point size = area_size();
    draw_quad(origin.x, origin.y, size.x, size.y);
}

void BrellixOSCBase::draw_background()
{
    const OSCSettings& s = settings();
    gl().color(1, 1, 1, 1);
    // Only the grain to wheels tabs have a background image; other tabs, such as the toolbar, draw
    // none.
    if (tab_ < OSCSettings::grain_tab || tab_ > OSCSettings::wheels_tab) return;
    draw_image(s.textures[OSCSettings::background_texture(tab_, s.translucent)], s.x, s.y, s.width,
               s.scale * static_cast<double>(OSCSettings::tab_area_height_units));
}

void BrellixOSCBase::draw_toggle()
{
    const OSCSettings& s = settings();
    gl().color(1, 1, 1, 0.85f);
    // Position and size are in panel units scaled to pixels. The translucent setting selects the
    // off image.
    draw_image(s.textures[s.translucent ? OSCSettings::toggle_off_texture : OSCSettings::toggle_on_texture],
               s.x + 450 * s.scale, s.y + 532 * s.scale, 53 * s.scale, 29 * s.scale);
}

void BrellixOSCBase::draw_grid()
{
    const OSCSettings& s = settings();
    const point origin = area_origin();
    const point margins = graph_margins();
    const point size = graph_size();
    const double left = origin.x + margins.x;
    const double bottom = origin.y + margins.y;
    const double w = size.x;
    const double h = size.y;
    const double top = bottom + h;
    const double right = left + w;

    // steps divisions give steps + 1 lines on each axis. For example, with 4 steps and w 200, the
    // lines fall every 50 pixels.
    auto grid = [&](int steps) {
        std::vector<double> xs, ys;
        for (int i = 0; i <= steps; ++i) {
            const double gx = left + w * i / steps;
            xs.insert(xs.end(), {gx, gx});
            ys.insert(ys.end(), {bottom, top});
        }
        for (int j = 0; j <= steps; ++j) {
            const double gy = bottom + h * j / steps;
            xs.insert(xs.end(), {left, right});
            ys.insert(ys.end(), {gy, gy});
        }
        draw_lines(xs, ys, s.scale);
    };
    set_color(0x2B2B30, 1);
    // The 8-step grid is drawn first, the coarser 4-step grid over it in a lighter grey, then a
    // black border on top.
    grid(8);
    gl().color(0.21176471f, 0.21176471f, 0.22352941f, 1);
    grid(4);
    gl().color(0, 0, 0, 1);
    draw_line_strip({left, right, right, left, left}, {bottom, bottom, top, top, bottom}, s.scale);
}

void BrellixOSCBase::draw_hue_disc(double cx, double cy, double radius)
{
    // The rim starts at the top and runs clockwise, the hue falling from 1 to 0: a saturated HSL
    // wheel of lightness 0.6 over a white centre. Three fans over each other close the seams.
    constexpr float p = 0.20000005f;
    constexpr float third = 0.33333334f;
    for (int n : {360, 359, 358}) {
        gl().begin(GL_TRIANGLE_FAN);
        gl().color(1, 1, 1, 0.5f);
        gl().vertex(cx, cy);
        for (int i = 0; i <= n; ++i) {
            const float l = static_cast<float>(n - i) / static_cast<float>(n);
            gl().color(hue_to_rgb(p, 1, l + third), hue_to_rgb(p, 1, l), hue_to_rgb(p, 1, l - third), 0.2f);
            const double a = i * 2 * M_PI / n;
            // x uses sin and y uses cos, so i = 0 is at (cx, cy + radius). The last vertex, at i =
            // n, repeats the first to close the fan.
            gl().vertex(cx + radius * std::sin(a), cy + radius * std::cos(a));
        }
        gl().end();
    }
}

void BrellixOSCBase::draw_point_marker(point at, bool highlighted)
{
    const double s = settings().scale;
    // Concentric discs of radius 14, 13, 12 and 11 units, scaled, give a black rim around a light
    // centre. A highlighted marker's centre is brighter and opaque.
    set_color(0x000000, 1);
    draw_disc(at.x, at.y, 14 * s, 30);
    set_color(0x000000, 0.7f);
    draw_disc(at.x, at.y, 13 * s, 30);
    set_color(highlighted ? 0xE5DFDF : 0xDAD4D4, highlighted ? 1.0f : 0.7f);
    draw_disc(at.x, at.y, 12 * s, 30);
    draw_disc(at.x, at.y, 11 * s, 30);
}

}  // namespace BrellixCore
