#pragma once

// The leak checker's settings (sanitizer builds) for a program a test starts, so that it checks
// as the test binary does (lsan_suppressions.cpp, compiled into the test binaries that use it).

#include <test_support/file_text.h>

#include <filesystem>
#include <string>

extern const char* const kDriverLeakSuppressions;
extern const char* const kLeakCheckOptions;

namespace test_support {

// Writes the suppressions to `file` and returns the value of LSAN_OPTIONS for the started program.
inline std::string leak_check_options_for_child(const std::filesystem::path& file)
{
    write_text(file, kDriverLeakSuppressions);
    return std::string(kLeakCheckOptions) + ":suppressions=" + file.string();
}

}  // namespace test_support
