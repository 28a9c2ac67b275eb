#include <platform/process.h>

#include <gtest/gtest.h>
#include <test_support/temp_folder.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace BrellixCore::platform;

TEST(Process, ArgumentsReachTheProgramVerbatim)
{
    const test_support::temp_folder temp_folder{"brellix-process"};
    const fs::path& folder = temp_folder.path();
    const fs::path output = folder / "arguments.txt";
    const fs::path marker = folder / "injected";

    // Texts that a shell would split, expand or run must arrive unchanged, one argument each.
    const std::vector<std::string> tricky = {
        "DOWNLOAD",
        "12",
        "\"Maker Model\"",
        "a b;touch " + marker.string(),
        "$(touch " + marker.string() + ")",
        "",
    };
    std::vector<std::string> arguments = {"-c", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0\"",
                                          output.string()};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    EXPECT_EQ(run_process("/bin/sh", arguments), 0);

    std::ostringstream written;
    written << std::ifstream(output).rdbuf();
    std::string expected;
    for (const auto& argument : tricky) {
        expected += argument + "|";
    }
    EXPECT_EQ(written.str(), expected);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Process, ReportsExitCodesAndSignals)
{
    EXPECT_EQ(run_process("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(run_process("/bin/sh", {"-c", "kill -KILL $$"}), 128 + SIGKILL);

    // Started without waiting, then waited for later.
    const process_id child = start_process("/bin/sh", {"-c", "exit 7"});
    EXPECT_EQ(wait_for_process(child), 7);
}

TEST(Process, MissingProgramThrowsAndIsNotLookedUpInPath)
{
    EXPECT_THROW(start_process("/nonexistent/program", {}), std::system_error);
    EXPECT_THROW(start_process("sh", {"-c", "exit 0"}), std::system_error);
}

}  // namespace

namespace {

TEST(ProcessOutput, CollectsStandardOutputUpToTheLimit)
{
    using namespace BrellixCore::platform;
    const process_output chosen = run_process_output("/bin/sh", {"-c", "printf '/tmp/a b.cube\\n'; exit 3"});
    EXPECT_EQ(chosen.exit_code, 3);
    EXPECT_EQ(chosen.output, "/tmp/a b.cube\n");
    // A long output is read to its end (the program never blocks) and cut to the limit.
    const process_output cut = run_process_output("/bin/sh", {"-c", "head -c 200000 /dev/zero"}, 10);
    EXPECT_EQ(cut.exit_code, 0);
    EXPECT_EQ(cut.output, std::string(10, '\0'));
    EXPECT_THROW(run_process_output("/nonexistent/program", {}), std::system_error);
}

}  // namespace
