#pragma once
// Tab 1: the grain response curve, five points at the tones 0, 0.25, 0.5, 0.75 and 1 whose
// heights set how much grain each zone gets. A point is dragged up or down; a double click on a
// point, or the reset button, brings back the film stock's own response. The heights live in the
// grain-text parameter; "grain_enable" greys the panel and blocks edits.

#include <overlay/panel_base.h>
#include <paramtext/param_text.h>

#include <array>

namespace BrellixCore {

class BrellixOSCGrain : public BrellixOSCBase {
public:
    BrellixOSCGrain(overlay::panel_services services, overlay::panel_owner* owner,
                    std::shared_ptr<OSCSettings> settings);

    void reset() override;
    bool draw() override;
    void reset_to_defaults() override;
    bool pen_motion(const OFX::PenArgs& args) override;
    bool pen_down(const OFX::PenArgs& args) override;
    bool pen_up(const OFX::PenArgs& args) override;
    bool double_click(const OFX::PenArgs& args) override;

    // A text that does not read shows as the film stock's response (logged once) until it is
    // edited.
    void read_curve();
    void write_curve();
    // The film stock's grain response as the five heights.
    void load_defaults();

    const std::array<double, paramtext::grain_point_count>& heights() const { return heights_; }

private:
    std::int32_t pick_point(overlay::point graph) const;
    void set_height(std::int32_t index, double gy);
    void draw_curve();

    bool enabled_ = false;
    std::array<double, paramtext::grain_point_count> heights_{};  // at x 0, 0.25, 0.5, 0.75, 1
};

}  // namespace BrellixCore
