#include "image_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace ofxhost {

namespace {

// An OpenEXR header holds a few dozen attributes; one with more than this many is not believed.
constexpr int kMaxExrAttributes = 4096;
// A TIFF directory with more entries than this is not believed.
constexpr std::uint64_t kMaxTiffEntries = 4096;

HeaderReading refuse(std::string why)
{
    return HeaderReading{std::nullopt, std::move(why)};
}

// Fixed-size fields of a file's bytes, refusing anything past their end.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // `count` bytes at `offset`, or false when the bytes end sooner.
    virtual bool read(std::uint64_t offset, void* out, std::size_t count) = 0;
    virtual std::uint64_t size() const = 0;

    // An unsigned integer of `bytes` bytes (at most 8) at `offset`.
    bool read_unsigned(std::uint64_t offset, std::size_t bytes, bool big_endian, std::uint64_t& value)
    {
        std::array<unsigned char, 8> raw{};
        if (bytes > raw.size() || !read(offset, raw.data(), bytes)) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::size_t shift = 8 * (big_endian ? bytes - 1 - i : i);
            value |= static_cast<std::uint64_t>(raw[i]) << shift;
        }
        return true;
    }

    // A zero-ended text of at most `max_length` characters at `offset`; `end` is just past its zero.
    bool read_text(std::uint64_t offset, std::size_t max_length, std::string& text, std::uint64_t& end)
    {
        if (offset >= size()) return false;
        // One read of as much as the longest text with its zero, or as the bytes left.
        const std::uint64_t available = std::min<std::uint64_t>(size() - offset, max_length + 1);
        std::string window(static_cast<std::size_t>(available), '\0');
        if (!read(offset, window.data(), window.size())) return false;
        const std::size_t zero = window.find('\0');
        if (zero == std::string::npos) return false;
        text.assign(window, 0, zero);
        end = offset + zero + 1;
        return true;
    }
};

// An open file, read where asked (the descriptor's own position is left alone).
class FileSource final : public ByteSource {
public:
    explicit FileSource(int file_descriptor) : fd_(file_descriptor)
    {
        struct stat status {};
        if (::fstat(fd_, &status) == 0 && status.st_size > 0)
            size_ = static_cast<std::uint64_t>(status.st_size);
    }

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, void* out, std::size_t count) override
    {
        if (offset > size_ || size_ - offset < count) return false;
        auto* bytes = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t got = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }

    bool read(std::uint64_t offset, void* out, std::size_t count) override
    {
        if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
        if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// A refusal when tiles or strips of block_width x block_height pixels hold more than the image
// needs (see kMinBlockPixels, or the `floor` given), else an empty text.
std::string oversized_blocks(const std::string& blocks, std::uint64_t block_width, std::uint64_t block_height,
                             const DeclaredSize& image, std::uint64_t floor = kMinBlockPixels)
{
    const auto rounded = [](long long side) -> std::uint64_t {
        return side <= 0 ? 0 : (static_cast<std::uint64_t>(side) + 15) / 16 * 16;
    };
    const std::uint64_t allowed =
        std::max(floor, saturating_product(rounded(image.width), rounded(image.height)));
    if (saturating_product(block_width, block_height) <= allowed) return {};
    return blocks + " are " + std::to_string(block_width) + "x" + std::to_string(block_height) +
           " pixels, more than its " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           " image needs (a tile or strip may hold " + std::to_string(floor) +
           " pixels, or the image's own with each side rounded up to 16)";
}

HeaderReading png_header(ByteSource& file)
{
    // The signature's 8 bytes, then the IHDR chunk: length, type, width, height (big-endian).
    // It must come first and once: libpng refuses a second IHDR before it allocates anything.
    // PNG has no tiles or strips: its decoder's buffers are rows of the image.
    char type[4] = {};
    std::uint64_t width = 0, height = 0;
    if (!file.read(12, type, 4)) return refuse("its PNG header is cut short");
    if (std::memcmp(type, "IHDR", 4) != 0) return refuse("its first PNG chunk is not IHDR");
    if (!file.read_unsigned(16, 4, true, width) || !file.read_unsigned(20, 4, true, height))
        return refuse("its PNG header is cut short");
    return HeaderReading{DeclaredSize{static_cast<long long>(width), static_cast<long long>(height)}, {}};
}

// The fields of a TIFF directory read here.
enum TiffField { kImageWidth, kImageLength, kRowsPerStrip, kTileWidth, kTileLength, kTiffFieldCount };
struct TiffFieldTag {
    std::uint64_t tag;
    const char* name;
};
constexpr std::array<TiffFieldTag, kTiffFieldCount> kTiffFieldTags = {{
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {278, "RowsPerStrip"},
    {322, "TileWidth"},
    {323, "TileLength"},
}};

HeaderReading tiff_header(ByteSource& file, bool big_endian, bool big_tiff)
{
    // Classic TIFF: 32-bit offsets, 2-byte entry count, 12-byte entries with a 4-byte count and
    // value field; BigTIFF: 64-bit offsets, 8-byte count, 20-byte entries with 8-byte ones.
    const std::size_t offset_bytes = big_tiff ? 8 : 4;
    const std::size_t count_bytes = big_tiff ? 8 : 2;
    const std::size_t entry_bytes = big_tiff ? 20 : 12;
    const std::uint64_t first_directory_at = big_tiff ? 8 : 4;
    std::uint64_t directory = 0, entries = 0;
    if (!file.read_unsigned(first_directory_at, offset_bytes, big_endian, directory))
        return refuse("its TIFF header is cut short");
    if (!file.read_unsigned(directory, count_bytes, big_endian, entries))
        return refuse("its first TIFF directory lies past the end of the file");
    if (entries > kMaxTiffEntries)
        return refuse("its first TIFF directory holds " + std::to_string(entries) + " entries, more than " +
                      std::to_string(kMaxTiffEntries) + " are believed");
    constexpr std::uint64_t kShort = 3, kLong = 4, kLong8 = 16;
    std::array<std::optional<std::uint64_t>, kTiffFieldCount> values;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + count_bytes + i * entry_bytes;
        std::uint64_t tag = 0, type = 0, count = 0, value = 0;
        if (!file.read_unsigned(entry, 2, big_endian, tag) ||
            !file.read_unsigned(entry + 2, 2, big_endian, type) ||
            !file.read_unsigned(entry + 4, offset_bytes, big_endian, count))
            return refuse("its first TIFF directory is cut short");
        const auto known = std::find_if(kTiffFieldTags.begin(), kTiffFieldTags.end(),
                                        [&](const TiffFieldTag& field) { return field.tag == tag; });
        if (known == kTiffFieldTags.end()) continue;
        const std::string name = known->name;
        std::optional<std::uint64_t>& field =
            values[static_cast<std::size_t>(known - kTiffFieldTags.begin())];
        if (field)
            return refuse("its TIFF directory states " + name +
                          " twice");  // decoders differ on which one they take
        const std::size_t value_bytes = type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
        if (value_bytes == 0)
            return refuse("its TIFF directory states " + name + " as field type " + std::to_string(type) +
                          " (SHORT, LONG or LONG8 is read)");
        if (count != 1)
            return refuse("its TIFF directory states " + name + " with " + std::to_string(count) + " values");
        // The value sits at the start of the entry's value field where it fits there, else (a
        // LONG8 in a classic TIFF) at the offset that field holds, which is where decoders read it.
        std::uint64_t at = entry + 4 + offset_bytes;
        if (value_bytes > offset_bytes && !file.read_unsigned(at, offset_bytes, big_endian, at))
            return refuse("its first TIFF directory is cut short");
        if (!file.read_unsigned(at, value_bytes, big_endian, value))
            return refuse("its TIFF " + name + " lies past the end of the file");
        field = value;
    }
    for (const TiffField required : {kImageWidth, kImageLength}) {
        const std::string name = kTiffFieldTags[required].name;
        if (!values[required]) return refuse("its TIFF directory states no " + name);
        if (*values[required] > static_cast<std::uint64_t>(INT64_MAX))
            return refuse("its TIFF " + name + " " + std::to_string(*values[required]) + " is out of range");
    }
    const DeclaredSize size{static_cast<long long>(*values[kImageWidth]),
                            static_cast<long long>(*values[kImageLength])};
    const auto width = static_cast<std::uint64_t>(size.width),
               height = static_cast<std::uint64_t>(size.height);
    // The block the decoder reads whole, as it takes it: a tile side of 0 stands for the image's
    // side; a strip is as wide as the image, and RowsPerStrip 0, 2^32 - 1 or none is the image.
    std::string oversized;
    if (values[kTileWidth] || values[kTileLength]) {
        const std::uint64_t tile_width = values[kTileWidth].value_or(0);
        const std::uint64_t tile_length = values[kTileLength].value_or(0);
        oversized = oversized_blocks("its TIFF tiles", tile_width != 0 ? tile_width : width,
                                     tile_length != 0 ? tile_length : height, size);
    } else {
        const std::uint64_t rows = values[kRowsPerStrip].value_or(0);
        oversized = oversized_blocks("its TIFF strips", width,
                                     rows != 0 && rows != UINT32_MAX ? rows : height, size, kMinStripPixels);
    }
    if (!oversized.empty()) return refuse(oversized);
    return HeaderReading{size, {}};
}

// What an OpenEXR part's header says of the bytes its decoding needs.
struct ExrPart {
    std::optional<DeclaredSize> window;
    std::optional<std::array<std::uint64_t, 2>> tile;      // xSize, ySize
    std::uint8_t tile_levels = 0;                          // the tile description's level and rounding modes
    std::optional<std::uint64_t> lines_per_chunk;          // from the compression
    std::optional<std::uint64_t> chunk_count;              // a multi-part file's chunkCount
    std::optional<std::array<std::uint64_t, 2>> channels;  // the channel list's offset and size
    std::uint64_t line_bytes = 0;   // a scan line of every channel, as wide as the data window
    std::uint64_t pixel_bytes = 0;  // a pixel of every channel, unsampled (a tile's pixels)
    std::uint64_t image_bytes = 0;  // the data window's samples of every channel
};

// The scan lines in a chunk for each OpenEXR compression: none, RLE, ZIPS, ZIP, PIZ, PXR24, B44,
// B44A, DWAA, DWAB.
constexpr std::array<std::uint64_t, 10> kExrLinesPerChunk = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};

// The attribute types OpenEXR reads as a fixed number of bytes, whatever size the attribute
// states: the next attribute is read where those bytes end.
struct ExrFixedType {
    const char* name;
    std::uint64_t bytes;
};
constexpr std::array<ExrFixedType, 24> kExrFixedTypes = {{
    {"box2i", 16},
    {"box2f", 16},
    {"chromaticities", 32},
    {"compression", 1},
    {"deepImageState", 1},
    {"double", 8},
    {"envmap", 1},
    {"float", 4},
    {"int", 4},
    {"keycode", 28},
    {"lineOrder", 1},
    {"m33f", 36},
    {"m33d", 72},
    {"m44f", 64},
    {"m44d", 128},
    {"rational", 8},
    {"tiledesc", 9},
    {"timecode", 8},
    {"v2i", 8},
    {"v2f", 8},
    {"v2d", 16},
    {"v3i", 12},
    {"v3f", 12},
    {"v3d", 24},
}};

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

std::uint64_t side(long long length)
{
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

// A channel list's channels (name, pixel type, linear flag, 3 reserved bytes, x and y sampling),
// up to an empty name, which must end where the attribute's `size` bytes at `at` end (OpenEXR
// reads a channel list to its empty name, whatever its size): the bytes they need in an image of
// width x height, added to `part`'s.
std::string read_exr_channels(ByteSource& file, std::uint64_t at, std::uint64_t size, std::uint64_t width,
                              std::uint64_t height, ExrPart& part)
{
    const std::uint64_t end = at + size;
    std::string name;
    for (;;) {
        if (at >= end || !file.read_text(at, 255, name, at) || at > end)
            return "its EXR channel list is cut short";
        if (name.empty()) return at == end ? std::string() : "its EXR channel list holds bytes past its end";
        std::uint64_t type = 0, x_sampling = 0, y_sampling = 0;
        if (end - at < 16 || !file.read_unsigned(at, 4, false, type) ||
            !file.read_unsigned(at + 8, 4, false, x_sampling) ||
            !file.read_unsigned(at + 12, 4, false, y_sampling))
            return "its EXR channel list is cut short";
        at += 16;
        if (type > 2)
            return "its EXR channel list states pixel type " + std::to_string(type) + " (0 to 2 are read)";
        if (x_sampling == 0 || y_sampling == 0 || x_sampling > INT32_MAX || y_sampling > INT32_MAX)
            return "its EXR channel list states a sampling below 1";
        const std::uint64_t sample = type == 1 ? 2 : 4;  // half, or unsigned int and float
        const std::uint64_t row = saturating_product(sample, (width + x_sampling - 1) / x_sampling);
        part.line_bytes = saturating_sum(part.line_bytes, row);
        part.pixel_bytes = saturating_sum(part.pixel_bytes, sample);
        part.image_bytes =
            saturating_sum(part.image_bytes, saturating_product(row, (height + y_sampling - 1) / y_sampling));
    }
}

// The number of tiles of a tiled part over all its levels (one level, mipmaps or ripmaps, level
// sides rounded down or up), or 0 for a level mode OpenEXR does not know.
std::uint64_t exr_tile_count(const ExrPart& part)
{
    const std::uint64_t width = side(part.window->width), height = side(part.window->height);
    const std::uint64_t tile_width = (*part.tile)[0], tile_height = (*part.tile)[1];
    const int mode = part.tile_levels & 0x0f;
    const bool round_up = (part.tile_levels >> 4) & 1;
    const auto levels = [&](std::uint64_t length) {
        int log = 0;
        while (log < 63 && (std::uint64_t{1} << (log + 1)) <= length) ++log;
        if (round_up && length > (std::uint64_t{1} << log)) ++log;
        return log + 1;
    };
    const auto level_side = [&](std::uint64_t length, int level) {
        const std::uint64_t scaled =
            round_up ? (length + (std::uint64_t{1} << level) - 1) >> level : length >> level;
        return std::max<std::uint64_t>(1, scaled);
    };
    const auto tiles = [&](int x_level, int y_level) {
        return saturating_product((level_side(width, x_level) + tile_width - 1) / tile_width,
                                  (level_side(height, y_level) + tile_height - 1) / tile_height);
    };
    if (width == 0 || height == 0) return 1;
    std::uint64_t count = 0;
    if (mode == 0) return tiles(0, 0);
    if (mode == 1) {
        for (int level = 0; level < levels(std::max(width, height)); ++level)
            count = saturating_sum(count, tiles(level, level));
        return count;
    }
    if (mode != 2) return 0;
    for (int y_level = 0; y_level < levels(height); ++y_level)
        for (int x_level = 0; x_level < levels(width); ++x_level)
            count = saturating_sum(count, tiles(x_level, y_level));
    return count;
}

// A refusal when the part needs more bytes (a chunk, the whole image, its chunk offsets) than the
// limits in image_header.h allow, else an empty text.
std::string oversized_exr_part(const ExrPart& part, bool tiled)
{
    if (part.image_bytes > kMaxExrImageBytes)
        return "its EXR channels hold " + std::to_string(part.image_bytes) + " bytes, more than the " +
               std::to_string(kMaxExrImageBytes) + " an image may hold";
    std::uint64_t chunk_bytes = 0, chunks = 0;
    std::string chunk;
    if (tiled) {
        const std::uint64_t tile_width = (*part.tile)[0], tile_height = (*part.tile)[1];
        if (tile_width == 0 || tile_height == 0 || tile_width > INT32_MAX || tile_height > INT32_MAX)
            return "its EXR tiles are " + std::to_string(tile_width) + "x" + std::to_string(tile_height) +
                   " pixels";
        chunk_bytes = saturating_product(part.pixel_bytes, saturating_product(tile_width, tile_height));
        chunk = "a tile of " + std::to_string(tile_width) + "x" + std::to_string(tile_height) + " pixels";
        chunks = exr_tile_count(part);
        if (chunks == 0)
            return "its EXR tiles state level mode " + std::to_string(part.tile_levels & 0x0f) +
                   " (0 to 2 are read)";
    } else {
        const std::uint64_t lines = part.lines_per_chunk.value_or(kExrLinesPerChunk.back());
        chunk_bytes = saturating_product(part.line_bytes, lines);
        chunk = "a chunk of " + std::to_string(lines) + " scan lines";
        chunks = (side(part.window->height) + lines - 1) / lines;
    }
    if (chunk_bytes > kMaxExrChunkBytes)
        return "its EXR channels need " + std::to_string(chunk_bytes) + " bytes for " + chunk +
               ", more than the " + std::to_string(kMaxExrChunkBytes) + " a chunk may need";
    chunks = std::max(chunks, part.chunk_count.value_or(0));
    if (chunks > kMaxExrChunks)
        return "its EXR image is stored in " + std::to_string(chunks) + " chunks, more than the " +
               std::to_string(kMaxExrChunks) + " an image may be stored in";
    return {};
}

HeaderReading exr_header(ByteSource& file)
{
    // After the magic number, the version field: the version and flags (tiled single part 0x200,
    // multi-part 0x1000). Then each part's header: attributes, each a name, a type name, a 4-byte
    // little-endian size and the value, up to an empty name; a multi-part file's headers end with
    // an empty header. The whole of every header is read: OpenEXR reads every part's header and
    // takes the last of two equal attributes. It reads an attribute of a type it knows as that type
    // has it and the next where that ends, so such an attribute must end where its size says.
    // Texts from the file are not repeated in refusals.
    // Scan-line chunks hold a number of rows fixed by the compression, of the data window's width;
    // a tiled part's chunks are its tiles, also checked like TIFF tiles. The size is the first part's.
    std::uint64_t flags = 0;
    if (!file.read_unsigned(4, 4, false, flags)) return refuse("its EXR header is cut short");
    const bool multi_part = (flags & 0x1000) != 0;
    std::uint64_t at = 8, attribute_bytes = 0;
    int attributes = 0;
    std::string name, type;
    std::optional<DeclaredSize> size;
    for (;;) {
        ExrPart part;
        for (;; ++attributes) {
            if (!file.read_text(at, 255, name, at))
                return refuse(
                    "an attribute name in its EXR header is cut short or longer than 255 characters");
            if (name.empty()) break;  // the end of the part's header
            if (attributes == kMaxExrAttributes)
                return refuse("its EXR header holds more than " + std::to_string(kMaxExrAttributes) +
                              " attributes");
            std::uint64_t value_size = 0;
            if (!file.read_text(at, 255, type, at) || !file.read_unsigned(at, 4, false, value_size))
                return refuse("an attribute in its EXR header is cut short");
            at += 4;
            // The decoder reads every attribute's value into memory, and copies the header.
            attribute_bytes = saturating_sum(attribute_bytes, value_size);
            if (attribute_bytes > kMaxExrHeaderBytes)
                return refuse("an attribute in its EXR header is " + std::to_string(value_size) +
                              " bytes, more than the " + std::to_string(kMaxExrHeaderBytes) +
                              " its attributes may hold together");
            const auto fixed = std::find_if(kExrFixedTypes.begin(), kExrFixedTypes.end(),
                                            [&](const ExrFixedType& known) { return type == known.name; });
            if (fixed != kExrFixedTypes.end() && value_size != fixed->bytes)
                return refuse("an attribute of type " + std::string(fixed->name) + " in its EXR header is " +
                              std::to_string(value_size) + " bytes, not " + std::to_string(fixed->bytes));
            if (type == "floatvector" && value_size % 4 != 0)
                return refuse("an attribute of type floatvector in its EXR header is " +
                              std::to_string(value_size) + " bytes, not a multiple of 4");
            if (type == "chlist" && name != "channels") {
                ExrPart scratch;
                const std::string why = read_exr_channels(file, at, value_size, 0, 0, scratch);
                if (!why.empty()) return refuse(why);
            }
            const auto twice = [&] {
                return refuse("its EXR header states " + name + " twice");
            };
            if (name == "dataWindow") {
                if (part.window) return twice();
                if (type != "box2i") return refuse("its EXR dataWindow is not a box2i of 16 bytes");
                std::uint64_t raw[4] = {};
                for (int i = 0; i < 4; ++i) {
                    if (!file.read_unsigned(at + 4 * static_cast<std::uint64_t>(i), 4, false, raw[i]))
                        return refuse("its EXR dataWindow is cut short");
                }
                // xMin, yMin, xMax, yMax as signed 32-bit numbers, the maxima inclusive.
                const auto coordinate = [&](int i) {
                    return static_cast<long long>(static_cast<std::int32_t>(raw[i]));
                };
                part.window =
                    DeclaredSize{coordinate(2) - coordinate(0) + 1, coordinate(3) - coordinate(1) + 1};
            } else if (name == "tiles") {
                // xSize and ySize as unsigned 32-bit numbers, then the level and rounding modes' byte.
                if (part.tile) return twice();
                if (type != "tiledesc") return refuse("its EXR tiles attribute is not a tiledesc of 9 bytes");
                std::array<std::uint64_t, 2> sides{};
                std::uint64_t levels = 0;
                if (!file.read_unsigned(at, 4, false, sides[0]) ||
                    !file.read_unsigned(at + 4, 4, false, sides[1]) ||
                    !file.read_unsigned(at + 8, 1, false, levels))
                    return refuse("its EXR tiles attribute is cut short");
                part.tile = sides;
                part.tile_levels = static_cast<std::uint8_t>(levels);
            } else if (name == "compression") {
                if (part.lines_per_chunk) return twice();
                std::uint64_t compression = 0;
                if (type != "compression")
                    return refuse("its EXR compression attribute is not a compression");
                if (!file.read_unsigned(at, 1, false, compression))
                    return refuse("its EXR compression attribute is cut short");
                if (compression >= kExrLinesPerChunk.size())
                    return refuse("its EXR header states compression " + std::to_string(compression) +
                                  " (0 to " + std::to_string(kExrLinesPerChunk.size() - 1) + " are read)");
                part.lines_per_chunk = kExrLinesPerChunk[compression];
            } else if (name == "channels") {
                // Read once the data window is known (writers write attributes in name order).
                if (part.channels) return twice();
                if (type != "chlist") return refuse("its EXR channels attribute is not a chlist");
                part.channels = {at, value_size};
            } else if (name == "chunkCount") {
                if (part.chunk_count) return twice();
                std::uint64_t count = 0;
                if (type != "int") return refuse("its EXR chunkCount is not an int");
                if (!file.read_unsigned(at, 4, false, count))
                    return refuse("its EXR chunkCount is cut short");
                part.chunk_count = count;
            }
            at += value_size;
        }
        if (!part.window) return refuse("its EXR header states no dataWindow");
        if (part.channels) {
            const std::string why =
                read_exr_channels(file, (*part.channels)[0], (*part.channels)[1], side(part.window->width),
                                  side(part.window->height), part);
            if (!why.empty()) return refuse(why);
        }
        if (part.tile) {
            const std::string oversized =
                oversized_blocks("its EXR tiles", (*part.tile)[0], (*part.tile)[1], *part.window);
            if (!oversized.empty()) return refuse(oversized);
        }
        const bool tiled = part.tile && (multi_part || (flags & 0x200) != 0);
        const std::string oversized = oversized_exr_part(part, tiled);
        if (!oversized.empty()) return refuse(oversized);
        if (!size) size = part.window;
        if (!multi_part) break;
        // A multi-part file's headers end with an empty one: a lone zero.
        unsigned char next = 0;
        if (!file.read(at, &next, 1)) return refuse("its EXR header is cut short");
        if (next == 0) break;
    }
    return HeaderReading{size, {}};
}

HeaderReading read_header(ByteSource& file)
{
    unsigned char magic[8] = {};
    if (!file.read(0, magic, sizeof magic)) return refuse("it is too short to be an EXR, TIFF or PNG file");
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char exr[4] = {0x76, 0x2f, 0x31, 0x01};
    if (std::memcmp(magic, png, 8) == 0) return png_header(file);
    if (std::memcmp(magic, exr, 4) == 0) return exr_header(file);
    const bool little = std::memcmp(magic, "II", 2) == 0;
    if (!little && std::memcmp(magic, "MM", 2) != 0) return refuse("it is not an EXR, TIFF or PNG file");
    std::uint64_t version = 0, offset_size = 0;
    file.read_unsigned(2, 2, !little, version);
    if (version == 42) return tiff_header(file, !little, false);
    if (version != 43)
        return refuse("its TIFF header states version " + std::to_string(version) +
                      ", not 42 (TIFF) or 43 (BigTIFF)");
    file.read_unsigned(4, 2, !little, offset_size);
    if (offset_size != 8)
        return refuse("its BigTIFF header states offsets of " + std::to_string(offset_size) +
                      " bytes, not 8");
    return tiff_header(file, !little, true);
}

}  // namespace

HeaderReading read_image_header(int file_descriptor)
{
    FileSource file(file_descriptor);
    return read_header(file);
}

HeaderReading read_image_header(std::span<const std::uint8_t> bytes)
{
    MemorySource memory(bytes);
    return read_header(memory);
}

}  // namespace ofxhost
