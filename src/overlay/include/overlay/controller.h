#pragma once
// The whole on-screen panel of one overlay instance, apart from OpenFX: it lays the panel out in
// the viewport, loads the images, draws the toolbar and the shown tab, routes pen events to the
// panels first and uses what they leave to move and resize the panel, toggle translucency and
// reset the shown tab. The OpenFX interact (BrellixOSC) forwards the host's actions here.

#include <overlay/curves_panel.h>
#include <overlay/grain_panel.h>
#include <overlay/overlay_images.h>
#include <overlay/toolbar.h>
#include <overlay/wheels_panel.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace BrellixCore::overlay {

struct overlay_environment {
    panel_services services;
    std::shared_ptr<OSCSettings> settings;
    image_loader* images = nullptr;  // shared by every instance of the process
    std::filesystem::path images_folder;
    std::function<void()> request_redraw;
};

// Layout rules, pure functions of the settings.
// The first layout from a real viewport: the default scale raised to at least 0.4, width and
// height from it in double precision, the panel in the bottom-right corner; marks the settings
// initialised.
void first_layout(OSCSettings& settings, double viewport_width);
// Keeps the panel's relative place when the viewport width changes. A divisor at or below 0 or a
// result that is not finite puts the panel against the right (x) or bottom (y) edge.
void rescale_layout(OSCSettings& settings, double old_width, double old_height, double new_width,
                    double new_height);

class controller final : public panel_owner {
public:
    // Hit rectangles of the panel itself.
    static constexpr std::int32_t move_handle = 1, right_edge = 4, left_edge = 5, bottom_left_corner = 6,
                                  bottom_right_corner = 7, reset_button = 9, translucency_toggle = 21;

    explicit controller(overlay_environment environment);

    void draw();
    void pen_down(const OFX::PenArgs& args);
    void pen_motion(const OFX::PenArgs& args);
    void pen_up(const OFX::PenArgs& args);
    void gain_focus(const OFX::FocusArgs& args);
    void lose_focus(const OFX::FocusArgs& args);

    std::int32_t current_tab() const override { return environment_.settings->current_tab; }
    void set_tab(std::int32_t tab) override;

    // Width and height are raised to 180 pixels and the smaller side grown to the panel's aspect;
    // keep_right and keep_top hold the right and top edges where they were at the press.
    void resize_panel(float width, float height, bool keep_right, bool keep_top);
    std::int32_t hit_test(double X, double Y) const;
    // The panel's own hit rectangles (panel units), in hit-test order.
    const std::vector<OSCRect>& rects() const { return rects_; }

    bool enabled() const { return enabled_; }
    BrellixOSCToolbar& toolbar() { return *toolbar_; }
    BrellixOSCGrain& grain() { return *grain_; }
    BrellixOSCCurve& curves() { return *curves_; }
    BrellixOSCWheels& wheels() { return *wheels_; }

private:
    void update_viewport();
    void sync_panels();
    point to_viewport(const OFX::PenArgs& args) const;
    bool offered(const BrellixOSCBase& panel) const;
    void draw_panels();

    overlay_environment environment_;
    std::shared_ptr<BrellixOSCToolbar> toolbar_;
    std::shared_ptr<BrellixOSCGrain> grain_;
    std::shared_ptr<BrellixOSCCurve> curves_;
    std::shared_ptr<BrellixOSCWheels> wheels_;
    std::vector<std::shared_ptr<BrellixOSCBase>> panels_;  // grain, curves, wheels, toolbar
    std::int64_t last_pen_up_ms_ = 0;
    std::int64_t pen_down_ms_ = 0;
    bool first_draw_ = true;
    std::array<float, 16> projection_{};
    double last_viewport_width_ = 0;
    double last_viewport_height_ = 0;
    bool enabled_ = true;
    std::vector<OSCRect> rects_;
    bool dragging_ = false;
    std::int32_t drag_handle_ = -1;
    std::int32_t hit_id_ = -1;
    double press_width_ = 0, press_height_ = 0, press_x_ = 0, press_y_ = 0;
    double drag_offset_x_ = 0, drag_offset_y_ = 0;
    bool toolbar_took_press_ = false;
};

}  // namespace BrellixCore::overlay
