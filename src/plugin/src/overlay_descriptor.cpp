#include <plugin/BrellixPluginFactory.h>

namespace BrellixCore {

// No overlay yet: the on-screen controls' module replaces this definition with one that returns a
// new BrellixOSCDescriptor.
OFX::EffectOverlayDescriptor* make_overlay_descriptor()
{
    return nullptr;
}

}  // namespace BrellixCore
