#pragma once

// OpenCV images read with the host's checks and written whole, for the command-line tools that
// make images of their own (the contact sheet, the test chart) as for the host's images
// (read_image, write_image).

#include <opencv2/core/mat.hpp>

#include <filesystem>

namespace ofxhost {

// Reads an EXR, TIFF or PNG file as OpenCV decodes it (its own depth and channel count, in
// OpenCV's channel order), with read_image's checks before anything is decoded: only a regular
// file, and a header whose size, tiles or strips and OpenEXR channels the host reads. Throws
// HostError, with the reason, for any other file and one the decoder cannot read.
cv::Mat read_image_file(const std::filesystem::path& path);

// Writes `samples` (in OpenCV's channel order, of a depth the format's encoder takes) in the
// format of the path's extension, beside `path`, reads it back, and only then replaces `path`
// with it; a failed write leaves the older file as it was. Throws HostError where the path names
// something other than a regular file (also a file its user may not write) or the write fails.
void write_image_file(const std::filesystem::path& path, const cv::Mat& samples);

}  // namespace ofxhost
