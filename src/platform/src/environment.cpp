/*
 * Reads environment variables, treating unset and empty ones alike as absent, and picks data
 * folders from them through fallback chains. The per-user folder may be missing, while the shared
 * one always has a fixed fallback.
 */
#include <platform/environment.h>

#include <cstdlib>

namespace BrellixCore::platform {

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so callers never build a path from an empty string.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> local_app_data_folder()
{
    if (auto folder = environment_variable("LOCALAPPDATA")) {
        return std::filesystem::path(*folder);
    }
    // The XDG base-directory rules ignore a relative $XDG_STATE_HOME.
    if (auto state = environment_variable("XDG_STATE_HOME");
        state && std::filesystem::path(*state).is_absolute()) {
        return std::filesystem::path(*state);
    }
    if (auto home = environment_variable("HOME")) {
        // For example, HOME=/home/u gives /home/u/.local/state.
        return std::filesystem::path(*home) / ".local" / "state";
    }
    return std::nullopt;
}

std::filesystem::path program_data_folder()
{
    if (auto folder = environment_variable("ProgramData")) {
        return std::filesystem::path(*folder);
    }
    return "/usr/share";
}

}  // namespace BrellixCore::platform
