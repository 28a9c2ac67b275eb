#pragma once
// Tab 3: the shadows, midtones and highlights colour wheels, each with a puck (direction and
// amount of the colour push) and a level slider, plus one saturation slider. The wheels live in
// the wheels-text parameter, the saturation in "Saturation"; four buttons reset one wheel each or
// the saturation; "wheels_enable" greys the panel and blocks most edits.

#include <overlay/panel_base.h>
#include <paramtext/param_text.h>

#include <array>

namespace BrellixCore {

namespace overlay {

// A puck pushed by (dx, dy) pixels from its wheel's centre, limited to the travel radius.
struct puck_state {
    point offset;
    float amount = 0;
    float angle = 0;
};
puck_state puck_from_offset(double dx, double dy, float travel_radius);

}  // namespace overlay

class BrellixOSCWheels : public BrellixOSCBase {
public:
    // pressed_id / hover_id codes.
    static constexpr std::int32_t wheel_code = 0, first_level_code = 10, saturation_code = 13;
    static constexpr std::int32_t first_reset_button = 22, saturation_reset_button = 25;

    BrellixOSCWheels(overlay::panel_services services, overlay::panel_owner* owner,
                     std::shared_ptr<OSCSettings> settings);

    void reset() override;
    bool draw() override;
    void reset_to_defaults() override;
    bool pen_motion(const OFX::PenArgs& args) override;
    bool pen_down(const OFX::PenArgs& args) override;
    bool pen_up(const OFX::PenArgs& args) override;

    // A text that does not read shows as neutral wheels (logged once) until it is edited.
    void read_wheels();
    void write_wheels();

    overlay::point wheel_center(std::int32_t k) const;
    // 0 to 2: the puck of wheel k; 3 to 5: inside wheel k - 3 off its puck; -1 none.
    std::int32_t hit_test_wheels(overlay::point pen) const;
    overlay::point level_knob_position(std::int32_t k) const;
    overlay::point saturation_knob_position() const;

    const std::array<paramtext::WheelValues, 3>& wheels() const { return wheels_; }
    const std::array<overlay::point, 3>& puck_offsets() const { return puck_offsets_; }
    float travel_radius() const { return travel_radius_; }

private:
    float slider_length() const;      // L of a level slider
    float saturation_groove() const;  // G of the saturation slider
    bool on_level_track(std::int32_t k, overlay::point pen) const;
    bool on_saturation_track(overlay::point pen) const;
    void drag_wheel(overlay::point pen, std::int32_t index);
    void set_level(overlay::point pen, std::int32_t code);
    void set_saturation(overlay::point pen);
    void reset_wheel(std::int32_t k);
    void draw_wheel(std::int32_t k);
    void draw_knob(overlay::point at, std::uint32_t colour);
    void draw_knobs();
    void draw_groove(double left, double y, double length);
    void draw_saturation_slider();

    bool enabled_ = false;
    std::array<paramtext::WheelValues, 3> wheels_{};
    std::array<overlay::point, 3> puck_offsets_{};
    float travel_radius_;
    overlay::point press_pen_;
    overlay::point press_puck_;
    double saturation_max_;
};

}  // namespace BrellixCore
