/*
 * Edits grain heights as points on the grain tab's graph. The heights come from the grain curve
 * text parameter. When that text is refused, they come from the film stock's grain response
 * instead, and every edit is written back as text. draw rereads the curve and the grain switch on
 * each call, then paints the background, toggle, grid, a PCHIP spline through the points and one
 * marker per point. The pen handlers pick a point, move its height on press and drag, and reset
 * all heights on a double click, but only while the grain switch is on.
 */
#include <overlay/curve_model.h>
#include <overlay/grain_panel.h>

#include <algorithm>

namespace BrellixCore {

using overlay::point;

namespace {
double point_x(std::size_t index)
{
    // Points sit a quarter of the graph width apart: index 0 is at x 0 and index 4 is at x 1.
    return static_cast<double>(index) * 0.25;
}
}  // namespace

// The last two arguments are the graph margins in panel units, which the base scales by
// settings().scale.
BrellixOSCGrain::BrellixOSCGrain(overlay::panel_services services, overlay::panel_owner* owner,
                                 std::shared_ptr<OSCSettings> settings)
    : BrellixOSCBase(OSCSettings::grain_tab, std::move(services), owner, std::move(settings), 69, 112)
{
    load_defaults();
    read_curve();
}

void BrellixOSCGrain::load_defaults()
{
    // Held within the graph as the grain zones hold the same response (grain_height_highest), so
    // that the text written from them reads back.
    const GrainResponse response = services_.grain_response(params().film_stock());
    std::transform(response.begin(), response.end(), heights_.begin(), [](float height) {
        return std::clamp(static_cast<double>(height), 0.0, paramtext::grain_height_highest);
    });
}

void BrellixOSCGrain::read_curve()
{
    // The switch is read with the curve, so both draw and the pen handlers see the current on/off
    // state.
    enabled_ = params().switch_on(overlay::overlay_switch::grain);
    // A text that read_text refuses leaves heights_ at the defaults, so the panel still shows a
    // usable curve.
    if (!read_text(overlay::overlay_text::grain_curve, [&](const std::string& text) {
            heights_ = paramtext::bounded_grain_heights(paramtext::read_grain_text(text));
        }))
        load_defaults();
}

void BrellixOSCGrain::write_curve()
{
    const std::string text = paramtext::write_grain_text(heights_);
    // set_text is called only when the text really changes, so redrawing or picking without an
    // edit writes nothing.
    if (text != params().text(overlay::overlay_text::grain_curve))
        params().set_text(overlay::overlay_text::grain_curve, text);
}

void BrellixOSCGrain::reset_to_defaults()
{
    load_defaults();
    write_curve();
}

void BrellixOSCGrain::reset()
{
    // While the grain switch is off, the curve is left untouched.
    if (!enabled_) return;
    reset_to_defaults();
}

std::int32_t BrellixOSCGrain::pick_point(point graph) const
{
    // A point can be picked only while the panel is expanded on the grain tab; otherwise -1 means
    // no point.
    if (settings().expanded != 1 || settings().current_tab != OSCSettings::grain_tab) return -1;
    overlay::curve_points points;
    for (std::size_t i = 0; i < heights_.size(); ++i) points.push_back({point_x(i), heights_[i]});
    // The tolerance of 0.05 is in graph units, where the graph spans 0 to 1 on each axis.
    return overlay::pick_point(points, graph.x, graph.y, 0.05f);
}

void BrellixOSCGrain::set_height(std::int32_t index, double gy)
{
    // The pen's graph y is clamped to 0..1, so dragging past the graph's edge pins the point at
    // the edge.
    heights_[index] = std::clamp(gy, 0.0, 1.0);
    write_curve();
}

bool BrellixOSCGrain::draw()
{
    read_curve();
    draw_background();
    draw_toggle();
    draw_grid();
    draw_curve();
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        // A marker is highlighted only while the panel is enabled and the hovered point is this
        // one.
        draw_point_marker(from_graph({point_x(i), heights_[i]}),
                          enabled_ && hover_id_ == 0 && static_cast<std::int32_t>(i) == hovered_index_);
    }
    if (!enabled_) draw_veil();
    return true;
}

void BrellixOSCGrain::draw_curve()
{
    std::vector<math::vector2<double>> knots;
    for (std::size_t i = 0; i < heights_.size(); ++i) knots.push_back({point_x(i), heights_[i]});
    math::pchip_spline<double> curve;
    // The spline covers graph x 0..1, the same span that point_x gives the points.
    curve.set_range(0, 1);
    curve.set_points(knots);

    // The first vertex is the first point itself, then one per pixel column.
    const point first = from_graph({0, heights_[0]});
    std::vector<double> xs{first.x}, ys{first.y};
    // The sampler returns the spline's y at each column's graph x; the vertices are appended after
    // the first one.
    sample_graph_columns(
        1, [&](double, double gx) -> std::optional<double> { return curve(static_cast<float>(gx)).y; }, xs,
        ys);
    set_color(0xFFFFFF, 1);
    draw_line_strip(xs, ys, 2);
}

bool BrellixOSCGrain::pen_down(const OFX::PenArgs& args)
{
    // pressed_ is set even when no point is hit; pressed_id_ stays -1 in that case.
    pressed_ = true;
    const point graph = to_graph(to_viewport(args));
    const std::int32_t k = pick_point(graph);
    if (k >= 0) {
        pressed_id_ = hover_id_ = 0;
        // The point is highlighted and tracked even while disabled, but its height moves only when
        // enabled.
        if (enabled_) set_height(k, graph.y);
        dragged_index_ = hovered_index_ = k;
    }
    // Returns true only when this press took a point.
    return pressed_id_ != -1;
}

bool BrellixOSCGrain::pen_motion(const OFX::PenArgs& args)
{
    const point graph = to_graph(to_viewport(args));
    // Hover is refreshed on every move, pressed or not.
    hovered_index_ = pick_point(graph);
    hover_id_ = hovered_index_ >= 0 ? 0 : -1;
    // The drag index is range-checked before set_height, since set_height indexes heights_
    // directly.
    if (pressed_ && pressed_id_ != -1 && enabled_ && dragged_index_ >= 0 &&
        dragged_index_ < static_cast<std::int32_t>(heights_.size()))
        set_height(dragged_index_, graph.y);
    return hover_id_ != -1;
}

bool BrellixOSCGrain::pen_up(const OFX::PenArgs& args)
{
    // The call records the release position in pen_x_ and pen_y_ before the press is cleared.
    to_viewport(args);
    clear_press();
    return true;
}

bool BrellixOSCGrain::double_click(const OFX::PenArgs& args)
{
    // When disabled, the click is consumed but changes nothing.
    if (!enabled_) return true;
    // A double click away from every point returns false and leaves the curve unchanged.
    if (pick_point(to_graph(to_viewport(args))) < 0) return false;
    reset_to_defaults();
    return true;
}

}  // namespace BrellixCore
