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

// The ids behind each role of overlay_text and overlay_switch, in the enums' order.
constexpr std::array<ParamId, 6> text_ids = {ParamId::osc_grain_curve, ParamId::osc_luma_curve,
                                             ParamId::osc_red_curve,   ParamId::osc_green_curve,
                                             ParamId::osc_blue_curve,  ParamId::osc_wheels};
constexpr std::array<ParamId, 3> switch_ids = {ParamId::grain_enable, ParamId::curves_enable,
                                               ParamId::wheels_enable};

// The parameters whose changes make the host redraw the overlay, in the order they are declared.
constexpr ParamId slaved_ids[] = {
    ParamId::osc_grain_curve, ParamId::osc_luma_curve, ParamId::osc_red_curve, ParamId::osc_green_curve,
    ParamId::osc_blue_curve,  ParamId::osc_wheels,     ParamId::grain_enable,  ParamId::film_stock,
    ParamId::curves_enable,   ParamId::wheels_enable,
};

// One handle per id, fetched as `fetch` fetches a name.
template <std::size_t N, typename Fetch>
auto fetch_each(const std::array<ParamId, N>& ids, Fetch fetch)
{
    std::array<decltype(fetch(std::string())), N> handles{};
    for (std::size_t i = 0; i < N; ++i) handles[i] = fetch(param_name(ids[i]));
    return handles;
}

class ofx_params final : public overlay_params {
public:
    explicit ofx_params(OFX::ImageEffect& effect)
        : texts_(
              fetch_each(text_ids, [&](const std::string& name) { return effect.fetchStringParam(name); })),
          switches_(fetch_each(switch_ids,
                               [&](const std::string& name) { return effect.fetchBooleanParam(name); })),
          film_stock_(effect.fetchChoiceParam(param_name(ParamId::film_stock))),
          saturation_(effect.fetchDoubleParam(param_name(ParamId::saturation)))
    {}

    std::string text(overlay_text which) override { return texts_[static_cast<int>(which)]->getValue(); }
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
    std::array<OFX::StringParam*, text_ids.size()> texts_;
    std::array<OFX::BooleanParam*, switch_ids.size()> switches_;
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
