#pragma once
// Tab 2: the luma, red, green and blue tone curves over one graph. The current channel is edited
// with the pen: drag a point, click the curve to add one, double-click an inner point to delete
// it or the empty graph to straighten the curve; four buttons pick the channel. Each curve lives
// in its curve-text parameter; "curves_enable" greys the panel and blocks edits.

#include <overlay/curve_model.h>
#include <overlay/panel_base.h>

#include <array>

namespace BrellixCore {

class BrellixOSCCurve : public BrellixOSCBase {
public:
    static constexpr std::int32_t point_code = 0;             // pressed_id/hover_id: a point
    static constexpr std::int32_t first_channel_button = 14;  // button ids 14 to 17: luma, red, green, blue

    BrellixOSCCurve(overlay::panel_services services, overlay::panel_owner* owner,
                    std::shared_ptr<OSCSettings> settings);

    void reset() override;
    bool draw() override;
    bool pen_motion(const OFX::PenArgs& args) override;
    bool pen_down(const OFX::PenArgs& args) override;
    bool pen_up(const OFX::PenArgs& args) override;
    bool double_click(const OFX::PenArgs& args) override;

    // A text that does not read shows as the straight curve (logged once) until it is edited.
    void read_curve(std::int32_t channel);
    void write_curve(std::int32_t channel);
    // The channel's points become (0, 0), (1, 1); -1 for all four.
    void reset_curves(std::int32_t channel);

    std::int32_t channel() const { return channel_; }
    const overlay::curve_points& points(std::int32_t channel) const { return points_.at(channel); }

private:
    std::int32_t pick_point(overlay::point graph) const;
    std::int32_t hit_test_curve(overlay::point graph) const;
    void write_all_curves();
    void draw_curve(std::int32_t channel);
    void draw_points();

    std::array<overlay::curve_points, 4> points_;
    std::array<bool, 4> unread_{};  // the channel's text did not read: it shows the straight curve
    bool enabled_ = false;
    std::int32_t channel_ = 0;
    std::array<math::pchip_spline<float>, 4> display_curves_;
};

}  // namespace BrellixCore
