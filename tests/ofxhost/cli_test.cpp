// brellix-ofxhost run as its own process on HostProbe: renders a file with parameters from
// the command line, and refuses bad command lines with its exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <test_support/child_sanitizers.h>
#include <test_support/host_exit.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <ofxhost/image.h>
#include "probe_access.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace test_support::host_exit;

// Runs the program with the arguments given (an argument vector, no shell); returns its exit code,
// or -1 when it did not exit by itself within a minute.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = OFXHOST_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // keep test logs quiet
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pid_t waited = 0;
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waited == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ofxhost::Image source(4, 2, 0.25f, 0.5f, 0.75f, 1.0f);
        ofxhost::write_image(folder_ / "in.exr", source);
    }
    std::string path(const char* name) const { return temp_folder_.file(name); }
    const test_support::temp_folder temp_folder_{"ofxhost-cli"};
    const fs::path& folder_ = temp_folder_.path();
    const test_support::child_sanitizers sanitizers_;
};

TEST_F(CliTest, RendersAFileWithParametersFromTheCommandLine)
{
    for (const char* place : {"", "--opencl"}) {
        std::vector<std::string> args = {"--bundle", probe::bundle(), "--in",    path("in.exr"),
                                         "--out",    path("out.tif"), "--param", "Gain=2",
                                         "--param",  "Mode=Invert"};
        if (*place != '\0') args.push_back(place);
        ASSERT_EQ(run(args), rendered) << place;
        const ofxhost::Image out = ofxhost::read_image(folder_ / "out.tif");
        ASSERT_EQ(out.width, 4);
        EXPECT_FLOAT_EQ(out.pixel(1, 1)[0], 1.5f);  // 2 * (1 - 0.25)
        EXPECT_FLOAT_EQ(out.pixel(1, 1)[2], 0.5f);
        EXPECT_FLOAT_EQ(out.pixel(1, 1)[3], 1.0f);
        fs::remove(folder_ / "out.tif");
    }
}

TEST_F(CliTest, FindsThePluginOnThePluginPath)
{
    const std::string folder = fs::path(probe::bundle()).parent_path().string();
    {
        const test_support::scoped_environment plugin_path("OFX_PLUGIN_PATH", folder);
        EXPECT_EQ(run({"--plugin", "org.palvoro.tests.HostProbe", "--in", path("in.exr"), "--out",
                       path("out.png")}),
                  rendered);
        EXPECT_EQ(
            run({"--plugin", "org.palvoro.tests.Other", "--in", path("in.exr"), "--out", path("other.png")}),
            failed);
    }
    EXPECT_NEAR(ofxhost::read_image(folder_ / "out.png").pixel(0, 0)[0], 0.75f, 1.0 / 65535);
}

TEST_F(CliTest, RefusesBadCommandLines)
{
    const std::string bundle = probe::bundle();
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr")}), bad_command_line);  // no output
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr"), "--out", path("o.exr"), "--param", "Gain"}),
              bad_command_line);
    EXPECT_EQ(run({"--frobnicate"}), bad_command_line);
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr"), "--out", path("o.exr"), "--param", "Nope=1"}),
              failed);
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr"), "--out", path("o.exr"), "--param", "Gain=99"}),
              failed);
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("missing.exr"), "--out", path("o.exr")}), failed);
    EXPECT_FALSE(fs::exists(folder_ / "o.exr"));
}

// A FIFO with no process at its other end, given as input or output, is refused at once instead of
// waited on, as is a folder; the output is not written.
TEST_F(CliTest, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    const std::string bundle = probe::bundle();
    ASSERT_EQ(::mkfifo(path("fifo.exr").c_str(), 0600), 0);
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("fifo.exr"), "--out", path("o.exr")}), failed);
    EXPECT_EQ(run({"--bundle", bundle, "--in", temp_folder_.path().string(), "--out", path("o.exr")}), failed);
    EXPECT_FALSE(fs::exists(folder_ / "o.exr"));
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr"), "--out", path("fifo.exr")}), failed);
}

}  // namespace
