/*
 * Returns a new BrellixOSCDescriptor as the effect's overlay descriptor.
 */
#include <overlay/BrellixOSC.h>
#include <plugin/BrellixPluginFactory.h>

namespace BrellixCore {

OFX::EffectOverlayDescriptor* make_overlay_descriptor()
{
    return new BrellixOSCDescriptor;
}

}  // namespace BrellixCore
