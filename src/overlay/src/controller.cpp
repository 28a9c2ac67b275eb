/*
 * Lays out the shared panel in viewport pixels and routes the host's draw and pen events among
 * three tab panels and the toolbar. Each draw first reads the GL viewport and projection, makes or
 * rescales the layout in the shared OSCSettings, and pushes view and settings to every panel
 * before drawing inside a pixel projection. Pen events go to the panels first, toolbar first. Only
 * a press that no tab panel took can hit the panel's own handles, which move or resize the panel,
 * flip translucency or reset the current tab. enabled_ gates every entry point, and click timing
 * comes from the injected clock.
 */
#include <overlay/controller.h>

#include <algorithm>
#include <cmath>

namespace BrellixCore::overlay {

namespace {

constexpr std::int64_t click_ms = 200;         // a release this soon after the press is a click
constexpr std::int64_t double_click_ms = 300;  // two releases this close are a double click
constexpr std::int64_t toolbar_hold_ms = 80;   // a press the toolbar took moves the panel after this
// Neither side of a resized panel gets smaller than this many pixels before the aspect ratio is
// applied.
constexpr float min_panel_pixels = 180;
constexpr float min_first_layout_scale = 0.4f;  // a narrow viewer still gets a usable panel

// True when the four diagonal entries are each within 0.0001 of one; the other twelve entries are
// not looked at, so a pure translation also counts.
bool is_identity_diagonal(const std::array<float, 16>& m)
{
    auto near_one = [](float v) {
        return v > 0.9999f && v < 1.0001f;
    };
    return near_one(m[0]) && near_one(m[5]) && near_one(m[10]) && near_one(m[15]);
}

// Draws in viewport pixels: pushes the host's projection and puts it back, with the matrix mode
// the host had, however the drawing ends.
class pixel_projection {
public:
    pixel_projection(gl_api& gl, double width, double height) : gl_(gl)
    {
        // The mode is saved before switching, so the destructor can give the host back whichever
        // matrix mode it had.
        gl_.get_integers(GL_MATRIX_MODE, &saved_mode_);
        gl_.matrix_mode(GL_PROJECTION);
        gl_.push_matrix();
        gl_.enable(GL_BLEND);
        gl_.blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl_.enable(GL_LINE_SMOOTH);
        gl_.hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        gl_.load_identity();
        // Maps one unit to one viewport pixel, with the origin in the bottom-left corner.
        gl_.ortho(0, width, 0, height, 0, 1);
    }
    ~pixel_projection()
    {
        // Switches to the projection stack again before popping, since the drawing in between may
        // have left another matrix mode current.
        gl_.matrix_mode(GL_PROJECTION);
        gl_.pop_matrix();
        gl_.matrix_mode(static_cast<GLenum>(saved_mode_));
        gl_.color(1, 1, 1, 1);
    }
    pixel_projection(const pixel_projection&) = delete;
    pixel_projection& operator=(const pixel_projection&) = delete;

private:
    gl_api& gl_;
    GLint saved_mode_ = GL_MODELVIEW;
};

}  // namespace

// Sizes the panel from the viewport width and puts it flush against the right edge at the bottom;
// for example, a computed scale of 0.3 is raised to 0.4 first.
void first_layout(OSCSettings& s, double viewport_width)
{
    // Not reset_osc_layout, on purpose: here the scale has a floor and the sizes are multiplied in
    // double (see OSCSettings.h).
    s.scale = std::max(default_osc_scale(viewport_width), min_first_layout_scale);
    s.width = static_cast<double>(s.scale) * panel_units_wide;
    s.height = static_cast<double>(s.scale) * panel_units_high;
    s.x = viewport_width - s.width;
    s.y = 0;
    s.initialised = true;
}

// Moves the panel without resizing it, so it keeps the same share of the free room on each axis.
// For example, a 538-pixel-wide panel at x = 1382 in a 1920-wide viewport has 1382 of room and
// sits at its far end; in a 1280-wide viewport it lands at 1 * (1280 - 538) = 742, still flush
// right. With no room before, the value is left NaN and the panel goes to the right edge or the
// bottom; a negative result is raised to zero.
void rescale_layout(OSCSettings& s, double old_width, double old_height, double new_width, double new_height)
{
    const double x_room = old_width - s.width;
    const double y_room = old_height - s.height;
    double x = x_room > 0 ? s.x / x_room * (new_width - s.width) : NAN;
    double y = y_room > 0 ? (new_height - s.height) * (s.y / y_room) : NAN;
    if (!std::isfinite(x)) x = new_width - s.width;
    if (!std::isfinite(y)) y = 0;
    s.x = std::max(x, 0.0);
    s.y = std::max(y, 0.0);
}

controller::controller(overlay_environment environment) : environment_(std::move(environment))
{
    // The panel's own hit rectangles in panel units; the move handle spans the whole panel.
    rects_ = {
        {bottom_left_corner, 0, 0, 38, 38, 1},
        {bottom_right_corner, OSCSettings::panel_width_units - 38, 0, 38, 38, 1},
        {left_edge, 0, 560, 19, 116, 1},
        {right_edge, OSCSettings::panel_width_units - 19, 560, 19, 116, 1},
        {translucency_toggle, 446, 528, 58, 38, 1},
        {reset_button, 695, 523, 50, 50, 1},
        {move_handle, 0, 0, OSCSettings::panel_width_units, OSCSettings::panel_height_units, 1},
    };
    const panel_services& services = environment_.services;
    const std::shared_ptr<OSCSettings>& settings = environment_.settings;
    toolbar_ = std::make_shared<BrellixOSCToolbar>(services, this, settings);
    grain_ = std::make_shared<BrellixOSCGrain>(services, this, settings);
    curves_ = std::make_shared<BrellixOSCCurve>(services, this, settings);
    wheels_ = std::make_shared<BrellixOSCWheels>(services, this, settings);
    // The toolbar goes last because the pen and focus handlers walk this list backwards, so the
    // toolbar is offered each event before the tab panels.
    panels_ = {grain_, curves_, wheels_, toolbar_};
    // The first release is measured against the construction time instead of zero, which matters
    // when the clock is driven from the environment with small values.
    last_pen_up_ms_ = services.clock();
}

void controller::set_tab(std::int32_t tab)
{
    OSCSettings& s = *environment_.settings;
    s.current_tab = tab;
    // Choosing no tab collapses the panel to the toolbar alone; any other tab expands it.
    s.expanded = tab != OSCSettings::no_tab ? 1 : 0;
    if (environment_.request_redraw) environment_.request_redraw();
}

bool controller::offered(const BrellixOSCBase& panel) const
{
    // The toolbar takes part in every event; a tab panel takes part only while its tab is showing.
    return panel.tab() == OSCSettings::toolbar_tab || panel.tab() == current_tab();
}

point controller::to_viewport(const OFX::PenArgs& args) const
{
    return canonical_to_viewport(projection_, last_viewport_width_, last_viewport_height_, args.penPosition);
}

std::int32_t controller::hit_test(double X, double Y) const
{
    return hit_test_rects(rects_, *environment_.settings, last_viewport_width_, X, Y);
}

void controller::sync_panels()
{
    // While disabled, the panels keep the settings they last received.
    if (!enabled_) return;
    for (const auto& panel : panels_) panel->set_settings(environment_.settings);  // the toolbar included
}

void controller::update_viewport()
{
    gl_api& gl = *environment_.services.gl;
    GLint viewport[4] = {};
    gl.get_integers(GL_VIEWPORT, viewport);
    gl.get_floats(GL_PROJECTION_MATRIX, projection_.data());
    const double vw = viewport[2], vh = viewport[3];
    OSCSettings& s = *environment_.settings;
    // Only the first draw decides this: a host drawing with an identity-like projection disables
    // the controller, and from then on draw and all pen and focus handlers return at once.
    if (first_draw_ && is_identity_diagonal(projection_)) {
        enabled_ = false;  // the host draws without a viewer projection: stay out of its way
        return;
    }
    // Returns before first_draw_ is cleared, so the first layout waits for a draw with a real
    // viewport, and draw skips drawing until then.
    if (vw <= 0 || vh <= 0) return;  // nothing to lay out in an empty viewport
    // A layout already made by another overlay instance is kept. Later, only a width change moves
    // the panel; a change of height alone does not.
    if (first_draw_) {
        if (!s.initialised) first_layout(s, vw);
    } else if (vw != last_viewport_width_) {
        rescale_layout(s, last_viewport_width_, last_viewport_height_, vw, vh);
    }
    last_viewport_width_ = vw;
    last_viewport_height_ = vh;
    s.viewport_width = vw;
    s.viewport_height = vh;
    first_draw_ = false;
    for (const auto& panel : panels_) panel->set_view(vw, vh, projection_);
    sync_panels();
}

void controller::draw()
{
    if (!enabled_) return;
    update_viewport();
    // Checked again because update_viewport may just have disabled the controller, or may still be
    // waiting for a non-empty viewport.
    if (!enabled_ || first_draw_) return;
    gl_api& gl = *environment_.services.gl;
    environment_.images->load(gl, *environment_.settings, environment_.images_folder);
    // Restores the host's projection and matrix mode when this scope ends, after the panels are
    // drawn.
    const pixel_projection projection(gl, last_viewport_width_, last_viewport_height_);
    draw_panels();
}

void controller::draw_panels()
{
    // The toolbar is drawn first, under the tab panel drawn after it.
    toolbar_->draw();
    for (const auto& panel : panels_) {
        if (panel->tab() == current_tab()) panel->draw();
    }
}

void controller::pen_down(const OFX::PenArgs& args)
{
    if (!enabled_) return;
    dragging_ = true;
    toolbar_took_press_ = false;
    pen_down_ms_ = environment_.services.clock();
    // The toolbar sees the press first. A tab panel that takes it ends the press there. A toolbar
    // that takes it only sets toolbar_took_press_ and lets the loop and the handle test go on, so
    // a press on the toolbar can still drag the move handle.
    for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
        if (!offered(**panel) || !(*panel)->pen_down(args)) continue;
        drag_handle_ = -1;
        if ((*panel)->tab() != OSCSettings::toolbar_tab) {
            hit_id_ = -1;  // a tab panel's press is no click on the panel's own buttons
            return;
        }
        toolbar_took_press_ = true;
    }
    // Only a press that no tab panel claimed gets here; a press outside every handle starts no
    // drag.
    const point pen = to_viewport(args);
    hit_id_ = hit_test(pen.x, pen.y);
    if (hit_id_ == -1) return;
    const OSCSettings& s = *environment_.settings;
    drag_handle_ = hit_id_;
    press_width_ = s.width;
    press_height_ = s.height;
    press_x_ = s.x;
    press_y_ = s.y;
    // The pen's offset from the corner or edge it holds: the left and bottom edges, or the
    // right and top ones, as the handle moves them.
    const bool holds_right = drag_handle_ == right_edge || drag_handle_ == bottom_right_corner;
    const bool holds_top = drag_handle_ == right_edge || drag_handle_ == left_edge;
    switch (drag_handle_) {
        case move_handle:
        case bottom_left_corner:
        case right_edge:
        case left_edge:
        case bottom_right_corner:
            // For example, a move press with the pen at (1500, 100) on a panel at (1382, 0) keeps
            // an offset of (118, 100), so the pen later at (1400, 200) puts the panel at (1282,
            // 100).
            drag_offset_x_ = pen.x - s.x - (holds_right ? s.width : 0);
            drag_offset_y_ = pen.y - s.y - (holds_top ? s.height : 0);
            break;
        default:
            break;
    }
}

void controller::resize_panel(float width, float height, bool keep_right, bool keep_top)
{
    OSCSettings& s = *environment_.settings;
    // Each side first gets the pixel minimum, then the side whose ratio-matched partner is larger
    // wins. If the width implied by the height exceeds the asked width, the width grows; otherwise
    // the height is recomputed from the width. Either way the panel keeps its unit proportions and
    // neither side ends below what was asked.
    float w = std::max(width, min_panel_pixels);
    float h = std::max(height, min_panel_pixels);
    const float width_for_height = static_cast<float>(panel_units_wide / panel_units_high * h);
    if (width_for_height > w)
        w = width_for_height;
    else
        h = static_cast<float>(panel_units_high / panel_units_wide * w);
    s.width = w;
    s.height = h;
    // The scale follows the new width, so panel units map onto the resized panel.
    s.scale = static_cast<float>(w / panel_units_wide);
    // keep_right and keep_top hold the right or top edge where it was at the press by shifting x
    // or y by the growth.
    if (keep_right) s.x = press_x_ - (s.width - press_width_);
    if (keep_top) s.y = press_y_ - (s.height - press_height_);
    sync_panels();
}

void controller::pen_motion(const OFX::PenArgs& args)
{
    if (!enabled_) return;
    // Measured from the last press, before the panels see the motion.
    const std::int64_t elapsed = environment_.services.clock() - pen_down_ms_;
    for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
        // A panel that keeps the motion, for example while its press drags a point, cancels any
        // panel drag and handle hover.
        if (offered(**panel) && (*panel)->pen_motion(args)) {
            drag_handle_ = -1;
            hit_id_ = -1;
            return;
        }
    }
    const point pen = to_viewport(args);
    // Refreshed on every motion, so the click test in pen_up uses the handle under the last pen
    // position.
    hit_id_ = hit_test(pen.x, pen.y);
    if (!dragging_) return;
    OSCSettings& s = *environment_.settings;
    const float px = static_cast<float>(pen.x - drag_offset_x_);
    const float py = static_cast<float>(pen.y - drag_offset_y_);
    switch (drag_handle_) {
        case move_handle:
            // A press the toolbar also took moves the panel only after toolbar_hold_ms, so a quick
            // tab click does not nudge it.
            if (toolbar_took_press_ && elapsed <= toolbar_hold_ms) return;
            s.x = px;
            s.y = py;
            break;
        case bottom_left_corner:
            // px and py are where the held corner or edge would now be; the bottom-left corner
            // grows the panel leftwards and downwards while the right and top edges stay put.
            resize_panel(static_cast<float>(press_width_ - (px - press_x_)),
                         static_cast<float>(press_height_ - (py - press_y_)), true, true);
            break;
        case bottom_right_corner:
            resize_panel(static_cast<float>(px - press_x_),
                         static_cast<float>(press_height_ - (py - press_y_)), false, false);
            // The bottom edge follows the pen, so y shifts by the height change to keep the top
            // edge fixed.
            s.y = press_y_ - (s.height - press_height_);
            break;
        case left_edge:
            resize_panel(static_cast<float>(press_width_ - (px - press_x_)),
                         static_cast<float>(py - press_y_), false, false);
            // The left edge follows the pen, so x shifts by the width change to keep the right
            // edge fixed; the height grows upward from the bottom.
            s.x = press_x_ - (s.width - press_width_);
            break;
        case right_edge:
            // Measured from the panel's current corner rather than the press values, since this
            // edge keeps the bottom-left corner in place.
            resize_panel(static_cast<float>(px - s.x), static_cast<float>(py - s.y), false, false);
            break;
        default:
            // Any other handle, or none, does not drag, and the panels are not synced.
            return;
    }
    sync_panels();
}

void controller::pen_up(const OFX::PenArgs& args)
{
    if (!enabled_) return;
    dragging_ = false;
    drag_handle_ = -1;
    const std::int64_t up = environment_.services.clock();
    // The gap runs from the previous release to this one, not from the press to the release.
    const std::int64_t gap = up - last_pen_up_ms_;
    last_pen_up_ms_ = up;
    // A double click goes to the first offered panel that handles it, toolbar first, and rules out
    // the click actions below.
    if (gap < double_click_ms) {
        for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
            if (offered(**panel) && (*panel)->double_click(args)) break;
        }
    } else if (up - pen_down_ms_ < click_ms) {
        if (hit_id_ == translucency_toggle) {
            environment_.settings->translucent = !environment_.settings->translucent;
        } else if (hit_id_ == reset_button) {
            for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
                // Only the panel of the tab showing is reset.
                if ((*panel)->tab() == current_tab()) (*panel)->reset();
            }
        }
    }
    // Every offered panel gets the release, whatever happened above, so each can end its own
    // press.
    for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
        if (offered(**panel)) (*panel)->pen_up(args);
    }
}

void controller::gain_focus(const OFX::FocusArgs& args)
{
    if (!enabled_) return;
    // Focus changes go to every panel, showing or not.
    for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) (*panel)->gain_focus(args);
}

void controller::lose_focus(const OFX::FocusArgs& args)
{
    if (!enabled_) return;
    for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) (*panel)->lose_focus(args);
}

}  // namespace BrellixCore::overlay
