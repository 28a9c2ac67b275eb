/*
 * Tests that BrellixCore::init_logging picks its log folder from LOCALAPPDATA, XDG_STATE_HOME or
 * HOME, names the log after the time of the call, archives logs left by earlier runs, writes to
 * standard error when the folder cannot be made, does not overwrite a log named for the same
 * second, and throws when none of the variables is set. The fixture clears all three variables, so
 * each test sets only the one it examines. Tests that read files call init_logging, log with
 * log_message, then call wait_for_log_housekeeping before reading, so the files are complete when
 * read.
 */
#include "log_folder.h"

#include <test_support/scoped_environment.h>

#include <colorscience/logger.h>

#include <gmock/gmock.h>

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
        // With none of these set, init_logging throws, which FailsWithoutAPerUserDataFolder relies
        // on; every other test sets exactly one itself.
        for (const char* name : {"LOCALAPPDATA", "XDG_STATE_HOME", "HOME"}) {
            environment_.set(name, std::nullopt);
        }
    }
    void TearDown() override
    {
        // Lets any housekeeping started by init_logging finish before the base fixture's temporary
        // folder is removed, which happens after TearDown.
        BrellixCore::wait_for_log_housekeeping();
        // Close this test's log file before its folder goes.
        EXPECT_THROW(BrellixCore::open_log_file((folder_ / "missing" / "log.txt").string()),
                     std::invalid_argument);
    }

    // Holds the fixture-wide variable changes; the first test also makes per-case changes with
    // local scoped_environment objects.
    test_support::scoped_environment environment_;
};

// The log files in a folder: the prefix, a time stamp "YYYY-MM-DD-hh-mm-ss" and ".txt"
// (archives are the prefix, two digits and ".txt").
std::vector<std::string> logs_in(const fs::path& folder)
{
    std::vector<std::string> logs;
    for (const auto& name : file_names(folder)) {
        // 23 is the 19-character time stamp plus ".txt". Archives such as the prefix plus "01.txt"
        // add only 6 characters and are left out, while suffixed names such as "...-2.txt" are
        // longer and are kept.
        if (name.starts_with(BrellixCore::log_file_prefix) &&
            name.size() >= BrellixCore::log_file_prefix.size() + 23) {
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
    // HOME alone gives a deeper path, with ".local/state" inserted before the maker's folder.
    const folder_case cases[] = {
        {"LOCALAPPDATA", (folder_ / "local").string(), folder_ / "local" / "Sebrant" / "Logs"},
        {"XDG_STATE_HOME", (folder_ / "state").string(), folder_ / "state" / "Sebrant" / "Logs"},
        {"HOME", (folder_ / "home").string(), folder_ / "home" / ".local" / "state" / "Sebrant" / "Logs"},
    };
    // Each case calls init_logging again with only its own variable set, so each log lands in a
    // fresh folder that should hold exactly one file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // Sets the variable for this iteration only.
        const test_support::scoped_environment variable(c.variable, c.value);
        // The name's stamp has whole-second resolution, so clock readings taken before and after
        // the call bracket it.
        const std::time_t before = std::time(nullptr);
        BrellixCore::init_logging();
        const std::time_t after = std::time(nullptr);
        // Level 3 is written as "[INF]", as the expected file text shows.
        BrellixCore::log_message(3, "test", __FILE__, __LINE__, "into %s", c.variable);
        BrellixCore::wait_for_log_housekeeping();

        const auto logs = logs_in(c.expected_folder);
        ASSERT_EQ(logs.size(), 1u);
        // Comparing the whole sorted folder with the one log shows that no archive or other file
        // was created.
        EXPECT_EQ(file_names(c.expected_folder), logs);  // No archive: nothing older to merge.
        EXPECT_EQ(read_text(c.expected_folder / logs[0]),
                  std::string("[INF] test: into ") + c.variable + "\n");
        // Named after the local time of the set-up (the tests run in UTC).
        EXPECT_EQ(logs[0], log_name(BrellixCore::parse_log_timestamp(logs[0])));
        // Together with the next check, the stamp lies between the two clock readings.
        EXPECT_GE(BrellixCore::parse_log_timestamp(logs[0]), before);
        EXPECT_LE(BrellixCore::parse_log_timestamp(logs[0]), after);
    }
}

TEST_F(InitLoggingTest, HousekeepingMergesLogsOfEarlierRuns)
{
    environment_.set("LOCALAPPDATA", folder_.string());
    const fs::path logs_folder = folder_ / "Sebrant" / "Logs";
    fs::create_directories(logs_folder);
    // With TZ=UTC set by the base fixture, this is the name a run at that moment would have had.
    const std::string earlier = log_name(946684800);  // 1 January 2000
    write_text(logs_folder / earlier, "earlier run\n");

    // Housekeeping must find the earlier log and turn it into the first archive.
    BrellixCore::init_logging();
    BrellixCore::wait_for_log_housekeeping();

    // The archive holds the old log's file name on a line of its own, followed by that log's text.
    EXPECT_EQ(read_text(logs_folder / archive_name(1)), earlier + "\nearlier run\n");
    const auto logs = logs_in(logs_folder);
    ASSERT_EQ(logs.size(), 1u);
    // Only one time-stamped log remains, and it is not the old one, which was moved into the
    // archive.
    EXPECT_NE(logs[0], earlier);
}

TEST_F(InitLoggingTest, ALogFolderThatCannotBeWrittenSendsTheLinesToStandardError)
{
    // Files where the folders should be: no process, not even root's, can create the log there.
    const struct {
        const char* blocker;
        fs::path folder;
    } cases[] = {
        {"Sebrant", folder_ / "Sebrant" / "Logs"},
        {"Sebrant/Logs", folder_ / "Sebrant" / "Logs"},
    };
    environment_.set("LOCALAPPDATA", folder_.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocker);
        // Removes the previous case's blocker, so each case starts without a "Sebrant" entry.
        fs::remove_all(folder_ / "Sebrant");
        // For "Sebrant" the parent is the temporary folder itself; for "Sebrant/Logs" this creates
        // "Sebrant" as a real folder.
        fs::create_directories((folder_ / c.blocker).parent_path());
        // A plain file on the path makes creating the log folder fail with "Not a directory".
        write_text(folder_ / c.blocker, "not a folder");

        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // A log folder that cannot be written is reported, not thrown.
        EXPECT_NO_THROW(BrellixCore::init_logging());
        // Level 1 is written as "[ERR]"; this line must reach both captured streams.
        BrellixCore::log_message(1, "test", __FILE__, __LINE__, "still heard");
        const std::string output = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        // One line names the folder and the error; the log lines follow it there.
        const std::string first_line = errors.substr(0, errors.find('\n'));
        // Both cases expect the same folder in the message, whichever component is blocked.
        EXPECT_THAT(first_line, ::testing::StartsWith("[ERR] logging: Cannot write log files in " +
                                                      c.folder.string() + ": "));
        EXPECT_THAT(first_line, ::testing::HasSubstr("Not a directory"));
        // Everything after the first newline of standard error must be exactly the logged line, so
        // nothing else is written there.
        EXPECT_EQ(errors.substr(first_line.size() + 1), std::string("[ERR] test: still heard\n"));
        // Standard output only has to contain the line.
        EXPECT_THAT(output, ::testing::HasSubstr("[ERR] test: still heard\n"));
    }
}

TEST_F(InitLoggingTest, ALogNameTakenInTheSameSecondGetsASuffixAndNoLogIsOverwritten)
{
    environment_.set("LOCALAPPDATA", folder_.string());
    const fs::path logs_folder = folder_ / "Sebrant" / "Logs";
    fs::create_directories(logs_folder);
    // Other processes' logs under the names of this second and the next few.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // Five seconds are covered so the names are still taken if the clock moves on before
    // init_logging runs; for each second both the plain name and its "-1" variant are written, ten
    // files in all.
    for (std::time_t second = now; second < now + 5; ++second) {
        const std::string name = log_name(second);
        taken.push_back(name);
        // Drops ".txt" (4 characters) and appends "-1.txt", so a name ending "-00-00-00.txt"
        // becomes one ending "-00-00-00-1.txt".
        taken.push_back(name.substr(0, name.size() - 4) + "-1.txt");
    }
    for (const std::string& name : taken) write_text(logs_folder / name, "other process\n");

    // With the plain and "-1" names of its second already taken, the new log must take "-2".
    BrellixCore::init_logging();
    BrellixCore::log_message(3, "test", __FILE__, __LINE__, "mine");
    BrellixCore::wait_for_log_housekeeping();

    // Each other process's file must keep its text.
    for (const std::string& name : taken) EXPECT_EQ(read_text(logs_folder / name), "other process\n") << name;
    std::vector<std::string> mine;
    for (const std::string& name : logs_in(logs_folder)) {
        // The new log is found by its contents, since its name is what is being checked.
        if (read_text(logs_folder / name) == "[INF] test: mine\n") mine.push_back(name);
    }
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_THAT(mine[0], ::testing::EndsWith("-2.txt"));
    // parse_log_timestamp must read the stamp despite the "-2" suffix.
    EXPECT_GE(BrellixCore::parse_log_timestamp(mine[0]), now);
}

TEST_F(InitLoggingTest, FailsWithoutAPerUserDataFolder)
{
    // SetUp cleared all three variables, so no folder can be derived.
    try {
        BrellixCore::init_logging();
        // Reached only if init_logging returned normally.
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Failed to get local application data folder!");
    }
}

}  // namespace
