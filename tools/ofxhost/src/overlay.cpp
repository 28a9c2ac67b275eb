// Overlay interacts: describe once per plug-in, one instance per overlay, their actions.
#include <algorithm>
#include <iostream>

#include "objects.h"

namespace ofxhost {

Overlay::Overlay(std::shared_ptr<LoadedPlugin> loaded, Effect& effect)
    : loaded_(std::move(loaded)), effect_(effect)
{
    // The entry point comes from the context descriptor, so the plug-in must have been described
    // in a context before an overlay can be made.
    PropertySet& described = loaded_->context_descriptor->props;
    entry_ = reinterpret_cast<OfxPluginEntryPoint*>(
        described.get_pointer(kOfxImageEffectPluginPropOverlayInteractV1));
    if (entry_ == nullptr) throw HostError("the plug-in has no overlay interact");
    {
        // Describe runs once per loaded plug-in, under overlay_mutex. Overlays made at the same
        // time wait, then share one descriptor. If describe fails, it throws before the descriptor
        // is stored, so the next overlay tries again.
        std::lock_guard lock(loaded_->overlay_mutex);
        if (!loaded_->overlay_descriptor) {
            auto descriptor = std::make_unique<Interact>();
            // The descriptor interact refers to the context descriptor, not to any instance.
            descriptor->effect = loaded_->context_descriptor.get();
            define_interact(descriptor->props, *descriptor->effect);
            const OfxStatus status = entry_(kOfxActionDescribe, descriptor->handle(), nullptr, nullptr);
            if (!succeeded(status))
                throw HostError("describing the overlay failed with " + status_name(status));
            loaded_->overlay_descriptor = std::move(descriptor);
        }
    }
    interact_ = std::make_unique<Interact>();
    interact_->effect = &effect_;
    // Each instance starts from the described properties and gets its effect-instance handle
    // before create-instance runs.
    interact_->props.copy_from(loaded_->overlay_descriptor->props);
    interact_->props.set(kOfxPropEffectInstance, 0, static_cast<void*>(effect_.handle()));
    const OfxStatus status = entry_(kOfxActionCreateInstance, interact_->handle(), nullptr, nullptr);
    // Throwing here means the destructor, and so destroy-instance, never runs for this overlay.
    if (!succeeded(status)) throw HostError("creating the overlay failed with " + status_name(status));
}

Overlay::~Overlay()
{
    // A failure is only logged, because a destructor must not throw.
    const OfxStatus status = entry_(kOfxActionDestroyInstance, interact_->handle(), nullptr, nullptr);
    if (!succeeded(status))
        std::cerr << "ofxhost: destroying the overlay failed with " << status_name(status) << "\n";
}

PropertySet& Overlay::properties() const
{
    return interact_->props;
}
OfxInteractHandle Overlay::handle() const
{
    return interact_->handle();
}
int Overlay::redraw_requests() const
{
    return interact_->redraws.load();
}

OfxStatus Overlay::run(const char* action, const OverlayArgs& args, const PropertySet* extra)
{
    // Each action gets a fresh argument set: the event's own properties, then the effect handle,
    // pixel scale, background colour, time, and a render scale fixed at 1 by 1.
    PropertySet in;
    if (extra != nullptr) in.copy_from(*extra);
    in.define_pointer(kOfxPropEffectInstance, effect_.handle());
    in.define_double(kOfxInteractPropPixelScale, {args.pixel_scale[0], args.pixel_scale[1]});
    in.define_double(kOfxInteractPropBackgroundColour,
                     {args.background[0], args.background[1], args.background[2]});
    in.define_double(kOfxPropTime, {args.time});
    in.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    // Runs on the instance's edit lock. Parameter edits the plug-in makes while handling the event
    // become nested changes, and a failure among them surfaces as a thrown HostError.
    return run_user_action(effect_,
                           [&] { return entry_(action, interact_->handle(), in.handle(), nullptr); });
}

namespace {
PropertySet pen_args(double x, double y, double pressure)
{
    PropertySet pen;
    pen.define_double(kOfxInteractPropPenPosition, {x, y});
    // The viewport position is the pen position truncated toward zero, with no pixel-scale
    // conversion; for example, 12.7 becomes 12.
    pen.define_int(kOfxInteractPropPenViewportPosition, {static_cast<int>(x), static_cast<int>(y)});
    pen.define_double(kOfxInteractPropPenPressure, {pressure});
    return pen;
}
PropertySet key_args(int key_sym, const std::string& text)
{
    PropertySet key;
    key.define_int(kOfxPropKeySym, {key_sym});
    key.define_string(kOfxPropKeyString, {text});
    return key;
}
}  // namespace

OfxStatus Overlay::draw(const OverlayArgs& args)
{
    {
        // Marks how many changes existed at this draw, so needs_redraw only looks at changes
        // recorded after it.
        std::lock_guard lock(effect_.changes_mutex);
        changes_at_draw_ = effect_.changes.size();
    }
    return run(kOfxInteractActionDraw, args, nullptr);
}
OfxStatus Overlay::pen_down(double x, double y, double pressure, const OverlayArgs& args)
{
    const PropertySet pen = pen_args(x, y, pressure);
    return run(kOfxInteractActionPenDown, args, &pen);
}
OfxStatus Overlay::pen_motion(double x, double y, double pressure, const OverlayArgs& args)
{
    const PropertySet pen = pen_args(x, y, pressure);
    return run(kOfxInteractActionPenMotion, args, &pen);
}
OfxStatus Overlay::pen_up(double x, double y, double pressure, const OverlayArgs& args)
{
    const PropertySet pen = pen_args(x, y, pressure);
    return run(kOfxInteractActionPenUp, args, &pen);
}
OfxStatus Overlay::gain_focus(const OverlayArgs& args)
{
    return run(kOfxInteractActionGainFocus, args, nullptr);
}
OfxStatus Overlay::lose_focus(const OverlayArgs& args)
{
    return run(kOfxInteractActionLoseFocus, args, nullptr);
}
OfxStatus Overlay::key_down(int key_sym, const std::string& text, const OverlayArgs& args)
{
    const PropertySet key = key_args(key_sym, text);
    return run(kOfxInteractActionKeyDown, args, &key);
}
OfxStatus Overlay::key_up(int key_sym, const std::string& text, const OverlayArgs& args)
{
    const PropertySet key = key_args(key_sym, text);
    return run(kOfxInteractActionKeyUp, args, &key);
}
OfxStatus Overlay::key_repeat(int key_sym, const std::string& text, const OverlayArgs& args)
{
    const PropertySet key = key_args(key_sym, text);
    return run(kOfxInteractActionKeyRepeat, args, &key);
}

bool Overlay::needs_redraw() const
{
    // The slaved parameter names are read before changes_mutex is taken.
    const std::vector<std::string> slaved = interact_->props.get_strings(kOfxInteractPropSlaveToParam);
    std::lock_guard lock(effect_.changes_mutex);
    // If the change list is now shorter than the mark, scanning starts from 0. Example: mark 5
    // with 3 changes now scans all 3.
    const std::size_t first = changes_at_draw_ <= effect_.changes.size() ? changes_at_draw_ : 0;
    // True when any change since the mark names a parameter this overlay is slaved to; with no
    // slaved names, always false.
    return std::any_of(effect_.changes.begin() + static_cast<std::ptrdiff_t>(first), effect_.changes.end(),
                       [&](const ChangeRecord& change) {
                           return std::find(slaved.begin(), slaved.end(), change.name) != slaved.end();
                       });
}

}  // namespace ofxhost
