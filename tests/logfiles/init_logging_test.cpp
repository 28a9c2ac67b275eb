#include "log_folder.h"

#include <test_support/scoped_environment.h>

#include <colorscience/logger.h>

#include <ctime>
#include <optional>
#include <stdexcept>

namespace {

using namespace logfiles_test;

// Starts with none of the variables that name the log folder.
class InitLoggingTest : public LogFolderTest {
protected:
    void SetUp() override
    {
        LogFolderTest::SetUp();
        for (const char* name : {"LOCALAPPDATA", "XDG_STATE_HOME", "HOME"}) {
            environment_.set(name, std::nullopt);
        }
    }
    void TearDown() override
    {
        BrellixCore::wait_for_log_housekeeping();
        // Close this test's log file before its folder goes.
        EXPECT_THROW(BrellixCore::open_log_file((folder_ / "missing" / "log.txt").string()),
                     std::invalid_argument);
    }

    test_support::scoped_environment environment_;
};

// The log files in a folder: the prefix, a time stamp "YYYY-MM-DD-hh-mm-ss" and ".txt"
// (archives are the prefix, two digits and ".txt").
std::vector<std::string> logs_in(const fs::path& folder)
{
    std::vector<std::string> logs;
    for (const auto& name : file_names(folder)) {
        if (name.starts_with(BrellixCore::log_file_prefix) &&
            name.size() == BrellixCore::log_file_prefix.size() + 23) {
            logs.push_back(name);
        }
    }
    return logs;
}

TEST_F(InitLoggingTest, StartsATimeStampedLogInTheMakersLogFolder)
{
    struct folder_case {
        const char* variable;
        std::string value;
        fs::path expected_folder;
    };
    const folder_case cases[] = {
        {"LOCALAPPDATA", (folder_ / "local").string(), folder_ / "local" / "Sebrant" / "Logs"},
        {"XDG_STATE_HOME", (folder_ / "state").string(), folder_ / "state" / "Sebrant" / "Logs"},
        {"HOME", (folder_ / "home").string(), folder_ / "home" / ".local" / "state" / "Sebrant" / "Logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const test_support::scoped_environment variable(c.variable, c.value);
        const std::time_t before = std::time(nullptr);
        BrellixCore::init_logging();
        const std::time_t after = std::time(nullptr);
        BrellixCore::log_message(3, "test", __FILE__, __LINE__, "into %s", c.variable);
        BrellixCore::wait_for_log_housekeeping();

        const auto logs = logs_in(c.expected_folder);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(file_names(c.expected_folder), logs);  // No archive: nothing older to merge.
        EXPECT_EQ(read_text(c.expected_folder / logs[0]),
                  std::string("[INF] test: into ") + c.variable + "\n");
        // Named after the local time of the set-up (the tests run in UTC).
        EXPECT_EQ(logs[0], log_name(BrellixCore::parse_log_timestamp(logs[0])));
        EXPECT_GE(BrellixCore::parse_log_timestamp(logs[0]), before);
        EXPECT_LE(BrellixCore::parse_log_timestamp(logs[0]), after);
    }
}

TEST_F(InitLoggingTest, HousekeepingMergesLogsOfEarlierRuns)
{
    environment_.set("LOCALAPPDATA", folder_.string());
    const fs::path logs_folder = folder_ / "Sebrant" / "Logs";
    fs::create_directories(logs_folder);
    const std::string earlier = log_name(946684800);  // 1 January 2000
    write_text(logs_folder / earlier, "earlier run\n");

    BrellixCore::init_logging();
    BrellixCore::wait_for_log_housekeeping();

    EXPECT_EQ(read_text(logs_folder / archive_name(1)), earlier + "\nearlier run\n");
    const auto logs = logs_in(logs_folder);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0], earlier);
}

TEST_F(InitLoggingTest, FailsWithoutAPerUserDataFolder)
{
    try {
        BrellixCore::init_logging();
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Failed to get local application data folder!");
    }
}

}  // namespace
