/*
 * Bridges host interact callbacks to C++ Interact objects. interactMainEntry receives each action
 * and builds a fresh descriptor from the given maker. It then describes, creates or destroys an
 * instance, or looks the event up in a fixed action table. That table converts the host's argument
 * property set into DrawArgs, PenArgs, KeyArgs or FocusArgs and calls the matching virtual
 * handler. Between create and destroy, the instance pointer lives in the interact's own
 * instance-data property, and every other action reads it back from there. The base handlers all
 * decline, so an overlay overrides only the events it wants.
 */
#include <ofxsInteract.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofxsPrivate.h"

namespace OFX {

namespace {

const OfxInteractSuiteV1& interactSuite()
{
    return Private::requiredSuite(Private::gInteractSuite, "interact");
}

OfxPropertySetHandle interactPropertySet(OfxInteractHandle handle)
{
    OfxPropertySetHandle props = nullptr;
    // The host's status goes through throwSuiteStatusException labelled "interact properties"; the
    // handle returned is whatever the suite call wrote into props.
    throwSuiteStatusException(interactSuite().interactGetPropertySet(handle, &props), "interact properties");
    return props;
}

// Value false, passed as the trailing flag of the property reads that follow in this file.
constexpr bool kOptional = false;

// Fills the fields that every argument type shares; a missing render scale falls back to {1, 1}.
void readInteractArgs(const PropertySet& inArgs, InteractArgs& args)
{
    args.time = inArgs.propGetDouble(kOfxPropTime, 0, kOptional);
    args.renderScale = Private::readPointD(inArgs, kOfxImageEffectPropRenderScale, {1, 1});
}

OfxRGBColourD readBackground(const PropertySet& inArgs)
{
    // A colour needs three components; with fewer, including none, the result is black rather than
    // a read of indices that do not exist.
    if (inArgs.propGetDimension(kOfxInteractPropBackgroundColour, kOptional) < 3) return {0, 0, 0};
    return {inArgs.propGetDouble(kOfxInteractPropBackgroundColour, 0),
            inArgs.propGetDouble(kOfxInteractPropBackgroundColour, 1),
            inArgs.propGetDouble(kOfxInteractPropBackgroundColour, 2)};
}

DrawArgs readDrawArgs(const PropertySet& inArgs)
{
    DrawArgs args;
    readInteractArgs(inArgs, args);
    args.pixelScale = Private::readPointD(inArgs, kOfxInteractPropPixelScale, {1, 1});
    args.backGroundColour = readBackground(inArgs);
    return args;
}

PenArgs readPenArgs(const PropertySet& inArgs)
{
    PenArgs args;
    readInteractArgs(inArgs, args);
    args.pixelScale = Private::readPointD(inArgs, kOfxInteractPropPixelScale, {1, 1});
    args.penPosition = Private::readPointD(inArgs, kOfxInteractPropPenPosition, {0, 0});
    // With fewer than two components, the viewport position keeps whatever value PenArgs was
    // constructed with.
    if (inArgs.propGetDimension(kOfxInteractPropPenViewportPosition, kOptional) >= 2) {
        args.penViewportPosition = {inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 0),
                                    inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 1)};
    }
    args.penPressure = inArgs.propGetDouble(kOfxInteractPropPenPressure, 0, kOptional);
    return args;
}

KeyArgs readKeyArgs(const PropertySet& inArgs)
{
    KeyArgs args;
    readInteractArgs(inArgs, args);
    args.keySymbol = inArgs.propGetInt(kOfxPropKeySym, 0, kOptional);
    args.keyString = inArgs.propGetString(kOfxPropKeyString, 0, kOptional);
    return args;
}

FocusArgs readFocusArgs(const PropertySet& inArgs)
{
    FocusArgs args;
    readInteractArgs(inArgs, args);
    args.pixelScale = Private::readPointD(inArgs, kOfxInteractPropPixelScale, {1, 1});
    args.backGroundColour = readBackground(inArgs);
    return args;
}

// Handled events answer OK, ignored ones leave the host's default behaviour.
OfxStatus eventReply(bool handled)
{
    return handled ? kOfxStatOK : kOfxStatReplyDefault;
}

}  // namespace

// The property set is fetched once here, so construction fails with the suite's error if the
// handle has none, and props_ serves every later property access.
Interact::Interact(OfxInteractHandle handle) : handle_(handle), props_(interactPropertySet(handle)) {}

Interact::~Interact() = default;

// Each default event handler declines; eventReply turns false into kOfxStatReplyDefault so the
// host applies its own behaviour.
bool Interact::draw(const DrawArgs&)
{
    return false;
}
bool Interact::penMotion(const PenArgs&)
{
    return false;
}
bool Interact::penDown(const PenArgs&)
{
    return false;
}
bool Interact::penUp(const PenArgs&)
{
    return false;
}
bool Interact::keyDown(const KeyArgs&)
{
    return false;
}
bool Interact::keyUp(const KeyArgs&)
{
    return false;
}
bool Interact::keyRepeat(const KeyArgs&)
{
    return false;
}
// Focus changes carry no reply, so the defaults do nothing.
void Interact::gainFocus(const FocusArgs&) {}
void Interact::loseFocus(const FocusArgs&) {}

OfxPointD Interact::getPixelScale() const
{
    // Read anew on each call rather than cached, with {1, 1} when the property is absent.
    return Private::readPointD(props_, kOfxInteractPropPixelScale, {1, 1});
}

void Interact::requestRedraw() const
{
    interactSuite().interactRedraw(handle_);
}

void Interact::swapBuffers() const
{
    interactSuite().interactSwapBuffers(handle_);
}

void Interact::addParamToSlaveTo(Param* param)
{
    // A null parameter is ignored, and a name already in the list is not added again. A new name
    // is written at index count, which grows the list by one; for example, with two names present
    // it lands at index 2.
    if (param == nullptr) return;
    const int count = props_.propGetDimension(kOfxInteractPropSlaveToParam);
    for (int i = 0; i < count; ++i) {
        if (props_.propGetString(kOfxInteractPropSlaveToParam, i) == param->getName()) return;
    }
    props_.propSetString(kOfxInteractPropSlaveToParam, param->getName(), count);
}

void Interact::removeParamToSlaveTo(Param* param)
{
    if (param == nullptr) return;
    // Surviving names are gathered first, then the property is reset and rewritten from index 0 so
    // the list has no gaps. Every entry equal to the name is dropped, so [a, b, a] minus a leaves
    // [b]; an absent name leaves the same list rewritten.
    std::vector<std::string> kept;
    const int count = props_.propGetDimension(kOfxInteractPropSlaveToParam);
    for (int i = 0; i < count; ++i) {
        std::string name = props_.propGetString(kOfxInteractPropSlaveToParam, i);
        if (name != param->getName()) kept.push_back(std::move(name));
    }
    props_.propReset(kOfxInteractPropSlaveToParam);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        props_.propSetString(kOfxInteractPropSlaveToParam, kept[i], static_cast<int>(i));
    }
}

// The effect pointer comes from the interact's kOfxPropEffectInstance handle, passed through
// retrieveImageEffectPointer, and is read with the same trailing flag as the other reads.
OverlayInteract::OverlayInteract(OfxInteractHandle handle)
    : Interact(handle),
      effect_(retrieveImageEffectPointer(
          static_cast<OfxImageEffectHandle>(props_.propGetPointer(kOfxPropEffectInstance, 0, kOptional))))
{}

// The default description sets no properties.
void EffectOverlayDescriptor::describe(PropertySet&) {}

namespace Private {

namespace {

// The event actions, each reading its arguments and calling the instance's handler.
using EventHandler = OfxStatus (*)(Interact&, const PropertySet&);

// As a function-local static, the table is built once on first use. The transparent std::less<>
// comparator lets find accept string-like keys other than std::string. Focus entries always report
// kOfxStatOK because their handlers return nothing.
const std::map<std::string, EventHandler, std::less<>>& eventHandlers()
{
    static const std::map<std::string, EventHandler, std::less<>> handlers{
        {kOfxInteractActionDraw,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.draw(readDrawArgs(a)));
         }},
        {kOfxInteractActionPenMotion,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.penMotion(readPenArgs(a)));
         }},
        {kOfxInteractActionPenDown,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.penDown(readPenArgs(a)));
         }},
        {kOfxInteractActionPenUp,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.penUp(readPenArgs(a)));
         }},
        {kOfxInteractActionKeyDown,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.keyDown(readKeyArgs(a)));
         }},
        {kOfxInteractActionKeyUp,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.keyUp(readKeyArgs(a)));
         }},
        {kOfxInteractActionKeyRepeat,
         [](Interact& i, const PropertySet& a) {
             return eventReply(i.keyRepeat(readKeyArgs(a)));
         }},
        {kOfxInteractActionGainFocus,
         [](Interact& i, const PropertySet& a) {
             i.gainFocus(readFocusArgs(a));
             return OfxStatus{kOfxStatOK};
         }},
        {kOfxInteractActionLoseFocus,
         [](Interact& i, const PropertySet& a) {
             i.loseFocus(readFocusArgs(a));
             return OfxStatus{kOfxStatOK};
         }},
    };
    return handlers;
}

// Returns the Interact stored by kOfxActionCreateInstance; destroy clears it back to null.
Interact* retrieveInteract(const PropertySet& props)
{
    return static_cast<Interact*>(props.propGetPointer(kOfxPropInstanceData, 0, kOptional));
}

}  // namespace

OfxStatus interactMainEntry(const char* actionText, const void* handle, OfxPropertySetHandle inArgsHandle,
                            OverlayDescriptorMaker makeDescriptor)
{
    // Everything runs inside callTranslatingExceptions. A null action string is rejected before
    // any other work, and a new descriptor is made for each call and freed when the call returns.
    return callTranslatingExceptions([&]() -> OfxStatus {
        if (actionText == nullptr) return kOfxStatErrValue;
        const std::unique_ptr<EffectOverlayDescriptor> descriptor = makeDescriptor();
        const std::string action = actionText;
        auto interactHandle = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
        PropertySet props(interactPropertySet(interactHandle));
        const PropertySet inArgs(inArgsHandle);

        if (action == kOfxActionDescribe) {
            descriptor->describe(props);
            return kOfxStatOK;
        }
        if (action == kOfxActionCreateInstance) {
            auto effectHandle =
                static_cast<OfxImageEffectHandle>(props.propGetPointer(kOfxPropEffectInstance, 0, kOptional));
            // The instance stays owned by unique_ptr until its pointer is stored, so if
            // propSetPointer throws it is deleted; only after the pointer is stored is ownership
            // released to the property.
            std::unique_ptr<Interact> instance(
                descriptor->createInstance(interactHandle, retrieveImageEffectPointer(effectHandle)));
            if (!instance) return kOfxStatFailed;
            props.propSetPointer(kOfxPropInstanceData, instance.get());
            instance.release();
            return kOfxStatOK;
        }
        // Every remaining action needs a live instance; without one the call returns
        // kOfxStatErrBadHandle.
        Interact* instance = retrieveInteract(props);
        if (instance == nullptr) return kOfxStatErrBadHandle;
        if (action == kOfxActionDestroyInstance) {
            // The stored pointer is cleared before deletion, so a later action finds null instead
            // of a freed object.
            props.propSetPointer(kOfxPropInstanceData, nullptr, 0, kOptional);
            delete instance;
            return kOfxStatOK;
        }
        const auto& handlers = eventHandlers();
        if (auto found = handlers.find(action); found != handlers.end()) {
            return found->second(*instance, inArgs);
        }
        // Actions outside the table get the host's default handling.
        return kOfxStatReplyDefault;
    });
}

}  // namespace Private
}  // namespace OFX
