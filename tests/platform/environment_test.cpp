/*
 * These tests set environment variables in a scoped_environment, then call local_app_data_folder
 * or program_data_folder and check the folder they return. The cases show the order of lookup:
 * LOCALAPPDATA, then an absolute XDG_STATE_HOME, then HOME with ".local/state" added, where an
 * empty value counts as unset.
 */
#include <platform/environment.h>

#include <gtest/gtest.h>
#include <test_support/scoped_environment.h>

#include <optional>
#include <string>

namespace {

using BrellixCore::platform::local_app_data_folder;
using BrellixCore::platform::program_data_folder;

using test_support::scoped_environment;

// std::nullopt leaves the variable unset and "" sets it empty; expected is std::nullopt where no
// folder is found.
struct local_folder_case {
    const char* name;
    std::optional<std::string> local_app_data;
    std::optional<std::string> xdg_state_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

TEST(Environment, LocalAppDataFolderFallsBackInOrder)
{
    const local_folder_case cases[] = {
        {"LOCALAPPDATA wins", "/data/local", "/xdg/state", "/home/u", "/data/local"},
        {"empty LOCALAPPDATA is unset", "", "/xdg/state", "/home/u", "/xdg/state"},
        {"XDG state folder", std::nullopt, "/xdg/state", "/home/u", "/xdg/state"},
        {"relative XDG folder ignored", std::nullopt, "rel/state", "/home/u", "/home/u/.local/state"},
        {"home state folder", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/state"},
        {"nothing available", std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is declared inside the loop, so each case starts from its own settings.
        scoped_environment environment;
        environment.set("LOCALAPPDATA", c.local_app_data);
        environment.set("XDG_STATE_HOME", c.xdg_state_home);
        environment.set("HOME", c.home);
        const auto folder = local_app_data_folder();
        // ASSERT stops the case before *c.expected is read when only one side has a value.
        ASSERT_EQ(folder.has_value(), c.expected.has_value());
        if (folder) {
            EXPECT_EQ(folder->string(), *c.expected);
        }
    }
}

TEST(Environment, ProgramDataFolderDefaultsToSystemShare)
{
    {
        scoped_environment environment;
        environment.set("ProgramData", "/srv/data");
        EXPECT_EQ(program_data_folder().string(), "/srv/data");
    }
    // Both an unset and an empty ProgramData fall back to "/usr/share".
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        scoped_environment environment;
        environment.set("ProgramData", unset);
        EXPECT_EQ(program_data_folder().string(), "/usr/share");
    }
}

}  // namespace
