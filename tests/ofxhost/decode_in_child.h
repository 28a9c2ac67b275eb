// A file decoded in the decoding process, for the tests of the reader and of the process itself.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <string>

#include <opencv2/core/mat.hpp>

#include <platform/file.h>

#include "decoding_process.h"

namespace test_support {

// Decodes the file at `path` in the decoding process: "" (and its frame), or why it was refused.
inline std::string decode_or_refusal(const std::filesystem::path& path, const ofxhost::ReadLimits& limits = {},
                                     cv::Mat* frame = nullptr)
{
    const BrellixCore::platform::unique_fd file = BrellixCore::platform::open_file(path, O_RDONLY);
    if (!file) return "cannot open " + path.string();
    try {
        const cv::Mat image = ofxhost::decode_image_in_child(file.get(), limits);
        if (frame != nullptr) *frame = image;
        return {};
    } catch (const ofxhost::UnreadableImage& e) {
        return e.what();
    }
}

}  // namespace test_support
