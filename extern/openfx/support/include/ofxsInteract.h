// Interacts: OpenGL overlays that a host draws over its viewer and whose pen, key and focus
// events it forwards to the plug-in.
#pragma once

#include <memory>
#include <string>

#include <ofxsImageEffect.h>

namespace OFX {

struct InteractArgs {
    double time = 0;
    OfxPointD renderScale{1, 1};
};

struct DrawArgs : InteractArgs {
    OfxPointD pixelScale{1, 1};
    OfxRGBColourD backGroundColour{0, 0, 0};
};

struct PenArgs : InteractArgs {
    OfxPointD pixelScale{1, 1};
    OfxPointD penPosition{0, 0};
    OfxPointI penViewportPosition{0, 0};
    double penPressure = 0;
};

struct KeyArgs : InteractArgs {
    int keySymbol = 0;
    std::string keyString;
};

struct FocusArgs : InteractArgs {
    OfxPointD pixelScale{1, 1};
    OfxRGBColourD backGroundColour{0, 0, 0};
};

// One interact instance. Every event handler returns whether it used the event.
class Interact {
public:
    explicit Interact(OfxInteractHandle handle);
    virtual ~Interact();
    Interact(const Interact&) = delete;
    Interact& operator=(const Interact&) = delete;

    virtual bool draw(const DrawArgs& args);
    virtual bool penMotion(const PenArgs& args);
    virtual bool penDown(const PenArgs& args);
    virtual bool penUp(const PenArgs& args);
    virtual bool keyDown(const KeyArgs& args);
    virtual bool keyUp(const KeyArgs& args);
    virtual bool keyRepeat(const KeyArgs& args);
    virtual void gainFocus(const FocusArgs& args);
    virtual void loseFocus(const FocusArgs& args);

    OfxInteractHandle getHandle() const { return handle_; }
    PropertySet& getPropertySet() { return props_; }
    OfxPointD getPixelScale() const;

    // Asks the host to redraw the interact soon.
    void requestRedraw() const;
    void swapBuffers() const;
    // The host redraws the interact whenever one of these parameters changes.
    void addParamToSlaveTo(Param* param);
    void removeParamToSlaveTo(Param* param);

protected:
    OfxInteractHandle handle_;
    PropertySet props_;
};

// An interact drawn over the effect's viewer; it knows the effect instance it belongs to.
class OverlayInteract : public Interact {
public:
    explicit OverlayInteract(OfxInteractHandle handle);
    ImageEffect* getEffect() const { return effect_; }

protected:
    ImageEffect* effect_;
};

// What an effect descriptor holds for its overlay: the entry point the host calls, and the
// factory of one interact instance per viewer.
class EffectOverlayDescriptor {
public:
    virtual ~EffectOverlayDescriptor() = default;
    virtual OfxPluginEntryPoint* getMainEntry() = 0;
    virtual Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) = 0;
    // The interact's describe action; the default sets nothing.
    virtual void describe(PropertySet& interactProps);
};

namespace Private {
using OverlayDescriptorMaker = std::unique_ptr<EffectOverlayDescriptor> (*)();
// Runs one interact action with a descriptor of the overlay's type, made by makeDescriptor;
// never lets an exception out (not even one from making the descriptor).
OfxStatus interactMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                            OverlayDescriptorMaker makeDescriptor);
}  // namespace Private

// The usual overlay descriptor: DESC is the descriptor class itself, INSTANCE the interact class,
// constructed as INSTANCE(OfxInteractHandle, ImageEffect*).
template <class DESC, class INSTANCE>
class DefaultEffectOverlayDescriptor : public EffectOverlayDescriptor {
public:
    OfxPluginEntryPoint* getMainEntry() override { return &overlayMain; }
    Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) override
    {
        return new INSTANCE(handle, effect);
    }

private:
    static OfxStatus overlayMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                 OfxPropertySetHandle /*outArgs*/)
    {
        return Private::interactMainEntry(action, handle, inArgs, [] {
            return std::unique_ptr<EffectOverlayDescriptor>(std::make_unique<DESC>());
        });
    }
};

}  // namespace OFX
