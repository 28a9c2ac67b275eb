#include <Brellix/Bitmap.h>

#include <Brellix/FileBytes.h>
#include <Brellix/ScrambledContainer.h>

#include "LittleEndian.h"

#include <crypto++/filters.h>
#include <crypto++/gzip.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace BrellixCore {

namespace {

constexpr std::uint64_t header_size = bitmap_header_size;
constexpr std::uint64_t header_fields_size = 16;  // magic, format, width, height
constexpr std::uint64_t max_pixel_bytes = bitmap_max_pixel_bytes;
static_assert(max_pixel_bytes == std::numeric_limits<std::int32_t>::max());

struct format_layout {
    std::int32_t channels;
    std::int32_t rgb_order;
    bool alpha_first;
};

// Codes 0 to 7, in order.
constexpr std::array<format_layout, 8> layouts{{
    {3, 0, false},
    {3, 1, false},
    {4, 1, false},
    {4, 0, false},
    {4, 1, false},
    {4, 0, false},
    {4, 0, true},
    {4, 1, true},
}};

// width x height x bytes per pixel, when both sizes are non-negative and the bytes fit in an
// int32 (so that row_bytes cannot overflow either).
std::optional<std::uint64_t> checked_pixel_bytes(std::int32_t width, std::int32_t height,
                                                 std::int32_t bytes_per_pixel)
{
    if (width < 0 || height < 0) return std::nullopt;
    const std::uint64_t row = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bytes_per_pixel);
    if (row > max_pixel_bytes || (height != 0 && row > max_pixel_bytes / static_cast<std::uint64_t>(height)))
        return std::nullopt;
    return row * static_cast<std::uint64_t>(height);
}

// A Crypto++ sink that keeps what the inflater delivers until the bytes exceed the limit that
// the bitmap header allows; it then stops the inflater by throwing `limit_reached`.
class bounded_sink : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    struct limit_reached {};
    using limit_of_header = std::function<std::uint64_t(std::span<const std::uint8_t>)>;

    bounded_sink(std::vector<std::uint8_t>& out, limit_of_header limit_of)
        : out_(out), limit_of_(std::move(limit_of))
    {}

    size_t Put2(const CryptoPP::byte* bytes, size_t length, int, bool) override
    {
        while (length > 0) {
            if (out_.size() >= limit_) throw limit_reached{};
            // Up to the header's fields first, then up to the limit they allow.
            const std::uint64_t wanted = out_.size() < header_fields_size ? header_fields_size : limit_;
            const auto take = static_cast<size_t>(std::min<std::uint64_t>(length, wanted - out_.size()));
            out_.insert(out_.end(), bytes, bytes + take);
            bytes += take;
            length -= take;
            if (out_.size() == header_fields_size && take > 0) limit_ = limit_of_(out_);
        }
        return 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    limit_of_header limit_of_;
    std::uint64_t limit_ = header_fields_size;
};

}  // namespace

Bitmap::Bitmap(std::int32_t width, std::int32_t height, PixelFormat format)
    : width_(width), height_(height), pixel_format_(format)
{
    update_format_info();
    const auto bytes = checked_pixel_bytes(width, height, bits_per_pixel_ / 8);
    if (!bytes) throw std::invalid_argument("Invalid bitmap size");
    pixels_.assign(*bytes, 0);
}

Bitmap::Bitmap(const std::string& path, bool scrambled, bool compressed)
{
    if (scrambled && !compressed) throw std::runtime_error("Non zipped obfuscated bitmap not implemented!");
    const byte_buffer file =
        read_file(path, scrambled ? resource_file::packed_bitmap : resource_file::bitmap);
    *this = scrambled ? from_packed(file) : from_plain(file);
}

void Bitmap::update_format_info()
{
    const auto code = static_cast<std::int32_t>(pixel_format_);
    if (code < 0 || code >= static_cast<std::int32_t>(layouts.size())) return;
    const format_layout& layout = layouts[static_cast<std::size_t>(code)];
    channels_ = layout.channels;
    bits_per_pixel_ = 8 * layout.channels;
    bits_per_channel_ = 8;
    rgb_order_ = layout.rgb_order;
    if (layout.alpha_first) alpha_first_ = true;
}

Bitmap::described Bitmap::describe(std::span<const std::uint8_t> file)
{
    if (file.size() < header_fields_size || file[0] != 'S' || file[1] != 'B' || file[2] != 'I' ||
        file[3] != 'F')
        throw std::runtime_error("Invalid bitmap format");
    const std::int32_t code = little_endian::i32(file, 4);
    if (code >= static_cast<std::int32_t>(layouts.size())) throw std::runtime_error("Invalid pixel format!");

    described result;
    Bitmap& bitmap = result.bitmap;
    bitmap.pixel_format_ = static_cast<PixelFormat>(code);
    bitmap.update_format_info();
    bitmap.width_ = little_endian::i32(file, 8);
    bitmap.height_ = little_endian::i32(file, 12);

    // Only these codes load; each keeps its bytes in their stored order under the code of its
    // colour order and channel count.
    switch (bitmap.pixel_format_) {
        case PixelFormat::rgb:
            result.loaded_format = PixelFormat::rgb;
            break;
        case PixelFormat::rgba:
        case PixelFormat::rgbx:
            result.loaded_format = PixelFormat::rgba;
            break;
        case PixelFormat::bgra:
        case PixelFormat::bgrx:
            result.loaded_format = PixelFormat::bgra;
            break;
        default:
            throw std::runtime_error("Pixel format not supported");
    }

    const auto bytes = checked_pixel_bytes(bitmap.width_, bitmap.height_, bitmap.channels_);
    if (!bytes) throw std::runtime_error("Invalid bitmap size");
    result.pixel_bytes = *bytes;
    return result;
}

Bitmap Bitmap::from_plain(std::span<const std::uint8_t> file)
{
    described result = describe(file);
    if (file.size() < header_size || file.size() - header_size < result.pixel_bytes)
        throw std::runtime_error("Invalid bitmap size");
    const auto pixels = file.subspan(header_size, result.pixel_bytes);
    result.bitmap.pixels_.assign(pixels.begin(), pixels.end());
    result.bitmap.pixel_format_ = result.loaded_format;
    return std::move(result.bitmap);
}

Bitmap Bitmap::from_packed(std::span<const std::uint8_t> file)
{
    const byte_buffer compressed = unscramble(file);

    // Inflate no further than the header allows: a header that cannot load allows nothing past
    // its fields, whose failure from_plain then reports.
    std::vector<std::uint8_t> inflated;
    const auto limit_of_header = [](std::span<const std::uint8_t> header) -> std::uint64_t {
        try {
            return header_size + describe(header).pixel_bytes;
        } catch (const std::runtime_error&) {
            return header_fields_size;
        }
    };
    try {
        CryptoPP::Gunzip gunzip(new bounded_sink(inflated, limit_of_header));
        gunzip.Put(compressed.data(), compressed.size());
        gunzip.MessageEnd();
    } catch (const bounded_sink::limit_reached&) {
        from_plain(inflated);  // throws when the header is what stopped the inflater
        throw std::runtime_error("Packed bitmap is larger than its header allows");
    }
    return from_plain(inflated);
}

}  // namespace BrellixCore
