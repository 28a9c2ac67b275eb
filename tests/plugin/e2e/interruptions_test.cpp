// The headless host running the effect's bundle, signalled at a sweep of moments across its whole
// run: loading the bundle, the OpenCL runtime's kernel build (whose compiler installs signal
// handlers of its own over the program's, and over what it ignores), the render and the write. Each
// run starts with a cold kernel cache, so that every run builds its kernels. SIGQUIT ends it as the
// exit table says, with nothing of its output left; a signal it was started with ignored (nohup, a
// script's background job), sent to its whole process group, changes nothing: the same image.

#include "brellix_host.h"

#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>

#include <test_support/child_process.h>
#include <test_support/child_sanitizers.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brellix_e2e {
namespace {

using namespace std::chrono_literals;

// How a run of the host ended, and the image it left at its output (empty: none).
struct host_run {
    test_support::child_end end;
    std::string errors;
    std::string image;
    std::vector<std::string> left;  // what is in the output's folder beside the image
};

class Interruptions : public testing::Test {
protected:
    // Runs the host on a cold kernel cache in a process group of its own, started with `ignored`
    // ignored (0: none) and every other interrupting signal at its default. After `delay`, unless
    // it has ended, `signal` (0: none) is sent to it, or to its whole group with `to_group`.
    host_run run(int signal, std::chrono::microseconds delay, int ignored = 0, bool to_group = false)
    {
        const fs::path folder = root_.path() / ("run-" + std::to_string(runs_++));
        fs::create_directories(folder / "out");
        fs::create_directories(folder / "pocl-cache");
        const fs::path out = folder / "out" / "frame.png";
        const fs::path errors = folder / "errors.txt";
        std::vector<std::string> arguments = {OFXHOST_PROGRAM, "--bundle", bundle_path.string(), "--in",
                                              input_.string(),  "--out",    out.string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // This process's environment with the run's own kernel cache, made before the fork: the
        // child calls only what is safe in a fork of a process of many threads.
        std::vector<std::string> variables = {"POCL_CACHE_DIR=" + (folder / "pocl-cache").string()};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp(*variable, "POCL_CACHE_DIR=", 15) != 0) variables.push_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::fflush(nullptr);
        const pid_t host = ::fork();
        if (host == 0) {
            ::setpgid(0, 0);
            for (const int interrupting : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                ::signal(interrupting, interrupting == ignored ? SIG_IGN : SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit no_core{0, 0};  // SIGQUIT's default action dumps core where the limit allows one
            ::setrlimit(RLIMIT_CORE, &no_core);
            const int error_file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int nothing = ::open("/dev/null", O_WRONLY);
            if (error_file < 0 || nothing < 0 || ::dup2(error_file, STDERR_FILENO) < 0 ||
                ::dup2(nothing, STDOUT_FILENO) < 0)
                ::_exit(99);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(98);
        }
        ::setpgid(host, host);
        if (signal != 0) {
            std::this_thread::sleep_for(delay);
            siginfo_t ended{};  // looked at, left to be waited for
            if (::waitid(P_PID, static_cast<id_t>(host), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == 0)
                ::kill(to_group ? -host : host, signal);
        }
        host_run result;
        result.end = test_support::wait_for_child(host, 3min);
        ::kill(-host, SIGKILL);  // whatever of its group outlived it (nothing should)
        result.errors = test_support::read_text(errors);
        if (fs::exists(out)) result.image = test_support::read_text(out);
        for (const std::string& name : test_support::folder_entries(folder / "out"))
            if (name != out.filename()) result.left.push_back(name);
        return result;
    }

    // The moments of a sweep: `count` delays spread over a run of `run_time`, the first just after
    // the start (the bundle loading).
    static std::vector<std::chrono::microseconds> sweep(std::chrono::microseconds run_time, int count)
    {
        std::vector<std::chrono::microseconds> delays;
        for (int k = 0; k < count; ++k) delays.push_back(50ms + run_time * k / count);
        return delays;
    }

    // An undisturbed run on a cold cache: its image, and how long it took.
    std::pair<std::string, std::chrono::microseconds> undisturbed()
    {
        const auto start = std::chrono::steady_clock::now();
        const host_run plain = run(0, {});
        const auto run_time =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(plain.end.exit_code, ofxhost::exit_status::rendered) << plain.end.describe() << plain.errors;
        EXPECT_FALSE(plain.image.empty());
        return {plain.image, run_time};
    }

    void SetUp() override
    {
        BrellixCore::resgen::generate_tree(root_.path() / "data", {.film_stocks = {0}});
        environment_.set("ProgramData", (root_.path() / "data").string());
        environment_.set("LOCALAPPDATA", (root_.path() / "state").string());
        ofxhost::write_image(input_, ofxhost::Image(256, 144, 0.18f, 0.3f, 0.6f, 1.0f));
    }

    // The tree and the host's runs; the bundle is never loaded in this process.
    const test_support::temp_folder root_{"brellix-e2e-interruptions"};
    const fs::path input_ = root_.path() / "input.exr";
    test_support::scoped_environment environment_;
    const test_support::child_sanitizers sanitizers_;
    int runs_ = 0;
};

// SIGQUIT (^\) at any moment ends the host by that signal (a shell shows 131) and leaves nothing of
// an output in progress (one written before the signal came is whole): also while the OpenCL
// runtime's compiler, whose own handler would take the signal and go on, builds the kernels.
TEST_F(Interruptions, SigquitAtAnyMomentEndsTheHostByIt)
{
    const auto [image, run_time] = undisturbed();
    int interrupted = 0;
    for (const std::chrono::microseconds delay : sweep(run_time, 8)) {
        const std::string what = "SIGQUIT after " + std::to_string(delay.count() / 1000) + " ms";
        const host_run quit = run(SIGQUIT, delay);
        if (quit.end.signal == SIGQUIT) {
            ++interrupted;
            // Nothing of an output in progress; one committed before the signal came (the run's
            // end, its exit) is whole.
            EXPECT_TRUE(quit.image.empty() || quit.image == image) << what << ": a partial image";
        } else {  // it ended first
            EXPECT_EQ(quit.end.exit_code, ofxhost::exit_status::rendered)
                << what << ": " << quit.end.describe() << "\n"
                << quit.errors;
        }
        EXPECT_EQ(quit.left, std::vector<std::string>{}) << what;
    }
    EXPECT_GE(interrupted, 5) << "the runs are to be interrupted, not to end first";
}

// A host started with SIGHUP ignored (nohup) or SIGINT ignored (a script's background job), its
// process group sent that signal at any moment, renders the same image as undisturbed, also while
// the OpenCL runtime's compiler, which installs a handler of its own over what the program ignores,
// builds the kernels.
TEST_F(Interruptions, ASignalIgnoredAtTheStartChangesNothing)
{
    const auto [image, run_time] = undisturbed();
    int sent = 0;
    for (const std::chrono::microseconds delay : sweep(run_time, 10)) {
        const int ignored = sent++ % 2 == 0 ? SIGHUP : SIGINT;
        const std::string what = std::string(strsignal(ignored)) + " ignored, sent after " +
                                 std::to_string(delay.count() / 1000) + " ms";
        const host_run signalled = run(ignored, delay, ignored, true);
        EXPECT_EQ(signalled.end.exit_code, ofxhost::exit_status::rendered)
            << what << ": " << signalled.end.describe() << "\n"
            << signalled.errors;
        EXPECT_TRUE(signalled.image == image) << what << ": not the undisturbed image";
        EXPECT_EQ(signalled.left, std::vector<std::string>{}) << what;
    }
}

}  // namespace
}  // namespace brellix_e2e
