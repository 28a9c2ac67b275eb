// The bundle loads on any Linux machine with an OpenCL loader and glibc 2.35 or later: the
// libraries it asks the loader for are the C and C++ runtimes, the maths library and the OpenCL
// loader, none under a name that only one distribution's packages give, and no glibc symbol
// version it needs is newer than the floor the README states.
#include <gtest/gtest.h>
#include <test_support/elf_exports.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The lowest glibc the bundle loads with, as the README states it. The unwinder of the C++
// runtime linked in calls _dl_find_object (2.35); hypot is 2.35; every pthread call 2.34. The
// runtime's arc4random (2.36, std::random_device) is unused and dropped at link time.
const std::vector<int> kGlibcFloor = {2, 35};

// The release numbers of a glibc version name ("GLIBC_2.2.5": 2, 2, 5), or nothing for a name
// that is no release (GLIBC_PRIVATE).
std::optional<std::vector<int>> glibc_release(std::string_view name)
{
    name.remove_prefix(std::string_view("GLIBC_").size());
    std::vector<int> numbers;
    while (true) {
        int number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc()) return std::nullopt;
        numbers.push_back(number);
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
        if (name.empty()) return numbers;
        if (name.front() != '.') return std::nullopt;
        name.remove_prefix(1);
    }
}

TEST(PalvoroBrellixBundle, NeedsNoGlibcNewerThanTheStatedFloor)
{
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary;
    const auto needed = test_support::needed_versions(kBinary);
    ASSERT_TRUE(needed.contains("libc.so.6"));
    EXPECT_TRUE(needed.at("libc.so.6").contains("GLIBC_2.2.5"));  // the first release of x86-64
    for (const auto& [library, versions] : needed) {
        for (const std::string& version : versions) {
            if (!version.starts_with("GLIBC_")) continue;
            const auto release = glibc_release(version);
            ASSERT_TRUE(release) << library << " " << version;
            EXPECT_LE(*release, kGlibcFloor) << library << " " << version;
        }
    }
}

}  // namespace
