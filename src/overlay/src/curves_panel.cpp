/*
 * Tab 2: four curves (luma, red, green, blue) edited on one graph, each kept in its own text
 * parameter. Every draw rereads all four texts and the curves enable switch, then draws the other
 * channels dimmed under the current one. The pen handlers pick, drag, insert and remove points of
 * the current channel and write its text back at once. A channel whose text fails to read shows
 * straight and is not written until it is edited. The spline built while drawing is also what the
 * pen hit test follows.
 */
#include <overlay/curves_panel.h>
#include <paramtext/param_text.h>

#include <algorithm>

namespace BrellixCore {

using overlay::point;

namespace {

// Indexed by channel: 0 luma, 1 red, 2 green, 3 blue; the colours and indicator centres below
// follow the same order.
constexpr overlay::overlay_text channel_texts[] = {
    overlay::overlay_text::luma_curve, overlay::overlay_text::red_curve, overlay::overlay_text::green_curve,
    overlay::overlay_text::blue_curve};
constexpr std::uint32_t channel_colours[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr std::uint32_t indicator_colours[] = {0xDAD4D4, 0x923331, 0x006100, 0x46639A};
// Centres of the channel buttons, in panel units.
constexpr point indicator_centres[] = {{312.5, 60}, {361.5, 60}, {408, 60}, {455, 60}};

overlay::curve_points straight_curve()
{
    return {{0, 0}, {1, 1}};
}

}  // namespace

BrellixOSCCurve::BrellixOSCCurve(overlay::panel_services services, overlay::panel_owner* owner,
                                 std::shared_ptr<OSCSettings> settings)
    : BrellixOSCBase(OSCSettings::curves_tab, std::move(services), owner, std::move(settings), 69, 112)
{
    // One 40-unit square button per channel, centred on its indicator.
    for (std::int32_t c = 0; c < 4; ++c) {
        const point centre = indicator_centres[c];
        rects_.push_back({first_channel_button + c, static_cast<float>(centre.x - 20),
                          static_cast<float>(centre.y - 20), 40, 40, 1});
    }
    // Every channel starts straight and marked read before the parameter texts are tried.
    reset_curves(-1);
    for (std::int32_t c = 0; c < 4; ++c) read_curve(c);
}

void BrellixOSCCurve::read_curve(std::int32_t channel)
{
    overlay::curve_points& points = points_[channel];
    unread_[channel] = !read_text(channel_texts[channel],
                                  [&](const std::string& text) { paramtext::read_curve_text(text, points); });
    // A text that does not read shows as the straight diagonal and is marked unread.
    if (unread_[channel]) points = straight_curve();
}

void BrellixOSCCurve::write_curve(std::int32_t channel)
{
    const std::string text = paramtext::write_curve_text(points_[channel]);
    // Writes only when the text changed, so a redraw, or a drag that leaves a point where it was,
    // sends no parameter change.
    if (text != params().text(channel_texts[channel])) params().set_text(channel_texts[channel], text);
}

void BrellixOSCCurve::write_all_curves()
{
    // A channel whose text did not read keeps it until that channel itself is edited.
    for (std::int32_t c = 0; c < 4; ++c) {
        if (!unread_[c]) write_curve(c);
    }
}

// -1 straightens all four channels, and any other value straightens just that one; either way the
// straightened channels count as read, so the next write_all_curves writes them.
void BrellixOSCCurve::reset_curves(std::int32_t channel)
{
    for (std::int32_t c = 0; c < 4; ++c) {
        if (channel == -1 || channel == c) {
            points_[c] = straight_curve();
            unread_[c] = false;
        }
    }
}

void BrellixOSCCurve::reset()
{
    // Nothing happens while the curves switch is off.
    if (!enabled_) return;
    reset_curves(-1);
    write_all_curves();
}

std::int32_t BrellixOSCCurve::pick_point(point graph) const
{
    // Points can be picked only while the panel is expanded on the curves tab; the pick box is
    // 0.02 graph units each way.
    if (settings().expanded != 1 || settings().current_tab != OSCSettings::curves_tab) return -1;
    return overlay::pick_point(points_[channel_], graph.x, graph.y, 0.02f);
}

std::int32_t BrellixOSCCurve::hit_test_curve(point graph) const
{
    return overlay::hit_test_curve(points_[channel_], display_curves_[channel_], graph.x, graph.y);
}

bool BrellixOSCCurve::draw()
{
    // Rereads every draw so parameter changes made elsewhere show in the panel; enabled_ is also
    // refreshed here, so the pen handlers use the state of the last draw.
    for (std::int32_t c = 0; c < 4; ++c) read_curve(c);
    enabled_ = params().switch_on(overlay::overlay_switch::curves);
    draw_background();
    draw_toggle();
    draw_grid();
    for (std::int32_t c = 0; c < 4; ++c) {
        if (c != channel_) draw_curve(c);
    }
    // The current channel is drawn last, on top of the others.
    draw_curve(channel_);
    draw_points();
    if (!enabled_) draw_veil();
    return true;
}

void BrellixOSCCurve::draw_curve(std::int32_t c)
{
    const overlay::curve_points& pts = points_[c];
    if (pts.size() < 2) return;
    const OSCSettings& s = settings();
    const bool current = c == channel_;
    set_color(channel_colours[c], current ? 1.0f : 0.6f);
    // Other channels are 2 scaled pixels wide and the current one 3, or 4 while the pen is over
    // its curve and the panel is enabled.
    const float width =
        s.scale * (!current ? 2.0f : (hover_id_ == overlay::on_curve && enabled_ ? 4.0f : 3.0f));
    if (pts.size() == 2) {
        const point a = from_graph({pts[0].x, pts[0].y});
        const point b = from_graph({pts[1].x, pts[1].y});
        draw_line_strip({a.x, b.x}, {a.y, b.y}, width);
        return;
    }
    const std::vector<math::vector2<float>> knots = overlay::display_knots(pts);
    if (knots.empty()) return;  // no two points with increasing x: no curve
    // This spline is kept per channel and is the one hit_test_curve checks the pen against.
    math::pchip_spline<float>& curve = display_curves_[c];
    curve.set_range(0, 1);
    curve.set_points(knots);

    // Drawn between the first and the last point only.
    const double first_x = from_graph({pts.front().x, 0}).x;
    const double last_x = from_graph({pts.back().x, 0}).x;
    std::vector<double> xs, ys;
    // Samples each graph column, leaving out those outside the first and last points; values are
    // clamped to the graph.
    sample_graph_columns(
        0,
        [&](double X, double gx) -> std::optional<double> {
            if (X < first_x || X > last_x) return std::nullopt;
            return std::clamp<double>(curve(static_cast<float>(gx)).y, 0.0, 1.0);
        },
        xs, ys);
    draw_line_strip(xs, ys, width);
}

void BrellixOSCCurve::draw_points()
{
    const OSCSettings& s = settings();
    const overlay::curve_points& pts = points_[channel_];
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // Only the current channel's points get markers, highlighted while the pen hovers one and
        // the panel is enabled.
        draw_point_marker(
            from_graph({pts[i].x, pts[i].y}),
            enabled_ && hover_id_ == point_code && static_cast<std::int32_t>(i) == hovered_index_);
    }
    set_color(indicator_colours[channel_], 0.8f);
    const point centre = indicator_centres[channel_];
    // The current channel's indicator is a filled disc of radius 16 panel units, scaled to pixels.
    draw_disc(s.x + s.scale * centre.x, s.y + s.scale * centre.y, 16 * s.scale, 50);
}

bool BrellixOSCCurve::pen_down(const OFX::PenArgs& args)
{
    pressed_ = true;
    const point pen = to_viewport(args);
    const point graph = to_graph(pen);
    const std::int32_t k = pick_point(graph);
    overlay::curve_points& pts = points_[channel_];
    // A point claims the press only when the panel is enabled; on a disabled panel a press on a
    // point falls through to the curve test.
    if (k >= 0 && enabled_) {
        pressed_id_ = hover_id_ = point_code;
        overlay::move_point(pts, k, graph.x, graph.y);  // written at the next motion
        dragged_index_ = hovered_index_ = k;
    }
    if (pressed_id_ == -1) {
        // The panel keeps a press on the curve and returns true even when disabled. When enabled,
        // a point is inserted there and dragged at once, unless insert_point refuses it.
        pressed_id_ = hit_test_curve(graph);
        if (pressed_id_ == overlay::on_curve) {
            hover_id_ = overlay::on_curve;
            if (enabled_) {
                const std::int32_t inserted = overlay::insert_point(pts, graph.x, graph.y);
                if (inserted >= 0) {
                    dragged_index_ = hovered_index_ = inserted;
                    pressed_id_ = hover_id_ = point_code;
                    write_curve(channel_);
                }
            }
            return true;
        }
    }
    // Then the panel's buttons are tested; a channel button switches the current channel.
    if (pressed_id_ == -1 && enabled_) {
        pressed_id_ = hover_id_ = hit_test(pen.x, pen.y);
        if (pressed_id_ >= first_channel_button && pressed_id_ < first_channel_button + 4)
            channel_ = pressed_id_ - first_channel_button;
    }
    // The panel keeps the press only if the pen is over something of its own.
    return hover_id_ != -1;
}

bool BrellixOSCCurve::pen_motion(const OFX::PenArgs& args)
{
    const point pen = to_viewport(args);
    const point graph = to_graph(pen);
    hover_id_ = -1;
    // Hover priority: a point, then the curve, then a button.
    hovered_index_ = pick_point(graph);
    if (hovered_index_ >= 0) {
        hover_id_ = point_code;
    } else {
        hover_id_ = hit_test_curve(graph);
        if (hover_id_ == -1) hover_id_ = hit_test(pen.x, pen.y);
    }
    // Each motion while dragging a point moves it and writes the channel's text.
    if (pressed_ && pressed_id_ == point_code) {
        overlay::move_point(points_[channel_], dragged_index_, graph.x, graph.y);
        write_curve(channel_);
    }
    // True while the press belongs to this panel, which stops the controller from dragging the
    // panel.
    return pressed_id_ != -1;
}

bool BrellixOSCCurve::pen_up(const OFX::PenArgs& args)
{
    to_viewport(args);
    // Always claims the release, after ending any press.
    clear_press();
    return true;
}

bool BrellixOSCCurve::double_click(const OFX::PenArgs& args)
{
    // While disabled, the double click is swallowed with no change.
    if (!enabled_) return true;
    const point graph = to_graph(to_viewport(args));
    const std::int32_t k = pick_point(graph);
    overlay::curve_points& pts = points_[channel_];
    if (k < 0) {
        // On the curve but off a point, the double click is left to other panels.
        if (hit_test_curve(graph) == overlay::on_curve) return false;
        // Straightening is a gesture on the graph: a double click elsewhere in the viewer keeps
        // the curve.
        if (graph.x < 0 || graph.x > 1 || graph.y < 0 || graph.y > 1) return false;
        // Straightens only the current channel, then writes every channel that has been read.
        reset_curves(channel_);
        write_all_curves();
        return true;
    }
    // Removes an inner point if more than two points remain; end points and two-point curves are
    // kept, and the double click is not claimed.
    if (pts.size() > 2 && k != 0 && static_cast<std::size_t>(k) != pts.size() - 1) {
        pts.erase(pts.begin() + k);
        write_curve(channel_);
        return true;
    }
    return false;
}

}  // namespace BrellixCore
