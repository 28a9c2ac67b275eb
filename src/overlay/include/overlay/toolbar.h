#pragma once
// The strip along the top of the panel: the three tab buttons, each tool's enable check box and
// the button that minimizes the panel to the toolbar alone (in the viewport's bottom-right
// corner) or restores it.

#include <overlay/panel_base.h>

namespace BrellixCore {

class BrellixOSCToolbar : public BrellixOSCBase {
public:
    // Button ids.
    static constexpr std::int32_t minimize_button = 2, restore_button = 3;
    static constexpr std::int32_t grain_tab_button = 19, curves_tab_button = 18, wheels_tab_button = 20;
    static constexpr std::int32_t grain_check = 26, curves_check = 27, wheels_check = 28;

    // The tab buttons over the expanded band, x and width in panel units, in hit-test order.
    struct tab_button_place {
        std::int32_t id;
        std::int32_t tab;
        float x, w;
    };
    static constexpr tab_button_place tab_buttons[] = {
        {grain_tab_button, OSCSettings::grain_tab, 65, 165},
        {curves_tab_button, OSCSettings::curves_tab, 295, 160},
        {wheels_tab_button, OSCSettings::wheels_tab, 522, 160}};
    // The middle of a tab's button on the expanded toolbar, panel units.
    static overlay::point tab_button_centre(std::int32_t tab);

    BrellixOSCToolbar(overlay::panel_services services, overlay::panel_owner* owner,
                      std::shared_ptr<OSCSettings> settings);

    bool draw() override;
    bool pen_motion(const OFX::PenArgs& args) override;
    bool pen_down(const OFX::PenArgs& args) override;
    bool pen_up(const OFX::PenArgs& args) override;

    std::int32_t remembered_tab() const { return remembered_tab_; }

private:
    void draw_expanded();
    void draw_checks(double origin_x, double y);

    std::int32_t remembered_tab_ = OSCSettings::grain_tab;
    std::int64_t press_ms_ = 0;
    std::int64_t release_ms_ = 0;
    bool grain_enabled_ = false;
    bool curves_enabled_ = false;
    bool wheels_enabled_ = false;
};

}  // namespace BrellixCore
