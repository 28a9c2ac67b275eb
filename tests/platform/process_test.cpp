#include <platform/file.h>
#include <platform/process.h>

#include <gtest/gtest.h>
#include <test_support/child_process.h>
#include <test_support/processes.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

extern char** environ;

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

// ---- children ----

void on_child(int) {}

// A caller that ignored SIGCHLD, or asked for no zombies, passes that on through exec; the kernel
// would reap the program's children itself and no wait for one could succeed. A program waits for
// what it starts all the same; a handler of its own is kept.
TEST(Process, AProgramWaitsForItsChildrenWhateverItsCallerIgnored)
{
    struct disposition {
        const char* what;
        void (*handler)(int);
        int flags;
    };
    const disposition dispositions[] = {
        {"SIGCHLD ignored", SIG_IGN, 0},
        {"SA_NOCLDWAIT", SIG_DFL, SA_NOCLDWAIT},
        {"a handler with SA_NOCLDWAIT", on_child, SA_NOCLDWAIT},
    };
    for (const disposition& given : dispositions) {
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                struct sigaction caller {};
                caller.sa_handler = given.handler;
                caller.sa_flags = given.flags;
                ASSERT_EQ(::sigaction(SIGCHLD, &caller, nullptr), 0);
                take_program_signals();
                EXPECT_FALSE(children_reaped_by_kernel());
                EXPECT_EQ(run_process("/bin/sh", {"-c", "exit 3"}), 3);
                struct sigaction now {};
                ::sigaction(SIGCHLD, nullptr, &now);
                EXPECT_EQ(now.sa_handler, given.handler == on_child ? on_child : SIG_DFL);
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(end.passed()) << given.what << ": " << end.describe();
    }
}

// Starts `count` sleepers as a library starts a program, from the calling thread with its own mask
// (the interrupting signals blocked in a program), never waited for.
void start_sleepers(int count)
{
    char sleep_path[] = "/bin/sleep", seconds[] = "30";
    char* argv[] = {sleep_path, seconds, nullptr};
    for (int started = 0; started < count; ++started) {
        pid_t sleeper = 0;
        ::posix_spawn(&sleeper, sleep_path, nullptr, nullptr, argv, environ);
    }
}

// An interrupted program leaves no process it started running, those started with the
// interrupting signals blocked (as a library starts a program from a thread that holds them so:
// the interruption does not reach them) included, whichever thread started them.
TEST(Process, AnInterruptedProgramLeavesNoProcessItStartedRunning)
{
    constexpr int threads = 4, sleepers_a_thread = 8;
    const int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int run = 0; run < 8; ++run) {
        const int signal_number = interruptions[run % 4];
        std::fflush(nullptr);
        const pid_t program = ::fork();
        if (program == 0) {
            ::setpgid(0, 0);
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            take_program_signals();
            for (int thread = 1; thread < threads; ++thread)
                std::thread([] { start_sleepers(sleepers_a_thread), ::pause(); }).detach();
            start_sleepers(sleepers_a_thread);
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(program, 0);
        ::setpgid(program, program);
        // Signalled once every sleeper runs, so that the run is the same whatever the load.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (test_support::running_in_group(program).size() < threads * sleepers_a_thread + 1 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(program, signal_number);
        const test_support::child_end end = test_support::wait_for_child(program, std::chrono::seconds(30));
        const std::vector<std::string> left = test_support::running_in_group(program);
        ::kill(-program, SIGKILL);
        EXPECT_EQ(end.signal, signal_number) << "run " << run << ": " << end.describe();
        EXPECT_EQ(left, std::vector<std::string>{}) << "run " << run << ": outlived their program";
    }
}

// Once the ending has begun, no thread starts a process: a thread that tries ends there (as all of
// them do a moment later), so that none is started after the ending counted the children.
TEST(Process, NoProcessStartsOnceTheEndingHasBegun)
{
    const test_support::child_end end = test_support::run_in_child(
        [] {
            std::atomic<bool> go{false}, returned{false};
            std::thread starter([&] {
                while (!go.load()) std::this_thread::yield();
                start_sleepers(1);
                returned.store(true);
            });
            end_started_processes();
            go.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(returned.load()) << "a process was started once the ending had begun";
            std::string children;
            for (const std::string& task : test_support::folder_entries("/proc/self/task")) {
                std::ifstream listed("/proc/self/task/" + task + "/children");
                children += std::string(std::istreambuf_iterator<char>(listed), {});
            }
            EXPECT_EQ(children, "") << "the processes started";
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
