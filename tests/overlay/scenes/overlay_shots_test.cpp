// brellix-overlay-shots: the overlay's three tabs drawn over a frame into PNGs, and its refusals.
#include <gtest/gtest.h>
#include <ofxhost/image.h>
#include <platform/process.h>
#include <resgen/resource_tree.h>
#include <test_support/child_sanitizers.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

namespace {

namespace fs = std::filesystem;
using BrellixCore::platform::run_process;
using BrellixCore::platform::run_process_output;

// The tree holds film stock 0 only, and ProgramData points at it so the child program finds its
// resources. The frame is a 960 × 540 red image of 0.9, 0.1, 0.1.
TEST(OverlayShots, WritesOnePngPerTabOverTheFrame)
{
    test_support::temp_folder folder;
    BrellixCore::resgen::tree_options options;
    options.film_stocks = {0};
    options.camera_packs = options.film_luts = options.view_luts = options.raw_grain_maps = false;
    BrellixCore::resgen::generate_tree(folder.path(), options);
    test_support::scoped_environment environment("ProgramData", folder.path().string());
    const test_support::child_sanitizers sanitizers;
    const fs::path frame = folder.path() / "frame.png";
    ofxhost::write_image(frame, ofxhost::Image(960, 540, 0.9f, 0.1f, 0.1f));

    const auto result =
        run_process_output(OVERLAY_SHOTS_PROGRAM, {"--bundle", OVERLAY_TEST_BUNDLE, "--frame", frame.string(),
                                                   "--out-dir", (folder.path() / "shots").string()});
    ASSERT_EQ(result.exit_code, 0);
    for (const char* name : {"overlay-grain.png", "overlay-curves.png", "overlay-wheels.png"}) {
        // The program names each PNG it writes on its output, and each shot keeps the frame's
        // width.
        EXPECT_NE(result.output.find(name), std::string::npos) << name;
        const ofxhost::Image shot = ofxhost::read_image(folder.path() / "shots" / name);
        ASSERT_EQ(shot.width, 960);
        // The frame shows away from the panel (top left); the panel covers the bottom-right corner.
        EXPECT_NEAR(shot.pixel(10, 500)[0], 0.9f, 0.01f) << name;
        // At the right edge the red channel is more than 0.1 away from the frame's 0.9, so
        // something other than the frame was drawn there.
        EXPECT_GT(std::abs(shot.pixel(940, 150)[0] - 0.9f), 0.1f) << name;
    }
}

TEST(OverlayShots, RefusesAnIncompleteCommandLine)
{
    const test_support::child_sanitizers sanitizers;
    // Exit code 2 means a missing option or a missing option value. Exit code 1 means a full
    // command line whose frame cannot be read.
    EXPECT_EQ(run_process(OVERLAY_SHOTS_PROGRAM, {"--frame", "x.png"}), 2);
    EXPECT_EQ(run_process(OVERLAY_SHOTS_PROGRAM, {"--bundle"}), 2);
    EXPECT_EQ(run_process(OVERLAY_SHOTS_PROGRAM, {"--bundle", OVERLAY_TEST_BUNDLE, "--frame",
                                                  "/nonexistent/frame.png", "--out-dir", "/tmp"}),
              1);
}

}  // namespace
