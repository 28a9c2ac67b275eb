#pragma once

// A part of a test run in a forked child process: for what must not stay in the test's own process
// (a bundle kept loaded for good, a crash) and for an ordinary user where the tests run as root.

#include <gtest/gtest.h>
#include <test_support/exit_status.h>
#include <test_support/opencl_census.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <link.h>
#include <pthread.h>
#endif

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
        if (exit_code == sanitizer_exit_code)
            return "the child left a leak or OpenCL objects, or a sanitizer reported (see its output)";
        return "the child exited with " + std::to_string(exit_code);
    }
};

// Waits for the child process `child` at most `limit`, then kills it. When `usage` is given, it gets
// what the child spent (wait4's account: its own and that of the children it waited for).
inline child_end wait_for_child(pid_t child, std::chrono::seconds limit, rusage* usage = nullptr)
{
    child_end end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t waited = 0;
    while ((waited = ::wait4(child, &status, WNOHANG, usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::wait4(child, &status, 0, usage);
        end.timed_out = true;
    } else if (waited == child && WIFEXITED(status)) {
        end.exit_code = WEXITSTATUS(status);
    } else if (waited == child && WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

// True while `signal_number`, sent to process `process` as a whole (kill), waits to be taken by
// one of its threads: its bit in the process's shared pending set (ShdPnd of /proc/PID/status).
// False once a thread took it, when the process is gone, or where /proc does not tell.
inline bool signal_waits(pid_t process, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    const std::string label = "ShdPnd:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(label, 0) == 0)
            return (std::stoull(line.substr(label.size()), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    return false;
}

// Sends `signals` to process `process` in turn, each 0 to 5 ms (std::rand) after the one before;
// `after_first` (when given) is called once the first is sent, such as to thaw a process frozen to
// be signalled. True when the process had taken the first (signal_waits) before the second was
// sent, so that the first came first; false when they came together (the process took none before
// the next was sent: the system hands a thread the lowest-numbered of those waiting, whatever the
// order they came in).
inline bool send_signals(pid_t process, const std::vector<int>& signals,
                         const std::function<void()>& after_first = {})
{
    bool first_taken_first = signals.size() < 2;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i == 1) first_taken_first = !signal_waits(process, signals.front());
        ::kill(process, signals[i]);
        if (i == 0 && after_first) after_first();
        if (i + 1 < signals.size()) std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 5001));
    }
    return first_taken_first;
}

// Freezes `process`, a child of this process, with SIGSTOP (sent to its whole process group with
// `group`) and waits until every thread of it has stopped, so that what it has done so far can be
// looked at before a signal is sent; thaw() lets it go on. False when it ended first (left to be
// waited for).
inline bool freeze(pid_t process, bool group = false)
{
    ::kill(group ? -process : process, SIGSTOP);
    siginfo_t state{};
    int waited;
    do {
        // The parent is told of a stop once its last thread stopped.
        waited = ::waitid(P_PID, static_cast<id_t>(process), &state, WEXITED | WSTOPPED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    return waited == 0 && state.si_code == CLD_STOPPED;
}

inline void thaw(pid_t process, bool group = false)
{
    ::kill(group ? -process : process, SIGCONT);
}

// True once `process`, a child of this process, has ended (left to be waited for).
inline bool has_ended(pid_t process)
{
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(process), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           ended.si_pid != 0;
}

#ifdef __SANITIZE_ADDRESS__
// Makes what this thread's thread-local storage points at reachable for the leak checker while the
// object lives: the thread's block of each module's thread-local variables and its thread-specific
// values. The OpenCL programs' leak-check settings (tests/support/lsan_suppressions.cpp) have the
// checker scan no thread-local storage, and in a forked child the exit handlers that free what the
// main thread keeps there (GoogleTest's failure reporter and traces, GDAL's state) do not run.
class thread_storage_roots {
public:
    thread_storage_roots()
    {
        // Keys that were never made or were deleted give null (glibc).
        for (pthread_key_t key = 0; key < values_.size(); ++key) values_[key] = ::pthread_getspecific(key);
        add(values_.data(), sizeof values_);
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* roots) {
                if (info->dlpi_tls_data == nullptr) return 0;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    if (info->dlpi_phdr[i].p_type == PT_TLS)
                        static_cast<thread_storage_roots*>(roots)->add(info->dlpi_tls_data,
                                                                       info->dlpi_phdr[i].p_memsz);
                }
                return 0;
            },
            this);
    }
    ~thread_storage_roots()
    {
        for (const auto& [begin, size] : regions_) __lsan_unregister_root_region(begin, size);
    }
    thread_storage_roots(const thread_storage_roots&) = delete;
    thread_storage_roots& operator=(const thread_storage_roots&) = delete;

private:
    void add(const void* begin, std::size_t size)
    {
        __lsan_register_root_region(begin, size);
        regions_.emplace_back(begin, size);
    }

    std::array<const void*, PTHREAD_KEYS_MAX> values_{};
    std::vector<std::pair<const void*, std::size_t>> regions_;
};
#endif

// What a test process's exit checks, for a forked child that ends with _exit: the leak checker's
// report (sanitizer builds) and the OpenCL census's of the objects the child made and left alive
// (opencl_census.h). Memory and objects the parent made before the fork are the parent's: those
// the child still reaches (through its thread-local storage too) are no leak, and the census leaves
// them out. True, with the reports on standard error, when either found any.
inline bool child_left_leaks()
{
    bool found = false;
#ifdef __SANITIZE_ADDRESS__
    const thread_storage_roots thread_storage;
    found = __lsan_do_recoverable_leak_check() != 0;
#endif
    if (opencl_objects_left_by_child != nullptr && opencl_objects_left_by_child()) found = true;
    return found;
}

// Calls `make` with the leak checker (sanitizer builds) leaving out what this thread allocates
// meanwhile: for memory a child knowingly loses where the checker cannot name the code that made
// it (a module unmapped since). Returns what `make` returns.
template <typename Function>
auto without_leak_check(Function make)
{
#ifdef __SANITIZE_ADDRESS__
    const __lsan::ScopedDisabler left_out;
#endif
    return make();
}

// Runs `body` in a forked child and waits for it at most `limit` (then kills it). The child's
// GoogleTest failures are printed where they happen; it exits with 0 when `body` added none, 1 when
// it did or threw, child_end::skipped_code when it skipped, and through _exit, so none of the
// static destructors and exit handlers of the test's process run in it. The leak checks those
// handlers would run are run once `body` has returned (its locals gone): a child that passed or
// skipped and left a leak exits with sanitizer_exit_code. Fork only where no other thread holds
// what the child needs (nor memory only its stack points at, which the child's leak check would
// report): a test whose child loads the effect's bundle lives in a test binary of its own, which
// never loads the bundle itself.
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
        if (child_left_leaks() && code != 1) code = sanitizer_exit_code;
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
