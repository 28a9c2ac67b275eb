// Bitmaps: blank ones, plain bitmap files and packed (scrambled, gzip-compressed) ones.

#include <Brellix/Bitmap.h>

#include "resource_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace BrellixCore {
namespace {

using namespace resource_bytes;

// Bytes run 1, 2, 3, ... so any reordered, dropped or zeroed pixel byte shows up in a comparison;
// past index 254 the value wraps, so index 255 holds 0.
bytes counting(std::size_t size)
{
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i + 1);
    return out;
}

// The caller must keep count within data.size(), because the iterator arithmetic has no bounds
// check.
bytes first_bytes(const bytes& data, std::size_t count)
{
    return {data.begin(), data.begin() + count};
}

// Copies pixels() into a bytes value so it compares directly against an expected buffer with
// EXPECT_EQ.
bytes pixel_bytes(const Bitmap& bitmap)
{
    return {bitmap.pixels().begin(), bitmap.pixels().end()};
}

TEST(Bitmap, EmptyBitmap)
{
    // A default-constructed bitmap is expected to hold no pixels, report the none format, and have
    // zero width, channels and rgb order.
    const Bitmap bitmap;
    EXPECT_TRUE(bitmap.pixels().empty());
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.channels(), 0);
    EXPECT_EQ(bitmap.pixel_format(), PixelFormat::none);
    EXPECT_EQ(bitmap.rgb_order(), 0);
    EXPECT_FALSE(bitmap.alpha_first());
}

// One expected layout per format code: the channel count, the rgb order value and whether alpha
// comes first.
struct format_row {
    std::int32_t code;
    std::int32_t channels;
    std::int32_t rgb_order;
    bool alpha_first;
};

TEST(Bitmap, BlankBitmapTakesItsLayoutFromTheFormat)
{
    // Codes 0 through 7 give 3 or 4 channels, while 8 and -1 are expected to give zero channels.
    // For those two the blank constructor does not throw; it leaves bits per channel and the pixel
    // buffer at zero.
    const format_row rows[] = {
        {0, 3, 0, false}, {1, 3, 1, false}, {2, 4, 1, false}, {3, 4, 0, false}, {4, 4, 1, false},
        {5, 4, 0, false}, {6, 4, 0, true},  {7, 4, 1, true},  {8, 0, 0, false}, {-1, 0, 0, false},
    };
    for (const format_row& row : rows) {
        const Bitmap bitmap(100, 50, static_cast<PixelFormat>(row.code));
        EXPECT_EQ(bitmap.channels(), row.channels) << row.code;
        EXPECT_EQ(bitmap.bits_per_pixel(), 8 * row.channels) << row.code;
        EXPECT_EQ(bitmap.bits_per_channel(), row.channels == 0 ? 0 : 8) << row.code;
        EXPECT_EQ(bitmap.rgb_order(), row.rgb_order) << row.code;
        EXPECT_EQ(bitmap.alpha_first(), row.alpha_first) << row.code;
        // For a 4-channel code this is 100 * 50 * 4 = 20000 bytes, and for code 8 or -1 it is 0.
        EXPECT_EQ(bitmap.pixels().size(), static_cast<std::size_t>(100 * 50 * row.channels)) << row.code;
    }
    const Bitmap bgra(100, 50, PixelFormat::bgra);
    // Row bytes are width times channels: 100 * 4 = 400. The whole buffer of 400 * 50 = 20000
    // bytes starts zero-filled.
    EXPECT_EQ(bgra.row_bytes(), 400);
    EXPECT_EQ(pixel_bytes(bgra), bytes(20000, 0));
}

TEST(Bitmap, BlankBitmapRefusesNegativeAndOverflowingSizes)
{
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // Negative sides are refused. So are products past the int32 range: 65536 * 65536 alone is
    // already 2^32, before the 4 bytes per pixel. Each case is expected to fail with
    // invalid_argument, not runtime_error.
    const std::int32_t sizes[][2] = {{-1, 10}, {10, -1}, {max, 2}, {65536, 65536}, {max, max}};
    for (const auto& size : sizes)
        EXPECT_EQ(failure_text<std::invalid_argument>([&] { Bitmap(size[0], size[1], PixelFormat::rgba); }),
                  "Invalid bitmap size")
            << size[0] << " x " << size[1];
    // A zero width with the largest height needs 0 bytes, so it is expected to load as an empty
    // bitmap rather than fail as an overflow.
    EXPECT_EQ(Bitmap(0, max, PixelFormat::rgb).pixels().size(), 0u);
}

// The format code written into the file header, the format the loader is expected to report, and
// the channel count it should use.
struct file_row {
    std::int32_t code;
    PixelFormat reported;
    std::int32_t channels;
};

TEST(Bitmap, PlainFileOfEveryLoadableFormatKeepsItsBytes)
{
    // Codes 4 and 5 load but are reported as rgba and bgra, the same as codes 2 and 3, with their
    // bytes kept unchanged.
    const file_row rows[] = {
        {1, PixelFormat::rgb, 3},  {2, PixelFormat::rgba, 4}, {3, PixelFormat::bgra, 4},
        {4, PixelFormat::rgba, 4}, {5, PixelFormat::bgra, 4},
    };
    for (const file_row& row : rows) {
        // 3 x 2 pixels times the channels: 18 bytes for code 1 and 24 for the four-channel codes.
        const bytes pixels = counting(static_cast<std::size_t>(3 * 2 * row.channels));
        bytes file = bitmap_file(row.code, 3, 2, pixels);
        file.push_back(0xEE);  // bytes after the pixels are not read
        const Bitmap bitmap = Bitmap::from_plain(file);
        EXPECT_EQ(bitmap.pixel_format(), row.reported) << row.code;
        EXPECT_EQ(bitmap.channels(), row.channels) << row.code;
        EXPECT_EQ(bitmap.width(), 3);
        EXPECT_EQ(bitmap.height(), 2);
        EXPECT_EQ(bitmap.row_bytes(), 3 * row.channels);
        EXPECT_EQ(pixel_bytes(bitmap), pixels) << row.code;
    }
}

TEST(Bitmap, PlainFileWithAnUnloadableFormatFails)
{
    // Zero, 6, 7 and negative codes all give "Pixel format not supported", while 8 and above give
    // "Invalid pixel format!". Both arrive as runtime_error.
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "Pixel format not supported"},
        {6, "Pixel format not supported"},
        {7, "Pixel format not supported"},
        {-1, "Pixel format not supported"},
        {std::numeric_limits<std::int32_t>::min(), "Pixel format not supported"},
        {8, "Invalid pixel format!"},
        {1000, "Invalid pixel format!"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { Bitmap::from_plain(bitmap_file(row.first, 1, 1, bytes(4))); }),
                  row.second)
            << row.first;
}

TEST(Bitmap, DamagedPlainFilesFail)
{
    bytes no_magic = bitmap_file(2, 1, 1, bytes(4));
    // Overwriting the first header byte breaks the magic check, so the file fails as a format
    // error, not a size error.
    no_magic[0] = 's';
    // A 4 x 4 file of code 2 needs 4 * 4 * 4 = 64 pixel bytes; 63 is one short and is reported as
    // a size error.
    bytes truncated_pixels = bitmap_file(2, 4, 4, bytes(63));
    // A cut at 12 bytes is expected to fail the format check, while a cut at 16 bytes passes it
    // and then fails the size check.
    const std::pair<bytes, const char*> rows[] = {
        {{'S', 'B', 'I'}, "Invalid bitmap format"},
        {bytes(2048, 0), "Invalid bitmap format"},
        {no_magic, "Invalid bitmap format"},
        {first_bytes(bitmap_file(2, 1, 1, {}), 12), "Invalid bitmap format"},
        {first_bytes(bitmap_file(2, 0, 0, {}), 16), "Invalid bitmap size"},
        {truncated_pixels, "Invalid bitmap size"},
        {bitmap_file(2, -1, 1, bytes(4)), "Invalid bitmap size"},
        {bitmap_file(2, 1, -1, bytes(4)), "Invalid bitmap size"},
        {bitmap_file(2, 65536, 65536, bytes(4)), "Invalid bitmap size"},
        {bitmap_file(2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                     {}),
         "Invalid bitmap size"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(failure_text<std::runtime_error>([&] { Bitmap::from_plain(rows[i].first); }),
                  rows[i].second)
            << "row " << i;
    // A header of zero pixels is a whole file.
    EXPECT_TRUE(Bitmap::from_plain(bitmap_file(1, 0, 7, {})).pixels().empty());
}

// Gzips the plain file with zero_run extra zero bytes behind it, then wraps the result in
// container_v1 as from_packed expects.
bytes packed(const bytes& bitmap_file_bytes, std::uint64_t zero_run = 0)
{
    return container_v1(gzip(bitmap_file_bytes, zero_run));
}

TEST(Bitmap, PackedFileHoldsTheSameBitmap)
{
    // Code 3 at 5 x 3 with 4 channels needs 5 * 3 * 4 = 60 bytes, which counting(60) supplies
    // exactly.
    const bytes plain = bitmap_file(3, 5, 3, counting(60));
    const Bitmap from_packed = Bitmap::from_packed(packed(plain));
    EXPECT_EQ(from_packed.pixel_format(), PixelFormat::bgra);
    EXPECT_EQ(from_packed.width(), 5);
    EXPECT_EQ(pixel_bytes(from_packed), counting(60));
}

// The failure texts of the gzip reader and its inflater.
testing::AssertionResult from_the_decompressor(const std::string& text)
{
    // Only these three prefixes count as the decompressor's own text. Any other message, such as a
    // bitmap header check, fails the assertion and is printed.
    for (const std::string prefix : {"Gunzip: ", "Inflator: ", "HuffmanDecoder: "})
        if (text.starts_with(prefix)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not a decompressor's failure: " << text;
}

TEST(Bitmap, DamagedPackedFilesFail)
{
    const bytes plain = bitmap_file(2, 4, 4, counting(64));
    const bytes good = gzip(plain);

    // 428 zero bytes are rejected by the container step itself, before anything reaches gzip.
    EXPECT_EQ(failure_text<std::runtime_error>([] { Bitmap::from_packed(bytes(428, 0)); }),
              "Failed to unscramble file: incorrect file size");

    // Corrupt or cut-short gzip data: the decompressor's own failure.
    bytes bad_magic = good;
    bad_magic[0] = 0;
    bytes bad_crc = good;
    // A gzip trailer is a 4-byte CRC-32 followed by a 4-byte input length, so size - 8 lies in the
    // CRC and size - 4 lies in the length.
    bad_crc[bad_crc.size() - 8] ^= 1;
    bytes bad_length = good;
    bad_length[bad_length.size() - 4] ^= 1;
    bytes bad_block = good;
    bad_block[10] = 0xFF;  // block type 3 does not exist
    const bytes cut_in_block(good.begin(), good.begin() + 200);
    // Dropping the last 3 bytes leaves only the first byte of the length field.
    const bytes cut_in_trailer(good.begin(), good.end() - 3);
    // The failure is caught as std::exception, so the check holds whichever exception type the
    // decompressor throws.
    for (const bytes& gzip_data : {bad_magic, bad_crc, bad_length, bad_block, cut_in_block, cut_in_trailer,
                                   bytes{}, bytes(3000, 0xFF)})
        EXPECT_TRUE(from_the_decompressor(
            failure_text<std::exception>([&] { Bitmap::from_packed(container_v1(gzip_data)); })));

    // Whole gzip data that does not hold a whole bitmap file.
    EXPECT_EQ(failure_text<std::runtime_error>(
                  [&] { Bitmap::from_packed(packed(first_bytes(plain, plain.size() - 1))); }),
              "Invalid bitmap size");
    // Two bytes inflate cleanly but cannot hold a header, so the bitmap's own format check fails.
    EXPECT_EQ(failure_text<std::runtime_error>([] {
                  Bitmap::from_packed(packed({'S', 'B'}));
              }),
              "Invalid bitmap format");
}

TEST(Bitmap, PackedFileStopsInflatingAtWhatItsHeaderAllows)
{
    // 16 MiB of zeros behind a 2 x 2 bitmap, and behind headers that allow no pixels at all; the
    // inflater stops right after the bytes each header allows.
    constexpr std::uint64_t bomb = 16u << 20;
    // A 2 x 2 header of code 2 allows 16 pixel bytes. The zeros after those 16 bytes trip the
    // limit instead of being inflated in full.
    EXPECT_EQ(failure_text<std::runtime_error>(
                  [] { Bitmap::from_packed(packed(bitmap_file(2, 2, 2, counting(16)), bomb)); }),
              "Packed bitmap is larger than its header allows");
    // Each refused header reports its own header text, not the size-limit text, so the header is
    // judged before the trailing zeros are read.
    EXPECT_EQ(failure_text<std::runtime_error>([] {
                  Bitmap::from_packed(packed({'S', 'B', 'I', 'X'}, bomb));
              }),
              "Invalid bitmap format");
    EXPECT_EQ(
        failure_text<std::runtime_error>([] { Bitmap::from_packed(packed(bitmap_file(9, 2, 2, {}), bomb)); }),
        "Invalid pixel format!");
    EXPECT_EQ(
        failure_text<std::runtime_error>([] { Bitmap::from_packed(packed(bitmap_file(0, 2, 2, {}), bomb)); }),
        "Pixel format not supported");
    EXPECT_EQ(failure_text<std::runtime_error>(
                  [] { Bitmap::from_packed(packed(bitmap_file(2, -2, 2, {}), bomb)); }),
              "Invalid bitmap size");
    // One byte too many is already too many; the exact size loads.
    EXPECT_EQ(failure_text<std::runtime_error>(
                  [] { Bitmap::from_packed(packed(bitmap_file(2, 2, 2, counting(16)), 1)); }),
              "Packed bitmap is larger than its header allows");
    // The file carries no pixels of its own; the 16 zeros become the 2 * 2 * 4 = 16 bytes the
    // header allows, so the bitmap loads.
    EXPECT_EQ(Bitmap::from_packed(packed(bitmap_file(2, 2, 2, {}), 16)).pixels().size(), 16u);
}

TEST(Bitmap, LoadsFromAPathByItsFlags)
{
    const temp_folder folder;
    const bytes pixels = counting(12);
    const std::string plain = folder.write("plain.bin", bitmap_file(1, 2, 2, pixels));
    const std::string packed_file = folder.write("packed.bin", packed(bitmap_file(1, 2, 2, pixels)));

    // The third flag picks the packed reader only when the second is also set; with the second
    // flag false, the plain reader is used either way.
    EXPECT_EQ(pixel_bytes(Bitmap(plain, false, false)), pixels);
    EXPECT_EQ(pixel_bytes(Bitmap(plain, false, true)), pixels);  // not scrambled: plain
    EXPECT_EQ(pixel_bytes(Bitmap(packed_file, true, true)), pixels);
    // A packed file read as plain fails its header check with runtime_error.
    EXPECT_THROW(Bitmap(packed_file, false, false), std::runtime_error);

    // Scrambled without compression fails before the file is looked for.
    const std::string missing = folder.file("missing.bin");
    EXPECT_EQ(failure_text<std::runtime_error>([&] { Bitmap(missing, true, false); }),
              "Non zipped obfuscated bitmap not implemented!");
    // A missing plain file fails with invalid_argument, whose text is the path, ": " and
    // strerror(ENOENT).
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { Bitmap(missing, false, false); }),
              missing + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace BrellixCore
