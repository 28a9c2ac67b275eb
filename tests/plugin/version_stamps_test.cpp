// Version stamps: a new instance gets them; a project's stored numbers stay.

#include <plugin/version_stamps.h>

#include <gtest/gtest.h>

namespace BrellixCore {
namespace {

TEST(VersionStamps, NewInstancesAreStampedAndStoredNumbersKept)
{
    struct Case {
        int stored_compatibility, stored_plugin, compatibility, plugin;
    };
    const Case cases[] = {
        {-1, -1, 3, 1},    // newly applied
        {2, 1, 2, 1},      // loaded from a project
        {3, 10000, 3, 1},  // the range's top reads as unstamped
        {0, 7, 0, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stamped_compatibility_version(c.stored_compatibility), c.compatibility);
        EXPECT_EQ(stamped_plugin_version(c.stored_plugin), c.plugin);
    }
}

}  // namespace
}  // namespace BrellixCore
