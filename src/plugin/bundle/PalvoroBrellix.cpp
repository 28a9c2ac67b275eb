// The plug-in binary's own symbols: the registration hook the support library calls, the overlay
// the effect announces, and the exported hint that asks hybrid-graphics laptops for the discrete
// GPU. The modules beside the effect (overlay, camera dialog) join the binary here.
#include <overlay/BrellixOSC.h>
#include <plugin/BrellixPluginFactory.h>

#include <cstdint>

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    ids.push_back(&BrellixCore::plugin_factory());
}

// The on-screen controls the effect announces to the host's viewer.
OFX::EffectOverlayDescriptor* BrellixCore::make_overlay_descriptor()
{
    return new BrellixCore::BrellixOSCDescriptor;
}

// Read by the NVIDIA driver by this exact name (exported from the binary).
extern "C" __attribute__((visibility("default"))) const std::uint32_t NvOptimusEnablementCuda = 1;
