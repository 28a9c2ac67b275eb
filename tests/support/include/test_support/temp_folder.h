#pragma once

// A temporary folder for one test, removed with its content.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder for one test, removed with everything in it when the object goes. Its name holds
// the process and the test (so parallel runs never share one) and a random tail (so one test may
// have several).
class temp_folder {
public:
    explicit temp_folder(std::string_view label = "brellix-test")
    {
        std::string name = std::string(label) + "-" + std::to_string(::getpid());
        const auto& unit = *::testing::UnitTest::GetInstance();
        if (const auto* test = unit.current_test_info()) {
            name += std::string("-") + test->test_suite_name() + "-" + test->name();
        } else if (const auto* suite = unit.current_test_suite()) {
            name += std::string("-") + suite->name();
        }
        std::replace(name.begin(), name.end(), '/', '_');  // Parameterised tests have '/' in their names.
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder " + pattern);
        }
        path_ = pattern;
    }
    ~temp_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path of the entry `name` in the folder, as a string.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `content` to the file `name` and returns its path.
    std::string write(const std::string& name, std::span<const std::uint8_t> content) const
    {
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return file(name);
    }

private:
    std::filesystem::path path_;
};

// The names of everything in `folder` (no deeper), sorted.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test_support
