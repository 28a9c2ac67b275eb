// Every program that makes folders or files refuses another user's link in a shared folder (sticky,
// writable by every user) on the way, naming it, and makes nothing where it leads: the resource
// tree (brellix-resgen), the overlay shots' folder and the effect's log folder (LOCALAPPDATA); a
// TMPDIR through such a link takes nothing, as no program writes there. Planted as root, with a
// link of another user to a folder only root may enter.
#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>
#include <resgen/resource_tree.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/shared_folder.h>
#include <test_support/child_sanitizers.h>
#include <test_support/file_text.h>
#include <test_support/run_program.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ofxhost::exit_status;

TEST(PlantedLinks, NoProgramMakesAnythingThroughAnotherUsersLink)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const test_support::temp_folder folder{"brellix-planted-links"};
    const fs::path root = fs::canonical(folder.path());
    const test_support::shared_folder scene(root);
    const fs::path& own = scene.own();
    const fs::path planted = scene.plant("luts", own);

    BrellixCore::resgen::generate_tree(root / "data", {.film_stocks = {0}});
    ofxhost::write_image(root / "in.tif", ofxhost::Image(8, 8, 0.25f, 0.5f, 0.75f, 1.0f));
    test_support::scoped_environment environment;
    environment.set("ProgramData", (root / "data").string());
    environment.set("LOCALAPPDATA", (root / "state").string());
    const test_support::child_sanitizers sanitizers;

    struct Case {
        std::string creator;
        std::string program;
        std::vector<std::string> arguments;
        std::pair<std::string, std::string> variable;  // set for this program only
        int status;
        bool refused = true;  // the link is named in a refusal (else never followed at all)
    };
    const std::vector<std::string> render = {"--bundle", PALVORO_BRELLIX_BUNDLE, "--in",
                                             (root / "in.tif").string()};
    const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    std::vector<Case> cases{
        {"resource tree", BRELLIX_RESGEN_PROGRAM, {(planted / "tree").string()}, {}, failed},
        // The effect works without a log file: its lines, the refusal first, go to standard error.
        {"log folder",
         OFXHOST_PROGRAM,
         with(render, {"--out", (root / "logged.tif").string()}),
         {"LOCALAPPDATA", (planted / "state").string()},
         rendered},
        {"temporary folder",
         OFXHOST_PROGRAM,
         with(render, {"--out", (root / "out.exr").string()}),
         {"TMPDIR", planted.string()},
         rendered,
         false},
    };
#ifdef OVERLAY_SHOTS_PROGRAM
    cases.push_back({"overlay shots",
                     OVERLAY_SHOTS_PROGRAM,
                     {"--bundle", PALVORO_BRELLIX_BUNDLE, "--frame", (root / "in.tif").string(), "--out-dir",
                      (planted / "shots").string()},
                     {},
                     failed});
#endif
    const fs::path errors = root / "errors.txt";
    for (const Case& c : cases) {
        test_support::scoped_environment variable;
        if (!c.variable.first.empty()) variable.set(c.variable.first, c.variable.second);
        EXPECT_EQ(test_support::run_program(c.program, c.arguments, errors, {}, std::chrono::minutes(2)),
                  c.status)
            << c.creator;
        const auto naming = ::testing::HasSubstr("Permission denied (" + planted.string() +
                                                 " is another user's link in a folder all users may write; "
                                                 "it is not followed)");
        if (c.refused) {
            EXPECT_THAT(test_support::read_text(errors), naming) << c.creator;
        } else {
            EXPECT_THAT(test_support::read_text(errors), ::testing::Not(naming)) << c.creator;
        }
        EXPECT_TRUE(test_support::folder_entries(own).empty()) << c.creator;
        for (const auto& entry : fs::directory_iterator(own)) fs::remove_all(entry.path());  // rows apart
    }
}

}  // namespace
