#pragma once

// 8-bit-per-channel images and the bitmap files they are read from.
//
// A bitmap file starts with a 1024-byte header: the magic "SBIF", the pixel format, the width and
// the height (little-endian int32 at offsets 4, 8 and 12), then unread bytes; the pixels follow,
// rows in order without padding. A packed bitmap file is a bitmap file compressed as one gzip
// stream and stored as the payload of a version-1 scrambled container.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace BrellixCore {

inline constexpr std::uint64_t bitmap_header_size = 1024;  // the pixels start here
// The most pixel bytes a bitmap may hold, so that its sizes and row_bytes fit in an int32.
inline constexpr std::uint64_t bitmap_max_pixel_bytes = 0x7FFF'FFFF;

// Layout codes of bitmap files; a file may hold any int32, which is then rejected.
enum class PixelFormat : std::int32_t {
    none = -1,
    bgr = 0,  // not loadable
    rgb = 1,
    rgba = 2,
    bgra = 3,
    rgbx = 4,  // loads as rgba
    bgrx = 5,  // loads as bgra
    abgr = 6,  // not loadable
    argb = 7,  // not loadable
};

class Bitmap {
public:
    // The empty bitmap: no pixels, sizes 0, format none, flags off.
    Bitmap() = default;

    // A blank bitmap of zero bytes with the channels of `format`; a format outside 0 to 7 gives
    // no channels and no pixels. A negative size, or one of more than 2^31 - 1 bytes, throws
    // std::invalid_argument "Invalid bitmap size".
    Bitmap(std::int32_t width, std::int32_t height, PixelFormat format);

    // Loads a bitmap file: plain when `scrambled` is off (then `compressed` is not looked at),
    // packed when both are on. Scrambled without compression throws std::runtime_error
    // "Non zipped obfuscated bitmap not implemented!" before the file is opened; then read_file's
    // failures and those of from_plain or from_packed.
    Bitmap(const std::string& path, bool scrambled, bool compressed);

    // The bitmap held in the bytes of a plain bitmap file. Damaged data throws std::runtime_error:
    // "Invalid bitmap format" (no magic, header cut short), "Invalid pixel format!" (code 8 or
    // more), "Pixel format not supported" (codes 0, 6, 7 and negative ones), "Invalid bitmap size"
    // (negative or oversized dimensions, pixels cut short).
    static Bitmap from_plain(std::span<const std::uint8_t> file);

    // The bitmap held in the bytes of a packed bitmap file: the container's failures; for corrupt
    // or cut-short gzip data the decompressor's own exception with its own text (a
    // CryptoPP::Exception, so callers catch it as std::exception); std::runtime_error "Packed
    // bitmap is larger than its header allows" for a stream that inflates past the pixels its
    // header declares (inflating stops there); then as from_plain.
    static Bitmap from_packed(std::span<const std::uint8_t> file);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t channels() const { return channels_; }
    std::int32_t row_bytes() const { return channels_ * width_; }
    std::int32_t bits_per_pixel() const { return bits_per_pixel_; }
    std::int32_t bits_per_channel() const { return bits_per_channel_; }
    PixelFormat pixel_format() const { return pixel_format_; }
    std::int32_t rgb_order() const { return rgb_order_; }
    bool alpha_first() const { return alpha_first_; }

    // The pixel bytes, row after row; writable for the bitmaps that receive a resampled image.
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    std::span<std::uint8_t> pixels() { return pixels_; }

    // Derives channels, bits and the two flags from the pixel format; a format outside 0 to 7
    // changes nothing, and alpha_first is set for 6 and 7 but never cleared.
    void update_format_info();

private:
    // A bitmap file's header checked and applied: the bitmap without its pixels, the code it
    // reports once loaded and the number of pixel bytes that follow the header.
    struct described;
    static described describe(std::span<const std::uint8_t> file);

    std::vector<std::uint8_t> pixels_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t channels_ = 0;
    std::int32_t bits_per_pixel_ = 0;
    std::int32_t bits_per_channel_ = 0;
    PixelFormat pixel_format_ = PixelFormat::none;
    std::int32_t rgb_order_ = 0;
    bool alpha_first_ = false;
};

struct Bitmap::described {
    Bitmap bitmap;
    PixelFormat loaded_format = PixelFormat::none;
    std::uint64_t pixel_bytes = 0;
};

}  // namespace BrellixCore
