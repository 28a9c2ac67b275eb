// brellix-resgen run as a program: the options restrict what it writes; bad options fail.

#include <resgen/resource_tree.h>

#include <platform/process.h>

#include <colorscience/catalogue.h>

#include <gtest/gtest.h>
#include <test_support/child_sanitizers.h>
#include <test_support/temp_folder.h>

#include <unistd.h>

#include <filesystem>

namespace BrellixCore {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder; `root` inside it does not exist until the program
// creates it.
class ResgenProgram : public ::testing::Test {
protected:
    const test_support::temp_folder temp_folder_{"brellix-resgen-program"};
    const fs::path root = temp_folder_.path() / "tree";  // Not there yet: the program creates it.
    const test_support::child_sanitizers sanitizers_;

    // Returns the child program's exit status, which the tests compare with 0 for success and 2
    // for a bad command line.
    int run(const std::vector<std::string>& arguments)
    {
        return platform::run_process(BRELLIX_RESGEN_PROGRAM, arguments);
    }
    // Counts regular files at any depth, leaving out the directories themselves.
    static std::size_t files_below(const fs::path& folder)
    {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }
};

TEST_F(ResgenProgram, WritesOnlyWhatTheOptionsAskFor)
{
    // Two stocks and two cameras, with overlay images off, should give exactly the files listed
    // below and nothing more.
    ASSERT_EQ(run({root.string(), "--stocks", "3,8", "--cameras", "1,2", "--no-overlay-images"}), 0);
    const fs::path maker = root / "Sebrant";
    EXPECT_TRUE(fs::is_regular_file(maker / "ResourcesBRELLIX" / "pvCamList_v1.xml"));
    EXPECT_TRUE(fs::is_regular_file(maker / "TYProfiles" / "Sony_FX6_SLog3" / "Sony_FX6_SLog3.pack"));
    EXPECT_TRUE(fs::is_regular_file(maker / "Profiles" / "Display_Rec709" / "Display_Rec709_8553.tin"));
    EXPECT_TRUE(fs::is_regular_file(maker / "Profiles" / "Sony_FX6_SLog3" / "Sony_FX6_SLog3_FujiNeopan.tun"));
    // Check.bin is an overlay image, so --no-overlay-images must leave it out.
    EXPECT_FALSE(fs::exists(maker / "ResourcesBRELLIX" / "Check.bin"));
    // 2 lists, 1 pack, 2 x 2 film LUTs, 2 view LUTs, 2 grain responses, 2 grain maps.
    EXPECT_EQ(files_below(maker), 13u);
}

TEST_F(ResgenProgram, BadArgumentsFailWithoutWriting)
{
    // Every malformed command line exits with 2, including no arguments at all, an unknown option,
    // a missing value and out-of-range numbers.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({root.string(), "--unknown"}), 2);
    EXPECT_EQ(run({root.string(), "--stocks"}), 2);
    EXPECT_EQ(run({root.string(), "--stocks", "1,x"}), 2);
    EXPECT_EQ(run({root.string(), "--stocks", "19"}), 2);
    EXPECT_EQ(run({root.string(), "--cameras", "99"}), 2);
    // No failed run creates even the maker folder, so arguments are checked before anything is
    // written.
    EXPECT_FALSE(fs::exists(root / "Sebrant"));
}

}  // namespace
}  // namespace BrellixCore
