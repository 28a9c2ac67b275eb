// brellix-ofxhost run as its own process on HostProbe: renders a file with parameters from
// the command line, and refuses bad command lines with its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ofxMessage.h>
#include <ofxhost/exit_status.h>
#include <test_support/shared_folder.h>
#include <test_support/child_sanitizers.h>
#include <test_support/file_size_limit.h>
#include <test_support/file_text.h>
#include <test_support/program_statuses.h>
#include <test_support/run_program.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <ofxhost/image.h>
#include <ofxhost/image_file.h>
#include "probe_access.h"

namespace {

namespace fs = std::filesystem;
using namespace ofxhost::exit_status;

// Runs the headless host with the arguments given; its exit code (-1 when it did not exit by
// itself within a minute). Its standard error goes to `error_file` when one is named, else nowhere.
int run(const std::vector<std::string>& args, const std::string& error_file = "/dev/null")
{
    return test_support::run_program(OFXHOST_PROGRAM, args, error_file);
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

// Every status of the table and what is said with it: a bad number is a bad command line naming
// the argument; an output name in a format the host does not write (lossy ones too) is refused
// naming those it writes; standard output that cannot be written fails the run; a run in which the
// plug-in posted an error message, or did not keep a text given with --param (it wrote another in
// its place), writes its image and ends with posted_an_error.
TEST_F(CliTest, EachOutcomeHasItsStatusAndSaysWhy)
{
    const std::vector<std::string> render = {"--bundle",     probe::bundle(), "--in",
                                             path("in.exr"), "--out",         path("out.exr")};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = render;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string host = "brellix-ofxhost: ";
    const std::string formats = "\" (use .exr, .tif, .tiff or .png)";
    test_support::expect_statuses(
        OFXHOST_PROGRAM,
        {
            {with({"--param", "Label=kept"}), rendered, ""},
            {with({"--time", "abc"}), bad_command_line, host + "--time \"abc\" is not a number"},
            {with({"--time", "1.5s"}), bad_command_line, host + "--time \"1.5s\" is not a number"},
            {with({"--time", "nan"}), bad_command_line, host + "--time \"nan\" is not a number"},
            {with({"--time", "inf"}), bad_command_line, host + "--time \"inf\" is not a number"},
            {with({"--param", "Label"}), bad_command_line, host + "--param takes NAME=VALUE, got \"Label\""},
            {{"--bundle", probe::bundle(), "--in", path("in.exr"), "--out", path("out.bmp")},
             failed,
             host + "unsupported image file type \".bmp" + formats},
            {{"--bundle", probe::bundle(), "--in", path("in.exr"), "--out", path("out.JPG")},
             failed,
             host + "unsupported image file type \".JPG" + formats},
            // The listing fills the output's buffer: the write that failed was not the last one.
            {{"--bundle", probe::bundle(), "--list-params"},
             failed,
             host + "cannot write standard output: a write to it failed",
             true},
            {{"--help"}, failed, host + "cannot write standard output: No space left on device", true},
            {{"--help"},
             failed,
             host + "cannot write standard output: it was closed when the program started",
             false,
             true},
            {with({"--param", "Label=not kept"}), posted_an_error,
             host + "the plug-in did not keep the text \"not kept\" given for parameter \"Label\"; it holds "
                    "\"probe\""},
            {with({"--param", "Label=post an error"}), posted_an_error,
             "ofxhost: " + std::string(kOfxMessageError) + " label: the label is an error"},
        },
        path("errors.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "out.bmp"));
    EXPECT_FALSE(fs::exists(folder_ / "out.JPG"));
    // The runs that end with posted_an_error wrote their image.
    fs::remove(folder_ / "out.exr");
    EXPECT_EQ(run(with({"--param", "Label=not kept"})), posted_an_error);
    EXPECT_TRUE(fs::exists(folder_ / "out.exr"));
}

// The usage text names every format the host reads (by their contents) and those it writes.
TEST_F(CliTest, UsageNamesTheFormatsReadAndWritten)
{
    ASSERT_EQ(test_support::run_program(OFXHOST_PROGRAM, {"--help"}, "/dev/null", path("usage.txt")),
              rendered);
    EXPECT_NE(
        test_support::read_text(path("usage.txt"))
            .find(
                "Input images: .exr, .tif/.tiff, .png, .jpg/.jpeg; output images: .exr, .tif, .tiff, .png."),
        std::string::npos);
    ofxhost::write_image_file(folder_ / "in.jpg", cv::Mat(2, 4, CV_8UC3, cv::Scalar(64, 128, 192)));
    EXPECT_EQ(run({"--bundle", probe::bundle(), "--in", path("in.jpg"), "--out", path("from-jpeg.png")}),
              rendered);
}

// The host needs no temporary folder: with TMPDIR a regular file it renders, and a disk that fills
// up during the EXR write (here a file-size limit the host inherits, past its decoded input but
// short of its output) fails that write, naming it, and leaves nothing: no partial file beside the
// output, nothing in TMPDIR.
TEST_F(CliTest, AFullTemporaryFolderLeavesNothingBehind)
{
    const fs::path temporary = folder_ / "tmp";
    test_support::write_text(temporary, "");
    cv::Mat noise(256, 256,
                  CV_8UC4);  // 256 KiB decoded; its float EXR some 1 MiB, as noise compresses little
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    ofxhost::write_image_file(folder_ / "in.png", noise);
    const test_support::scoped_environment tmpdir("TMPDIR", temporary.string());
    const std::vector<std::string> render = {"--bundle",     probe::bundle(), "--in",
                                             path("in.png"), "--out",         path("out.exr")};
    int status = 0;
    {
        const test_support::file_size_limit full_disk(512 << 10);
        status = run(render, path("errors.txt"));
    }
    const std::string errors = test_support::read_text(path("errors.txt"));
    EXPECT_EQ(status, failed) << errors;
    EXPECT_EQ(errors.rfind("brellix-ofxhost: cannot write image " + path("out.exr") + ": File too large", 0),
              0u)
        << errors;
    fs::remove(path("errors.txt"));
    EXPECT_EQ(test_support::folder_entries(folder_), (std::vector<std::string>{"in.exr", "in.png", "tmp"}));
    EXPECT_EQ(test_support::read_text(temporary), "");
    EXPECT_EQ(run(render), rendered);
    EXPECT_TRUE(fs::exists(folder_ / "out.exr"));
}

// A FIFO with no process at its other end, given as input or output, is refused at once instead of
// waited on, as is a folder; the output is not written.
TEST_F(CliTest, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    const std::string bundle = probe::bundle();
    ASSERT_EQ(::mkfifo(path("fifo.exr").c_str(), 0600), 0);
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("fifo.exr"), "--out", path("o.exr")}), failed);
    EXPECT_EQ(run({"--bundle", bundle, "--in", temp_folder_.path().string(), "--out", path("o.exr")}),
              failed);
    EXPECT_FALSE(fs::exists(folder_ / "o.exr"));
    EXPECT_EQ(run({"--bundle", bundle, "--in", path("in.exr"), "--out", path("fifo.exr")}), failed);
}

// An output whose way passes through another user's link in a shared folder (sticky, writable by
// every user) is refused naming the link, with a failure status, whether that link is a folder on
// the way or the second step of a chain: the file of the folder it leads to (one only root may
// write) keeps its bytes and no file is made there.
TEST_F(CliTest, RefusesAnOutputThroughALinkAnotherUserPlanted)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const fs::path root = fs::canonical(folder_);
    const test_support::shared_folder scene(root);
    const fs::path& own = scene.own();
    test_support::write_text(own / "keep.png", "root's image");
    const fs::path planted = scene.plant("looks", own);
    fs::create_directory_symlink(planted, root / "to-looks");  // root's own link, then the planted one
    const std::string errors = path("errors.txt");
    for (const fs::path& out : {planted / "keep.png", planted / "new.png", root / "to-looks" / "keep.png"}) {
        EXPECT_EQ(run({"--bundle", probe::bundle(), "--in", path("in.exr"), "--out", out.string()}, errors),
                  failed)
            << out;
        EXPECT_EQ(test_support::read_text(errors),
                  "brellix-ofxhost: cannot write image " + out.string() + ": Permission denied (" +
                      planted.string() +
                      " is another user's link in a folder all users may write; it is not followed)\n")
            << out;
    }
    EXPECT_EQ(test_support::read_text(own / "keep.png"), "root's image");
    EXPECT_EQ(test_support::folder_entries(own), std::vector<std::string>{"keep.png"});
}

}  // namespace
