#pragma once
// The common base of the four parts of the on-screen panel (toolbar, grain curve, curves,
// wheels): the event interface the overlay drives them through, the pen state, the mappings
// between viewport pixels, panel units and a graph's unit square, the button hit test and the
// drawing primitives.
//
// Geometry (named beside OSCSettings): the panel is 769 x 672 units drawn at `scale` pixels per
// unit with its bottom-left corner at (x, y) viewport pixels, y up. Tab panels use the units 0 to
// 594 in y, the toolbar the band 595 to 672. Minimized, only the toolbar shows, in the
// bottom-right corner of the viewport.

#include <ofxsInteract.h>
#include <overlay/panel_services.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace BrellixCore {

// A hit rectangle in panel units from the panel's bottom-left corner, y up, active while
// OSCSettings::expanded equals `expanded_flag`. Lists are tested in order, borders included.
struct OSCRect {
    std::int32_t id;
    float x, y, w, h;
    std::int32_t expanded_flag;
};

namespace overlay {

inline constexpr double panel_units_wide = OSCSettings::panel_width_units;
inline constexpr double panel_units_high = OSCSettings::panel_height_units;

struct point {
    double x = 0, y = 0;
    friend bool operator==(const point&, const point&) = default;
};

// The id of the first rectangle of `rects` active in the current `expanded` state that holds
// (X, Y); -1 for none. The origin is the panel's corner, or (viewport width - width, 0) while
// minimized.
std::int32_t hit_test_rects(const std::vector<OSCRect>& rects, const OSCSettings& settings,
                            double viewport_width, double X, double Y);

// Viewport pixels of a pen position in canonical coordinates, with the column-major projection
// matrix and the viewport size of the last draw.
point canonical_to_viewport(const std::array<float, 16>& m, double viewport_width, double viewport_height,
                            const OfxPointD& pen);

// What the toolbar needs of the overlay that owns it.
class panel_owner {
public:
    virtual ~panel_owner() = default;
    virtual std::int32_t current_tab() const = 0;
    virtual void set_tab(std::int32_t tab) = 0;
};

}  // namespace overlay

class BrellixOSCBase {
public:
    BrellixOSCBase(std::int32_t tab, overlay::panel_services services, overlay::panel_owner* owner,
                   std::shared_ptr<OSCSettings> settings, double margin_x = 0, double margin_y = 0);
    virtual ~BrellixOSCBase() = default;
    BrellixOSCBase(const BrellixOSCBase&) = delete;
    BrellixOSCBase& operator=(const BrellixOSCBase&) = delete;

    virtual void reset() {}  // the reset button of the shown tab
    virtual bool draw() { return false; }
    virtual void reset_to_defaults() {}
    virtual bool pen_motion(const OFX::PenArgs&) { return false; }
    virtual bool pen_down(const OFX::PenArgs&) { return false; }
    virtual bool pen_up(const OFX::PenArgs&) { return false; }
    virtual bool double_click(const OFX::PenArgs&) { return false; }
    virtual void gain_focus(const OFX::FocusArgs&) {}
    // Losing focus ends a press without a pen-up: nothing stays grabbed for the next press.
    virtual void lose_focus(const OFX::FocusArgs&)
    {
        clear_press();
        dragged_index_ = -1;
    }

    void set_settings(std::shared_ptr<OSCSettings> settings) { settings_ = std::move(settings); }
    void set_view(double viewport_width, double viewport_height, const std::array<float, 16>& projection);
    std::int32_t tab() const { return tab_; }

    // The panel's buttons, in hit-test order (panel units).
    const std::vector<OSCRect>& buttons() const { return rects_; }
    std::int32_t pressed_id() const { return pressed_id_; }
    std::int32_t hover_id() const { return hover_id_; }
    bool pressed() const { return pressed_; }

    // Pixels of a pen position, stored as the last pen position.
    overlay::point to_viewport(const OFX::PenArgs& args);
    // The drawing area: tab panels from (x, y), the toolbar from (x, y + 595 scale).
    overlay::point area_origin() const;
    overlay::point area_size() const;
    overlay::point graph_margins() const;
    overlay::point graph_size() const;
    // Pixels to the graph's unit square ((0, 0) its bottom-left inner corner) and back.
    overlay::point to_graph(overlay::point pixels) const;
    overlay::point from_graph(overlay::point graph) const;
    std::int32_t hit_test(double X, double Y) const;

    // One step of the HSL-to-RGB conversion.
    static float hue_to_rgb(float p, float q, float t);

protected:
    void clear_press();
    // Reads the parameter text of `which` with `read`. A text that does not read (`read` throws
    // std::invalid_argument or std::out_of_range) returns false, for the panel to show its default
    // in its place until the text is edited. It is logged once, one ERR line naming the parameter
    // and the reason, until the parameter holds another text.
    bool read_text(overlay::overlay_text which, const std::function<void(const std::string&)>& read);
    OSCSettings& settings() const { return *settings_; }
    overlay::gl_api& gl() const { return *services_.gl; }
    overlay::overlay_params& params() const { return *services_.params; }

    void set_color(std::uint32_t rgb, float alpha);
    void draw_quad(double x, double y, double w, double h);
    void draw_lines(const std::vector<double>& xs, const std::vector<double>& ys, float width);
    void draw_line_strip(const std::vector<double>& xs, const std::vector<double>& ys, float width);
    void draw_disc(double cx, double cy, double r, int segments);
    // A texture slot's image stretched over the rectangle; a slot that is not loaded shows a
    // half-transparent red rectangle.
    void draw_image(std::int32_t texture, double x, double y, double w, double h);
    void draw_image_part(std::int32_t texture, double x, double y, double w, double h, double u0, double u1);
    void draw_veil();
    void draw_background();
    void draw_toggle();
    void draw_grid();
    void draw_hue_disc(double cx, double cy, double radius);
    // A graph's control point: a black ring around a light disc, lighter when `highlighted`.
    void draw_point_marker(overlay::point at, bool highlighted);
    // glLineWidth with a positive width only (0 is an error in GL).
    void set_line_width(float width);
    // A curve over the graph, one vertex per whole pixel column from column `first` to the graph's
    // width, appended to xs and ys. `height_at(X, gx)` gives the graph height of the column at
    // pixel x X and graph x gx = column / graph width, or nothing to leave the column out. X counts
    // whole pixels from the graph's left edge; heights go to pixels as from_graph takes them.
    template <typename HeightAt>
    void sample_graph_columns(int first, HeightAt height_at, std::vector<double>& xs,
                              std::vector<double>& ys) const
    {
        const overlay::point origin = area_origin();
        const overlay::point margins = graph_margins();
        const overlay::point size = graph_size();
        for (int column = first; column < static_cast<int>(size.x); ++column) {
            const double X = column + margins.x + origin.x;
            const std::optional<double> gy = height_at(X, column / size.x);
            if (!gy) continue;
            xs.push_back(X);
            ys.push_back(from_graph({0, *gy}).y);
        }
    }

    std::int32_t tab_;
    overlay::panel_services services_;
    overlay::panel_owner* owner_;
    std::shared_ptr<OSCSettings> settings_;
    std::array<float, 16> projection_{};
    double viewport_width_ = 0;
    double viewport_height_ = 0;
    double pen_x_ = 0;
    double pen_y_ = 0;
    std::vector<OSCRect> rects_;
    bool pressed_ = false;
    std::int32_t pressed_id_ = -1;
    std::int32_t hover_id_ = -1;
    std::int32_t dragged_index_ = -1;
    std::int32_t hovered_index_ = -1;
    double margin_x_;
    double margin_y_;

private:
    std::map<overlay::overlay_text, std::string> refused_texts_;  // the last refused text of each
};

}  // namespace BrellixCore
