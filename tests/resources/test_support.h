#pragma once

// What every resource test needs: a temporary folder of its own and the text of an expected
// failure.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder for one test (named after the process and the test, so parallel test runs never
// share one), removed afterwards.
class temp_folder {
public:
    temp_folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("brellix-resources-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~temp_folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const fs::path& path() const { return path_; }

    // The path of the entry `name` in the folder, as the readers take it.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `content` to the file `name` and returns its path.
    std::string write(const std::string& name, std::span<const std::uint8_t> content) const
    {
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return file(name);
    }

private:
    fs::path path_;
};

// The text of the `Exception` that `call` throws; a test failure when it throws nothing.
template <typename Exception, typename Call>
std::string failure_text(Call&& call)
{
    try {
        call();
    } catch (const Exception& failure) {
        return failure.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

}  // namespace test_support
