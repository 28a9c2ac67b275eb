#pragma once

// The effect's identity towards an OpenFX host: the one plug-in factory, the effect-wide
// description, the description in the filter context and the creation of instances.

#include <ofxsImageEffect.h>
#include <ofxsInteract.h>

namespace BrellixCore {

inline constexpr const char* plugin_identifier = "com.sebrant:PalvoroBrellix";
inline constexpr unsigned plugin_version_major = 3;
inline constexpr unsigned plugin_version_minor = 6;
inline constexpr int product_version_patch = 8;  // the label shows 3.68; the OpenFX version stays 3.6
inline constexpr const char* product_name = "Palvoro Brellix";

class BrellixPluginFactory : public OFX::PluginFactoryHelper<BrellixPluginFactory> {
public:
    BrellixPluginFactory();

    void load() override {}
    // Releases the core context's GPU objects and caches (the context itself stays while the
    // bundle does): nothing made for one load outlives it.
    void unload() override;
    void describe(OFX::ImageEffectDescriptor& desc) override;
    // Starts a new log file, makes sure the core context can be built and defines the clips and
    // parameters; a core context that cannot be built fails the action (FTL line).
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    // A new instance, or null (an FTL line for a std::exception) when it cannot be built.
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};

// The one factory of the process, built on first use.
BrellixPluginFactory& plugin_factory();

// The on-screen controls' descriptor that describe announces, a new one on every call (null
// announces none). Defined by the bundle's own source, which links the overlay's module.
OFX::EffectOverlayDescriptor* make_overlay_descriptor();

}  // namespace BrellixCore
