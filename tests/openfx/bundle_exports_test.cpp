// The TestInvert bundle exports the two OpenFX entry points and nothing else, so that hosts see
// only the standard's interface and plug-ins built on the library cannot clash with each other.
#include <gtest/gtest.h>
#include <test_support/elf_exports.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

const std::filesystem::path kBinary =
    std::filesystem::path(TEST_INVERT_BUNDLE) / "Contents" / "Linux-x86-64" / "TestInvert.ofx";

TEST(BundleExports, OnlyTheTwoEntryPoints)
{
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary;
    EXPECT_EQ(test_support::exported_symbols(kBinary),
              (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
}

}  // namespace
