#pragma once

// OpenCV images read with the host's checks and written whole, for the command-line tools that
// make images of their own (the contact sheet, the test chart) as for the host's images
// (read_image, write_image).

#include <opencv2/core/mat.hpp>

#include <filesystem>
#include <string_view>

namespace ofxhost {

// Reads an EXR, TIFF, PNG or JPEG file (every format write_image_file writes) as its format defines
// its pixels: 8-bit, 16-bit or float samples of grey, grey and alpha, BGR or BGRA (OpenCV's channel
// order), alpha as stored, with read_image's checks before
// anything large is allocated: only a regular file, whose size and cost to decode, as its
// decoder reads them, the host allows. Throws HostError, with the reason, for any other file and
// one the decoder cannot read.
cv::Mat read_image_file(const std::filesystem::path& path);

// A format write_image_file writes, named by the extension of the file's name in any case.
struct ImageFileFormat {
    std::string_view extension;  // lower case, with its dot
    // True when the file keeps the samples it is given (EXR, TIFF, PNG: read back sample for
    // sample); false for a lossy 8-bit format without alpha (JPEG: read back for its size and
    // channels).
    bool keeps_samples;
};

// The format of `path`'s extension (".exr", ".tif", ".tiff", ".png", ".jpg", ".jpeg", in any
// case). Throws HostError naming the formats written for any other, so that a tool can refuse a
// name before it renders.
const ImageFileFormat& image_file_format(const std::filesystem::path& path);

// Writes `samples` (in OpenCV's channel order: grey, BGR or BGRA; 8-bit, 16-bit or float with 0..1
// the full range) in the format of the path's extension: as floats in EXR; as they are in TIFF;
// 8- or 16-bit in PNG (floats as 16-bit, saturated); 8-bit without alpha in JPEG. The image is
// encoded in memory and written through the descriptor of a new file beside `path`, read back
// through it with read_image_file's checks and only then replaces `path`; a failed write (also
// one of an image the checks refuse) leaves the older file as it was.
// Throws HostError, with the reason, for a format not written, where the path names something
// other than a regular file (also a file its user may not write, or one another user's link in a
// shared folder leads to: the link is named) or the write fails (the system's reason, such as a
// full disk).
void write_image_file(const std::filesystem::path& path, const cv::Mat& samples);

}  // namespace ofxhost
