// What a host sees when the effect cannot start: no resources to describe with, or an instance
// whose camera registry lacks even the fallback profile. Each test loads the bundle itself, with
// its own resource tree, in its own process.

#include "brellix_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace brellix_e2e {
namespace {

using ::testing::HasSubstr;

fs::path log_folder(const fs::path& state)
{
    return state / "Sebrant" / "Logs";
}

TEST(Start, DescribeFailsWithoutResources)
{
    const test_support::temp_folder root{"brellix-e2e"};
    test_support::scoped_environment environment;
    environment.set("ProgramData", (root.path() / "empty").string());
    environment.set("LOCALAPPDATA", (root.path() / "state").string());
    EXPECT_THROW(ofxhost::Plugin::load(bundle_path), ofxhost::HostError);
    const std::vector<std::string> fatal = lines_starting(newest_log_text(log_folder(root.path() / "state")),
                                                          "[FTL] PluginFactory::createInstance: ");
    EXPECT_EQ(fatal.size(), 1u);
}

TEST(Start, InstanceWithoutFallbackProfileIsNotCreated)
{
    const test_support::temp_folder root{"brellix-e2e"};
    BrellixCore::resgen::generate_tree(root.path() / "data", {.film_stocks = {0}, .cameras = {2, 3}});
    test_support::scoped_environment environment;
    environment.set("ProgramData", (root.path() / "data").string());
    environment.set("LOCALAPPDATA", (root.path() / "state").string());
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle_path);
    EXPECT_THROW(plugin.create_instance(), ofxhost::HostError);
    EXPECT_THAT(newest_log_text(log_folder(root.path() / "state")),
                HasSubstr("[FTL] PluginFactory::createInstance: The camera list lacks profile 1\n"));
}

// Linux has no per-user application data variable: the log goes to the state folder instead, and
// describing never fails for want of it.
TEST(Start, DescribeWithoutLocalAppDataLogsInTheStateFolder)
{
    const test_support::temp_folder root{"brellix-e2e"};
    BrellixCore::resgen::generate_tree(root.path() / "data", {.film_stocks = {0}, .cameras = {1}});
    test_support::scoped_environment environment;
    environment.set("ProgramData", (root.path() / "data").string());
    environment.set("LOCALAPPDATA", std::nullopt);
    environment.set("XDG_STATE_HOME", (root.path() / "xdg").string());
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle_path);
    EXPECT_THAT(newest_log_text(log_folder(root.path() / "xdg")),
                HasSubstr("[INF] PluginFactory: Palvoro Brellix (3.68)"));
}

// A log folder that cannot be made: the effect still describes and makes instances, and its log
// lines, after one naming the folder and the error, go to standard error.
TEST(Start, DescribeWithAnUnwritableLogFolderLogsToStandardError)
{
    const test_support::temp_folder root{"brellix-e2e"};
    BrellixCore::resgen::generate_tree(root.path() / "data", {.film_stocks = {0}, .cameras = {1}});
    std::ofstream(root.path() / "Sebrant") << "a file where the maker folder belongs";
    test_support::scoped_environment environment;
    environment.set("ProgramData", (root.path() / "data").string());
    environment.set("LOCALAPPDATA", root.path().string());

    ::testing::internal::CaptureStderr();
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle_path);
    EXPECT_NO_THROW(plugin.create_instance());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, ::testing::StartsWith("[ERR] logging: Cannot write log files in " +
                                              log_folder(root.path()).string() + ": "));
    EXPECT_THAT(errors, HasSubstr("\n[INF] PluginFactory: Palvoro Brellix (3.68)\n"));
}

}  // namespace
}  // namespace brellix_e2e
