#include <plugin/BrellixPlugin.h>

namespace BrellixCore {

void BrellixPlugin::export_lut(double) {}

}  // namespace BrellixCore
