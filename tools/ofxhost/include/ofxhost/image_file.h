#pragma once

// OpenCV images written whole, for the command-line tools that make images of their own (the
// contact sheet, the test chart) as for the host's images (write_image).

#include <opencv2/core/mat.hpp>

#include <filesystem>

namespace ofxhost {

// Writes `samples` (in OpenCV's channel order, of a depth the format's encoder takes) in the
// format of the path's extension, beside `path`, reads it back, and only then replaces `path`
// with it; a failed write leaves the older file as it was. Throws HostError where the path names
// something other than a regular file (also a file its user may not write) or the write fails.
void write_image_file(const std::filesystem::path& path, const cv::Mat& samples);

}  // namespace ofxhost
