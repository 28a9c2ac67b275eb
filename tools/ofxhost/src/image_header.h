// The pixel size an image file declares in its header, read without decoding the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace ofxhost {

struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};

// The size in the header of a PNG, TIFF (classic or BigTIFF: its first image) or OpenEXR file
// (its first part's data window), read from the first bytes and, for TIFF, the first directory.
// Nothing when the file is none of these, its header is cut short or inconsistent, or it states
// a size field twice (decoders differ on which one they take: a size checked here must be the
// size decoded).
std::optional<DeclaredSize> declared_image_size(const std::filesystem::path& path);
// The same for a file's bytes held in memory.
std::optional<DeclaredSize> declared_image_size(std::span<const std::uint8_t> bytes);

}  // namespace ofxhost
