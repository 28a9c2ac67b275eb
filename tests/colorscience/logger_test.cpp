/*
 * Tests single-threaded logger behaviour. Each line is written as "[LVL] tag: message" to both
 * standard output and the open file, flushed line by line, with no length limit. A failed open
 * throws and closes the previous file, reopening a path truncates it, and messages that cannot be
 * formatted are dropped everywhere. The fixture's TearDown depends on the failed-open behaviour to
 * leave no file open between tests.
 */
#include <colorscience/logger.h>

#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using BrellixCore::log_message;
using BrellixCore::open_log_file;
using test_support::read_text;

class LoggerTest : public ::testing::Test {
protected:
    // Relies on a failed open closing the current file, as the failed-open test shows; the path
    // cannot exist because "missing" is never created in the temp folder.
    void TearDown() override
    {
        // Leave no log file of this test open for the next one.
        EXPECT_THROW(open_log_file((folder_ / "missing" / "x.txt").string()), std::invalid_argument);
    }

    const test_support::temp_folder temp_folder_{"brellix-logger"};
    // A reference into temp_folder_, valid because it is declared, and so initialised, after that
    // member.
    const fs::path& folder_ = temp_folder_.path();
};

struct line_case {
    const char* name;
    BrellixCore::log_level level;
    const char* tag;
    std::string message;  // Passed through "%s", so any text is allowed.
    std::string expected_line;
};

TEST_F(LoggerTest, EveryLineReachesStandardOutputAndTheFileAlike)
{
    const line_case cases[] = {
        {"fatal", 0, "CoreContext", "boom", "[FTL] CoreContext: boom\n"},
        {"error", 1, "gpu", "x", "[ERR] gpu: x\n"},
        {"warning", 2, "w", "y", "[WRN] w: y\n"},
        {"info", 3, "BrellixPlugin::render", "ok", "[INF] BrellixPlugin::render: ok\n"},
        {"debug", 4, "d", "z", "[DBG] d: z\n"},
        {"first unknown level", 5, "t", "m", "[???] t: m\n"},
        {"higher level", 7, "t", "m", "[???] t: m\n"},
        {"largest level", 0xffffffffu, "t", "m", "[???] t: m\n"},
        {"empty message", 3, "tag", "", "[INF] tag: \n"},
        {"percent in tag", 3, "100%s %d", "m", "[INF] 100%s %d: m\n"},
        {"message ending in newline", 3, "t", "m\n", "[INF] t: m\n\n"},
    };
    const fs::path log = folder_ / "log.txt";
    open_log_file(log.string());
    std::string expected_file;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        // Passing the message through "%s" keeps its text from being read as a format.
        log_message(c.level, c.tag, __FILE__, __LINE__, "%s", c.message.c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected_line);
        expected_file += c.expected_line;
        // Re-reading the file after each line shows that each write is flushed at once, since the
        // file is still open here.
        EXPECT_EQ(read_text(log), expected_file);  // Flushed with every line.
    }
}

TEST_F(LoggerTest, FormatsPrintfArgumentsOfAnyLength)
{
    const fs::path log = folder_ / "log.txt";
    open_log_file(log.string());
    // A line of over 100000 characters must come through whole on both outputs.
    const std::string long_text(100000, 'a');  // No fixed line length, no truncation.
    ::testing::internal::CaptureStdout();
    // Mixes integer, fixed-point, string and long-string conversions to show that ordinary printf
    // formatting applies.
    log_message(1, "load_resources", __FILE__, __LINE__, "%d %.2f %s|%s", 42, 1.5, "x", long_text.c_str());
    const std::string expected = "[ERR] load_resources: 42 1.50 x|" + long_text + "\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(read_text(log), expected);
}

TEST_F(LoggerTest, FailedOpenClosesThePreviousFileAndLinesGoToStandardOutputOnly)
{
    const fs::path log = folder_ / "log.txt";
    open_log_file(log.string());
    log_message(3, "t", __FILE__, __LINE__, "before");

    const fs::path unopenable = folder_ / "no-such-folder" / "log.txt";
    try {
        open_log_file(unopenable.string());
        FAIL() << "nothing thrown";
    } catch (const std::invalid_argument& failure) {
        // The message is a fixed prefix followed by the system's description of the error for the
        // missing folder.
        EXPECT_EQ(std::string(failure.what()), "Failed to open debug file: No such file or directory");
    }

    ::testing::internal::CaptureStdout();
    log_message(3, "t", __FILE__, __LINE__, "after");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[INF] t: after\n");
    // The file keeps only the line written before the failed open; "after" reached standard output
    // alone.
    EXPECT_EQ(read_text(log), "[INF] t: before\n");
    // A failed open does not create missing parent folders.
    EXPECT_FALSE(fs::exists(unopenable.parent_path()));
}

TEST_F(LoggerTest, ReopeningTheSamePathTruncatesAndAnotherPathTakesOver)
{
    const fs::path first = folder_ / "first.txt";
    const fs::path second = folder_ / "second.txt";
    open_log_file(first.string());
    log_message(3, "t", __FILE__, __LINE__, "one");
    // Opening the same path again truncates it, so "one" is gone.
    open_log_file(first.string());
    log_message(3, "t", __FILE__, __LINE__, "two");
    EXPECT_EQ(read_text(first), "[INF] t: two\n");

    open_log_file(second.string());
    log_message(3, "t", __FILE__, __LINE__, "three");
    // After switching to second, first is neither changed nor written.
    EXPECT_EQ(read_text(first), "[INF] t: two\n");
    EXPECT_EQ(read_text(second), "[INF] t: three\n");
}

TEST_F(LoggerTest, UnformattableMessageIsDroppedEverywhere)
{
    const fs::path log = folder_ / "log.txt";
    open_log_file(log.string());
    // A wide character that has no multibyte form in the "C" locale makes the formatting fail.
    ::testing::internal::CaptureStdout();
    log_message(3, "t", __FILE__, __LINE__, "%ls", L"\xD800");
    // A null format must also produce nothing on either output.
    log_message(3, "t", __FILE__, __LINE__, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_text(log), "");
}

}  // namespace
