// The processes the OpenCL runtime (PoCL) starts while it builds the effect's kernels on a cold
// kernel cache: the system linker, which it waits for. A host started with SIGCHLD ignored (a
// caller's setting passed on through exec, under which the kernel reaps children unwaited) still
// renders, the same image; the bundle loaded by a host that ignores SIGCHLD fails the frame saying
// why instead of letting PoCL end the host; and a host interrupted while a linker runs leaves no
// process of its run behind (the linker holds the signals the host blocks, so ^C does not reach it).

#include "brellix_host.h"

#include <ofxhost/exit_status.h>
#include <test_support/child_process.h>
#include <test_support/child_sanitizers.h>
#include <test_support/processes.h>
#include <test_support/run_program.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>


namespace brellix_e2e {
namespace {

using namespace std::chrono_literals;

class ChildProcesses : public testing::Test {
protected:
    // Starts the host rendering the input into `out` on a cold kernel cache of its own, in a
    // process group of its own, with SIGCHLD ignored when `sigchld_ignored` (through env, as a
    // caller's setting reaches a program) and every interrupting signal at its default.
    pid_t start_host(const fs::path& out, bool sigchld_ignored)
    {
        const fs::path cache = root_.path() / ("pocl-cache-" + std::to_string(runs_++));
        fs::create_directories(cache);
        std::vector<std::string> arguments;
        if (sigchld_ignored) arguments.push_back("--ignore-signal=CHLD");
        for (const std::string& argument :
             {"POCL_CACHE_DIR=" + cache.string(), std::string(OFXHOST_PROGRAM), std::string("--bundle"),
              bundle_path.string(), std::string("--in"), input_.string(), std::string("--out"), out.string()})
            arguments.push_back(argument);
        return test_support::start_program("/usr/bin/env", arguments, errors_, "/dev/null", 0, true);
    }

    void SetUp() override
    {
        prepare_host_runs(root_.path(), environment_);
        ofxhost::write_image(input_, ofxhost::Image(256, 144, 0.18f, 0.3f, 0.6f, 1.0f));
    }

    const test_support::temp_folder root_{"brellix-e2e-children"};
    const fs::path input_ = root_.path() / "input.exr";
    const fs::path errors_ = root_.path() / "errors.txt";
    test_support::scoped_environment environment_;
    const test_support::child_sanitizers sanitizers_;
    int runs_ = 0;
};

// Started with SIGCHLD ignored, the host builds its kernels (PoCL waits for the linker it starts)
// and renders the image it renders with SIGCHLD at its default.
TEST_F(ChildProcesses, AHostStartedWithSigchldIgnoredRendersTheSameImage)
{
    std::string images[2];
    for (const bool ignored : {false, true}) {
        const fs::path out = root_.path() / (ignored ? "ignored.png" : "default.png");
        const pid_t host = start_host(out, ignored);
        ASSERT_GT(host, 0);
        const test_support::child_end end = test_support::wait_for_child(host, 3min);
        EXPECT_EQ(end.exit_code, ofxhost::exit_status::rendered)
            << (ignored ? "SIGCHLD ignored: " : "") << end.describe() << "\n"
            << test_support::read_text(errors_);
        if (fs::exists(out)) images[ignored] = test_support::read_text(out);
    }
    EXPECT_FALSE(images[0].empty());
    EXPECT_TRUE(images[1] == images[0]) << "not the image of a host with SIGCHLD at its default";
}

// The bundle in a host process that ignores SIGCHLD, which it leaves as it is (signals are the
// host's): a frame whose kernels PoCL would build by starting the linker fails, saying why, and
// the host goes on, where PoCL's failed wait for the linker would end it (an abort).
TEST_F(ChildProcesses, TheBundleInAHostIgnoringSigchldFailsTheFrameSayingWhy)
{
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ::signal(SIGCHLD, SIG_IGN);
            const fs::path cache = root_.path() / "in-process-pocl-cache";
            fs::create_directories(cache);
            environment_.set("POCL_CACHE_DIR", cache.string());
            ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle_path);
            const auto instance = plugin.create_instance();
            ofxhost::Image output(64, 36, 0, 0, 0, 0);
            EXPECT_EQ(instance->render_image(ofxhost::Image(64, 36, 0.18f, 0.3f, 0.6f, 1.0f), output,
                                             ofxhost::RenderPlace::HostMemory),
                      kOfxStatFailed);
            const std::string log = newest_log_text(root_.path() / "state" / "Sebrant" / "Logs");
            EXPECT_NE(log.find("the host process ignores SIGCHLD"), std::string::npos) << log;
        },
        3min);
    EXPECT_TRUE(end.passed()) << end.describe();
}

// ^C to the host's process group while the linker PoCL started for one of the kernels runs (the
// 1st, 3rd and 5th such process of the run, of some 9): the host ends by SIGINT, and no process of its
// run is left running, the linker (which holds SIGINT blocked) included.
TEST_F(ChildProcesses, AnInterruptedHostLeavesNoProcessOfItsKernelBuild)
{
    for (const int nth : {1, 3, 5}) {
        const std::string what = "SIGINT while the linker number " + std::to_string(nth) + " ran";
        const fs::path out = root_.path() / ("interrupted-" + std::to_string(nth) + ".png");
        const pid_t host = start_host(out, false);
        ASSERT_GT(host, 0);
        // The host's children other than its own forks (the decoding service), as they appear.
        std::vector<pid_t> seen;
        const auto deadline = std::chrono::steady_clock::now() + 2min;
        bool sent = false;
        while (!sent && std::chrono::steady_clock::now() < deadline) {
            siginfo_t ended{};  // looked at, left to be waited for
            if (::waitid(P_PID, static_cast<id_t>(host), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
                break;
            for (const pid_t child : test_support::children_of(host)) {
                if (std::find(seen.begin(), seen.end(), child) != seen.end()) continue;
                const std::string name = test_support::proc_line(child, "comm");
                if (name.empty() || name == test_support::proc_line(host, "comm")) continue;
                seen.push_back(child);
                if (static_cast<int>(seen.size()) == nth) {
                    ::kill(-host, SIGINT);
                    sent = true;
                    break;
                }
            }
        }
        const test_support::child_end end = test_support::wait_for_child(host, 3min);
        const std::vector<std::string> left = test_support::running_in_group(host);
        ::kill(-host, SIGKILL);
        ASSERT_TRUE(sent) << what << ": the run started " << seen.size() << " such processes\n"
                          << end.describe() << "\n"
                          << test_support::read_text(errors_);
        EXPECT_EQ(end.signal, SIGINT) << what << ": " << end.describe();
        EXPECT_EQ(left, std::vector<std::string>{}) << what << ": outlived the host";
        EXPECT_FALSE(fs::exists(out)) << what;
    }
}

}  // namespace
}  // namespace brellix_e2e
