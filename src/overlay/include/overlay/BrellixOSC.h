#pragma once
// The effect's OpenFX overlay interact: one per viewer that shows the effect's overlay. It hands
// the host's draw, pen and focus actions to the panel controller, and has the host redraw it
// when one of the parameters it shows changes.

#include <ofxsInteract.h>
#include <overlay/controller.h>

#include <memory>

namespace BrellixCore {

class BrellixOSC : public OFX::OverlayInteract {
public:
    BrellixOSC(OfxInteractHandle handle, OFX::ImageEffect* effect);
    ~BrellixOSC() override;

    bool draw(const OFX::DrawArgs& args) override;  // false: the host's own drawing goes on
    bool penMotion(const OFX::PenArgs& args) override;
    bool penDown(const OFX::PenArgs& args) override;
    bool penUp(const OFX::PenArgs& args) override;
    void gainFocus(const OFX::FocusArgs& args) override;
    void loseFocus(const OFX::FocusArgs& args) override;

private:
    std::unique_ptr<overlay::overlay_params> params_;
    std::unique_ptr<overlay::controller> controller_;
};

// The overlay descriptor the effect's describe action attaches.
class BrellixOSCDescriptor : public OFX::DefaultEffectOverlayDescriptor<BrellixOSCDescriptor, BrellixOSC> {};

namespace overlay {

// The effect's parameters that the overlay uses, fetched by name from the effect instance.
std::unique_ptr<overlay_params> make_ofx_params(OFX::ImageEffect& effect);

// Has the host redraw `interact` whenever a parameter it shows changes.
void slave_to_overlay_params(OFX::ImageEffect& effect, OFX::Interact& interact);

}  // namespace overlay
}  // namespace BrellixCore
