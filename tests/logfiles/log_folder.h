#pragma once

// A temporary log folder for the housekeeping tests, with helpers that name, write and read the
// files in it. Time stamps in names are UTC: the tests run with TZ=UTC.

#include <logfiles/log_files.h>

#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace logfiles_test {

namespace fs = std::filesystem;

using test_support::read_text;

inline void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string log_name(std::time_t time)
{
    std::tm utc{};
    gmtime_r(&time, &utc);
    char name[128];
    std::snprintf(name, sizeof name, "%s%04d-%02d-%02d-%02d-%02d-%02d.txt",
                  std::string(BrellixCore::log_file_prefix).c_str(), utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return name;
}

inline std::string archive_name(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d.txt", std::string(BrellixCore::log_file_prefix).c_str(), number);
    return name;
}

// The names in a folder, sorted.
inline std::vector<std::string> file_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A test with a log folder of its own, in UTC.
class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    const test_support::temp_folder temp_folder_{"brellix-logfiles"};
    const fs::path& folder_ = temp_folder_.path();
};

}  // namespace logfiles_test
