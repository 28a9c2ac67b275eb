// The overlay's parameters on an OpenFX effect instance, fetched by their ids in the parameter
// table.
#include <ofxsParam.h>
#include <overlay/BrellixOSC.h>
#include <params/param_table.h>

#include <array>
#include <stdexcept>
#include <string>

namespace BrellixCore::overlay {

namespace {

// The id behind each role of overlay_text and overlay_switch; the roles index these lists, which
// hold one row per role.
template <typename Role>
struct role_id {
    Role role;
    ParamId id;
};

template <typename Role>
constexpr std::size_t role_count = static_cast<std::size_t>(Role::count);

constexpr std::array<role_id<overlay_text>, role_count<overlay_text>> text_roles = {{
    {overlay_text::grain_curve, ParamId::osc_grain_curve},
    {overlay_text::luma_curve, ParamId::osc_luma_curve},
    {overlay_text::red_curve, ParamId::osc_red_curve},
    {overlay_text::green_curve, ParamId::osc_green_curve},
    {overlay_text::blue_curve, ParamId::osc_blue_curve},
    {overlay_text::wheels, ParamId::osc_wheels},
}};
constexpr std::array<role_id<overlay_switch>, role_count<overlay_switch>> switch_roles = {{
    {overlay_switch::grain, ParamId::grain_enable},
    {overlay_switch::curves, ParamId::curves_enable},
    {overlay_switch::wheels, ParamId::wheels_enable},
}};

// Every role once, at the index of its value: a role without its row leaves a row of the first
// role at its index.
template <typename Role, std::size_t N>
constexpr bool in_role_order(const std::array<role_id<Role>, N>& roles)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(roles[i].role) != i) return false;
    }
    return true;
}
static_assert(in_role_order(text_roles), "text_roles follow overlay_text");
static_assert(in_role_order(switch_roles), "switch_roles follow overlay_switch");

// The parameters whose changes make the host redraw the overlay, in the order they are declared:
// the texts, then the switches, the film stock (whose grain response the grain tab shows) right
// after the grain switch.
constexpr auto slaved_ids = [] {
    std::array<ParamId, text_roles.size() + switch_roles.size() + 1> ids{};
    std::size_t at = 0;
    for (const auto& text : text_roles) ids[at++] = text.id;
    for (const auto& on_off : switch_roles) {
        ids[at++] = on_off.id;
        if (on_off.id == ParamId::grain_enable) ids[at++] = ParamId::film_stock;
    }
    return ids;
}();

// One handle per role, fetched as `fetch` fetches a name.
template <typename Role, std::size_t N, typename Fetch>
auto fetch_each(const std::array<role_id<Role>, N>& roles, Fetch fetch)
{
    std::array<decltype(fetch(std::string())), N> handles{};
    for (std::size_t i = 0; i < N; ++i) handles[i] = fetch(param_name(roles[i].id));
    return handles;
}

class ofx_params final : public overlay_params {
public:
    explicit ofx_params(OFX::ImageEffect& effect)
        : texts_(
              fetch_each(text_roles, [&](const std::string& name) { return effect.fetchStringParam(name); })),
          switches_(fetch_each(switch_roles,
                               [&](const std::string& name) { return effect.fetchBooleanParam(name); })),
          film_stock_(effect.fetchChoiceParam(param_name(ParamId::film_stock))),
          saturation_(effect.fetchDoubleParam(param_name(ParamId::saturation)))
    {}

    std::string text(overlay_text which) override { return texts_[static_cast<int>(which)]->getValue(); }
    std::string name(overlay_text which) override { return texts_[static_cast<int>(which)]->getName(); }
    void set_text(overlay_text which, const std::string& value) override
    {
        texts_[static_cast<int>(which)]->setValue(value);
    }
    bool switch_on(overlay_switch which) override { return switches_[static_cast<int>(which)]->getValue(); }
    void set_switch(overlay_switch which, bool on) override
    {
        switches_[static_cast<int>(which)]->setValue(on);
    }
    std::int32_t film_stock() override { return film_stock_->getValue(); }
    double saturation() override { return saturation_->getValue(); }
    void set_saturation(double value) override { saturation_->setValue(value); }
    double saturation_default() override { return saturation_->getDefault(); }
    double saturation_max() override
    {
        double min = 0, max = 0;
        saturation_->getRange(min, max);
        return max;
    }

private:
    std::array<OFX::StringParam*, text_roles.size()> texts_;
    std::array<OFX::BooleanParam*, switch_roles.size()> switches_;
    OFX::ChoiceParam* film_stock_;
    OFX::DoubleParam* saturation_;
};

}  // namespace

std::unique_ptr<overlay_params> make_ofx_params(OFX::ImageEffect& effect)
{
    return std::make_unique<ofx_params>(effect);
}

void slave_to_overlay_params(OFX::ImageEffect& effect, OFX::Interact& interact)
{
    for (ParamId id : slaved_ids) {
        const std::string name = param_name(id);
        switch (param_row(id).kind) {
            case ParamKind::string:
                interact.addParamToSlaveTo(effect.fetchStringParam(name));
                break;
            case ParamKind::boolean:
                interact.addParamToSlaveTo(effect.fetchBooleanParam(name));
                break;
            case ParamKind::choice:
                interact.addParamToSlaveTo(effect.fetchChoiceParam(name));
                break;
            default:
                throw std::logic_error("the overlay redraws only for texts, switches and choices");
        }
    }
}

}  // namespace BrellixCore::overlay
