#pragma once

// The version numbers an effect instance carries in the host's project: a newly applied effect
// (both at their default -1) is stamped; an instance loaded from a project keeps its numbers.

namespace BrellixCore {

inline constexpr int unstamped_version = -1;

// "Compatibility Version Number": 3 for a new instance, else as stored.
constexpr int stamped_compatibility_version(int stored)
{
    return stored == unstamped_version ? 3 : stored;
}

// "Plugin Version Number": 1 for a new instance and for the range's top (10000), else as stored.
constexpr int stamped_plugin_version(int stored)
{
    return stored == unstamped_version || stored == 10000 ? 1 : stored;
}

}  // namespace BrellixCore
