/*
 * Connects an OpenFX overlay interact to one overlay controller. The constructor first builds the
 * parameter adapter from the effect. It then fills an environment from the process-wide shared
 * state (settings, images, grain response), the legacy GL calls and the steady clock, and hands it
 * to the controller. Each host callback then forwards to the controller; draw answers false and
 * the pen callbacks always answer true, whatever the controller did.
 */
#include <overlay/BrellixOSC.h>
#include <overlay/process_overlay.h>

#include <stdexcept>

namespace BrellixCore {

namespace {

OFX::ImageEffect& effect_of(OFX::ImageEffect* effect)
{
    // Called in the initialiser list, so a null effect throws before make_ofx_params or the
    // controller is reached.
    if (effect == nullptr) throw std::invalid_argument("overlay interact without an effect instance");
    return *effect;
}

overlay::overlay_environment environment_for(OFX::OverlayInteract& interact, overlay::overlay_params& params)
{
    overlay::process_overlay& shared = overlay::shared_overlay_state();
    overlay::overlay_environment environment;
    environment.services.params = &params;
    environment.services.gl = &overlay::legacy_gl();
    environment.services.clock = overlay::steady_milliseconds;
    environment.services.grain_response = shared.grain_response;
    environment.settings = shared.settings;
    environment.images = &shared.images;
    environment.images_folder = shared.images_folder;
    // Captures this interact by reference, which stays valid while the interact lives; the
    // interact owns the controller that holds the lambda.
    environment.request_redraw = [&interact] {
        interact.requestRedraw();
    };
    return environment;
}

}  // namespace

BrellixOSC::BrellixOSC(OfxInteractHandle handle, OFX::ImageEffect* effect)
    : OFX::OverlayInteract(handle), params_(overlay::make_ofx_params(effect_of(effect)))
{
    controller_ = std::make_unique<overlay::controller>(environment_for(*this, *params_));
    overlay::slave_to_overlay_params(*effect, *this);
}

BrellixOSC::~BrellixOSC() = default;

bool BrellixOSC::draw(const OFX::DrawArgs&)
{
    controller_->draw();
    return false;
}

bool BrellixOSC::penMotion(const OFX::PenArgs& args)
{
    controller_->pen_motion(args);
    return true;
}

bool BrellixOSC::penDown(const OFX::PenArgs& args)
{
    controller_->pen_down(args);
    return true;
}

bool BrellixOSC::penUp(const OFX::PenArgs& args)
{
    controller_->pen_up(args);
    return true;
}

void BrellixOSC::gainFocus(const OFX::FocusArgs& args)
{
    controller_->gain_focus(args);
}

void BrellixOSC::loseFocus(const OFX::FocusArgs& args)
{
    controller_->lose_focus(args);
}

}  // namespace BrellixCore
