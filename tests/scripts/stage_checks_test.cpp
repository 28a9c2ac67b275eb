// The test command cannot pass over nothing: a sanitizer stage whose tree holds no test of its
// label and a fuzz stage without targets fail, saying why, and a test binary in which tests were
// skipped and none failed exits with the status CTest is told to show as skipped.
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

}  // namespace
