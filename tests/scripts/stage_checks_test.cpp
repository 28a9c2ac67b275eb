// The test command cannot pass over nothing: a sanitizer stage whose tree holds no test of its
// label and a fuzz stage without targets fail, saying why, a test binary in which tests were
// skipped and none failed exits with the status CTest is told to show as skipped, and CTest takes
// no other sign of a skip (a text in a test's output, which a failed test may print too).
#include <test_support/exit_status.h>
#include <test_support/file_text.h>
#include <test_support/run_program.h>
#include <test_support/temp_folder.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(TestCommand, AStageWithNothingToRunFails)
{
    const test_support::temp_folder folder{"stage-checks"};
    const fs::path empty = folder.path() / "tree";
    fs::create_directory(empty);
    const fs::path errors = folder.path() / "errors.txt";
    struct Case {
        std::vector<std::string> command;
        std::string says;
    };
    for (const Case& c :
         std::vector<Case>{{{SCRIPTS_FOLDER "/ctest-label.sh", empty.string(), "asan"},
                            "no test in " + empty.string() + " carries the label 'asan': nothing to run"},
                           {{SCRIPTS_FOLDER "/fuzz.sh", empty.string(), "1"},
                            "no fuzz target in " + empty.string() + "/tests/fuzz: nothing was fuzzed"}}) {
        EXPECT_EQ(test_support::run_program("/bin/bash", c.command, errors), 1) << c.command[0];
        EXPECT_THAT(test_support::read_text(errors), ::testing::HasSubstr(c.says)) << c.command[0];
    }
}

TEST(TestCommand, ABinaryWhoseTestsWereSkippedExitsAsSkipped)
{
    struct Case {
        const char* filter;
        int status;
    };
    for (const Case& c : std::vector<Case>{{"Probe.Passes", 0},
                                           {"Probe.Passes:Probe.Skips", test_support::skipped_exit_code},
                                           {"Probe.*", 1}}) {
        EXPECT_EQ(test_support::run_program(SKIP_PROBE_PROGRAM, {std::string("--gtest_filter=") + c.filter}),
                  c.status)
            << c.filter;
    }
}

// Every test of this build tree is shown as skipped by its exit status only: none carries a skip
// pattern, which would show a failed test that prints it (as GoogleTest prints "[  SKIPPED ]" for a
// program a test starts) as skipped, and let the run pass.
TEST(TestCommand, NoTestIsShownAsSkippedByItsOutput)
{
    const test_support::temp_folder folder{"stage-checks"};
    const fs::path listing = folder.path() / "tests.json";
    ASSERT_EQ(test_support::run_program(CTEST_PROGRAM, {"--test-dir", BUILD_TREE, "--show-only=json-v1"},
                                        "/dev/null", listing),
              0);
    const std::string tests = test_support::read_text(listing);
    EXPECT_THAT(tests, ::testing::HasSubstr("SKIP_RETURN_CODE"));
    EXPECT_THAT(tests, ::testing::Not(::testing::HasSubstr("SKIP_REGULAR_EXPRESSION")));
}

}  // namespace
