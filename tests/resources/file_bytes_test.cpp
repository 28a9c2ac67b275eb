// Which names from a resource list may name an entry inside their parent folder.

#include <Brellix/FileBytes.h>

#include <gtest/gtest.h>

#include <string>

namespace BrellixCore {
namespace {

TEST(SinglePathComponent, OnlyOneEntryInsideTheParentFolder)
{
    const struct {
        std::string name;
        bool single;
    } cases[] = {
        {"Sony_FX6_SLog3", true},
        {"...pack", true},
        {".hidden", true},
        {"a\\b", true},  // a backslash is an ordinary character here
        {"", false},
        {".", false},
        {"..", false},
        {"../Profiles", false},
        {"Sony/FX6", false},
        {"Sony/", false},
        {std::string("Sony\0../x", 9), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_single_path_component(c.name), c.single) << c.name;
}

}  // namespace
}  // namespace BrellixCore
