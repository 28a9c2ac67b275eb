// TIFF files: libtiff reads the first directory (each allocation it makes for it bounded; its
// warnings of damaged pixels refused) and decodes its strips or tiles one at a time, a large strip
// some rows at a time (TIFFReadEncodedStrip/Tile, TIFFReadScanline: its own reading of every
// compression it knows, but for JPEG: a JPEG-compressed strip or tile is read raw and decoded by the
// JPEG reader's own libjpeg path, jpeg_decoding.h, bounded and refused as a JPEG file is), only the
// planes of the samples kept; the samples are then laid out here,
// row by row, as the directory defines them: photometric interpretation (YCbCr converted here),
// planar configuration, extra samples, sample format and orientation.

#include <tiffio.h>

#include <Imath/half.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "image_decoders.h"
#include "jpeg_decoding.h"

namespace ofxhost {

namespace {

// ---- the file's bytes as libtiff's client stream ----

struct TiffStream {
    const ImageBytes* bytes;
    std::uint64_t position = 0;
    std::string error;
    std::string damage;  // libtiff's warning of damaged pixels
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t count)
{
    auto& stream = *static_cast<TiffStream*>(handle);
    if (count <= 0 || stream.position >= stream.bytes->size()) return 0;
    const std::uint64_t available =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), stream.bytes->size() - stream.position);
    if (!stream.bytes->read(stream.position, out, static_cast<std::size_t>(available))) return -1;
    stream.position += available;
    return static_cast<tmsize_t>(available);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    auto& stream = *static_cast<TiffStream*>(handle);
    if (whence == SEEK_CUR)
        stream.position += offset;
    else if (whence == SEEK_END)
        stream.position = stream.bytes->size() + offset;
    else
        stream.position = offset;
    return stream.position;
}

int tiff_close(thandle_t)
{
    return 0;
}

toff_t tiff_size(thandle_t handle)
{
    return static_cast<TiffStream*>(handle)->bytes->size();
}

int tiff_map(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiff_unmap(thandle_t, void*, toff_t) {}

// libtiff's warnings that mean the image's pixels are damaged, though libtiff reads on: a field
// that defines the pixels ignored, trimmed or guessed (the tables of where the strips or tiles lie
// among them: a table short of the image is filled with zeros, which read the file's header as
// pixels), a table of strip sizes ignored for libtiff's own estimate, a colour map ignored, a
// PackBits run past its row. libtiff 4.5's texts. Its other warnings (a tag it does not know, a
// field of other data ignored, a field's values beyond those it holds trimmed, tags out of order, a
// strip not ended by its code) leave the pixels as the file defines them.
bool means_damaged_pixels(std::string_view warning)
{
    static constexpr std::string_view guesses[] = {
        "\"StripByteCounts\" field, ignoring and calculating from imagelength",  // "Bogus ...", "Wrong ..."
        "missing required \"StripByteCounts\" field, calculating from imagelength",
        "Photometric tag is missing, assuming",
        "Photometric tag value assumed incorrect",
        "BitsPerSample tag is missing, assuming",
        "SamplesPerPixel tag is missing,",
        "Planarconfig tag value assumed incorrect",
        "Ignoring ColorMap",
        "bytes to avoid buffer overrun",
    };
    // "Incorrect count for \"StripOffsets\"; tag ignored", "Wrong data type 7 for \"ColorMap\"; tag
    // ignored", "incorrect count for field \"YCbCrSubsampling\" (1, expecting 2); tag ignored", ...
    static constexpr std::string_view pixel_fields[] = {
        "ImageWidth", "ImageLength", "BitsPerSample", "Compression", "PhotometricInterpretation", "FillOrder",
        "StripOffsets", "Orientation", "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "PlanarConfiguration",
        "ColorMap", "TileWidth", "TileLength", "TileOffsets", "TileByteCounts", "ExtraSamples", "SampleFormat",
        "InkSet", "Predictor", "YCbCrCoefficients", "YCbCrSubsampling", "ReferenceBlackWhite", "JPEGTables",
    };
    for (const std::string_view guess : guesses)
        if (warning.find(guess) != std::string_view::npos) return true;
    if (warning.find("; tag ignored") == std::string_view::npos) return false;
    const std::size_t open = warning.find('"'), close = warning.find('"', open + 1);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    const std::string_view field = warning.substr(open + 1, close - open - 1);
    return std::find(std::begin(pixel_fields), std::end(pixel_fields), field) != std::end(pixel_fields);
}

// libtiff's first error is kept for the refusal, and its first warning of damaged pixels; nothing
// of them is printed.
std::string formatted(const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

int tiff_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments)
{
    auto& stream = *static_cast<TiffStream*>(user_data);
    if (stream.error.empty()) stream.error = printable_text(formatted(format, arguments));
    return 1;
}

int tiff_warning(TIFF*, void* user_data, const char*, const char* format, va_list arguments)
{
    auto& stream = *static_cast<TiffStream*>(user_data);
    if (stream.damage.empty()) {
        const std::string text = formatted(format, arguments);
        if (means_damaged_pixels(text)) stream.damage = printable_text(text);
    }
    return 1;
}

// Refuses the file for what libtiff could not do ("decode it"), with its first error, or where it
// gave none, saying so: a refusal's reason never ends at its colon.
[[noreturn]] void refuse_libtiff_failure(const TiffStream& stream, const std::string& what)
{
    throw UnreadableImage("libtiff could not " + what +
                          (stream.error.empty() ? ", giving no reason" : ": " + stream.error));
}

// Refuses the file once libtiff has warned of damaged pixels.
void refuse_damage(const TiffStream& stream)
{
    if (!stream.damage.empty()) throw UnreadableImage("libtiff found its TIFF data damaged: " + stream.damage);
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

TiffHandle open_tiff(TiffStream& stream, const ReadLimits& limits)
{
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.max_tiff_allocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_error, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_warning, &stream);
    TiffHandle tiff(TIFFClientOpenExt("image", "rm", &stream, tiff_read, tiff_write, tiff_seek, tiff_close,
                                      tiff_size, tiff_map, tiff_unmap, options.get()),
                    TIFFClose);
    // A header whose directory offset is 0 ends libtiff's reading without an error.
    if (!tiff && stream.error.empty()) throw UnreadableImage("its TIFF header points to no image directory");
    if (!tiff) refuse_libtiff_failure(stream, "read its first TIFF directory");
    return tiff;
}

// ---- what the directory states ----

enum class Colour { grey, rgb, palette, cmyk, ycbcr };

struct Directory {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t compression = COMPRESSION_NONE;
    Colour colour = Colour::grey;
    bool inverted = false;  // min-is-white
    bool xyz = false;       // LogLuv: CIE XYZ, turned into RGB once decoded
    int colour_samples = 1;
    int alpha_sample = -1;  // the extra sample kept as alpha, or none
    std::uint16_t subsampling[2] = {1, 1};  // YCbCr's chroma: a sample for so many columns and rows
    bool tiled = false;
    std::uint32_t block_width = 0, block_height = 0;  // a tile, or the image's width by a strip's rows

    bool alpha() const { return alpha_sample >= 0; }
    bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
    // The samples the frame keeps, in its order: the colours', then alpha's.
    std::vector<std::uint16_t> kept_samples() const
    {
        std::vector<std::uint16_t> kept;
        for (int s = 0; s < colour_samples; ++s) kept.push_back(static_cast<std::uint16_t>(s));
        if (alpha()) kept.push_back(static_cast<std::uint16_t>(alpha_sample));
        return kept;
    }
};

std::string photometric_name(std::uint16_t photometric)
{
    switch (photometric) {
        case PHOTOMETRIC_YCBCR: return "YCbCr samples";
        case PHOTOMETRIC_CIELAB: return "CIE L*a*b* samples";
        case PHOTOMETRIC_ICCLAB: return "ICC L*a*b* samples";
        case PHOTOMETRIC_ITULAB: return "ITU L*a*b* samples";
        case PHOTOMETRIC_LOGL: return "LogL samples";
        case PHOTOMETRIC_LOGLUV: return "LogLuv samples";
        case PHOTOMETRIC_MASK: return "a transparency mask";
        case PHOTOMETRIC_SEPARATED: return "separated samples of an ink set other than CMYK";
        default: return "samples of photometric interpretation " + std::to_string(photometric);
    }
}

[[noreturn]] void refuse_form(const std::string& form)
{
    throw UnreadableImage("its TIFF image holds " + form + ", which the host does not read");
}

// The sample form, refused unless the host reads it: unsigned integers of 1 to 16 or 32 bits,
// 16- or 32-bit floats.
void check_sample_format(const Directory& directory)
{
    const int bits = directory.bits;
    if (directory.format == SAMPLEFORMAT_UINT && ((bits >= 1 && bits <= 16) || bits == 32)) return;
    if (directory.format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32)) return;
    const char* kind = directory.format == SAMPLEFORMAT_UINT     ? "unsigned integer"
                       : directory.format == SAMPLEFORMAT_INT    ? "signed integer"
                       : directory.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                       : directory.format == SAMPLEFORMAT_COMPLEXINT || directory.format == SAMPLEFORMAT_COMPLEXIEEEFP
                           ? "complex"
                           : "untyped";
    refuse_form(std::to_string(bits) + "-bit " + kind + " samples (sample format " + std::to_string(directory.format) + ")");
}

// The photometric interpretation the first directory stores (0 when it stores none): libtiff
// reads a palette image without a colour map as grey or RGB, saying nothing, and only the stored
// field tells.
std::uint16_t stored_photometric(TIFF* tiff, const ImageBytes& bytes)
{
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const bool big_endian = (std::endian::native == std::endian::big) != (TIFFIsByteSwapped(tiff) != 0);
    const auto number = [big_endian](const unsigned char* at, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value |= std::uint64_t{at[big_endian ? size - 1 - i : i]} << (8 * i);
        return value;
    };
    const std::uint64_t directory = TIFFCurrentDirOffset(tiff);
    const int count_bytes = big ? 8 : 2;
    const std::size_t entry_bytes = big ? 20 : 12, value_at = big ? 12 : 8;
    unsigned char count[8];
    if (!bytes.read(directory, count, static_cast<std::size_t>(count_bytes))) return 0;
    // As many entries as libtiff has read: at most 65535 in a classic directory, fewer in a BigTIFF one.
    const std::size_t entries = static_cast<std::size_t>(std::min<std::uint64_t>(number(count, count_bytes), 65535));
    std::vector<unsigned char> table(entries * entry_bytes);
    if (!bytes.read(directory + static_cast<std::uint64_t>(count_bytes), table.data(), table.size())) return 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table.data() + i * entry_bytes;
        if (number(entry, 2) != TIFFTAG_PHOTOMETRIC) continue;
        const std::uint64_t type = number(entry + 2, 2);
        if (type == TIFF_SHORT || type == TIFF_LONG)
            return static_cast<std::uint16_t>(number(entry + value_at, type == TIFF_SHORT ? 2 : 4));
        return 0;
    }
    return 0;
}

// The extra sample kept as alpha: the first said to be alpha (associated or not), else a lone one
// that says nothing of itself (a grey or RGB image with one more sample); the others are dropped.
int alpha_sample(TIFF* tiff, const Directory& d)
{
    const int extras = d.samples - d.colour_samples;
    if (extras <= 0 || d.xyz || d.colour == Colour::ycbcr) return -1;  // libtiff's LogLuv holds three samples
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || kinds == nullptr) count = 0;
    for (int i = 0; i < std::min<int>(count, extras); ++i)
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) return d.colour_samples + i;
    const bool unspecified = count == 0 || kinds[0] == EXTRASAMPLE_UNSPECIFIED;
    return extras == 1 && unspecified ? d.colour_samples : -1;
}

// The frame's samples: an n-bit integer v stands for v / (2^n - 1), which 8-bit samples hold
// exactly for 1, 2, 4 and 8 bits; 16-bit samples for the other depths up to 16 (to the nearest
// 16-bit step, exact for 16) and for palettes (their colour map's 16 bits); floats for floats and
// 32-bit integers.
int frame_depth(const Directory& d)
{
    if (d.format == SAMPLEFORMAT_IEEEFP || d.bits == 32) return CV_32F;
    if (d.colour == Colour::palette) return CV_16U;
    return 255 % ((1u << d.bits) - 1) == 0 ? CV_8U : CV_16U;
}

int frame_channels(const Directory& d)
{
    return (d.colour == Colour::grey ? 1 : 3) + (d.alpha() ? 1 : 0);
}

Directory read_directory(TIFF* tiff, const ImageBytes& bytes, const ReadLimits& limits)
{
    Directory d;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height);
    check_image_size(d.width, d.height, limits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &d.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &d.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &d.compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = d.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (d.photometric != PHOTOMETRIC_PALETTE && stored_photometric(tiff, bytes) == PHOTOMETRIC_PALETTE)
        throw UnreadableImage("its TIFF palette image has no colour map");
    if (d.orientation < ORIENTATION_TOPLEFT || d.orientation > ORIENTATION_LEFTBOT) d.orientation = ORIENTATION_TOPLEFT;
    // LogLuv and LogL: libtiff decodes them to 32-bit floats of CIE XYZ (or Y alone).
    const bool logarithmic = d.photometric == PHOTOMETRIC_LOGLUV || d.photometric == PHOTOMETRIC_LOGL;
    if (logarithmic) {
        if (!TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT)) refuse_form(photometric_name(d.photometric) + " not compressed as SGI Log");
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d.bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &d.format);
    }
    check_sample_format(d);

    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
            d.inverted = true;
            [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_LOGL:
            d.colour = Colour::grey;
            d.colour_samples = 1;
            break;
        case PHOTOMETRIC_LOGLUV:
            d.xyz = true;
            [[fallthrough]];
        case PHOTOMETRIC_RGB:
            d.colour = Colour::rgb;
            d.colour_samples = 3;
            break;
        case PHOTOMETRIC_YCBCR:
            d.colour_samples = 3;
            if (d.compression == COMPRESSION_JPEG) {
                // libjpeg converts JPEG's YCbCr to RGB as it decodes (as TIFF's JPEG readers do).
                if (!TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                    throw UnreadableImage("libtiff could not convert its JPEG samples to RGB");
                d.colour = Colour::rgb;
                break;
            }
            // Converted here (TIFF 6.0, section 21): 8-bit samples, each pixel's or in data units
            // of chroma subsampled, or in planes of their own (not subsampled).
            d.colour = Colour::ycbcr;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &d.subsampling[0], &d.subsampling[1]);
            if (d.bits != 8 || d.format != SAMPLEFORMAT_UINT || d.samples != 3)
                refuse_form(std::to_string(d.samples) + " " + std::to_string(d.bits) + "-bit YCbCr samples a pixel");
            for (const std::uint16_t factor : d.subsampling)
                if (factor != 1 && factor != 2 && factor != 4)
                    refuse_form("YCbCr samples subsampled by " + std::to_string(factor));
            if (d.separate() && (d.subsampling[0] != 1 || d.subsampling[1] != 1))
                refuse_form("YCbCr samples subsampled in planes of their own");
            break;
        case PHOTOMETRIC_PALETTE:
            d.colour = Colour::palette;
            d.colour_samples = 1;
            break;
        case PHOTOMETRIC_SEPARATED: {
            std::uint16_t inks = INKSET_CMYK;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
            if (inks != INKSET_CMYK) refuse_form(photometric_name(d.photometric));
            d.colour = Colour::cmyk;
            d.colour_samples = 4;
            break;
        }
        default:
            refuse_form(photometric_name(d.photometric));
    }
    if (d.samples < d.colour_samples)
        throw UnreadableImage("its TIFF image states " + std::to_string(d.samples) + " samples a pixel, fewer than its colours need");
    if (d.format == SAMPLEFORMAT_IEEEFP && (d.colour == Colour::palette || d.colour == Colour::cmyk))
        refuse_form("floating-point " + std::string(d.colour == Colour::palette ? "palette indices" : "CMYK samples"));
    if (d.colour == Colour::palette && d.bits > 8) refuse_form(std::to_string(d.bits) + "-bit palette indices");
    if (d.colour == Colour::cmyk && d.bits != 8 && d.bits != 16) refuse_form(std::to_string(d.bits) + "-bit CMYK samples");
    d.alpha_sample = alpha_sample(tiff, d);

    d.tiled = TIFFIsTiled(tiff) != 0;
    std::uint64_t blocks = 0;
    if (d.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &d.block_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &d.block_height);
        const auto rounded = [](std::uint64_t side) {
            return (side + 15) / 16 * 16;
        };
        // A tile's pixels in the frame's samples (compared by pixels: their bytes may pass 2^64).
        const std::uint64_t tile_pixels = std::uint64_t{d.block_width} * d.block_height;
        const auto pixel_bytes = static_cast<std::uint64_t>(frame_channels(d) * CV_ELEM_SIZE1(frame_depth(d)));
        if (d.block_width == 0 || d.block_height == 0 ||
            (tile_pixels > limits.max_tile_bytes / pixel_bytes && tile_pixels > rounded(d.width) * rounded(d.height)))
            throw UnreadableImage("its TIFF tiles are " + std::to_string(d.block_width) + "x" +
                                  std::to_string(d.block_height) + " pixels, more than its " +
                                  std::to_string(d.width) + "x" + std::to_string(d.height) +
                                  " image needs (a tile's pixels may take " + std::to_string(limits.max_tile_bytes) +
                                  " bytes of its frame, or be the image's own with each side rounded up to 16)");
        blocks = TIFFNumberOfTiles(tiff);
    } else {
        std::uint32_t rows = d.height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        d.block_width = d.width;
        d.block_height = std::clamp<std::uint32_t>(rows, 1, d.height);
        blocks = TIFFNumberOfStrips(tiff);
    }
    // A strip ends on a data unit's last row, but for the image's last.
    if (d.colour == Colour::ycbcr && d.block_height % d.subsampling[1] != 0 && d.block_height < d.height)
        throw UnreadableImage("its TIFF strips or tiles do not hold whole YCbCr data units");
    if (blocks > limits.max_blocks)
        throw UnreadableImage("its TIFF image is stored in " + std::to_string(blocks) +
                              " strips or tiles, more than the " + std::to_string(limits.max_blocks) +
                              " an image may be stored in");
    return d;
}

// ---- how the strips or tiles are decoded ----

// A large strip of every sample is decoded this much at a time.
constexpr std::uint64_t kStripPieceBytes = std::uint64_t{16} << 20;

// The planes of the kept samples, each decoded into a buffer of its own (a plane a sample, or one
// of every sample), some rows at a time: a tile's rows down to the image's last, a strip whole or,
// when large and of every sample, in pieces of rows.
struct Pieces {
    std::vector<std::uint16_t> plane_samples;  // the sample of each plane decoded (0: every sample)
    int samples_in_block = 1;                  // samples a pixel in a block's rows: every one, or 1
    std::uint64_t row_bytes = 0;               // a block's row of them (rows start on a byte)
    std::uint32_t rows = 0;                    // a piece's rows at most
    bool by_scanline = false;                  // a strip's rows decoded one at a time
    std::uint64_t buffer_bytes = 0;            // a piece's, as libtiff sizes it
    std::uint64_t stored_bytes = 0;            // the largest strip or tile as stored, which libtiff reads whole
};

// The bytes of `rows` rows of a block's samples as libtiff decodes them (YCbCr in data units).
std::uint64_t block_bytes(TIFF* tiff, const Directory& d, std::uint32_t rows)
{
    return d.tiled ? TIFFVTileSize64(tiff, rows) : TIFFVStripSize64(tiff, rows);
}

Pieces plan_pieces(TIFF* tiff, const Directory& d, const ReadLimits& limits, const TiffStream& stream)
{
    Pieces p;
    const bool separate = d.separate();
    p.plane_samples = separate ? d.kept_samples() : std::vector<std::uint16_t>{0};
    p.samples_in_block = separate ? 1 : d.samples;
    p.row_bytes = (std::uint64_t{d.block_width} * static_cast<std::uint64_t>(p.samples_in_block) * d.bits + 7) / 8;
    const std::uint32_t rows_in_image = std::min(d.block_height, d.height);
    // Decoded whole: tiles, planes (of one kept sample), YCbCr's data units, JPEG.
    const bool whole = d.tiled || separate || d.colour == Colour::ycbcr || d.compression == COMPRESSION_JPEG;
    // A block of samples the frame drops costs beyond the frame's own.
    const bool dropping = !separate && d.samples > d.kept_samples().size();
    if (dropping && !whole && p.row_bytes > limits.max_tiff_piece_bytes)
        throw UnreadableImage("its TIFF rows hold " + std::to_string(p.row_bytes) + " bytes of samples (" +
                              std::to_string(d.samples) + " samples a pixel), more than the " +
                              std::to_string(limits.max_tiff_piece_bytes) + " the decoder decodes at once");
    p.rows = whole ? rows_in_image
                   : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kStripPieceBytes / p.row_bytes, 1, rows_in_image));
    p.by_scanline = p.rows < rows_in_image;
    p.buffer_bytes = block_bytes(tiff, d, p.rows);
    // YCbCr's data units hold every pixel's Y and each unit's Cb and Cr; in planes, a sample a pixel.
    const std::uint64_t needed =
        d.colour == Colour::ycbcr && !separate
            ? (std::uint64_t{p.rows} + d.subsampling[1] - 1) / d.subsampling[1] *
                  ((std::uint64_t{d.block_width} + d.subsampling[0] - 1) / d.subsampling[0]) *
                  (std::uint64_t{d.subsampling[0]} * d.subsampling[1] + 2)
            : p.row_bytes * p.rows;
    if (p.buffer_bytes == 0) refuse_libtiff_failure(stream, "size its TIFF strips or tiles");
    if (p.buffer_bytes < needed)
        throw UnreadableImage("libtiff sizes its TIFF " + std::string(d.tiled ? "tiles" : "strips") + " at " +
                              std::to_string(p.buffer_bytes) + " bytes, where their rows need " +
                              std::to_string(needed));
    const std::uint32_t blocks = d.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (std::uint32_t block = 0; block < blocks; ++block)
        p.stored_bytes = std::max(p.stored_bytes, std::min(TIFFGetStrileByteCount(tiff, block), stream.bytes->size()));
    if (dropping && p.buffer_bytes > limits.max_tiff_piece_bytes)
        throw UnreadableImage("its TIFF " + std::string(d.tiled ? "tiles hold " : "strips hold ") +
                              std::to_string(p.buffer_bytes) + " bytes of samples (" + std::to_string(d.samples) +
                              " samples a pixel) within the image, more than the " +
                              std::to_string(limits.max_tiff_piece_bytes) + " the decoder decodes at once");
    return p;
}

// A JPEG-compressed image's strips or tiles: each one's data read raw, whole (no more than the file
// holds), into one buffer, and decoded by the JPEG reader's own libjpeg path.
struct JpegStriles {
    JpegBlocks decoder;
    std::vector<unsigned char> raw;
};

// The decoder of a JPEG-compressed image's strips or tiles; null for any other compression.
std::unique_ptr<JpegStriles> jpeg_striles(TIFF* tiff, const Directory& d, const Pieces& pieces, const ReadLimits& limits)
{
    if (d.compression != COMPRESSION_JPEG) return nullptr;
    if (d.bits != 8 || d.format != SAMPLEFORMAT_UINT) refuse_form(std::to_string(d.bits) + "-bit samples compressed as JPEG");
    if (d.separate() && d.photometric == PHOTOMETRIC_YCBCR) refuse_form("YCbCr samples in separate planes compressed as JPEG");
    std::uint32_t count = 0;
    const void* tables = nullptr;
    std::span<const std::uint8_t> table_bytes;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &count, &tables) && tables != nullptr)
        table_bytes = {static_cast<const std::uint8_t*>(tables), count};
    const JpegSamples samples = d.photometric == PHOTOMETRIC_YCBCR ? JpegSamples::ycbcr_as_rgb : JpegSamples::as_stored;
    const std::uint64_t blocks = d.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const std::uint64_t image_samples =
        blocks * d.block_width * d.block_height * static_cast<std::uint64_t>(pieces.samples_in_block);
    return std::unique_ptr<JpegStriles>(
        new JpegStriles{JpegBlocks(table_bytes, samples, pieces.samples_in_block, image_samples, blocks, limits), {}});
}

// A strip or tile as the file numbers it (a plane's after those of the planes before it).
std::string block_name(const Directory& d, std::uint32_t block)
{
    return (d.tiled ? "tile " : "strip ") + std::to_string(block);
}

// Decodes the JPEG datastream of strip or tile `block` (at most the block's sides, at least its
// part within the image, columns x rows) into `out`, its rows `step` bytes apart.
void decode_jpeg_block(TIFF* tiff, const Directory& d, JpegStriles& jpeg, std::uint32_t block, std::uint32_t columns,
                       std::uint32_t rows, unsigned char* out, std::size_t step, const TiffStream& stream)
{
    const std::string name = block_name(d, block);
    const std::uint64_t size = TIFFGetStrileByteCount(tiff, block);
    if (size == 0 || size > stream.bytes->size())
        throw UnreadableImage("its TIFF " + name + " states " + std::to_string(size) + " bytes of JPEG data, in a file of " +
                              std::to_string(stream.bytes->size()));
    jpeg.raw.resize(static_cast<std::size_t>(size));
    const auto length = static_cast<tmsize_t>(size);
    const tmsize_t read = d.tiled ? TIFFReadRawTile(tiff, block, jpeg.raw.data(), length)
                                  : TIFFReadRawStrip(tiff, block, jpeg.raw.data(), length);
    if (read != length) refuse_libtiff_failure(stream, "read its TIFF " + name);
    jpeg.decoder.decode(jpeg.raw, name, d.block_width, d.block_height, columns, rows, out, step);
}

// Refuses an uncompressed block whose stored bytes are fewer than its first `rows` rows need:
// libtiff reads those rows whatever the block's byte count states, and a short block's rows would
// take the bytes stored after it. (Every other compression libtiff decodes from the stored bytes
// alone, failing where they end.)
void check_stored_bytes(TIFF* tiff, const Directory& d, std::uint32_t block, std::uint32_t rows)
{
    if (d.compression != COMPRESSION_NONE) return;
    const std::uint64_t stored = TIFFGetStrileByteCount(tiff, block), needed = block_bytes(tiff, d, rows);
    if (stored < needed)
        throw UnreadableImage("its TIFF " + block_name(d, block) + " holds " + std::to_string(stored) +
                              " bytes where its rows need " + std::to_string(needed));
}

// Decodes `rows` rows (`columns` of them within the image) of strip or tile `block` (sample
// `sample`'s plane), from image row `top`, into `out`: the one place a block's data is decoded.
bool read_piece(TIFF* tiff, const Directory& d, const Pieces& pieces, std::uint32_t block, std::uint32_t top,
                std::uint32_t rows, std::uint32_t columns, std::uint16_t sample, unsigned char* out,
                JpegStriles* jpeg, const TiffStream& stream)
{
    // (Blocks start on rows that are multiples of their height.)
    check_stored_bytes(tiff, d, block, top % d.block_height + rows);
    if (jpeg != nullptr) {
        decode_jpeg_block(tiff, d, *jpeg, block, columns, rows, out, static_cast<std::size_t>(pieces.row_bytes), stream);
        return true;
    }
    if (pieces.by_scanline) {
        for (std::uint32_t r = 0; r < rows; ++r)
            if (TIFFReadScanline(tiff, out + r * pieces.row_bytes, top + r, sample) < 0) return false;
        return true;
    }
    const auto bytes = static_cast<tmsize_t>(block_bytes(tiff, d, rows));
    return (d.tiled ? TIFFReadEncodedTile(tiff, block, out, bytes) : TIFFReadEncodedStrip(tiff, block, out, bytes)) == bytes;
}

// ---- the frame ----

// Where stored pixel (column, row) lies in the picture, by the orientation.
struct Placement {
    int orientation;
    int width, height;  // stored
    bool upright() const { return orientation == ORIENTATION_TOPLEFT; }
    bool transposed() const { return orientation >= ORIENTATION_LEFTTOP; }
    cv::Size picture() const { return transposed() ? cv::Size(height, width) : cv::Size(width, height); }
    cv::Point at(int column, int row) const
    {
        const int right = width - 1 - column, bottom = height - 1 - row;
        switch (orientation) {
            case ORIENTATION_TOPRIGHT: return {right, row};
            case ORIENTATION_BOTRIGHT: return {right, bottom};
            case ORIENTATION_BOTLEFT: return {column, bottom};
            case ORIENTATION_LEFTTOP: return {row, column};
            case ORIENTATION_RIGHTTOP: return {height - 1 - row, column};
            case ORIENTATION_RIGHTBOT: return {height - 1 - row, width - 1 - column};
            case ORIENTATION_LEFTBOT: return {row, width - 1 - column};
            default: return {column, row};
        }
    }
};

// YCbCr's coefficients, and each stored value of Y, Cb and Cr scaled by its reference black and white.
struct YCbCrConversion {
    float red = 0.299f, green = 0.587f, blue = 0.114f;
    std::array<std::array<float, 256>, 3> scaled{};
};

// How stored samples become the frame's: colours resolved to grey or B, G, R, then alpha.
struct Conversion {
    Colour colour = Colour::grey;
    bool inverted = false;
    int channels = 1;
    int alpha_at = -1;  // alpha's place among the kept samples, or none
    bool same = false;  // grey or RGB samples of the frame's type and range, taken as they are
    std::uint32_t max = 255;  // the largest integer sample
    // Integers of 1 to 15 bits (and 8 bits, whatever the frame) in the frame's range, by their value
    // v / (2^n - 1): v * 255 / (2^n - 1) in 8-bit frames (exact), v * 65535 / (2^n - 1) rounded in
    // 16-bit ones. 16-bit integers are the frame's own.
    std::vector<std::uint16_t> widened;
    std::vector<std::array<std::uint16_t, 3>> palette;  // B, G, R as the colour map holds them
    YCbCrConversion ycbcr;
};

// TIFF 6.0's conversion of YCbCr (section 21): each sample scaled by its reference black and white
// (to 0..255 for Y, -127..127 for Cb and Cr), then R = Y + (2 - 2 LumaRed) Cr, B = Y + (2 - 2 LumaBlue) Cb,
// G = (Y - LumaBlue B - LumaRed R) / LumaGreen.
YCbCrConversion ycbcr_conversion(TIFF* tiff)
{
    float* luma = nullptr;
    float* reference = nullptr;  // black and white of Y, Cb, Cr
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference);
    if (luma == nullptr || !std::isfinite(luma[0]) || !std::isfinite(luma[1]) || !std::isfinite(luma[2]) || luma[1] == 0.0f)
        throw UnreadableImage("its TIFF YCbCr coefficients are not numbers the conversion takes");
    YCbCrConversion y;
    y.red = luma[0], y.green = luma[1], y.blue = luma[2];
    for (int channel = 0; channel < 3; ++channel) {
        const float black = reference == nullptr ? (channel == 0 ? 0.0f : 128.0f) : reference[2 * channel];
        const float white = reference == nullptr ? 255.0f : reference[2 * channel + 1];
        if (!std::isfinite(black) || !std::isfinite(white) || black == white)
            throw UnreadableImage("its TIFF reference black and white are not numbers the conversion takes");
        const float range = channel == 0 ? 255.0f : 127.0f;
        for (int v = 0; v < 256; ++v)
            y.scaled[static_cast<std::size_t>(channel)][static_cast<std::size_t>(v)] = (static_cast<float>(v) - black) * range / (white - black);
    }
    return y;
}

Conversion make_conversion(TIFF* tiff, const Directory& d, int depth)
{
    Conversion c;
    c.colour = d.colour;
    c.inverted = d.inverted;
    c.channels = frame_channels(d);
    c.alpha_at = d.alpha() ? d.colour_samples : -1;
    c.max = d.bits >= 32 ? 0xffffffffu : (1u << d.bits) - 1;
    c.same = (d.colour == Colour::grey || d.colour == Colour::rgb) && !d.inverted &&
             ((d.format == SAMPLEFORMAT_UINT && d.bits == 8 * CV_ELEM_SIZE1(depth) && depth != CV_32F) ||
              (d.format == SAMPLEFORMAT_IEEEFP && d.bits == 32));
    if (d.format == SAMPLEFORMAT_UINT && d.bits < 16) {
        const std::uint32_t frame_max = depth == CV_8U ? 255 : 65535;
        c.widened.resize(std::size_t{c.max} + 1);
        // (No value lies halfway between two steps: 2^n - 1 is odd.)
        for (std::uint32_t v = 0; v <= c.max; ++v)
            c.widened[v] = static_cast<std::uint16_t>((v * frame_max + c.max / 2) / c.max);
    }
    if (d.colour == Colour::palette) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr || green == nullptr ||
            blue == nullptr)
            throw UnreadableImage("its TIFF palette image has no colour map");
        // libtiff holds 2^bits entries of each.
        c.palette.resize(std::size_t{1} << d.bits);
        for (std::size_t i = 0; i < c.palette.size(); ++i) c.palette[i] = {blue[i], green[i], red[i]};
    }
    if (d.colour == Colour::ycbcr) c.ycbcr = ycbcr_conversion(tiff);
    return c;
}

// The common rows at their speed (OpenCV's vector code): every sample of each pixel kept, in the
// frame's type and range, the colours reversed to B, G, R (alpha after them).
template <typename T>
void reverse_colours(const T* in, std::uint32_t count, std::size_t channels, T* out)
{
    const int type = CV_MAKETYPE(cv::DataType<T>::depth, static_cast<int>(channels));
    const cv::Mat stored(1, static_cast<int>(count), type, const_cast<T*>(in));
    cv::Mat pixels(1, static_cast<int>(count), type, out);
    cv::cvtColor(stored, pixels, channels == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
}

// One row of stored samples in the frame's: `samples` holds the kept samples' first values, each
// `step` values from the pixel before.
template <typename In, typename Out>
void lay_out_row(const Conversion& c, const In* const* samples, std::size_t step, std::uint32_t count, Out* out)
{
    const std::size_t channels = static_cast<std::size_t>(c.channels);
    if constexpr (std::is_same_v<In, Out>) {
        bool packed = c.same && step == channels;  // the pixel's samples are the frame's channels
        for (std::size_t k = 1; k < channels; ++k) packed = packed && samples[k] == samples[0] + k;
        if (packed && c.colour == Colour::rgb) {
            reverse_colours(samples[0], count, channels, out);
            return;
        }
        if (packed) {
            std::memcpy(out, samples[0], count * channels * sizeof(Out));
            return;
        }
    }
    const auto scaled = [&c](In v) -> Out {
        if constexpr (std::is_same_v<In, float>)
            return v;
        else if constexpr (std::is_same_v<In, std::uint32_t>)
            return static_cast<Out>(static_cast<double>(v) * (1.0 / 4294967295.0));
        else if constexpr (std::is_same_v<In, std::uint16_t>)
            return static_cast<Out>(c.widened.empty() ? v : c.widened[v]);
        else
            return static_cast<Out>(c.widened[v]);
    };
    switch (c.colour) {
        case Colour::grey:
            for (std::uint32_t x = 0; x < count; ++x) {
                In v = samples[0][x * step];
                if (c.inverted) {
                    if constexpr (std::is_same_v<In, float>)
                        v = 1.0f - v;
                    else
                        v = static_cast<In>(c.max - v);
                }
                out[x * channels] = scaled(v);
            }
            break;
        case Colour::rgb: {
            const In *red = samples[0], *green = samples[1], *blue = samples[2];
            for (std::uint32_t x = 0; x < count; ++x) {
                Out* pixel = out + x * channels;
                pixel[0] = scaled(blue[x * step]);
                pixel[1] = scaled(green[x * step]);
                pixel[2] = scaled(red[x * step]);
            }
            break;
        }
        case Colour::palette:
            if constexpr (std::is_same_v<In, std::uint8_t>)
                for (std::uint32_t x = 0; x < count; ++x) {
                    const auto& colour = c.palette[std::min<std::size_t>(samples[0][x * step], c.palette.size() - 1)];
                    for (std::size_t k = 0; k < 3; ++k) out[x * channels + k] = static_cast<Out>(colour[k]);
                }
            break;
        case Colour::cmyk:
            // Each colour is what its ink and black leave of white: (1 - C) (1 - K), in integers.
            if constexpr (std::is_same_v<In, std::uint8_t> || std::is_same_v<In, std::uint16_t>)
                for (std::uint32_t x = 0; x < count; ++x) {
                    const std::uint32_t k = c.max - samples[3][x * step];
                    for (std::size_t i = 0; i < 3; ++i)
                        out[x * channels + 2 - i] = static_cast<Out>(k * (c.max - samples[i][x * step]) / c.max);
                }
            break;
        case Colour::ycbcr: break;  // by lay_out_ycbcr_row
    }
    if (c.alpha_at >= 0) {
        const In* alpha = samples[c.alpha_at];
        for (std::uint32_t x = 0; x < count; ++x) out[x * channels + channels - 1] = scaled(alpha[x * step]);
    }
}

// Where one row of a block's YCbCr samples lies: the Y of pixel x at luma[x / h * unit + x % h], the
// Cb and Cr of its data unit at cb[x / h * unit] and cr[x / h * unit].
struct YCbCrRow {
    const unsigned char *luma, *cb, *cr;
    std::size_t unit;
    std::uint32_t h;
};

// Row `row` of a block decoded into `planes`: data units of h x v pixels (their h x v Y samples,
// then Cb and Cr), or planes of Y, Cb and Cr of a sample a pixel, rows `row_bytes` apart.
YCbCrRow ycbcr_row(const Directory& d, const std::vector<std::unique_ptr<unsigned char[]>>& planes,
                   std::uint64_t row_bytes, std::uint32_t row)
{
    if (d.separate()) {
        const std::size_t at = row * row_bytes;
        return {planes[0].get() + at, planes[1].get() + at, planes[2].get() + at, 1, 1};
    }
    const std::uint32_t h = d.subsampling[0], v = d.subsampling[1];
    const std::size_t unit = h * v + 2;
    const unsigned char* units = planes[0].get() + (row / v) * ((std::size_t{d.block_width} + h - 1) / h) * unit;
    return {units + (row % v) * h, units + h * v, units + h * v + 1, unit, h};
}

// One row of YCbCr samples as 8-bit B, G, R, each chroma pair spread over its data unit.
template <typename Out>
void lay_out_ycbcr_row(const Conversion& c, const YCbCrRow& row, std::uint32_t count, Out* out)
{
    const YCbCrConversion& y = c.ycbcr;
    // Rounded within 0..255 (NaN, of coefficients far out, to 0).
    const auto to_8_bits = [](float value) { return static_cast<Out>((value > 0.0f ? std::min(value, 255.0f) : 0.0f) + 0.5f); };
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::size_t unit = x / row.h * row.unit;
        const float luminance = y.scaled[0][row.luma[unit + x % row.h]];
        const float red = luminance + (2 - 2 * y.red) * y.scaled[2][row.cr[unit]];
        const float blue = luminance + (2 - 2 * y.blue) * y.scaled[1][row.cb[unit]];
        const float green = (luminance - y.blue * blue - y.red * red) / y.green;
        out[x * 3] = to_8_bits(blue);
        out[x * 3 + 1] = to_8_bits(green);
        out[x * 3 + 2] = to_8_bits(red);
    }
}

// Sample `sample` of the first `count` pixels of a row packed `bits` to a sample from the most
// significant bit (or 16-bit floats), each pixel `samples_in_pixel` samples, as values of In.
template <typename In>
void unpack_row(const unsigned char* row, int bits, int samples_in_pixel, int sample, std::uint32_t count, In* out)
{
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::size_t index =
            std::size_t{x} * static_cast<std::size_t>(samples_in_pixel) + static_cast<std::size_t>(sample);
        if constexpr (std::is_same_v<In, float>) {
            std::uint16_t stored;
            std::memcpy(&stored, row + 2 * index, 2);  // libtiff gives them in this machine's order
            Imath::half h;
            h.setBits(stored);
            out[x] = static_cast<float>(h);
        } else {
            const std::size_t first = index * static_cast<std::size_t>(bits);
            std::uint32_t v = 0;
            for (int b = 0; b < bits; ++b) {
                const std::size_t bit = first + static_cast<std::size_t>(b);
                v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
            }
            out[x] = static_cast<In>(v);
        }
    }
}

// What the decode holds beside its frame: libtiff's copy of a strip or tile as stored, a buffer a
// plane, the rows unpacked and turned.
std::uint64_t working_bytes(const Directory& d, const Pieces& pieces, int depth)
{
    return pieces.stored_bytes + pieces.plane_samples.size() * pieces.buffer_bytes +
           std::uint64_t{d.block_width} * (d.kept_samples().size() * 4 + static_cast<std::uint64_t>(frame_channels(d)) * CV_ELEM_SIZE1(depth));
}

// Decodes every strip or tile, piece by piece, and lays each row out in the frame.
template <typename In, typename Out>
void lay_out(TIFF* tiff, const TiffStream& stream, const Directory& d, const Pieces& pieces, JpegStriles* jpeg,
             const Conversion& conversion, cv::Mat& frame)
{
    const Placement placement{d.orientation, static_cast<int>(d.width), static_cast<int>(d.height)};
    const std::size_t channels = static_cast<std::size_t>(conversion.channels);
    const std::vector<std::uint16_t> kept = d.kept_samples();
    const std::size_t planes = pieces.plane_samples.size();
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (std::size_t plane = 0; plane < planes; ++plane)
        buffers.push_back(std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(pieces.buffer_bytes)));
    // Samples read where libtiff decoded them when they are whole values of In, else unpacked.
    const bool in_place = d.bits == 8 * sizeof(In) && !(std::is_same_v<In, float> && d.bits == 16);
    std::vector<std::vector<In>> unpacked(in_place ? 0 : kept.size(), std::vector<In>(d.block_width));
    std::vector<Out> turned(placement.upright() ? 0 : d.block_width * channels);
    std::vector<const In*> samples(kept.size());
    // Strips whose rows are the frame's as libtiff decodes them (every sample kept, in the frame's
    // type, the colours but reversed) are decoded into the frame itself.
    const bool into_frame = std::is_same_v<In, Out> && conversion.same && in_place && placement.upright() &&
                            !d.tiled && planes == 1 && kept.size() == static_cast<std::size_t>(d.samples) &&
                            (!d.alpha() || d.alpha_sample == d.colour_samples) &&
                            pieces.row_bytes == static_cast<std::uint64_t>(frame.step[0]);

    for (std::uint32_t top = 0; top < d.height; top += d.block_height)
        for (std::uint32_t left = 0; left < d.width; left += d.block_width) {
            const std::uint32_t rows = std::min(d.block_height, d.height - top);
            const std::uint32_t columns = std::min(d.block_width, d.width - left);
            for (std::uint32_t first = 0; first < rows; first += pieces.rows) {
                const std::uint32_t count = std::min(pieces.rows, rows - first);
                for (std::size_t plane = 0; plane < planes; ++plane) {
                    const std::uint16_t sample = pieces.plane_samples[plane];
                    const std::uint32_t block = d.tiled ? TIFFComputeTile(tiff, left, top, 0, sample)
                                                        : TIFFComputeStrip(tiff, top, sample);
                    unsigned char* decoded = into_frame ? frame.ptr(static_cast<int>(top + first)) : buffers[plane].get();
                    if (!read_piece(tiff, d, pieces, block, top + first, count, columns, sample, decoded, jpeg, stream))
                        refuse_libtiff_failure(stream, "decode it");
                }
                refuse_damage(stream);
                if (into_frame) {
                    if (d.colour == Colour::rgb)
                        for (std::uint32_t y = 0; y < count; ++y) {
                            Out* row = frame.ptr<Out>(static_cast<int>(top + first + y));
                            reverse_colours(row, columns, channels, row);
                        }
                    continue;
                }
                for (std::uint32_t y = 0; y < count; ++y) {
                    const int row = static_cast<int>(top + first + y);
                    Out* out = placement.upright() ? frame.ptr<Out>(row) + left * channels : turned.data();
                    if (d.colour == Colour::ycbcr) {
                        lay_out_ycbcr_row(conversion, ycbcr_row(d, buffers, pieces.row_bytes, first + y), columns, out);
                    } else {
                        std::size_t step = 1;
                        for (std::size_t k = 0; k < kept.size(); ++k) {
                            const std::size_t plane = planes == 1 ? 0 : k;
                            const int sample = planes == 1 ? kept[k] : 0;
                            const unsigned char* stored = buffers[plane].get() + y * pieces.row_bytes;
                            if (in_place) {
                                // libtiff's buffers are aligned for any value, and rows of whole values.
                                samples[k] = reinterpret_cast<const In*>(stored) + sample;
                                step = static_cast<std::size_t>(pieces.samples_in_block);
                            } else {
                                unpack_row(stored, d.bits, pieces.samples_in_block, sample, columns, unpacked[k].data());
                                samples[k] = unpacked[k].data();
                            }
                        }
                        lay_out_row(conversion, samples.data(), step, columns, out);
                    }
                    if (!placement.upright())
                        for (std::uint32_t x = 0; x < columns; ++x) {
                            const cv::Point at = placement.at(static_cast<int>(left + x), row);
                            std::memcpy(frame.ptr<Out>(at.y) + static_cast<std::size_t>(at.x) * channels,
                                        out + x * channels, channels * sizeof(Out));
                        }
                }
            }
        }
}

}  // namespace

cv::Mat decode_tiff(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    TiffStream stream{&bytes};
    const TiffHandle handle = open_tiff(stream, limits);
    TIFF* const tiff = handle.get();
    const Directory d = read_directory(tiff, bytes, limits);
    const Pieces pieces = plan_pieces(tiff, d, limits, stream);
    // What the directory states is checked first: a file too large is refused as such.
    refuse_damage(stream);

    const Placement placement{d.orientation, static_cast<int>(d.width), static_cast<int>(d.height)};
    const int channels = frame_channels(d);
    const int depth = frame_depth(d);
    const std::uint64_t pixels = std::uint64_t{d.width} * d.height;
    const std::unique_ptr<JpegStriles> jpeg = jpeg_striles(tiff, d, pieces, limits);
    // (A JPEG-compressed block's datastream may hold its coefficients whole while it is decoded.)
    frames.declare(pixels * static_cast<std::uint64_t>(channels) * CV_ELEM_SIZE1(depth) + working_bytes(d, pieces, depth) +
                       (jpeg ? JpegBlocks::coefficient_bytes(d.block_width, d.block_height, pieces.samples_in_block) : 0),
                   pixels);
    cv::Mat frame = frames.frame(placement.picture(), CV_MAKETYPE(depth, channels));
    const Conversion conversion = make_conversion(tiff, d, depth);
    if (depth == CV_8U)
        lay_out<std::uint8_t, std::uint8_t>(tiff, stream, d, pieces, jpeg.get(), conversion, frame);
    else if (depth == CV_16U && d.bits <= 8)
        lay_out<std::uint8_t, std::uint16_t>(tiff, stream, d, pieces, jpeg.get(), conversion, frame);
    else if (depth == CV_16U)
        lay_out<std::uint16_t, std::uint16_t>(tiff, stream, d, pieces, jpeg.get(), conversion, frame);
    else if (d.format == SAMPLEFORMAT_IEEEFP)
        lay_out<float, float>(tiff, stream, d, pieces, jpeg.get(), conversion, frame);
    else
        lay_out<std::uint32_t, float>(tiff, stream, d, pieces, jpeg.get(), conversion, frame);
    if (d.xyz) {
        // Laid out as Z, Y, X: into X, Y, Z, then to B, G, R by OpenCV's conversion (linear sRGB
        // primaries, D65), as the host has always read them.
        cv::cvtColor(frame, frame, cv::COLOR_BGR2RGB);
        cv::cvtColor(frame, frame, cv::COLOR_XYZ2BGR);
    }
    return frame;
}

}  // namespace ofxhost
