// The command-line program renders an image file through TestInvert with parameters set on the
// command line, in host memory and with OpenCL.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/run_program.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <string>
#include <vector>

#include "invert_reference.h"
#include <ofxhost/host.h>

namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { ofxhost::write_image(dir_ / "in.tif", source_); }
    int run(const std::vector<std::string>& args) const
    {
        return test_support::run_program(args.front(), {args.begin() + 1, args.end()});
    }

    std::vector<std::string> command(const fs::path& out) const
    {
        return {OFXHOST_PROGRAM,
                "--bundle",
                invert_test::kBundle,
                "--in",
                (dir_ / "in.tif").string(),
                "--out",
                out.string(),
                "--param",
                "Amount=0.75",
                "--param",
                "Channel Mask=6",
                "--param",
                "Invert Alpha=true"};
    }

    const invert_test::Settings expected_{0.75, 1.0, 6, true};
    const ofxhost::Image source_ = invert_test::gradient(20, 12);
    const test_support::temp_folder temp_folder_{"ofx-cli"};
    const fs::path& dir_ = temp_folder_.path();
    const test_support::child_sanitizers sanitizers_;
};

TEST_F(CommandLine, RendersAFileWithParametersFromTheCommandLine)
{
    const fs::path out = dir_ / "out.tif";
    ASSERT_EQ(run(command(out)), ofxhost::exit_status::rendered);
    const ofxhost::Image rendered = ofxhost::read_image(out);
    ASSERT_EQ(rendered.width, source_.width);
    ASSERT_EQ(rendered.height, source_.height);
    EXPECT_EQ(rendered.rgba, invert_test::reference(source_, expected_).rgba);
}

TEST_F(CommandLine, OpenCLRenderWritesTheSameFile)
{
    const fs::path onHost = dir_ / "host.tif";
    const fs::path onDevice = dir_ / "device.tif";
    ASSERT_EQ(run(command(onHost)), ofxhost::exit_status::rendered);
    std::vector<std::string> args = command(onDevice);
    args.push_back("--opencl");
    ASSERT_EQ(run(args), ofxhost::exit_status::rendered);
    EXPECT_EQ(ofxhost::read_image(onDevice).rgba, ofxhost::read_image(onHost).rgba);
}

TEST_F(CommandLine, AnOpenFX14HostRendersTheSameFileInHostMemoryOnly)
{
    const fs::path out = dir_ / "openfx14.tif";
    std::vector<std::string> args = command(out);
    args.push_back("--openfx-1.4");
    ASSERT_EQ(run(args), ofxhost::exit_status::rendered);
    EXPECT_EQ(ofxhost::read_image(out).rgba, invert_test::reference(source_, expected_).rgba);
    args.push_back("--opencl");  // no OpenCL rendering on this host
    EXPECT_EQ(run(args), ofxhost::exit_status::failed);
}

TEST_F(CommandLine, UnknownParameterFails)
{
    std::vector<std::string> args = command(dir_ / "bad.tif");
    args.insert(args.end(), {"--param", "No Such Parameter=1"});
    EXPECT_EQ(run(args), ofxhost::exit_status::failed);
}

}  // namespace
