#pragma once

// Environment look-ups with their Linux fallbacks: variables, the per-user data folder and the
// machine-wide data folder.

#include <filesystem>
#include <optional>
#include <string>

namespace BrellixCore::platform {

// The value of an environment variable, or nothing when it is unset or empty.
std::optional<std::string> environment_variable(const char* name);

// The per-user folder for data the program writes (its log files): `LOCALAPPDATA` when set;
// otherwise the XDG state folder, `$XDG_STATE_HOME` (an absolute path) or `$HOME/.local/state`.
// Nothing when none of these is available.
std::optional<std::filesystem::path> local_app_data_folder();

// The machine-wide folder of installed read-only data: `ProgramData` when set, else "/usr/share".
std::filesystem::path program_data_folder();

}  // namespace BrellixCore::platform
