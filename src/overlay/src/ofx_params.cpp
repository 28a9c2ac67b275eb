// The overlay's parameters on an OpenFX effect instance.
#include <ofxsParam.h>
#include <overlay/BrellixOSC.h>

#include <stdexcept>

namespace BrellixCore::overlay {

namespace {

enum class kind { text, flag, choice };
struct slaved_param {
    const char* name;
    kind type;
};
constexpr slaved_param slaved[] = {
    {"OSC Grain Curve", kind::text}, {"OSC Luma Curve", kind::text}, {"OSC Red Curve", kind::text},
    {"OSC Green Curve", kind::text}, {"OSC Blue Curve", kind::text}, {"OSC Wheels", kind::text},
    {"grain_enable", kind::flag},    {"Film Stock", kind::choice},   {"curves_enable", kind::flag},
    {"wheels_enable", kind::flag},
};

class ofx_params final : public overlay_params {
public:
    explicit ofx_params(OFX::ImageEffect& effect)
        : texts_{effect.fetchStringParam("OSC Grain Curve"), effect.fetchStringParam("OSC Luma Curve"),
                 effect.fetchStringParam("OSC Red Curve"),   effect.fetchStringParam("OSC Green Curve"),
                 effect.fetchStringParam("OSC Blue Curve"),  effect.fetchStringParam("OSC Wheels")},
          switches_{effect.fetchBooleanParam("grain_enable"), effect.fetchBooleanParam("curves_enable"),
                    effect.fetchBooleanParam("wheels_enable")},
          film_stock_(effect.fetchChoiceParam("Film Stock")),
          saturation_(effect.fetchDoubleParam("Saturation"))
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
    std::array<OFX::StringParam*, 6> texts_;
    std::array<OFX::BooleanParam*, 3> switches_;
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
    for (const slaved_param& param : slaved) {
        switch (param.type) {
            case kind::text:
                interact.addParamToSlaveTo(effect.fetchStringParam(param.name));
                break;
            case kind::flag:
                interact.addParamToSlaveTo(effect.fetchBooleanParam(param.name));
                break;
            case kind::choice:
                interact.addParamToSlaveTo(effect.fetchChoiceParam(param.name));
                break;
        }
    }
}

}  // namespace BrellixCore::overlay
