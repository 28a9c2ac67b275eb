#pragma once

// Temporary folders and small files for the camera-list, resource-manager and cache tests.

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace registry_test {

namespace fs = std::filesystem;

using test_support::failure_text;
using test_support::temp_folder;

inline void write_text(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A camera list document with the given "profile" elements under one manufacturer and model.
inline std::string camera_list(const std::string& profiles, const std::string& maker = "Sony",
                               const std::string& model = "FX6")
{
    return "<manufacturers><manufacturer name=\"" + maker + "\"><models><model name=\"" + model +
           "\"><profiles>" + profiles + "</profiles></model></models></manufacturer></manufacturers>";
}

inline std::string pv_profile(const std::string& id, const std::string& ty_id, const std::string& name,
                              const std::string& tin, const std::string& log = "no",
                              const std::string& gamma = "SRGB")
{
    return "<profile id=\"" + id + "\" ty_id=\"" + ty_id + "\" name=\"" + name + "\" tin=\"" + tin +
           "\" log=\"" + log + "\" gamma=\"" + gamma + "\"/>";
}

inline std::string ty_profile(const std::string& id, const std::string& pack, const std::string& name = "TY")
{
    return "<profile id=\"" + id + "\" pack=\"" + pack + "\" name=\"" + name + "\"/>";
}

// Captures standard output (where log lines go) from construction until text() or destruction,
// also when an exception leaves the scope.
class stdout_capture {
public:
    stdout_capture() { ::testing::internal::CaptureStdout(); }
    ~stdout_capture()
    {
        if (!taken_) ::testing::internal::GetCapturedStdout();
    }
    stdout_capture(const stdout_capture&) = delete;
    stdout_capture& operator=(const stdout_capture&) = delete;

    std::string text()
    {
        taken_ = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

}  // namespace registry_test
