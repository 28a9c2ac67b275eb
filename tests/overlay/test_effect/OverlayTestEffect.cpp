// OverlayTestEffect: a filter that does nothing but carry the on-screen panel, with the
// parameters the panel reads and writes. The tests drive its overlay through the headless host
// exactly as a viewer would, before and beside the full effect.
#include <ofxsImageEffect.h>
#include <overlay/BrellixOSC.h>

namespace {

// The id the host registers the plugin under; the factory at 309 pairs it with version 1.0, so a
// bundle holding this test effect is found by this id rather than by the full effect's.
constexpr const char* kPluginId = "com.brellix.test:OverlayTestEffect";

// The effect's instance: render draws nothing, so the tests use it only for its overlay and the
// parameters the overlay reads and writes.
class OverlayTestEffect : public OFX::ImageEffect {
public:
    explicit OverlayTestEffect(OfxImageEffectHandle handle) : ImageEffect(handle) {}
    void render(const OFX::RenderArguments&) override {}
};

class OverlayTestFactory : public OFX::PluginFactoryHelper<OverlayTestFactory> {
public:
    OverlayTestFactory() : PluginFactoryHelper(kPluginId, 1, 0) {}

    // Filter context and float RGBA only, and the overlay is attached here, so every instance the
    // host makes of this effect carries the panel.
    void describe(OFX::ImageEffectDescriptor& desc) override
    {
        desc.setLabel("Overlay Test Effect");
        desc.setPluginGrouping("Brellix Tests");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setRenderThreadSafety(OFX::eRenderFullySafe);
        desc.setOverlayInteractDescriptor(new BrellixCore::BrellixOSCDescriptor);
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override
    {
        desc.defineClip(kOfxImageEffectSimpleSourceClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        desc.defineClip(kOfxImageEffectOutputClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
        // Each text is a secret string parameter, hidden from the host's parameter list, whose
        // default is the text the overlay reads until an edit writes another.
        auto text = [&](const char* name, const char* value) {
            OFX::StringParamDescriptor* param = desc.defineStringParam(name);
            param->setDefault(value);
            param->setIsSecret(true);
            page->addChild(*param);
        };
        // Five heights, the count the grain reader accepts; the scene tests probe point 2 at the
        // height 0.154967 given here.
        text("OSC Grain Curve", "0.022088|0.14483|0.154967|0.105537|0.00767");
        // All four curves start straight, written with one decimal; the scene tests expect an
        // untouched curve's text to stay in this form after another curve is edited.
        for (const char* curve : {"OSC Luma Curve", "OSC Red Curve", "OSC Green Curve", "OSC Blue Curve"})
            text(curve, "0.0,0.0|1.0,1.0");
        text("OSC Wheels", "0,0,1|0,0,1|0,0,1");
        for (const char* name : {"grain_enable", "curves_enable", "wheels_enable"}) {
            OFX::BooleanParamDescriptor* param = desc.defineBooleanParam(name);
            param->setDefault(true);
            page->addChild(*param);
        }
        OFX::ChoiceParamDescriptor* stock = desc.defineChoiceParam("Film Stock");
        for (const char* option : {"Stock 0", "Stock 1", "Stock 2"}) stock->appendOption(option);
        stock->setDefault(0);
        page->addChild(*stock);
        // Default 100 and range 0..200 are the values the wheels tests expect from the saturation
        // reset button and the slider's right end.
        OFX::DoubleParamDescriptor* saturation = desc.defineDoubleParam("Saturation");
        saturation->setDefault(100);
        saturation->setRange(0, 200);
        page->addChild(*saturation);
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override
    {
        return new OverlayTestEffect(handle);
    }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    // Static, so the pointer pushed into the array stays valid after this call returns.
    static OverlayTestFactory factory;
    ids.push_back(&factory);
}
