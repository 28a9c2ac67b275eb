// PNG files: decoded with libpng and its transforms (a transparency chunk to alpha, grey of 1, 2
// or 4 bits widened to 8), 16-bit samples kept 16-bit; no gamma or other colour change. A palette
// image's indices are read as they are, so that libpng checks them against the palette (it does
// not once it has looked their colours up), and looked up here. The image's size is checked from
// the header before libpng reads it, and every row libpng writes is checked to fit the frame first.
//
// libpng reports failures by a long jump: the functions that call it hold nothing with a
// destructor. Its errors become the refusal, and so do the warnings by which it says the image
// data is damaged (it reads on past them); its other warnings are dropped.

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image_decoders.h"

namespace ofxhost {

namespace {

struct PngReading {
    const ImageBytes* bytes = nullptr;
    std::uint64_t position = 0;
    std::string error;     // libpng's first error, or why the reading was stopped
    bool stopped = false;  // the reading was stopped, not failed
    std::string damage;    // what libpng first warned of damaged image data, with what it means
};

// What libpng says, as a warning (after the chunk's name), of image data it reads on past although
// it is damaged, and what that means for the pixels.
struct DamageWarning {
    const char* said;
    const char* meaning;
};
constexpr DamageWarning kPaletteIndexPastPalette = {
    // Its benign error at the image's end, of indices it saw in the rows (all but each row's last).
    "Read palette index exceeding num_palette", "a pixel's palette index lies past its palette"};
constexpr DamageWarning kDamageWarnings[] = {kPaletteIndexPastPalette};

std::string damage_refusal(const char* meaning)
{
    return std::string("its PNG data is damaged: ") + meaning;
}

// What libpng allocates for one ancillary chunk (a compressed profile or text, decompressed): far
// more than a legal one needs.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

void png_failed(png_structp png, png_const_charp message)
{
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    if (reading->error.empty()) reading->error = printable_text(message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void png_warned(png_structp png, png_const_charp message)
{
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    if (message == nullptr || !reading->damage.empty()) return;
    const std::string_view said = message;
    for (const DamageWarning& warning : kDamageWarnings)
        if (said.size() >= std::strlen(warning.said) &&
            said.substr(said.size() - std::strlen(warning.said)) == warning.said)
            reading->damage = damage_refusal(warning.meaning) + " (libpng: " + warning.said + ")";
}

void png_read_bytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
    if (!reading->bytes->read(reading->position, out, count)) {
        reading->error = "it is cut short: its PNG data ends before its image does";
        reading->stopped = true;
        png_longjmp(png, 1);
    }
    reading->position += count;
}

std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// The size in the IHDR chunk, which must come first and which libpng reads once, checked before
// libpng reads anything.
void check_header(const ImageBytes& bytes, const ReadLimits& limits)
{
    unsigned char header[24] = {};
    if (!bytes.read(0, header, sizeof header)) throw UnreadableImage("its PNG header is cut short");
    if (std::memcmp(header + 12, "IHDR", 4) != 0) throw UnreadableImage("its first PNG chunk is not IHDR");
    check_image_size(big_endian_32(header + 16), big_endian_32(header + 20), limits);
}

// libpng's reading state, destroyed when it goes.
class Decompression {
public:
    explicit Decompression(PngReading& reading)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, png_failed, png_warned);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
    ~Decompression()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct Header {
    png_uint_32 width = 0, height = 0;
    int depth = 8;     // 8 or 16, after the transforms
    int channels = 1;  // grey, grey and alpha, BGR, BGRA
    std::size_t row_bytes = 0;
    // A palette image's colours by index (B, G, R, A: the transparency chunk's alphas, else 255)
    // and how many the palette holds; libpng gives its rows as indices, a byte each.
    bool indexed = false;
    std::array<std::array<unsigned char, 4>, 256> palette{};
    int palette_entries = 0;
};

// The palette's colours and the transparency chunk's alphas (255 past them).
void read_palette(png_structp png, png_infop info, Header& header)
{
    png_colorp colours = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &colours, &entries);
    png_bytep alphas = nullptr;
    int alpha_entries = 0;
    const bool transparency =
        png_get_tRNS(png, info, &alphas, &alpha_entries, nullptr) != 0 && alphas != nullptr;
    header.palette_entries = colours != nullptr ? std::clamp(entries, 0, 256) : 0;
    for (int i = 0; i < header.palette_entries; ++i) {
        const png_color& colour = colours[i];
        header.palette[static_cast<std::size_t>(i)] = {
            colour.blue, colour.green, colour.red,
            transparency && i < alpha_entries ? alphas[i] : png_byte{255}};
    }
    header.indexed = true;
    header.channels = transparency ? 4 : 3;
}

// Reads the header and sets the transforms. False, with the reason in reading.error, when libpng
// fails.
bool read_header(PngReading& reading, png_structp png, png_infop info, Header& header)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &reading, png_read_bytes);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_check_for_invalid_index(png, 1);  // so that it warns of a palette index past the palette
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    const int bits = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        if (bits < 8) png_set_packing(png);  // an index a byte
    } else {
        if (colour == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
        // A colour key (grey or RGB): alpha 0 where the key matches.
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    }
    if (bits == 16) png_set_swap(png);  // stored most significant byte first
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.depth = png_get_bit_depth(png, info);
    header.channels = png_get_channels(png, info);
    header.row_bytes = png_get_rowbytes(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) read_palette(png, info, header);
    return true;
}

// Each row's indices (a byte each at its start) replaced by their colours, from the row's end so
// that no index is overwritten before it is read. False when an index lies past the palette.
bool look_up_palette(const Header& header, cv::Mat& image)
{
    const std::size_t channels = static_cast<std::size_t>(image.channels());
    bool within = true;
    for (int y = 0; y < image.rows; ++y) {
        unsigned char* const row = image.ptr(y);
        for (std::size_t x = static_cast<std::size_t>(image.cols); x-- > 0;) {
            const unsigned char index = row[x];
            within = within && index < header.palette_entries;
            std::memcpy(row + x * channels, header.palette[index].data(), channels);
        }
    }
    return within;
}

bool read_rows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

cv::Mat decode_png(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    check_header(bytes, limits);
    PngReading reading;
    reading.bytes = &bytes;
    Decompression decompression(reading);
    if (decompression.png == nullptr || decompression.info == nullptr)
        throw UnreadableImage("libpng could not be set up to read it");
    Header header;
    const auto refusal = [&](const char* failed) {
        return UnreadableImage(reading.stopped ? reading.error : failed + reading.error);
    };
    if (!read_header(reading, decompression.png, decompression.info, header))
        throw refusal("libpng could not read its PNG header: ");
    check_image_size(header.width, header.height, limits);
    if ((header.depth != 8 && header.depth != 16) || header.channels < 1 || header.channels > 4)
        throw UnreadableImage("libpng gives its PNG image as " + std::to_string(header.channels) + " samples of " +
                              std::to_string(header.depth) + " bits, which the host does not read");

    const int type = CV_MAKETYPE(header.depth == 8 ? CV_8U : CV_16U, header.channels);
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    frames.declare(pixels * static_cast<std::uint64_t>(CV_ELEM_SIZE(type)), pixels);
    cv::Mat image = frames.frame(cv::Size(static_cast<int>(header.width), static_cast<int>(header.height)), type);
    // libpng writes whole rows of its own size: each must be the frame's (a palette image's, its
    // indices at the start of the frame's row).
    const std::size_t row_bytes =
        static_cast<std::size_t>(image.cols) * (header.indexed ? 1 : image.elemSize());
    if (header.row_bytes != row_bytes)
        throw UnreadableImage("libpng's rows are " + std::to_string(header.row_bytes) + " bytes, not the " +
                              std::to_string(row_bytes) + " of its image");
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.rows));
    for (int y = 0; y < image.rows; ++y) rows[static_cast<std::size_t>(y)] = image.ptr(y);
    if (!read_rows(decompression.png, rows.data()))
        throw refusal("libpng could not decode it: ");
    if (!reading.damage.empty()) throw UnreadableImage(reading.damage);
    if (header.indexed && !look_up_palette(header, image))
        throw UnreadableImage(damage_refusal(kPaletteIndexPastPalette.meaning));
    return image;
}

}  // namespace ofxhost
