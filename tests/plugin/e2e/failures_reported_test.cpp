// Failures the host must hear of, through the host and the effect's bundle: a frame that could not
// be rendered comes back failed with its ERR line (also from the host's command line, which then
// exits with its failure status; it has a status of its own for a run in which the plug-in posted
// an error message or did not keep a text given with --param), and a failed parameter change logs
// its reason before it fails.

#include "brellix_host.h"

#include <colorscience/catalogue.h>
#include <ofxhost/exit_status.h>
#include <platform/process.h>
#include <test_support/child_sanitizers.h>
#include <test_support/program_statuses.h>
#include <test_support/run_program.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace brellix_e2e {
namespace {

using BrellixCore::FilmStockTable;

ofxhost::Image grey(int width, int height)
{
    return ofxhost::Image(width, height, 0.18f, 0.18f, 0.18f, 1.0f);
}

fs::path raw_grain_map(std::int32_t film_stock)
{
    return session().tree.resources / (FilmStockTable[static_cast<std::size_t>(film_stock)].guid + ".bin");
}

std::size_t error_lines(const std::string& prefix)
{
    return lines_starting(session().log_text(), prefix).size();
}

// An edit of the luma curve's text (the curves are on by default).
std::function<void(ofxhost::Instance&)> luma_curve(const std::string& text)
{
    return [text](ofxhost::Instance& i) {
        i.user_edit("OSC Luma Curve", text);
    };
}

TEST(FailuresReported, FrameThatCouldNotBeRenderedIsReportedFailed)
{
    // Stock 1's grain map is missing and stock 2's (written here for the default camera) cut short;
    // neither is shared with the default stock.
    BrellixCore::resgen::generate_tree(session().root.path() / "data", {.film_stocks = {2},
                                                                        .cameras = {1},
                                                                        .camera_lists = false,
                                                                        .camera_packs = false,
                                                                        .overlay_images = false});
    for (const std::int32_t stock : {1, 2})
        ASSERT_NE(FilmStockTable[static_cast<std::size_t>(stock)].guid, FilmStockTable[0].guid);
    fs::remove(raw_grain_map(1));
    fs::resize_file(raw_grain_map(2), 100);

    std::string thousand_points;
    for (int k = 0; k < 1000; ++k)
        thousand_points += (k > 0 ? "|" : "") + std::to_string(k * 1e-6) + "," + std::to_string(k % 2);
    struct Case {
        const char* what;
        std::function<void(ofxhost::Instance&)> edit;
        OfxStatus status;
        std::string error;  // the ERR line's start, for a failed frame
    };
    const std::vector<Case> cases = {
        {"unreadable curve text",
         [](ofxhost::Instance& i) { i.user_edit("OSC Red Curve", std::string("0,0|0.5;0.5|1,1")); },
         kOfxStatFailed, "[ERR] BrellixPlugin::render: curve point is not two numbers"},
        {"curve text with no number", luma_curve("0,0|0.5,x|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: invalid stof argument"},
        // Parts that are not two numbers, which the overlay refuses too: never cut to their first
        // two numbers, never skipped.
        {"curve point of three numbers", luma_curve("0,0|0.5,0.8,0|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve point is not two numbers"},
        {"curve point of three numbers after a close one", luma_curve("0,0|0.5,0.5|0.505,0.6,7|1,1"),
         kOfxStatFailed, "[ERR] BrellixPlugin::render: curve point is not two numbers"},
        {"empty curve part", luma_curve("0,0||0.5,0.7|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve point is not two numbers"},
        // Curve points outside the unit square, which rendered NaN or 1e30 pixels, and points on its edges.
        {"curve point at 1e38", luma_curve("0,0|0.5,1e38|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve point out of range"},
        {"curve point at 1e30", luma_curve("0,0|0.5,1e30|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve point out of range"},
        {"curve points far out in x and y", luma_curve("0,1e30|1e30,1e31"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve point out of range"},
        {"curve points on the edges of the unit square", luma_curve("0,1|0.5,0|1,1"), kOfxStatOK, ""},
        // Points inside it but closer in x than the controls keep them (0.01), between which the
        // spline reaches huge values: 1e-13 apart it overflows to NaN, 1e-6 apart 6e10, 0.0003
        // apart 427.
        {"curve points a hair apart", luma_curve("0,0|1e-13,0.5|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve points too close"},
        {"a thousand curve points 1e-6 apart", luma_curve(thousand_points), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve points too close"},
        {"curve points 0.0003 apart", luma_curve("0,0|0.5,0|0.5003,1|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve points too close"},
        {"curve points 0.001 apart", luma_curve("0,0|0.5,0|0.501,1|1,1"), kOfxStatFailed,
         "[ERR] BrellixPlugin::render: curve points too close"},
        {"curve points at the controls' least gap", luma_curve("0,0|0.5,0|0.51,1|1,1"), kOfxStatOK, ""},
        {"missing raw grain map",
         [](ofxhost::Instance& i) { i.user_edit("Film Stock", std::vector<int>{1}); }, kOfxStatFailed,
         "[ERR] BrellixPlugin::render: "},
        {"damaged raw grain map",
         [](ofxhost::Instance& i) { i.user_edit("Film Stock", std::vector<int>{2}); }, kOfxStatFailed,
         "[ERR] BrellixPlugin::render: "},
        // The frame renders around a camera whose pack is not installed: it is written.
        {"camera pack not installed", [](ofxhost::Instance& i) { i.user_edit("Make", std::vector<int>{3}); },
         kOfxStatOK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto instance = session().plugin->create_instance();
        c.edit(*instance);
        const std::size_t errors_before = error_lines("[ERR] BrellixPlugin::render: ");
        const std::size_t this_error_before = c.error.empty() ? 0 : error_lines(c.error);
        const ofxhost::Image unwritten(16, 8, 0.125f, 0.125f, 0.125f, 0.125f);
        ofxhost::Image output = unwritten;
        EXPECT_EQ(instance->render_image(grey(16, 8), output, ofxhost::RenderPlace::HostMemory), c.status);
        if (c.status == kOfxStatOK) {
            EXPECT_NE(output.rgba, unwritten.rgba);
            EXPECT_TRUE(std::all_of(output.rgba.begin(), output.rgba.end(),
                                    [](float v) { return std::isfinite(v); }));
            EXPECT_EQ(error_lines("[ERR] BrellixPlugin::render: "), errors_before);
        } else {
            EXPECT_EQ(output.rgba, unwritten.rgba);
            EXPECT_EQ(error_lines(c.error), this_error_before + 1);
        }
    }
}

// The headless host's command line exits with its failure status for a failed frame and writes no
// image.
TEST(FailuresReported, HostCommandLineExitsNonZeroForAFailedFrame)
{
    const fs::path in = session().root.path() / "grey.exr";
    ofxhost::write_image(in, grey(16, 8));
    const fs::path failed = session().root.path() / "failed.exr";
    const fs::path rendered = session().root.path() / "rendered.exr";
    // The host's own process logs into a folder of its own, apart from this process's log.
    const test_support::scoped_environment environment("LOCALAPPDATA",
                                                       (session().root.path() / "cli-state").string());
    const test_support::child_sanitizers sanitizers;
    const auto run = [&](const std::string& curve, const fs::path& out) {
        return BrellixCore::platform::run_process(
            OFXHOST_PROGRAM, {"--bundle", bundle_path.string(), "--in", in.string(), "--out", out.string(),
                              "--param", "OSC Red Curve=" + curve});
    };
    EXPECT_EQ(run("0,0|0.5;0.5|1,1", failed), ofxhost::exit_status::failed);
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_EQ(run("0,0|0.5,0.6|1,1", rendered), ofxhost::exit_status::rendered);
    EXPECT_TRUE(fs::exists(rendered));
}

// A LUT export the command line asked for and the plug-in could not write: its error message is
// printed, the frame is written, and the host exits with the status that says so, so that a
// script hears of it. The same run with an export it can write exits as rendered.
TEST(FailuresReported, HostCommandLineExitsNonZeroWhenThePluginPostedAnError)
{
    const fs::path& root = session().root.path();
    const fs::path in = root / "posted-grey.exr";
    ofxhost::write_image(in, grey(16, 8));
    test_support::scoped_environment environment("LOCALAPPDATA", (root / "cli-state").string());
    const test_support::child_sanitizers sanitizers;
    const fs::path errors = root / "posted-errors.txt";
    // The host's exit code; its standard error goes to `errors`.
    const auto run = [&](const fs::path& cube, const fs::path& out) {
        environment.set("BRELLIX_LUT_SAVE_PATH", cube.string());
        return test_support::run_program(OFXHOST_PROGRAM,
                                         {"--bundle", bundle_path.string(), "--in", in.string(), "--out",
                                          out.string(), "--param", "3D LUT Size=17 cubed"},
                                         errors);
    };
    const fs::path unwritable = root / "no such folder" / "look.cube";
    EXPECT_EQ(run(unwritable, root / "posted.exr"), ofxhost::exit_status::posted_an_error);
    EXPECT_TRUE(fs::exists(root / "posted.exr"));
    EXPECT_FALSE(fs::exists(unwritable));
    const std::string text = test_support::read_text(errors);
    EXPECT_EQ(
        lines_starting(text, "ofxhost: " + std::string(kOfxMessageError) + " PalvoroBrellix.LutExport: " +
                                 "3D LUT export failed: Failed to create file:" + unwritable.string())
            .size(),
        1u)
        << text;
    EXPECT_EQ(lines_starting(text,
                             "brellix-ofxhost: the plug-in posted 1 error message during the run; "
                             "exit status 3")
                  .size(),
              1u)
        << text;

    EXPECT_EQ(run(root / "posted-look.cube", root / "exported.exr"), ofxhost::exit_status::rendered)
        << test_support::read_text(errors);
    EXPECT_TRUE(fs::exists(root / "exported.exr"));
    EXPECT_TRUE(fs::exists(root / "posted-look.cube"));
    EXPECT_EQ(lines_starting(test_support::read_text(errors), "brellix-ofxhost: ").size(), 0u)
        << test_support::read_text(errors);
}

// The OpenCL runtime's kernel build ends the process itself (LLVM's exit) when a file it writes
// passes the caller's file-size limit; the host then names itself and the limit after LLVM's words.
TEST(FailuresReported, HostCommandLineNamesTheFileSizeLimitAKernelBuildPassed)
{
    const fs::path& root = session().root.path();
    const fs::path in = root / "limited-grey.exr";
    ofxhost::write_image(in, grey(16, 8));
    const test_support::temp_folder kernel_cache{"limited-pocl-cache"};  // a build, not a cache hit
    const test_support::scoped_environment cache("POCL_CACHE_DIR", kernel_cache.path().string());
    const test_support::scoped_environment state("LOCALAPPDATA", (root / "cli-state").string());
    const test_support::child_sanitizers sanitizers;
    // LLVM's exit ends the host in the middle of building a program, which is then alive (in the
    // AddressSanitizer build's census of OpenCL objects) by necessity.
    const test_support::scoped_environment census("BRELLIX_OPENCL_CENSUS_AT_EXIT", "off");
    const fs::path errors = root / "limited-errors.txt";
    // The kernels' source (about 64 KiB) fits, the compiler's output (about 1 MiB) not.
    const pid_t child = test_support::start_program(
        OFXHOST_PROGRAM,
        {"--bundle", bundle_path.string(), "--in", in.string(), "--out", (root / "limited.exr").string()},
        errors, {}, 512 * 1024);
    ASSERT_GT(child, 0);
    const test_support::child_end end = test_support::wait_for_child(child, std::chrono::minutes(2));
    const std::string text = test_support::read_text(errors);
    if (text.find("LLVM ERROR") == std::string::npos)
        GTEST_SKIP() << "the OpenCL runtime here did not end the process under the limit: " << end.describe()
                     << "\n"
                     << text;
    EXPECT_EQ(end.exit_code, ofxhost::exit_status::failed) << end.describe() << "\n" << text;
    EXPECT_EQ(lines_starting(text,
                             "brellix-ofxhost: ended during its work by a library it uses (its message "
                             "above); files are limited to 512 KiB (ulimit -f)")
                  .size(),
              1u)
        << text;
    EXPECT_FALSE(fs::exists(root / "limited.exr"));
}

// A grain or wheels text given with --param that the effect refused and wrote again (or held at
// the sliders' ends) is named with the text the effect holds instead, and the host ends with
// posted_an_error; a text it keeps ends the run as rendered.
TEST(FailuresReported, HostCommandLineNamesATextThePluginDidNotKeep)
{
    const fs::path& root = session().root.path();
    const fs::path in = root / "kept-grey.exr";
    ofxhost::write_image(in, grey(16, 8));
    const test_support::scoped_environment environment("LOCALAPPDATA", (root / "cli-state").string());
    const test_support::child_sanitizers sanitizers;
    const auto with = [&](const std::string& param) {
        return std::vector<std::string>{"--bundle", bundle_path.string(),         "--in",    in.string(),
                                        "--out",    (root / "kept.exr").string(), "--param", param};
    };
    const auto not_kept = [](const std::string& typed, const std::string& name, const std::string& held) {
        return "brellix-ofxhost: the plug-in did not keep the text \"" + typed + "\" given for parameter \"" +
               name + "\"; it holds \"" + held + "\"";
    };
    // The stock's zones (single-precision heights widened), written to read back as them exactly.
    const std::string default_grain =
        "0.022088000550866127|0.14483000338077545|0.15496699512004852|0.10553699731826782|0.007670000195503235";
    test_support::expect_statuses(
        OFXHOST_PROGRAM,
        {
            {with("OSC Grain Curve=0.1|0.2|0.3|0.4|0.5"), ofxhost::exit_status::rendered, ""},
            {with("OSC Wheels=0.5,1,1.5|0,0,1|0,0,1"), ofxhost::exit_status::rendered, ""},
            {with("OSC Grain Curve=1|1"), ofxhost::exit_status::posted_an_error,
             not_kept("1|1", "OSC Grain Curve", default_grain)},
            {with("OSC Grain Curve=0.1|x|0.1|0.1|0.1"), ofxhost::exit_status::posted_an_error,
             not_kept("0.1|x|0.1|0.1|0.1", "OSC Grain Curve", default_grain)},
            {with("OSC Wheels=0,0,1|0,y,1|0,0,1"), ofxhost::exit_status::posted_an_error,
             not_kept("0,0,1|0,y,1|0,0,1", "OSC Wheels", "0,0,1|0,0,1|0,0,1")},
            {with("OSC Wheels=1.5,0.2,1|0,0,1|0,0,1"), ofxhost::exit_status::posted_an_error,
             not_kept("1.5,0.2,1|0,0,1|0,0,1", "OSC Wheels", "1,0.2,1|0,0,1|0,0,1")},
            {with("OSC Grain Curve=-1|0.123456|0.154967|0.105537|0.00767"),
             ofxhost::exit_status::posted_an_error,
             not_kept("-1|0.123456|0.154967|0.105537|0.00767", "OSC Grain Curve",
                      "0|0.123456|0.15496699512004852|0.10553699731826782|0.007670000195503235")},
        },
        root / "kept-errors.txt");
}

TEST(FailuresReported, FailedParameterChangeLogsItsReason)
{
    // A stock whose grain response file is missing (none of the stocks the other tests use).
    std::size_t stock = 3;
    const auto used_elsewhere = [](const std::string& grain_name) {
        for (const std::size_t used : {0, 1, 2, 8})
            if (FilmStockTable[used].grain_name == grain_name) return true;
        return false;
    };
    while (used_elsewhere(FilmStockTable[stock].grain_name)) ++stock;
    fs::remove(session().tree.resources / (FilmStockTable[stock].grain_name + ".emoGrain"));
    struct Case {
        const char* param;
        ofxhost::ParamValue value;
        std::string error;
    };
    // (Grain and wheels texts that do not read are written again from their sliders:
    // parameter_changes_test.cpp.)
    const std::vector<Case> cases = {
        {"Film Stock", std::vector<int>{static_cast<int>(stock)}, "[ERR] BrellixPlugin::changedParam: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        const auto instance = session().plugin->create_instance();
        const std::size_t before = error_lines(c.error);
        EXPECT_THROW(instance->user_edit(c.param, c.value), ofxhost::HostError);
        EXPECT_EQ(error_lines(c.error), before + 1);
    }
}

}  // namespace
}  // namespace brellix_e2e
