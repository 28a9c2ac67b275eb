#pragma once

// A part of a test run in a forked child process: for what must not stay in the test's own process
// (a bundle kept loaded for good, a crash) and for an ordinary user where the tests run as root.

#include <gtest/gtest.h>
#include <test_support/exit_status.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// How a child ended.
struct child_end {
    static constexpr int skipped_code = skipped_exit_code;

    int exit_code = -1;  // -1 when it did not exit (a signal, a time-out, no child)
    int signal = 0;      // the signal that ended it, or 0
    bool timed_out = false;

    bool passed() const { return exit_code == 0; }
    bool skipped() const { return exit_code == skipped_code; }
    std::string describe() const
    {
        if (timed_out) return "the child ran out of time";
        if (signal != 0) return "the child was ended by signal " + std::to_string(signal);
        return "the child exited with " + std::to_string(exit_code);
    }
};

// Waits for the child process `child` at most `limit`, then kills it.
inline child_end wait_for_child(pid_t child, std::chrono::seconds limit)
{
    child_end end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        end.timed_out = true;
    } else if (waited == child && WIFEXITED(status)) {
        end.exit_code = WEXITSTATUS(status);
    } else if (waited == child && WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

// Runs `body` in a forked child and waits for it at most `limit` (then kills it). The child's
// GoogleTest failures are printed where they happen; it exits with 0 when `body` added none, 1 when
// it did or threw, child_end::skipped_code when it skipped, and through _exit, so none of the
// static destructors and exit handlers of the test's process run in it. Fork only where no other
// thread holds what the child needs: a test whose child loads the effect's bundle lives in a test
// binary of its own, which never loads the bundle itself.
inline child_end run_in_child(const std::function<void()>& body, std::chrono::seconds limit)
{
    std::fflush(nullptr);  // what is buffered now is printed once, not by both processes
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot fork";
        return {};
    }
    if (child == 0) {
        int code = 1;
        try {
            body();
            code = ::testing::Test::HasFailure()  ? 1
                   : ::testing::Test::IsSkipped() ? child_end::skipped_code
                                                  : 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the child threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "the child threw\n");
        }
        std::fflush(nullptr);
        ::_exit(code);
    }

    return wait_for_child(child, limit);
}

// The ordinary user root switches to: nobody.
inline constexpr uid_t ordinary_user_id = 65534;

// Makes this process an ordinary user's for good: as root it becomes nobody (user and group 65534,
// no other groups) after handing `own_folder` (a folder of the test) to that user; any other user
// stays as it is and owns its folders already. False, with the reason on standard error, when root
// cannot switch.
inline bool become_ordinary_user(const std::filesystem::path& own_folder)
{
    if (::geteuid() != 0) return true;
    if (::chown(own_folder.c_str(), ordinary_user_id, ordinary_user_id) != 0 ||
        ::setgroups(0, nullptr) != 0 || ::setgid(ordinary_user_id) != 0 || ::setuid(ordinary_user_id) != 0) {
        std::perror("cannot switch to the user nobody");
        return false;
    }
    return true;
}

}  // namespace test_support
