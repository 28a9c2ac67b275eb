// The pixel size an image file declares in its header, read without decoding the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ofxhost {

struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};

// What a header says of its image's size: the size, or why the host does not take one from it.
struct HeaderReading {
    std::optional<DeclaredSize> size;
    // Without a size: why, as a clause that follows the file's name, such as "it is not an EXR,
    // TIFF or PNG file" or "its TIFF directory states ImageWidth twice".
    std::string refusal;
};

// A tile or strip that a decoder reads whole may hold this many pixels whatever the image's size
// (writers use tiles of a fixed size, 256 x 256 being usual, and a strip may name more rows than
// the image has); beyond that, no more than the image's own pixels with each side rounded up to a
// whole 16, as TIFF tiles are.
constexpr std::uint64_t kMinBlockPixels = std::uint64_t{1} << 20;

// The header of a PNG, TIFF (classic or BigTIFF: its first image) or OpenEXR file (its first
// part's data window), read from the first bytes and, for TIFF, the first directory. No size
// when the file is none of these, its header is cut short or inconsistent, it states a field
// read here twice (decoders differ on which one they take: a size checked here must be the size
// decoded), or its tiles or strips (TIFF TileWidth and TileLength or RowsPerStrip, the OpenEXR
// tile description) hold more pixels than kMinBlockPixels and the image's own rounded size.
HeaderReading read_image_header(int file_descriptor);
// The same for a file's bytes held in memory.
HeaderReading read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace ofxhost
