// The pixel size an image file declares in its header, read without decoding the file.
#pragma once

#include <filesystem>
#include <optional>

namespace ofxhost {

struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};

// The size in the header of a PNG, TIFF (classic or BigTIFF: its first image) or OpenEXR file
// (its first part's data window), read from the first bytes and, for TIFF, the first directory.
// Nothing when the file is none of these or its header is cut short or inconsistent.
std::optional<DeclaredSize> declared_image_size(const std::filesystem::path& path);

}  // namespace ofxhost
