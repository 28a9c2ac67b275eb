#include <platform/process.h>

#include <gtest/gtest.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// The descriptor numbers a program started as `/bin/ls /proc/self/fd` saw open (its own listing
// handle among them).
std::vector<std::string> descriptor_names(const std::string& listing)
{
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string name; std::getline(lines, name);) names.push_back(name);
    return names;
}

TEST(Process, TheChildKeepsOnlyStandardInputOutputAndError)
{
    // A descriptor the caller opened without close-on-exec, far above what the child opens itself.
    constexpr int inherited = 57;
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(::dup2(opened, inherited), inherited);
    ::close(opened);

    const test_support::temp_folder temp_folder{"brellix-process-fds"};
    const fs::path listing = temp_folder.path() / "fds.txt";
    EXPECT_EQ(run_process("/bin/sh", {"-c", "/bin/ls /proc/self/fd > \"$0\"", listing.string()}), 0);
    std::ostringstream started;
    started << std::ifstream(listing).rdbuf();
    const process_output collected = run_process_output("/bin/ls", {"/proc/self/fd"});
    ::close(inherited);

    for (const std::string& seen : {started.str(), collected.output}) {
        const std::vector<std::string> names = descriptor_names(seen);
        EXPECT_NE(std::find(names.begin(), names.end(), "1"), names.end()) << seen;
        EXPECT_EQ(std::find(names.begin(), names.end(), std::to_string(inherited)), names.end()) << seen;
    }
}

}  // namespace

namespace {

// A program ignores SIGPIPE and SIGXFSZ and blocks the signals it takes (take_program_signals);
// what it starts has them at their defaults and none blocked, as a shell starts a program, so that
// one writing into a closed pipe, or sent ^C, ends as it should.
TEST(Process, TheChildHasTheSignalsAProgramIgnoresOrBlocksAtTheirDefaults)
{
    struct sigaction ignore {
    }, pipe_before{}, size_before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &pipe_before);
    ::sigaction(SIGXFSZ, &ignore, &size_before);
    sigset_t blocked, mask_before;
    ::sigemptyset(&blocked);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaddset(&blocked, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &mask_before);
    const process_output child =
        run_process_output("/bin/sh", {"-c", "grep -e '^SigIgn' -e '^SigBlk' /proc/self/status"});
    ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    ::sigaction(SIGPIPE, &pipe_before, nullptr);
    ::sigaction(SIGXFSZ, &size_before, nullptr);
    ASSERT_EQ(child.exit_code, 0);
    const auto mask_of = [&](const std::string& label) {
        const std::size_t line = child.output.find(label);
        EXPECT_NE(line, std::string::npos) << child.output;
        return line == std::string::npos ? ~0ull : std::stoull(child.output.substr(line + label.size()), nullptr, 16);
    };
    const unsigned long long ignored = mask_of("SigIgn:");
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << child.output;
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << child.output;
    EXPECT_EQ(mask_of("SigBlk:"), 0u) << child.output;
}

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
