// The plug-in bundle exports the camera-choice dialog's procedure under its C++ name (ELF has no
// ordinals), so a host that loads the bundle finds it by that name; the rest of the dialog and the
// window-system layer stay hidden.
#include <gtest/gtest.h>
#include <test_support/elf_exports.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

const std::filesystem::path kBinary =
    std::filesystem::path(PALVORO_BRELLIX_BUNDLE) / "Contents" / "Linux-x86-64" / "PalvoroBrellix.ofx";

// BrellixCore::dialog_proc(winlayer::HWND, winlayer::UINT, winlayer::WPARAM, winlayer::LPARAM)
constexpr const char* kDialogProc = "_ZN11BrellixCore11dialog_procEPN8winlayer12WindowHandleEjml";

TEST(PalvoroBrellixBundle, DialogProcedureIsTheOnlyCppExport)
{
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary;
    std::set<std::string> cpp_names;
    for (const std::string& name : test_support::exported_symbols(kBinary)) {
        if (name.starts_with("_Z")) cpp_names.insert(name);
    }
    EXPECT_EQ(cpp_names, std::set<std::string>{kDialogProc});
}

}  // namespace
