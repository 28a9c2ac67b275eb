// The bundle loads on any Linux machine with an OpenCL loader: the libraries it asks the loader
// for are the C and C++ runtimes, the maths library and the OpenCL loader, and none under a name
// that only one distribution's packages give.
#include <gtest/gtest.h>
#include <test_support/elf_exports.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

const std::filesystem::path kBinary =
    std::filesystem::path(PALVORO_BRELLIX_BUNDLE) / "Contents" / "Linux-x86-64" / "PalvoroBrellix.ofx";

// The C and C++ runtimes, the maths library and the OpenCL loader: every Linux system with an
// OpenCL device has them. (A plain build links the C++ runtime in; sanitizer builds keep it shared.)
const std::set<std::string> kBaseSystem = {
    "libc.so.6",       "libm.so.6",  "libOpenCL.so.1",       "libstdc++.so.6", "libgcc_s.so.1",
    "libpthread.so.0", "libdl.so.2", "ld-linux-x86-64.so.2", "librt.so.1",
};

bool sanitizer_runtime(const std::string& name)
{
#ifdef BRELLIX_SANITIZER_BUILD
    return name.starts_with("libasan.so") || name.starts_with("libubsan.so") ||
           name.starts_with("libtsan.so");
#else
    (void)name;
    return false;
#endif
}

TEST(PalvoroBrellixBundle, NeedsOnlyTheBaseSystemsLibraries)
{
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary;
    const std::set<std::string> needed = test_support::needed_libraries(kBinary);
    EXPECT_TRUE(needed.contains("libc.so.6"));
    EXPECT_TRUE(needed.contains("libOpenCL.so.1"));
#ifndef BRELLIX_SANITIZER_BUILD
    EXPECT_FALSE(needed.contains("libstdc++.so.6"));  // the host's C++ runtime is not shared
#endif
    for (const std::string& library : needed) {
        EXPECT_TRUE(kBaseSystem.contains(library) || sanitizer_runtime(library)) << library;
    }
}

}  // namespace
