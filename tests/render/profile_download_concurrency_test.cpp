// The camera-profile download: the utility (a fake executable under the maker folder) receives
// exactly its arguments, names that a shell would act on arrive as they are, a request during a
// run is ignored, a missing utility is logged, and destruction during a run waits for it, but only
// for a bounded time: a utility that runs on is left running, and its thread frees nothing it uses
// (this suite runs under the sanitizers, ThreadSanitizer included).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Brellix/ResourceManager.h>
#include <resgen/resource_tree.h>
#include <test_support/temp_folder.h>

#include <render/profile_download.h>

namespace BrellixCore {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ProfileDownload : public ::testing::Test {
protected:
    ProfileDownload()
    {
        // Two cameras: the catalogue's id 1 and one whose name a shell would act on.
        resgen::tree_options options;
        options.cameras = {1};
        options.camera_packs = options.film_luts = options.view_luts = options.grain_responses =
            options.raw_grain_maps = options.overlay_images = false;
        const resgen::tree_paths paths = resgen::generate_tree(folder.path(), options);
        first = resgen::camera_catalogue().front();
        odd = first;
        odd.id = 77;
        odd.model = "M1";
        odd.name = "Log \"2\" $(touch " + (folder.path() / "x").string() + ") `touch y`";
        std::ofstream(paths.resources / "pvCamList_v1.xml") << resgen::pv_camera_list_xml({first, odd});
        manager = std::make_unique<ResourceManager>(folder.path());

        // The fake utility writes each argument on a line of its own, after an optional pause.
        utility = paths.maker / "PVUtilities_v2.exe";
        std::ofstream(utility) << "#!/bin/sh\n"
                                  "sleep \"${BRELLIX_FAKE_PAUSE:-0}\"\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \""
                               << (folder.path() / "calls.txt").string() << "\"\n";
        std::filesystem::permissions(utility, std::filesystem::perms::owner_all);
    }

    std::vector<std::string> calls() const { return lines_of(folder.path() / "calls.txt"); }

    test_support::temp_folder folder{"brellix-download"};
    resgen::camera first, odd;
    std::unique_ptr<ResourceManager> manager;
    std::filesystem::path utility;
};

TEST_F(ProfileDownload, StartsTheUtilityWithTheIdAndTheProfileTextAsSeparateArguments)
{
    ProfileDownloader downloader(utility);
    downloader.request(*manager, 77);
    downloader.join();
    EXPECT_FALSE(downloader.busy());
    EXPECT_EQ(calls(), (std::vector<std::string>{"DOWNLOAD", "77", "M1 - " + odd.name}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists("y"));

    // An unregistered id sends the profile of id 1 under the id asked for.
    downloader.request(*manager, 4000000000u);
    downloader.join();
    const auto all = calls();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{"DOWNLOAD", "4000000000", first.model + " - " + first.name}));
}

TEST_F(ProfileDownload, TheCommandLineForTheLogKeepsItsFormAndLength)
{
    EXPECT_EQ(download_arguments_text(57, "M1 - Log 2"), "DOWNLOAD 57 \"M1 - Log 2\"");
    EXPECT_EQ(utility_command_line("/opt/u.exe", "DOWNLOAD 57 \"M1 - Log 2\""),
              "\"/opt/u.exe\" DOWNLOAD 57 \"M1 - Log 2\"");
    const std::string cut = download_arguments_text(57, std::string(2000, 'n'));
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.back(), 'n');  // the closing quote is cut as well
}

TEST_F(ProfileDownload, ARequestDuringARunIsIgnoredAndDestructionWaitsForTheRun)
{
    ::setenv("BRELLIX_FAKE_PAUSE", "0.4", 1);
    {
        ProfileDownloader downloader(utility);
        downloader.request(*manager, 77);
        EXPECT_TRUE(downloader.busy());
        downloader.request(*manager, 1);  // ignored: no second run
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(downloader.busy());
    }  // destroyed while the utility still runs
    ::unsetenv("BRELLIX_FAKE_PAUSE");
    EXPECT_EQ(calls(), (std::vector<std::string>{"DOWNLOAD", "77", "M1 - " + odd.name}));
}

TEST_F(ProfileDownload, DestructionLeavesAUtilityThatRunsOnToEndOnItsOwn)
{
    const std::filesystem::path ended = folder.path() / "ended.txt";
    const std::filesystem::path slow = folder.path() / "slow-utility";
    std::ofstream(slow) << "#!/bin/sh\nsleep 3\necho ended > \"" << ended.string() << "\"\n";
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);

    const auto destroyed_from = std::chrono::steady_clock::now();
    {
        ProfileDownloader downloader(slow);
        downloader.request(*manager, 77);
    }
    // Far above the bounded wait, far below the utility's run.
    EXPECT_LT(std::chrono::steady_clock::now() - destroyed_from, std::chrono::milliseconds(2500));
    EXPECT_FALSE(std::filesystem::exists(ended));

    // The utility was not killed: it ends on its own, and its thread then finishes on what it shares.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(ended) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::filesystem::exists(ended));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(200));  // the thread's last steps, still in this test
}

TEST_F(ProfileDownload, AMissingUtilityIsLoggedAndTheNextRequestTriesAgain)
{
    ProfileDownloader downloader(folder.path() / "missing.exe");
    ::testing::internal::CaptureStdout();
    downloader.request(*manager, 77);
    downloader.join();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[ERR] registration: Failed to execute utility application.\nPlease contact "),
              std::string::npos)
        << log;
    EXPECT_FALSE(downloader.busy());

    ProfileDownloader working(utility);
    working.request(*manager, 77);
    working.join();
    EXPECT_EQ(calls().size(), 3u);
}

TEST_F(ProfileDownload, AFailedLookUpClearsTheBusyFlag)
{
    // A registry without id 1: an unregistered id cannot be looked up.
    resgen::camera only = odd;
    std::ofstream(folder.path() / "Sebrant" / "ResourcesBRELLIX" / "pvCamList_v1.xml")
        << resgen::pv_camera_list_xml({only});
    ResourceManager without_first(folder.path());
    ProfileDownloader downloader(utility);
    EXPECT_THROW(downloader.request(without_first, 5), std::out_of_range);
    EXPECT_FALSE(downloader.busy());
    downloader.request(without_first, 77);
    downloader.join();
    EXPECT_EQ(calls().size(), 3u);
}

}  // namespace
}  // namespace BrellixCore
