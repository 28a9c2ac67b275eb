// brellix-overlay-shots over the effect's own bundle: its exit statuses and what it says with them.
// A run in which the effect posted an error message (a LUT export it could not write) or did not
// keep a text given with --param (a grain text it refused and wrote again) writes its shots and
// ends with posted_an_error; standard output that cannot be written (full, or closed when the
// program started) fails the run, and nothing of it lands in a log file.
#include <gtest/gtest.h>
#include <ofxMessage.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>
#include <resgen/resource_tree.h>
#include <test_support/child_sanitizers.h>
#include <test_support/file_text.h>
#include <test_support/program_statuses.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ofxhost::exit_status;

TEST(OverlayShotsStatuses, EachOutcomeHasItsStatusAndSaysWhy)
{
    const test_support::temp_folder folder{"overlay-shots-statuses"};
    BrellixCore::resgen::generate_tree(folder.path() / "data", {.film_stocks = {0}, .cameras = {1}});
    test_support::scoped_environment environment("ProgramData", (folder.path() / "data").string());
    environment.set("LOCALAPPDATA", (folder.path() / "state").string());
    const fs::path unwritable = folder.path() / "no such folder" / "look.cube";
    environment.set("BRELLIX_LUT_SAVE_PATH", unwritable.string());
    const test_support::child_sanitizers sanitizers;
    const fs::path frame = folder.path() / "frame.png";
    ofxhost::write_image(frame, ofxhost::Image(64, 36, 0.5f, 0.4f, 0.3f));
    const fs::path shots = folder.path() / "shots";
    fs::create_directory(shots);
    const auto with = [&](const std::string& param) {
        return std::vector<std::string>{"--bundle",  PALVORO_BRELLIX_BUNDLE, "--frame", frame.string(),
                                        "--out-dir", shots.string(),         "--param", param};
    };
    const std::string program = "brellix-overlay-shots: ";
    test_support::expect_statuses(
        OVERLAY_SHOTS_PROGRAM,
        {
            {with("OSC Grain Curve=0.1|0.2|0.3|0.4|0.5"), rendered, ""},
            {with("Grain Shadows"), bad_command_line,
             program + "--param takes NAME=VALUE, got \"Grain Shadows\""},
            {with("Saturation=120"), failed,
             program + "cannot write standard output: No space left on device", true},
            {with("Saturation=120"), failed,
             program + "cannot write standard output: it was closed when the program started", false, true},
            {with("3D LUT Size=17 cubed"), posted_an_error,
             "ofxhost: " + std::string(kOfxMessageError) +
                 " PalvoroBrellix.LutExport: 3D LUT export failed: Failed to create file:" +
                 unwritable.string() + ": No such file or directory"},
            {with("OSC Grain Curve=1|1"), posted_an_error,
             program + "the plug-in did not keep the text \"1|1\" given for parameter \"OSC Grain Curve\"; "
                       "it holds "
                       "\"0.022088000550866127|0.14483000338077545|0.15496699512004852|0.10553699731826782|"
                       "0.007670000195503235\""},
        },
        folder.path() / "errors.txt");
    // What the runs wrote to standard output (the shots' names) never went to a log file, also
    // when standard output was closed.
    const fs::path logs = folder.path() / "state" / "Sebrant" / "Logs";
    ASSERT_FALSE(test_support::folder_entries(logs).empty());
    for (const std::string& name : test_support::folder_entries(logs)) {
        const std::string log = test_support::read_text(logs / name);
        EXPECT_EQ(log.find((shots / "overlay-").string()), std::string::npos) << name << ":\n" << log;
    }
    // The last run, which ended with posted_an_error, wrote its shots.
    EXPECT_EQ(test_support::folder_entries(shots),
              (std::vector<std::string>{"overlay-curves.png", "overlay-grain.png", "overlay-wheels.png"}));
}

}  // namespace
