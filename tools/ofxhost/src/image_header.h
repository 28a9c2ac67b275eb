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
// (writers use tiles of a fixed size, 256 x 256 being usual); beyond that, no more than the
// image's own pixels with each side rounded up to a whole 16, as TIFF tiles are.
constexpr std::uint64_t kMinBlockPixels = std::uint64_t{1} << 20;
// A TIFF strip may name more rows than the image has (one strip then holds it all), and writers
// name many (65536, say) whatever the image; the decoder sets aside room for the rows named. A
// strip may name this many pixels (65536 rows of 256) whatever the image's size.
constexpr std::uint64_t kMinStripPixels = std::uint64_t{1} << 24;

// An OpenEXR decoder reads every attribute of every part's header into memory (and copies the
// header), and a chunk (the scan lines of one block, their number set by the compression, or a
// tile) of every channel at once, whichever channels it keeps: a header is refused whose
// attribute values hold more than kMaxExrHeaderBytes together (previews, profiles and manifests
// stay far below), a chunk of whose channels needs more than kMaxExrChunkBytes (256 lines, the
// tallest chunk, of the widest image the host reads, in four float channels), whose channels hold
// more than kMaxExrImageBytes over the data window (the largest image the host reads, in four
// float channels), or that is stored in more than kMaxExrChunks chunks (the table of their
// offsets is read whole).
constexpr std::uint64_t kMaxExrHeaderBytes = std::uint64_t{32} << 20;
constexpr std::uint64_t kMaxExrChunkBytes = std::uint64_t{32768} * 256 * 4 * 4;
constexpr std::uint64_t kMaxExrImageBytes = (std::uint64_t{1} << 27) * 4 * 4;
constexpr std::uint64_t kMaxExrChunks = std::uint64_t{1} << 24;

// The header of a PNG, TIFF (classic or BigTIFF: its first image) or OpenEXR file (its first
// part's data window), read from the first bytes and, for TIFF, the first directory. No size
// when the file is none of these, its header is cut short or inconsistent, it states a field
// read here twice (decoders differ on which one they take: a size checked here must be the size
// decoded), its tiles or strips (TIFF TileWidth and TileLength or RowsPerStrip, the OpenEXR
// tile description) hold more pixels than kMinBlockPixels and the image's own rounded size, or
// its OpenEXR headers or channels need more bytes than the limits above (every part of a
// multi-part file is checked).
HeaderReading read_image_header(int file_descriptor);
// The same for a file's bytes held in memory.
HeaderReading read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace ofxhost
