// The headless host running the effect's bundle, signalled at moments across its whole run:
// loading the bundle, the OpenCL runtime's kernel build (whose compiler installs signal handlers of
// its own over the program's, and over what it ignores) and the render, which builds each kernel as
// it first runs it, the write, and after it. Each run starts with a cold kernel cache, so that every
// run builds its kernels. The moments are reached by the host's progress, seen in its kernel cache
// and its output's folder, so that they fall in the same phase whatever the machine's load; at each
// the host is frozen and what it had done is looked at before the signal is sent. SIGQUIT ends it as
// the exit table says, with nothing of its output left; a signal it was started with ignored (nohup,
// a script's background job), sent to its whole process group, changes nothing: the same image.

#include "brellix_host.h"

#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>

#include <test_support/child_process.h>
#include <test_support/child_sanitizers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brellix_e2e {
namespace {

using namespace std::chrono_literals;

// What the host had done when it was frozen to be signalled.
enum class phase { ended, loading, building_and_rendering, writing, written };

const char* phase_name(phase p)
{
    constexpr const char* names[] = {"had ended", "was loading", "was building kernels and rendering",
                                     "was writing", "had written its output"};
    return names[static_cast<int>(p)];
}

// How a run of the host ended, what it had done when signalled, and the image it left at its
// output (empty: none).
struct host_run {
    test_support::child_end end;
    phase signalled_in = phase::ended;
    std::string errors;
    std::string image;
    std::vector<std::string> left;  // what is in the output's folder beside the image
    int kernel_binaries = 0;        // in its kernel cache
};

// How many files below `folder` have a name that satisfies `wanted`; files that go meanwhile are
// passed over.
int files_below(const fs::path& folder, const std::function<bool(const std::string&)>& wanted)
{
    int count = 0;
    std::error_code ignored;
    for (auto entry = fs::recursive_directory_iterator(folder, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (wanted(entry->path().filename().string())) ++count;
    return count;
}

// A kernel binary the OpenCL runtime put in its cache (its temporary files start with tempfile_).
bool kernel_binary(const std::string& name)
{
    return name.ends_with(".so") && !name.starts_with("tempfile_");
}

bool partial_file(const std::string& name)
{
    return name.find(".partial-") != std::string::npos;
}

// The folders of one run: its kernel cache and its output's folder.
struct run_folders {
    fs::path cache;
    fs::path out;
};

// What a host still running had done, seen in its folders.
phase phase_of(const run_folders& folders)
{
    if (fs::exists(folders.out / "frame.png")) return phase::written;
    if (files_below(folders.out, partial_file) > 0) return phase::writing;
    return fs::is_empty(folders.cache) ? phase::loading : phase::building_and_rendering;
}

// A moment of a run: once `reached` holds (the host's progress; none: at once), and `delay` after
// the start.
struct moment {
    std::string what;
    std::chrono::milliseconds delay{0};
    std::function<bool(const run_folders&)> reached;
};

class Interruptions : public testing::Test {
protected:
    // Runs the host on a cold kernel cache in a process group of its own, started with `ignored`
    // ignored (0: none) and every other interrupting signal at its default. At `when`, unless it has
    // ended, it is frozen (its whole group with `to_group`), what it has done is looked at, `signal`
    // (0: none) is sent to it (to its group with `to_group`), and it is let go on.
    host_run run(int signal, const moment& when, int ignored = 0, bool to_group = false)
    {
        const fs::path folder = root_.path() / ("run-" + std::to_string(runs_++));
        const run_folders folders{folder / "pocl-cache", folder / "out"};
        fs::create_directories(folders.out);
        fs::create_directories(folders.cache);
        const fs::path out = folders.out / "frame.png";
        const fs::path errors = folder / "errors.txt";
        std::vector<std::string> arguments = {OFXHOST_PROGRAM, "--bundle", bundle_path.string(), "--in",
                                              input_.string(),  "--out",    out.string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // This process's environment with the run's own kernel cache, made before the fork: the
        // child calls only what is safe in a fork of a process of many threads.
        std::vector<std::string> variables = {"POCL_CACHE_DIR=" + folders.cache.string()};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp(*variable, "POCL_CACHE_DIR=", 15) != 0) variables.push_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // Closed as the host starts (close-on-exec): the moments count from then, as before it
        // the signals are what this process was started with (ignored, in a background job).
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe to see the host start by";
            return {};
        }
        std::fflush(nullptr);
        const pid_t host = ::fork();
        if (host == 0) {
            ::close(started[0]);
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
        ::close(started[1]);
        char told;
        while (::read(started[0], &told, 1) < 0 && errno == EINTR) continue;
        ::close(started[0]);
        const auto start = std::chrono::steady_clock::now();
        host_run result;
        if (signal != 0) {
            while (when.reached && !when.reached(folders) && !test_support::has_ended(host))
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_until(start + when.delay);
            if (test_support::freeze(host, to_group)) {
                result.signalled_in = phase_of(folders);
                ::kill(to_group ? -host : host, signal);
                test_support::thaw(host, to_group);
            }
        }
        result.end = test_support::wait_for_child(host, 3min);
        ::kill(-host, SIGKILL);  // whatever of its group outlived it (nothing should)
        result.errors = test_support::read_text(errors);
        if (fs::exists(out)) result.image = test_support::read_text(out);
        for (const std::string& name : test_support::folder_entries(folders.out))
            if (name != out.filename()) result.left.push_back(name);
        result.kernel_binaries = files_below(folders.cache, kernel_binary);
        return result;
    }

    // The moments a run is signalled at: two while it loads, then the kernel cache's first entry,
    // the effect's program built, its first, middle and last kernel binary (as many as the
    // undisturbed run left), its output's partial file, and its output written.
    std::vector<moment> moments() const
    {
        const auto binaries = [](int count) {
            return [count](const run_folders& folders) {
                return files_below(folders.cache, kernel_binary) >= count;
            };
        };
        const auto in_out = [](const std::function<bool(const std::string&)>& wanted) {
            return [wanted](const run_folders& folders) {
                return files_below(folders.out, wanted) > 0;
            };
        };
        return {
            {"20 ms after the start", 20ms, {}},
            {"60 ms after the start", 60ms, {}},
            {"once the kernel cache has an entry", 0ms,
             [](const run_folders& folders) {
                 return !fs::is_empty(folders.cache);
             }},
            {"once the effect's program is built", 0ms,
             [](const run_folders& folders) {
                 return files_below(folders.cache,
                                    [](const std::string& name) { return name == "program.bc"; }) > 0;
             }},
            {"once its first kernel binary is built", 0ms, binaries(1)},
            {"once its middle kernel binary is built", 0ms, binaries((kernel_binaries_ + 1) / 2)},
            {"once its last kernel binary is built", 0ms, binaries(kernel_binaries_)},
            {"once its output's partial file exists", 0ms, in_out(partial_file)},
            {"once its output is written", 0ms,
             in_out([](const std::string& name) { return name == "frame.png"; })},
        };
    }

    // An undisturbed run on a cold cache: its image (and, for the moments, its kernel binaries).
    std::string undisturbed()
    {
        const host_run plain = run(0, {});
        EXPECT_EQ(plain.end.exit_code, ofxhost::exit_status::rendered) << plain.end.describe() << plain.errors;
        EXPECT_FALSE(plain.image.empty());
        kernel_binaries_ = plain.kernel_binaries;
        EXPECT_GT(kernel_binaries_, 0) << "the kernel cache holds no kernel binary";
        return plain.image;
    }

    void SetUp() override
    {
        prepare_host_runs(root_.path(), environment_);
        // Large enough that its write lasts long enough to be caught in (about 0.1 s).
        ofxhost::write_image(input_, ofxhost::Image(1024, 576, 0.18f, 0.3f, 0.6f, 1.0f));
    }

    // The tree and the host's runs; the bundle is never loaded in this process.
    const test_support::temp_folder root_{"brellix-e2e-interruptions"};
    const fs::path input_ = root_.path() / "input.exr";
    test_support::scoped_environment environment_;
    const test_support::child_sanitizers sanitizers_;
    int runs_ = 0;
    int kernel_binaries_ = 0;  // in the kernel cache of the undisturbed run
};

// Fails the test unless runs were signalled in every phase of the host's work.
void expect_every_phase_signalled(const std::vector<phase>& signalled_in)
{
    for (const phase p : {phase::loading, phase::building_and_rendering, phase::writing})
        EXPECT_NE(std::find(signalled_in.begin(), signalled_in.end(), p), signalled_in.end())
            << "no run was signalled while the host " << phase_name(p);
}

// SIGQUIT (^\) at any moment ends the host by that signal (a shell shows 131) and leaves nothing of
// an output in progress: also while the OpenCL runtime's compiler, whose own handler would take the
// signal and go on, builds the kernels. Only a host that had written its output before the signal
// came may end as rendered, its image whole.
TEST_F(Interruptions, SigquitAtAnyMomentEndsTheHostByIt)
{
    const std::string image = undisturbed();
    std::vector<phase> signalled_in;
    for (const moment& when : moments()) {
        const host_run quit = run(SIGQUIT, when);
        const std::string what = "SIGQUIT " + when.what + ", the host " + phase_name(quit.signalled_in);
        signalled_in.push_back(quit.signalled_in);
        if (quit.signalled_in == phase::ended || quit.signalled_in == phase::written) {
            if (quit.end.signal != SIGQUIT || quit.signalled_in == phase::ended) {
                EXPECT_EQ(quit.end.exit_code, ofxhost::exit_status::rendered)
                    << what << ": " << quit.end.describe() << "\n"
                    << quit.errors;
            }
            EXPECT_TRUE(quit.image == image) << what << ": not the undisturbed image";
        } else {
            EXPECT_EQ(quit.end.signal, SIGQUIT) << what << ": " << quit.end.describe() << "\n" << quit.errors;
            EXPECT_TRUE(quit.image.empty()) << what << ": an image written after the signal";
        }
        EXPECT_EQ(quit.left, std::vector<std::string>{}) << what;
    }
    expect_every_phase_signalled(signalled_in);
}

// A host started with SIGHUP ignored (nohup) or SIGINT ignored (a script's background job), its
// process group sent that signal at any moment, renders the same image as undisturbed, also while
// the OpenCL runtime's compiler, which installs a handler of its own over what the program ignores,
// builds the kernels.
TEST_F(Interruptions, ASignalIgnoredAtTheStartChangesNothing)
{
    const std::string image = undisturbed();
    std::vector<phase> signalled_in;
    int sent = 0;
    for (const moment& when : moments()) {
        const int ignored = sent++ % 2 == 0 ? SIGHUP : SIGINT;
        const host_run signalled = run(ignored, when, ignored, true);
        const std::string what = std::string(strsignal(ignored)) + " ignored, sent " + when.what +
                                 ", the host " + phase_name(signalled.signalled_in);
        signalled_in.push_back(signalled.signalled_in);
        EXPECT_EQ(signalled.end.exit_code, ofxhost::exit_status::rendered)
            << what << ": " << signalled.end.describe() << "\n"
            << signalled.errors;
        EXPECT_TRUE(signalled.image == image) << what << ": not the undisturbed image";
        EXPECT_EQ(signalled.left, std::vector<std::string>{}) << what;
    }
    expect_every_phase_signalled(signalled_in);
}

}  // namespace
}  // namespace brellix_e2e
