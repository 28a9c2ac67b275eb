// The resource manager's folders, camera registry, availability flags and file checks.

#include <Brellix/ResourceManager.h>

#include <colorscience/catalogue.h>

#include "registry_test_support.h"

#include <test_support/scoped_environment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace BrellixCore {
namespace {

using namespace registry_test;
using ::testing::HasSubstr;

using test_support::scoped_environment;

// Paths of the tree the manager reads: root/Sebrant/ResourcesBRELLIX for the lists, Profiles for
// LUTs and TYProfiles for packs.
class Registry : public ::testing::Test {
protected:
    temp_folder root;
    fs::path resources = root.path() / "Sebrant" / "ResourcesBRELLIX";
    fs::path profiles = root.path() / "Sebrant" / "Profiles";
    fs::path ty_profiles = root.path() / "Sebrant" / "TYProfiles";

    void lists(const std::string& pv_profiles, const std::string& ty_profiles_xml)
    {
        write_text(resources / "pvCamList_v1.xml", camera_list(pv_profiles));
        write_text(resources / "tyCamList_v1.xml", camera_list(ty_profiles_xml));
    }

    // The construction log is captured so it stays out of the test output.
    std::unique_ptr<ResourceManager> build()
    {
        const stdout_capture quiet;
        return std::make_unique<ResourceManager>(root.path());
    }

    // The answer of profile_in_filesystem and what it logged.
    static std::pair<bool, std::string> check(const ResourceManager& manager, std::uint32_t id,
                                              std::int32_t stock)
    {
        stdout_capture log;
        const bool present = manager.profile_in_filesystem(id, stock);
        return {present, log.text()};
    }

    void touch(const fs::path& path) { write_text(path, "x"); }
    // The LUT path is Profiles/<tin>/<tin>_<film stock code><extension>; stock must index a real
    // row of FilmStockTable.
    fs::path lut(const std::string& tin, std::int32_t stock, const std::string& extension) const
    {
        return profiles / tin /
               (tin + "_" + FilmStockTable[static_cast<std::size_t>(stock)].code + extension);
    }
};

// With ProgramData pointing at root, the default constructor derives all three folders under
// root/Sebrant. The capture is reset right after construction, so only the constructor's log is
// swallowed.
TEST_F(Registry, FoldersComeFromProgramData)
{
    lists(pv_profile("1", "0", "p", "t"), "");
    const scoped_environment program_data("ProgramData", root.path().string());
    std::optional<stdout_capture> quiet(std::in_place);
    const ResourceManager manager;
    quiet.reset();
    EXPECT_EQ(manager.resources_path(), resources);
    EXPECT_EQ(manager.profiles_path(), profiles);
    EXPECT_EQ(manager.ty_profiles_path(), ty_profiles);
}

// Without ProgramData the manager looks under /usr/share/Sebrant; where nothing is installed,
// construction fails with a filesystem_error naming the resources folder.
TEST_F(Registry, UnsetProgramDataFallsBackToUsrShare)
{
    if (fs::exists("/usr/share/Sebrant")) GTEST_SKIP() << "a resource tree is installed here";
    const scoped_environment program_data("ProgramData", std::nullopt);
    try {
        const ResourceManager manager;
        FAIL() << "built without resources";
    } catch (const fs::filesystem_error& failure) {
        EXPECT_EQ(failure.path1(), fs::path("/usr/share/Sebrant/ResourcesBRELLIX"));
    }
}

// Only the pv list is written; the missing ty list ends construction with invalid_argument.
TEST_F(Registry, MissingCameraListEndsTheConstruction)
{
    write_text(resources / "pvCamList_v1.xml", camera_list(pv_profile("1", "0", "p", "t")));
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { build(); }), "Could not find camera xml");
}

// Profile 1 has ty id 7, listed twice, and takes PackB, the later record. Profile 2 is not log, so
// it gets no pack although ty id 0 has one, and profile 3's ty id 99 has no record.
TEST_F(Registry, ProfilesTakeThePackOfTheLastTyRecordOfTheirTyId)
{
    lists(pv_profile("1", "7", "seven", "t", "yes") + pv_profile("2", "0", "zero", "t") +
              pv_profile("3", "99", "unknown", "t", "yes"),
          ty_profile("7", "PackA") + ty_profile("0", "PackZero") + ty_profile("7", "PackB"));
    const auto manager = build();
    ASSERT_EQ(manager->cameras().size(), 3u);
    EXPECT_EQ(manager->cameras()[0].pack, "PackB");
    EXPECT_EQ(manager->cameras()[1].pack, "");
    EXPECT_EQ(manager->cameras()[2].pack, "");
    EXPECT_EQ(manager->get_camera(1).pack, "PackB");
}

// Both records with id 1 stay in cameras(), while lookup by id returns the later one; the id still
// has one availability flag.
TEST_F(Registry, RepeatedIdsAreAllListedAndTheLaterIsRegistered)
{
    lists(pv_profile("1", "0", "first", "t") + pv_profile("1", "0", "second", "t"), "");
    const auto manager = build();
    ASSERT_EQ(manager->cameras().size(), 2u);
    EXPECT_EQ(manager->get_camera(1).name, "second");
    EXPECT_TRUE(manager->profile_available(1));
    manager->set_profile_available(1, false);
    EXPECT_FALSE(manager->profile_available(1));
}

// An unlisted id returns profile 1's own record, the same object, not a copy.
TEST_F(Registry, UnlistedIdsFallBackToProfileOne)
{
    lists(pv_profile("1", "0", "one", "t") + pv_profile("2", "0", "two", "t"), "");
    const auto manager = build();
    EXPECT_EQ(manager->get_camera(2).name, "two");
    EXPECT_EQ(manager->get_camera(5000).name, "one");
    EXPECT_EQ(&manager->get_camera(5000), &manager->get_camera(1));
}

// Without profile 1 the fallback fails: get_camera throws the map's out_of_range, and
// profile_in_filesystem logs that text with an "[ERR]" prefix and answers false.
TEST_F(Registry, WithoutProfileOneAnUnlistedIdIsAnError)
{
    lists(pv_profile("2", "0", "two", "t"), "");
    const auto manager = build();
    EXPECT_EQ(failure_text<std::out_of_range>([&] { manager->get_camera(3); }),
              "invalid unordered_map<K, T> key");
    const auto [present, log] = check(*manager, 3, 0);
    EXPECT_FALSE(present);
    EXPECT_EQ(log, "[ERR] profile_in_filesystem: invalid unordered_map<K, T> key\n");
}

// Flags start true for listed ids and are kept per id; setting an unlisted id changes nothing, and
// reading it gives false.
TEST_F(Registry, AvailabilityFlagsExistOnlyForListedIds)
{
    lists(pv_profile("1", "0", "one", "t") + pv_profile("4", "0", "four", "t"), "");
    const auto manager = build();
    EXPECT_TRUE(manager->profile_available(4));
    manager->set_profile_available(4, false);
    EXPECT_FALSE(manager->profile_available(4));
    EXPECT_TRUE(manager->profile_available(1));
    manager->set_profile_available(4, true);
    EXPECT_TRUE(manager->profile_available(4));

    manager->set_profile_available(9, true);
    EXPECT_FALSE(manager->profile_available(9));
}

// Non-log profile 1 only needs its .tin. Log profile 2 has its LUT as .tun and its pack, so it
// passes; profile 3 lacks its pack, 4 has no LUT, 6's ty id is unlisted, and 7 has an empty LUT
// name. Stock 1 fails because only ".TIN" exists. Id 5000 falls back to profile 1.
TEST_F(Registry, ProfileInFilesystemChecksTheLutAndForLogProfilesThePack)
{
    lists(pv_profile("1", "0", "display", "Disp") + pv_profile("2", "5", "log tun", "LogT", "yes") +
              pv_profile("3", "6", "log no pack", "LogN", "yes") + pv_profile("4", "0", "no lut", "None") +
              pv_profile("6", "99", "unlisted ty profile", "LogN", "yes") +
              pv_profile("7", "0", "no lut name", ""),
          ty_profile("5", "PackT") + ty_profile("6", "PackN"));
    touch(lut("Disp", 0, ".tin"));  // non-log: no pack folder needed
    touch(lut("LogT", 0, ".tun"));  // the LUT as ".tun" only
    touch(ty_profiles / "PackT" / "PackT.pack");
    touch(lut("LogN", 0, ".tin"));  // its pack is missing
    touch(lut("Disp", 1, ".TIN"));  // names are case-sensitive
    const auto manager = build();

    struct file_case {
        std::uint32_t id;
        std::int32_t stock;
        bool present;
    };
    for (const file_case c :
         {file_case{1, 0, true}, file_case{2, 0, true}, file_case{3, 0, false}, file_case{4, 0, false},
          file_case{1, 1, false}, file_case{2, 1, false}, file_case{5000, 0, true}, file_case{5000, 1, false},
          file_case{6, 0, false}, file_case{7, 0, false}}) {
        const auto [present, log] = check(*manager, c.id, c.stock);
        EXPECT_EQ(present, c.present) << "id " << c.id << " stock " << c.stock;
        EXPECT_EQ(log, "") << "a missing file is an answer, not an error";
    }
    // The two checks are separate: profile 3 has a LUT but no pack, and non-log profile 4 answers
    // true for its pack.
    EXPECT_TRUE(manager->lut_exists(3, 0));
    EXPECT_FALSE(manager->pack_exists(3));
    EXPECT_TRUE(manager->pack_exists(4));
}

// Index 18 is accepted while 19, -1 and 1 << 30 throw out_of_range from lut_exists, raw_grain_map
// and load_grain_response; profile_in_filesystem logs the error and answers false instead.
TEST_F(Registry, FilmStockIndexesOutsideTheCatalogueAreErrors)
{
    lists(pv_profile("1", "0", "display", "Disp"), "");
    touch(lut("Disp", 18, ".tin"));
    const auto manager = build();
    EXPECT_TRUE(check(*manager, 1, 18).first);
    for (const std::int32_t stock : {19, -1, 1 << 30}) {
        EXPECT_THROW(manager->lut_exists(1, stock), std::out_of_range) << stock;
        const auto [present, log] = check(*manager, 1, stock);
        EXPECT_FALSE(present);
        EXPECT_THAT(log, HasSubstr("[ERR] profile_in_filesystem: ")) << stock;
    }
    EXPECT_THROW(manager->raw_grain_map(19), std::out_of_range);
    EXPECT_THROW(manager->load_grain_response(-1), std::out_of_range);
}

// Files are planted where "../Escape" and the pack name ".." would lead, so only the name check
// can make these answers false; it is logged as "Invalid resource name", and loading the pack
// fails with the manager's text.
TEST_F(Registry, NamesFromTheListsCannotLeaveTheirFolders)
{
    lists(pv_profile("1", "0", "escape", "../Escape") + pv_profile("2", "3", "pack escape", "Disp", "yes"),
          ty_profile("3", ".."));
    touch(profiles / ".." / "Escape" / ("../Escape_" + FilmStockTable[0].code + ".tin"));
    touch(lut("Disp", 0, ".tin"));
    touch(ty_profiles / ".." / "...pack");
    const auto manager = build();
    for (const std::uint32_t id : {1u, 2u}) {
        const auto [present, log] = check(*manager, id, 0);
        EXPECT_FALSE(present) << id;
        EXPECT_THAT(log, HasSubstr("[ERR] profile_in_filesystem: Invalid resource name")) << id;
    }
    EXPECT_EQ(failure_text<std::runtime_error>([&] { manager->camera_pack(manager->get_camera(2)); }),
              "Failed to load ty camera pack.");
}

// Both a corrupt pack file and a log profile whose ty id has no record fail with the same text
// from the manager, and no failed load leaves a cache entry.
TEST_F(Registry, UnreadablePackIsReportedWithTheManagersOwnText)
{
    lists(pv_profile("1", "2", "log", "T", "yes") + pv_profile("3", "0", "no pack", "T", "yes"),
          ty_profile("2", "P"));
    write_text(ty_profiles / "P" / "P.pack",
               std::string("\x00\x00\x08\x00\x01\x02\x03\x04", 8));  // bad checksum
    const auto manager = build();
    for (const std::uint32_t id : {1u, 3u})
        EXPECT_EQ(failure_text<std::runtime_error>([&] { manager->camera_pack(manager->get_camera(id)); }),
                  "Failed to load ty camera pack.")
            << id;
    EXPECT_TRUE(manager->camera_pack_cache.empty());
}

// The raw grain map lives at resources/<guid of the stock>.bin; the reader's error starts with
// that path, and a failed load caches nothing.
TEST_F(Registry, MissingRawGrainMapFailsWithTheFileReadersText)
{
    lists(pv_profile("1", "0", "p", "t"), "");
    const auto manager = build();
    const std::string path = (resources / FilmStockTable[2].guid).string() + ".bin";
    EXPECT_THAT(failure_text<std::invalid_argument>([&] { manager->raw_grain_map(2); }),
                ::testing::StartsWith(path + ": "));
    EXPECT_TRUE(manager->raw_grain_map_cache.empty());
}

}  // namespace
}  // namespace BrellixCore
