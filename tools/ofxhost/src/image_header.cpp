#include "image_header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace ofxhost {

namespace {

// An OpenEXR header holds a few dozen attributes; one with more than this many is not believed.
constexpr int kMaxExrAttributes = 4096;
// A TIFF directory with more entries than this is not believed.
constexpr std::uint64_t kMaxTiffEntries = 4096;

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

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary)
    {
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
            in_.seekg(0);
        }
    }

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, void* out, std::size_t count) override
    {
        if (!in_ || offset > size_ || size_ - offset < count) return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count)));
    }

private:
    std::ifstream in_;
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

std::optional<DeclaredSize> png_size(ByteSource& file)
{
    // The signature's 8 bytes, then the IHDR chunk: length, type, width, height (big-endian).
    // It must come first and once: libpng refuses a second IHDR before it allocates anything.
    char type[4] = {};
    std::uint64_t width = 0, height = 0;
    if (!file.read(12, type, 4) || std::memcmp(type, "IHDR", 4) != 0) return std::nullopt;
    if (!file.read_unsigned(16, 4, true, width) || !file.read_unsigned(20, 4, true, height))
        return std::nullopt;
    return DeclaredSize{static_cast<long long>(width), static_cast<long long>(height)};
}

std::optional<DeclaredSize> tiff_size(ByteSource& file, bool big_endian, bool big_tiff)
{
    // Classic TIFF: 32-bit offsets, 2-byte entry count, 12-byte entries with a 4-byte value field;
    // BigTIFF: 64-bit offsets, 8-byte count, 20-byte entries with an 8-byte value field.
    const std::size_t offset_bytes = big_tiff ? 8 : 4;
    const std::size_t count_bytes = big_tiff ? 8 : 2;
    const std::size_t entry_bytes = big_tiff ? 20 : 12;
    const std::uint64_t first_directory_at = big_tiff ? 8 : 4;
    std::uint64_t directory = 0, entries = 0;
    if (!file.read_unsigned(first_directory_at, offset_bytes, big_endian, directory)) return std::nullopt;
    if (!file.read_unsigned(directory, count_bytes, big_endian, entries) || entries > kMaxTiffEntries)
        return std::nullopt;
    constexpr std::uint64_t kImageWidth = 256, kImageLength = 257;
    constexpr std::uint64_t kShort = 3, kLong = 4, kLong8 = 16;
    std::optional<long long> width, height;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + count_bytes + i * entry_bytes;
        std::uint64_t tag = 0, type = 0, value = 0;
        if (!file.read_unsigned(entry, 2, big_endian, tag) ||
            !file.read_unsigned(entry + 2, 2, big_endian, type))
            return std::nullopt;
        if (tag != kImageWidth && tag != kImageLength) continue;
        const std::size_t value_bytes = type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
        if (value_bytes == 0) return std::nullopt;
        // The value sits at the start of the entry's value field.
        if (!file.read_unsigned(entry + 4 + offset_bytes, value_bytes, big_endian, value))
            return std::nullopt;
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        std::optional<long long>& field = tag == kImageWidth ? width : height;
        if (field) return std::nullopt;  // stated twice: decoders differ on which one they take
        field = static_cast<long long>(value);
    }
    if (!width || !height) return std::nullopt;
    return DeclaredSize{*width, *height};
}

std::optional<DeclaredSize> exr_size(ByteSource& file)
{
    // After the magic number and the version field: attributes, each a name, a type name, a
    // 4-byte little-endian size and the value, up to an empty name. The whole header is read:
    // OpenEXR takes the last of two data windows.
    std::uint64_t at = 8;
    std::string name, type;
    std::optional<DeclaredSize> window;
    for (int attributes = 0; attributes <= kMaxExrAttributes; ++attributes) {
        if (!file.read_text(at, 255, name, at)) return std::nullopt;
        if (name.empty()) return window;  // the end of the header
        std::uint64_t size = 0;
        if (!file.read_text(at, 255, type, at) || !file.read_unsigned(at, 4, false, size))
            return std::nullopt;
        at += 4;
        if (name == "dataWindow") {
            if (window || type != "box2i" || size != 16) return std::nullopt;
            std::uint64_t raw[4] = {};
            for (int i = 0; i < 4; ++i) {
                if (!file.read_unsigned(at + 4 * static_cast<std::uint64_t>(i), 4, false, raw[i]))
                    return std::nullopt;
            }
            // xMin, yMin, xMax, yMax as signed 32-bit numbers, the maxima inclusive.
            const auto coordinate = [&](int i) {
                return static_cast<long long>(static_cast<std::int32_t>(raw[i]));
            };
            window = DeclaredSize{coordinate(2) - coordinate(0) + 1, coordinate(3) - coordinate(1) + 1};
        }
        if (size > 0x7fffffffu) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

std::optional<DeclaredSize> declared_size(ByteSource& file)
{
    unsigned char magic[8] = {};
    if (!file.read(0, magic, sizeof magic)) return std::nullopt;
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char exr[4] = {0x76, 0x2f, 0x31, 0x01};
    if (std::memcmp(magic, png, 8) == 0) return png_size(file);
    if (std::memcmp(magic, exr, 4) == 0) return exr_size(file);
    const bool little = std::memcmp(magic, "II", 2) == 0;
    if (!little && std::memcmp(magic, "MM", 2) != 0) return std::nullopt;
    std::uint64_t version = 0;
    if (!file.read_unsigned(2, 2, !little, version)) return std::nullopt;
    if (version == 42) return tiff_size(file, !little, false);
    std::uint64_t offset_size = 0;
    if (version == 43 && file.read_unsigned(4, 2, !little, offset_size) && offset_size == 8)
        return tiff_size(file, !little, true);
    return std::nullopt;
}

}  // namespace

std::optional<DeclaredSize> declared_image_size(const std::filesystem::path& path)
{
    FileSource file(path);
    return declared_size(file);
}

std::optional<DeclaredSize> declared_image_size(std::span<const std::uint8_t> bytes)
{
    MemorySource memory(bytes);
    return declared_size(memory);
}

}  // namespace ofxhost
