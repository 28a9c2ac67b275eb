// The host over the effect's bundle, seen from outside: a FIFO at the name of the log folder's next
// archive never holds it up (each run renders and ends; the pass that would merge says why it did
// not), and a host started with its standard output closed fails saying so, with nothing of its
// output in the log.

#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>
#include <resgen/resource_tree.h>
#include <test_support/child_sanitizers.h>
#include <test_support/file_text.h>
#include <test_support/program_statuses.h>
#include <test_support/run_program.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ofxhost::exit_status;

// A resource tree, a frame and a log folder (LOCALAPPDATA) of the test's own.
class LogFolderAndStreams : public testing::Test {
protected:
    LogFolderAndStreams()
    {
        BrellixCore::resgen::generate_tree(folder_.path() / "data", {.film_stocks = {0}, .cameras = {1}});
        environment_.set("LOCALAPPDATA", (folder_.path() / "state").string());
        ofxhost::write_image(frame_, ofxhost::Image(16, 8, 0.5f, 0.4f, 0.3f));
    }

    // Every log file's text, one after another.
    std::string logs_text() const
    {
        std::string text;
        if (!fs::is_directory(logs_)) return text;
        for (const std::string& name : test_support::folder_entries(logs_))
            if (fs::is_regular_file(logs_ / name)) text += test_support::read_text(logs_ / name);
        return text;
    }

    const test_support::temp_folder folder_{"log-folder-streams"};
    test_support::scoped_environment environment_{"ProgramData", (folder_.path() / "data").string()};
    const test_support::child_sanitizers sanitizers_;
    const fs::path frame_ = folder_.path() / "frame.exr";
    const fs::path logs_ = folder_.path() / "state" / "Sebrant" / "Logs";
};

TEST_F(LogFolderAndStreams, AFifoAtTheNextArchiveNameNeverHoldsTheHostUp)
{
    fs::create_directories(logs_);
    // A log of a day ago (local time, as logs are named) is due to be merged into archive 01.
    const std::time_t day_ago = std::time(nullptr) - 86400;
    std::tm local{};
    localtime_r(&day_ago, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    const fs::path old_log = logs_ / ("BrellixOFX-BC-log-" + std::string(stamp) + ".txt");
    test_support::write_text(old_log, "old\n");
    const fs::path fifo = logs_ / "BrellixOFX-BC-log-01.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const fs::path errors = folder_.path() / "errors.txt";
    for (int run = 0; run < 2; ++run) {
        const fs::path out = folder_.path() / ("out-" + std::to_string(run) + ".exr");
        EXPECT_EQ(test_support::run_program(
                      OFXHOST_PROGRAM,
                      {"--bundle", PALVORO_BRELLIX_BUNDLE, "--in", frame_.string(), "--out", out.string()},
                      errors, {}, std::chrono::seconds(60)),
                  rendered)
            << "run " << run << ": " << test_support::read_text(errors);
        EXPECT_TRUE(fs::exists(out)) << run;
    }
    const std::string said = "[ERR] logging: Error opening file " + fifo.string() + ": Invalid argument (" +
                             fifo.string() + " is a FIFO; it is not opened)";
    std::size_t times_said = 0;
    for (std::size_t at = 0; (at = logs_text().find(said, at)) != std::string::npos; at += said.size())
        ++times_said;
    // The first run says so; the second finds the newest older log (the first run's) too young to merge.
    EXPECT_EQ(times_said, 1u) << logs_text();
    EXPECT_EQ(test_support::read_text(old_log), "old\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(LogFolderAndStreams, AClosedStandardOutputFailsTheRunAndLeavesTheLogClean)
{
    test_support::expect_statuses(OFXHOST_PROGRAM,
                                  {
                                      {{"--bundle", PALVORO_BRELLIX_BUNDLE, "--list-params"},
                                       failed,
                                       "brellix-ofxhost: cannot write standard output: it was closed when "
                                       "the program started",
                                       false,
                                       true},
                                  },
                                  folder_.path() / "errors.txt");
    // The program fails before it does anything: the bundle is not loaded, so no log is written
    // (and none takes standard output's place and receives the listing).
    const std::string logs = logs_text();
    EXPECT_EQ(logs.find("[INF] PluginFactory: "), std::string::npos) << logs;
    EXPECT_EQ(logs.find("OSC Grain Curve\t"), std::string::npos) << logs;
}

}  // namespace
