// The plug-in binary's own symbols: the registration hook the support library calls and the
// exported hint that asks hybrid-graphics laptops for the discrete GPU.
#include <plugin/BrellixPluginFactory.h>

#include <cstdint>

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    ids.push_back(&BrellixCore::plugin_factory());
}

// Read by the NVIDIA driver by this exact name (exported from the binary).
extern "C" __attribute__((visibility("default"))) const std::uint32_t NvOptimusEnablementCuda = 1;
