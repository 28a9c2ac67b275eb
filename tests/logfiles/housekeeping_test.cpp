/*
 * Tests the pass that merges finished log files into numbered archives and deletes them, in a
 * temporary folder. Each test writes a current log and older logs named by their start time
 * relative to it, runs consolidate_logs one or more times, and checks the archive contents, the
 * files left behind and the error lines printed to stdout. The cases cover merge order, the
 * one-minute age rule, files that are not logs, the half-million-line limit, keeping five
 * archives, failed renames and copies, locks, stopping, archives that cannot be opened, and
 * parsing log names.
 */
#include "log_folder.h"

#include <platform/file.h>
#include <platform/file_lock.h>
#include <test_support/child_process.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace logfiles_test;
using BrellixCore::consolidate_logs;
using BrellixCore::parse_log_timestamp;

// 09:05:07 on 31 January 2025 (UTC): when the current log of these tests was started.
std::time_t current_log_start()
{
    std::tm start{};
    start.tm_year = 2025 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 31;
    start.tm_hour = 9;
    start.tm_min = 5;
    start.tm_sec = 7;
    // timegm reads the fields as UTC, so the value does not depend on the machine's time zone.
    return timegm(&start);
}

// Older logs are named relative to the current one.
class HousekeepingTest : public LogFolderTest {
protected:
    void SetUp() override
    {
        LogFolderTest::SetUp();
        start_ = current_log_start();
        current_ = folder_ / log_name(start_);
        // The tests expect the current log to stay in place with this content.
        write_text(current_, "current\n");
    }

    // Writes a log started `seconds` before the current one and returns its name.
    std::string old_log(long seconds, const std::string& content)
    {
        // A negative argument names a log that starts after the current one.
        const std::string name = log_name(start_ - seconds);
        write_text(folder_ / name, content);
        return name;
    }

    std::string archive(int number) const { return read_text(folder_ / archive_name(number)); }
    void run() { consolidate_logs(folder_, current_); }

    std::time_t start_ = 0;
    fs::path current_;
};

TEST_F(HousekeepingTest, MergesOlderLogsOldestFirstAndDeletesThem)
{
    // Each merged log appears as its name on a line followed by its content, with a final newline
    // added if it is missing. The empty log still adds its name line.
    const std::string oldest = old_log(86400, "a\n\nb");  // Last line without its newline.
    const std::string empty = old_log(3600, "");
    const std::string newest = old_log(60, "c\n");
    run();

    EXPECT_EQ(archive(1), oldest + "\na\n\nb\n" + empty + "\n" + newest + "\nc\n");
    EXPECT_EQ(file_names(folder_), (std::vector<std::string>{archive_name(1), current_.filename().string()}));
    EXPECT_EQ(read_text(current_), "current\n");
}

TEST_F(HousekeepingTest, MergesLogsOfOneSecondInTheOrderTheyWereStarted)
{
    // Processes started in one second name their logs "<stamp>.txt", "<stamp>-1.txt", ...
    const std::string first = old_log(3600, "first\n");
    // Drops the four characters of ".txt" to get the bare time stamp.
    const std::string stem = first.substr(0, first.size() - 4);
    // The suffixes are written out of order, and sorting them as text would put -10 before -2. The
    // expected archive instead orders them numerically, after the log with no suffix.
    for (const int suffix : {10, 2, 1})
        write_text(folder_ / (stem + "-" + std::to_string(suffix) + ".txt"),
                   "-" + std::to_string(suffix) + "\n");
    const std::string later = old_log(60, "later\n");
    run();

    EXPECT_EQ(archive(1), first + "\nfirst\n" + stem + "-1.txt\n-1\n" + stem + "-2.txt\n-2\n" + stem +
                              "-10.txt\n-10\n" + later + "\nlater\n");
    EXPECT_EQ(file_names(folder_), (std::vector<std::string>{archive_name(1), current_.filename().string()}));
}

TEST_F(HousekeepingTest, MergesNothingUntilTheNewestOlderLogIsAMinuteOld)
{
    struct age_case {
        long newest_age;  // Seconds; negative: a log named after the current one (clock set back).
        bool merged;
    };
    // At 59 s, and for a newest log named an hour after the current one, nothing is merged, not
    // even the week-old log, so three files remain. At 60 s both old logs are merged, leaving the
    // archive and the current log.
    for (const age_case c : {age_case{59, false}, age_case{-3600, false}, age_case{60, true}}) {
        SCOPED_TRACE(c.newest_age);
        // Each case starts from an empty folder holding only the current log.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        write_text(current_, "current\n");
        old_log(7 * 86400, "much older\n");
        old_log(c.newest_age, "newest\n");
        run();
        EXPECT_EQ(fs::exists(folder_ / archive_name(1)), c.merged);
        EXPECT_EQ(file_names(folder_).size(), c.merged ? 2u : 3u);
    }
}

TEST_F(HousekeepingTest, LeavesFilesThatAreNotLogsOrArchivesAlone)
{
    const std::string prefix(BrellixCore::log_file_prefix);
    const std::vector<std::string> strangers = {
        prefix + "2025-01-01-00-00-00.log",  // another extension
        prefix + "001.txt",                  // three-digit archive number
        prefix + "2025-1-01-00-00-00.txt",   // malformed time stamp
        "2025-01-01-00-00-00.txt",           // no prefix
    };
    for (const auto& name : strangers) {
        write_text(folder_ / name, "keep\n");
    }
    // A folder and a symlink carrying log names are not merged either, and both must still exist
    // afterwards.
    fs::create_directory(folder_ / log_name(start_ - 7200));  // A folder with a log's name.
    fs::create_symlink(folder_ / strangers[0], folder_ / log_name(start_ - 3600));
    const std::string log = old_log(120, "merged\n");
    run();

    // Only the one real log reaches the archive.
    EXPECT_EQ(archive(1), log + "\nmerged\n");
    for (const auto& name : strangers) {
        EXPECT_EQ(read_text(folder_ / name), "keep\n") << name;
    }
    EXPECT_TRUE(fs::is_directory(folder_ / log_name(start_ - 7200)));
    EXPECT_TRUE(fs::is_symlink(folder_ / log_name(start_ - 3600)));
}

TEST_F(HousekeepingTest, StartsANewArchiveOnlyOnceTheLastHoldsHalfAMillionLines)
{
    struct limit_case {
        std::size_t lines_in_archive_3;
        int archive_of_big_log;
        int archive_of_next_log;
    };
    // The count is compared before each log only: a log of a million lines joins an archive one
    // line short of the limit, and the log after it starts the next archive.
    for (const limit_case c : {limit_case{499999, 3, 4}, limit_case{500000, 4, 5}}) {
        SCOPED_TRACE(c.lines_in_archive_3);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        write_text(current_, "current\n");
        write_text(folder_ / archive_name(1), "one\n");
        write_text(folder_ / archive_name(2), "two\n");
        // A string of n newlines counts as n lines.
        const std::string archive_3(c.lines_in_archive_3, '\n');
        write_text(folder_ / archive_name(3), archive_3);
        // The big log alone is over the limit, so whichever archive it joins is full for the log
        // after it.
        const std::string big = old_log(7200, std::string(1000000, '\n'));
        const std::string next = old_log(3600, "next\n");
        run();

        const std::string expected_big = big + "\n" + std::string(1000000, '\n');
        const std::string expected_next = next + "\nnext\n";
        if (c.archive_of_big_log == 3) {
            EXPECT_EQ(archive(3), archive_3 + expected_big);
        } else {
            EXPECT_EQ(archive(3), archive_3);
            EXPECT_EQ(archive(c.archive_of_big_log), expected_big);
        }
        EXPECT_EQ(archive(c.archive_of_next_log), expected_next);
        // What is left is the archives plus the current log.
        EXPECT_EQ(file_names(folder_).size(), static_cast<std::size_t>(c.archive_of_next_log) + 1);
    }
}

TEST_F(HousekeepingTest, KeepsTheNewestFiveArchivesNumberedFromOne)
{
    for (int number = 1; number <= 4; ++number) {
        write_text(folder_ / archive_name(number), "archive " + std::to_string(number) + "\n");
    }
    // Archive 05 at the limit calls for a sixth. So 01 is dropped, the others move down one
    // number, and the new log becomes archive 05.
    const std::string full(500000, '\n');
    write_text(folder_ / archive_name(5), full);
    const std::string log = old_log(600, "newest\n");
    run();

    EXPECT_EQ(archive(1), "archive 2\n");
    EXPECT_EQ(archive(2), "archive 3\n");
    EXPECT_EQ(archive(3), "archive 4\n");
    EXPECT_EQ(archive(4), full);
    EXPECT_EQ(archive(5), log + "\nnewest\n");
    EXPECT_FALSE(fs::exists(folder_ / archive_name(6)));
}

TEST_F(HousekeepingTest, AFailedRenameLosesNoArchive)
{
    // Archive 01's name is taken by a folder, so 02 cannot move down; 03 must then not replace 02.
    fs::create_directory(folder_ / archive_name(1));
    write_text(folder_ / archive_name(2), "two\n");
    write_text(folder_ / archive_name(3), "three\n");
    const std::string log = old_log(600, "merged\n");
    ::testing::internal::CaptureStdout();
    run();
    const std::string output = ::testing::internal::GetCapturedStdout();

    const auto path = [this](int number) {
        return (folder_ / archive_name(number)).string();
    };
    // Both failed renames are reported and the pass carries on. With 02 still in place, the log is
    // appended to 03.
    EXPECT_EQ(output, "[ERR] logging: Failed to rename the file: " + path(2) + " to " + path(1) +
                          ". Error: File exists\n"
                          "[ERR] logging: Failed to rename the file: " +
                          path(3) + " to " + path(2) + ". Error: File exists\n");
    EXPECT_EQ(archive(2), "two\n");
    EXPECT_EQ(archive(3), "three\n" + log + "\nmerged\n");
    EXPECT_TRUE(fs::is_directory(folder_ / archive_name(1)));
}

TEST_F(HousekeepingTest, LeavesLogsThatAnotherWriterHoldsLocked)
{
    const std::string dead = old_log(7200, "dead\n");
    const std::string live = old_log(3600, "live\n");
    {
        BrellixCore::platform::unique_fd writer =
            BrellixCore::platform::open_file(folder_ / live, O_WRONLY | O_APPEND);
        // While the newer log is locked, the pass merges only the older one and leaves the locked
        // log as it was.
        ASSERT_TRUE(BrellixCore::platform::try_lock_exclusive(writer.get()));
        run();
        EXPECT_EQ(archive(1), dead + "\ndead\n");
        EXPECT_EQ(read_text(folder_ / live), "live\n");
    }
    run();  // The writer has gone: now it is merged.
    EXPECT_EQ(archive(1), dead + "\ndead\n" + live + "\nlive\n");
    EXPECT_FALSE(fs::exists(folder_ / live));
}

TEST_F(HousekeepingTest, AFolderAnotherPassIsTidyingIsLeftToIt)
{
    const std::string log = old_log(600, "x\n");
    {
        BrellixCore::platform::unique_fd other_pass =
            BrellixCore::platform::open_file(folder_, O_RDONLY | O_DIRECTORY);
        // With the folder itself locked, the pass leaves everything: the log stays and no archive
        // is created.
        ASSERT_TRUE(BrellixCore::platform::try_lock_exclusive(other_pass.get()));
        run();
        EXPECT_TRUE(fs::exists(folder_ / log));
        EXPECT_FALSE(fs::exists(folder_ / archive_name(1)));
    }
    run();
    EXPECT_FALSE(fs::exists(folder_ / log));
}

TEST_F(HousekeepingTest, ALogWhoseCopyFailedIsKeptAndTheArchiveRestored)
{
    write_text(folder_ / archive_name(1), "earlier\n");
    const std::string log_content(100000, 'l');
    const std::string log = old_log(600, log_content);

    // Writes past 4 KiB fail with EFBIG while the limit is lowered.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // 4096 bytes is enough for the short archive but not for the 100000-byte log appended to it.
    lowered.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    ::testing::internal::CaptureStdout();
    run();
    const std::string output = ::testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(output, "[ERR] logging: " + (folder_ / archive_name(1)).string() + ": File too large\n");
    EXPECT_EQ(read_text(folder_ / log), log_content);
    // The archive is cut back to its earlier content, so no partial copy remains and the retry
    // adds the log only once.
    EXPECT_EQ(archive(1), "earlier\n");

    run();  // With room again, the log is merged once.
    EXPECT_EQ(archive(1), "earlier\n" + log + "\n" + log_content + "\n");
    EXPECT_FALSE(fs::exists(folder_ / log));
}

TEST_F(HousekeepingTest, AStoppedPassMergesNoFurtherLogButKeepsArchivesTidy)
{
    for (int number = 2; number <= 7; ++number) {  // A gap at 01 and one archive too many.
        write_text(folder_ / archive_name(number), std::to_string(number) + "\n");
    }
    const std::string log = old_log(600, "x\n");
    std::stop_source unloading;
    // The stop is requested before the call. The pass merges nothing but still renumbers the
    // archives, so 02 to 07 become 01 to 05 holding 3 to 7, and the oldest is dropped.
    unloading.request_stop();
    consolidate_logs(folder_, current_, unloading.get_token());

    EXPECT_EQ(read_text(folder_ / log), "x\n");
    for (int number = 1; number <= 5; ++number) {
        EXPECT_EQ(archive(number), std::to_string(number + 2) + "\n");
    }
    EXPECT_FALSE(fs::exists(folder_ / archive_name(6)));
}

// Anything but a regular file at the next archive's name (a folder, a FIFO no process reads) is
// refused, naming it, without waiting on it: the pass ends saying so, the log is kept, and a later
// pass does the same. Run in a child, so that a pass that waits fails the test instead of hanging it.
TEST_F(HousekeepingTest, AnArchiveThatCannotBeOpenedEndsThePassWithTheLogKept)
{
    const fs::path next = folder_ / archive_name(1);
    const struct {
        const char* what;
        int (*make)(const char*);
        std::string said;
    } cases[] = {
        {"a folder", [](const char* name) { return ::mkdir(name, 0700); }, "Is a directory"},
        {"a FIFO", [](const char* name) { return ::mkfifo(name, 0600); }, "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder or FIFO takes archive 01's name for this case, and it is removed at the end of
        // the case.
        ASSERT_EQ(c.make(next.c_str()), 0);
        const std::string log = old_log(600, "kept\n");
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                // Both passes must print the same error line, so a refused archive leaves nothing
                // behind that changes a later pass.
                for (int pass = 0; pass < 2; ++pass) {
                    ::testing::internal::CaptureStdout();
                    run();
                    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                              "[ERR] logging: Error opening file " + next.string() + ": " + c.said + " (" +
                                  next.string() + " is " + c.what + "; it is not opened)\n");
                }
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(end.passed()) << end.describe();
        EXPECT_EQ(read_text(folder_ / log), "kept\n");
        fs::remove(next);
    }
}

TEST_F(HousekeepingTest, AnUnreadableFolderIsLoggedNotThrown)
{
    ::testing::internal::CaptureStdout();
    // A missing folder produces an error line on stdout, not an exception; only the prefix of that
    // line is checked.
    consolidate_logs(folder_ / "missing", current_);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("[ERR] logging: ", 0), 0u) << output;
}

TEST(LogTimestamp, ParsesTheLocalTimeInALogPath)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t expected = current_log_start();
    const std::string prefix(BrellixCore::log_file_prefix);
    EXPECT_EQ(parse_log_timestamp("/var/logs/" + prefix + "2025-01-31-09-05-07.txt"), expected);
    EXPECT_EQ(parse_log_timestamp(prefix + "2025-01-31-09-05-07.txt"), expected);
    // A log started in a second whose name was taken carries a suffix.
    EXPECT_EQ(parse_log_timestamp("/var/logs/" + prefix + "2025-01-31-09-05-07-1.txt"), expected);
    EXPECT_EQ(parse_log_timestamp(prefix + "2025-01-31-09-05-07-9999.txt"), expected);

    // Rejected names: a one-digit field, another extension, an archive name, no prefix, suffix 0,
    // a leading zero, an empty suffix, five digits, a letter, and a second suffix. Each must throw
    // std::runtime_error with the same message.
    for (const std::string& bad :
         {prefix + "2025-01-31-09-05-7.txt", prefix + "2025-01-31-09-05-07.log", prefix + "01.txt",
          std::string("2025-01-31-09-05-07.txt"), prefix + "2025-01-31-09-05-07-0.txt",
          prefix + "2025-01-31-09-05-07-01.txt", prefix + "2025-01-31-09-05-07-.txt",
          prefix + "2025-01-31-09-05-07-10000.txt", prefix + "2025-01-31-09-05-07-1a.txt",
          prefix + "2025-01-31-09-05-07-1-1.txt"}) {
        try {
            parse_log_timestamp(bad);
            // Getting here means the name was accepted without an exception.
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "Invalid filename format.");
        }
    }
}

}  // namespace
