// TIFF files: libtiff reads the first directory (each allocation it makes for it bounded) and
// decodes its strips or tiles one at a time (TIFFReadEncodedStrip/Tile, its own reading of every
// compression it knows), but for JPEG: a JPEG-compressed strip or tile is read raw and decoded by
// the JPEG reader's own libjpeg path (jpeg_decoding.h), bounded and refused as a JPEG file is. The
// samples are then laid out here as the directory defines them: photometric interpretation,
// planar configuration, extra samples, sample format and orientation.

#include <tiffio.h>

#include <Imath/half.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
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

// libtiff's first error is kept for the refusal; nothing of it is printed.
int tiff_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto& stream = *static_cast<TiffStream*>(user_data);
    if (stream.error.empty()) stream.error = printable_text(text);
    return 1;
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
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
    if (!tiff) throw UnreadableImage("libtiff could not read its first TIFF directory: " + stream.error);
    return tiff;
}

// ---- what the directory states ----

enum class Colour { grey, rgb, palette, cmyk };

struct Directory {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, orientation = ORIENTATION_TOPLEFT;
    Colour colour = Colour::grey;
    bool inverted = false;  // min-is-white
    bool xyz = false;       // LogLuv: CIE XYZ, turned into RGB once decoded
    int colour_samples = 1;
    bool alpha = false;     // the first extra sample is kept as alpha
    bool tiled = false;
    std::uint32_t block_width = 0, block_height = 0;  // a tile, or the image's width by a strip's rows
};

std::string photometric_name(std::uint16_t photometric)
{
    switch (photometric) {
        case PHOTOMETRIC_YCBCR: return "YCbCr samples not compressed as JPEG";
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

// The sample form, refused unless the host reads it: unsigned integers of 1 to 16 bits, 16- or
// 32-bit floats.
void check_sample_format(const Directory& directory)
{
    const int bits = directory.bits;
    if (directory.format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= 16) return;
    if (directory.format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32)) return;
    const char* kind = directory.format == SAMPLEFORMAT_UINT     ? "unsigned integer"
                       : directory.format == SAMPLEFORMAT_INT    ? "signed integer"
                       : directory.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                       : directory.format == SAMPLEFORMAT_COMPLEXINT || directory.format == SAMPLEFORMAT_COMPLEXIEEEFP
                           ? "complex"
                           : "untyped";
    refuse_form(std::to_string(bits) + "-bit " + kind + " samples (sample format " + std::to_string(directory.format) + ")");
}

Directory read_directory(TIFF* tiff, const ReadLimits& limits)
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
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = d.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (d.orientation < ORIENTATION_TOPLEFT || d.orientation > ORIENTATION_LEFTBOT) d.orientation = ORIENTATION_TOPLEFT;
    // LogLuv and LogL: libtiff decodes them to 32-bit floats of CIE XYZ (or Y alone).
    const bool logarithmic = d.photometric == PHOTOMETRIC_LOGLUV || d.photometric == PHOTOMETRIC_LOGL;
    if (logarithmic) {
        if (!TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT)) refuse_form(photometric_name(d.photometric) + " not compressed as SGI Log");
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d.bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &d.format);
    }
    check_sample_format(d);

    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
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
            // libjpeg converts JPEG's YCbCr to RGB as it decodes (as TIFF's JPEG readers do).
            if (compression != COMPRESSION_JPEG) refuse_form(photometric_name(d.photometric));
            if (!TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                throw UnreadableImage("libtiff could not convert its JPEG samples to RGB");
            d.colour = Colour::rgb;
            d.colour_samples = 3;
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

    // Extra samples: the first is alpha when it says so (associated or not), or when it is the only
    // one and says nothing (a grey or RGB image with one more sample); the rest are dropped.
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    const int extras = d.samples - d.colour_samples;
    if (extras > 0) {
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types) && extra_count > 0 &&
            extra_types != nullptr)
            d.alpha = extra_types[0] == EXTRASAMPLE_ASSOCALPHA || extra_types[0] == EXTRASAMPLE_UNASSALPHA ||
                      (extra_types[0] == EXTRASAMPLE_UNSPECIFIED && extras == 1);
        else
            d.alpha = extras == 1;
    }

    if (d.xyz) d.alpha = false;  // libtiff's LogLuv holds three samples

    d.tiled = TIFFIsTiled(tiff) != 0;
    std::uint64_t blocks = 0;
    if (d.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &d.block_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &d.block_height);
        const auto rounded = [](std::uint64_t side) {
            return (side + 15) / 16 * 16;
        };
        const std::uint64_t allowed = std::max(limits.max_block_pixels, rounded(d.width) * rounded(d.height));
        if (d.block_width == 0 || d.block_height == 0 || std::uint64_t{d.block_width} * d.block_height > allowed)
            throw UnreadableImage("its TIFF tiles are " + std::to_string(d.block_width) + "x" +
                                  std::to_string(d.block_height) + " pixels, more than its " +
                                  std::to_string(d.width) + "x" + std::to_string(d.height) +
                                  " image needs (a tile may hold " + std::to_string(limits.max_block_pixels) +
                                  " pixels, or the image's own with each side rounded up to 16)");
        blocks = TIFFNumberOfTiles(tiff);
    } else {
        std::uint32_t rows = d.height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        d.block_width = d.width;
        d.block_height = std::clamp<std::uint32_t>(rows, 1, d.height);
        blocks = TIFFNumberOfStrips(tiff);
    }
    if (blocks > limits.max_blocks)
        throw UnreadableImage("its TIFF image is stored in " + std::to_string(blocks) +
                              " strips or tiles, more than the " + std::to_string(limits.max_blocks) +
                              " an image may be stored in");
    return d;
}

// ---- JPEG-compressed blocks ----

// The decoder of a JPEG-compressed image's strips or tiles; null for any other compression.
std::unique_ptr<JpegBlocks> jpeg_blocks(TIFF* tiff, const Directory& d, const ReadLimits& limits)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JPEG) return nullptr;
    if (d.bits != 8 || d.format != SAMPLEFORMAT_UINT)
        refuse_form(std::to_string(d.bits) + "-bit samples compressed as JPEG");
    const bool separate = d.planar == PLANARCONFIG_SEPARATE && d.samples > 1;
    if (separate && d.photometric == PHOTOMETRIC_YCBCR)
        refuse_form("YCbCr samples in separate planes compressed as JPEG");
    std::uint32_t count = 0;
    const void* tables = nullptr;
    std::span<const std::uint8_t> table_bytes;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &count, &tables) && tables != nullptr)
        table_bytes = {static_cast<const std::uint8_t*>(tables), count};
    return std::make_unique<JpegBlocks>(
        table_bytes, d.photometric == PHOTOMETRIC_YCBCR ? JpegSamples::ycbcr_as_rgb : JpegSamples::as_stored,
        separate ? 1 : d.samples, limits);
}

// Decodes the JPEG datastream of block `index` (at most the block's sides, at least its part
// within the image, columns x rows) into `out`, its rows `step` bytes apart. Its data are read
// raw, whole, into `raw`: no more than the file holds.
void decode_jpeg_block(TIFF* tiff, const Directory& d, JpegBlocks& jpeg, std::uint32_t index,
                       std::uint32_t columns, std::uint32_t rows, std::vector<unsigned char>& raw,
                       unsigned char* out, std::size_t step, const TiffStream& stream)
{
    const std::string name = (d.tiled ? "tile " : "strip ") + std::to_string(index);
    const std::uint64_t size = TIFFGetStrileByteCount(tiff, index);
    if (size == 0 || size > stream.bytes->size())
        throw UnreadableImage("its TIFF " + name + " states " + std::to_string(size) +
                              " bytes of JPEG data, in a file of " + std::to_string(stream.bytes->size()));
    raw.resize(static_cast<std::size_t>(size));
    const auto length = static_cast<tmsize_t>(size);
    const tmsize_t read = d.tiled ? TIFFReadRawTile(tiff, index, raw.data(), length)
                                  : TIFFReadRawStrip(tiff, index, raw.data(), length);
    if (read != length)
        throw UnreadableImage("libtiff could not read its TIFF " + name + ": " + stream.error);
    jpeg.decode(raw, name, d.block_width, d.block_height, columns, rows, out, step);
}

// ---- the frame ----

// The frame's samples: 8-bit for up to 8 bits a sample (and palettes), 16-bit for more, floats
// for floats.
int frame_depth(const Directory& d)
{
    if (d.format == SAMPLEFORMAT_IEEEFP) return CV_32F;
    if (d.colour == Colour::palette) return CV_8U;
    return d.bits <= 8 ? CV_8U : CV_16U;
}

// Where stored pixel (column, row) lies in the picture, by the orientation.
struct Placement {
    int orientation;
    int width, height;  // stored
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

// One block's samples of one plane (or of every sample, contiguous) as libtiff decoded them.
struct Block {
    const unsigned char* data;
    std::size_t row_bytes;
    int samples_in_pixel;  // in this block's pixels: every sample (contiguous) or 1 (a plane)
    int bits;

    // Sample `s` of pixel `x` in row `y`, as an unsigned integer or a float's bits.
    std::uint32_t integer(int x, int y, int s) const
    {
        const unsigned char* row = data + static_cast<std::size_t>(y) * row_bytes;
        const std::size_t index = static_cast<std::size_t>(x) * static_cast<std::size_t>(samples_in_pixel) +
                                  static_cast<std::size_t>(s);
        switch (bits) {
            case 8: return row[index];
            case 16: {
                std::uint16_t v;
                std::memcpy(&v, row + 2 * index, 2);  // libtiff gives them in this machine's order
                return v;
            }
            case 32: {
                std::uint32_t v;
                std::memcpy(&v, row + 4 * index, 4);
                return v;
            }
            default: {
                // Packed from the most significant bit, each row starting on a byte.
                const std::size_t first = index * static_cast<std::size_t>(bits);
                std::uint32_t v = 0;
                for (int b = 0; b < bits; ++b) {
                    const std::size_t bit = first + static_cast<std::size_t>(b);
                    v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
                }
                return v;
            }
        }
    }
    float real(int x, int y, int s) const
    {
        const std::uint32_t v = integer(x, y, s);
        if (bits == 16) {
            Imath::half h;
            h.setBits(static_cast<unsigned short>(v));
            return static_cast<float>(h);
        }
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

// Lays the decoded samples out in the frame: colours resolved to grey, B, G, R, then alpha.
class Layout {
public:
    Layout(const Directory& d, TIFF* tiff, cv::Mat& frame) : d_(d), frame_(frame)
    {
        placement_ = {d.orientation, static_cast<int>(d.width), static_cast<int>(d.height)};
        if (d.colour == Colour::palette) {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr)
                throw UnreadableImage("its TIFF palette image has no colour map");
            // libtiff holds 2^bits entries of each.
            const std::size_t entries = std::size_t{1} << d.bits;
            palette_.resize(entries);
            for (std::size_t i = 0; i < entries; ++i)
                palette_[i] = {static_cast<unsigned char>(blue[i] >> 8), static_cast<unsigned char>(green[i] >> 8),
                               static_cast<unsigned char>(red[i] >> 8)};
        }
        max_ = d.bits >= 32 ? 0xffffffffu : (1u << d.bits) - 1;
        out_max_ = frame.depth() == CV_8U ? 255u : 65535u;
    }

    // Samples of stored pixel (column, row): `sample(s)` gives sample s of the pixel (every
    // sample of the pixel, the colours first).
    template <typename Sample>
    void put(int column, int row, const Sample& sample)
    {
        const cv::Point at = placement_.at(column, row);
        const int channels = frame_.channels();
        switch (frame_.depth()) {
            case CV_8U: put_integers(frame_.ptr<std::uint8_t>(at.y) + at.x * channels, sample); break;
            case CV_16U: put_integers(frame_.ptr<std::uint16_t>(at.y) + at.x * channels, sample); break;
            default: put_floats(frame_.ptr<float>(at.y) + at.x * channels, sample); break;
        }
    }

private:
    // An n-bit sample widened to the frame's 8 or 16 bits: to 8 by repeating its bits (exact:
    // v * 255 / (2^n - 1)), to 16 by shifting (12 bits to v << 4), as the host has always read
    // them.
    std::uint32_t widened(std::uint32_t v) const
    {
        if (max_ == out_max_) return v;
        const int bits = d_.bits;
        if (out_max_ == 65535) return v << (16 - bits);
        std::uint32_t wide = 0;
        for (int shift = 8 - bits; shift > -bits; shift -= bits) wide |= shift >= 0 ? v << shift : v >> -shift;
        return wide;
    }

    template <typename T, typename Sample>
    void put_integers(T* out, const Sample& sample)
    {
        switch (d_.colour) {
            case Colour::grey: {
                const std::uint32_t v = sample.integer(0);
                out[0] = static_cast<T>(widened(d_.inverted ? max_ - v : v));
                break;
            }
            case Colour::rgb:
                for (int c = 0; c < 3; ++c) out[2 - c] = static_cast<T>(widened(sample.integer(c)));
                break;
            case Colour::palette: {
                const std::array<unsigned char, 3>& colour = palette_[std::min<std::size_t>(sample.integer(0), palette_.size() - 1)];
                for (int c = 0; c < 3; ++c) out[c] = static_cast<T>(colour[static_cast<std::size_t>(c)]);
                break;
            }
            case Colour::cmyk: {
                // Each colour is what its ink and black leave of white: (1 - C) (1 - K), in integers.
                const std::uint32_t k = max_ - sample.integer(3);
                for (int c = 0; c < 3; ++c) out[2 - c] = static_cast<T>(k * (max_ - sample.integer(c)) / max_);
                break;
            }
        }
        if (d_.alpha) out[frame_.channels() - 1] = static_cast<T>(widened(sample.integer(d_.colour_samples)));
    }

    template <typename Sample>
    void put_floats(float* out, const Sample& sample)
    {
        if (d_.colour == Colour::grey) {
            out[0] = d_.inverted ? 1.0f - sample.real(0) : sample.real(0);
        } else {
            for (int c = 0; c < 3; ++c) out[2 - c] = sample.real(c);
        }
        if (d_.alpha) out[frame_.channels() - 1] = sample.real(d_.colour_samples);
    }

    const Directory& d_;
    cv::Mat& frame_;
    Placement placement_{};
    std::vector<std::array<unsigned char, 3>> palette_;
    std::uint32_t max_ = 255, out_max_ = 255;
};

// The samples of one pixel, contiguous in a block.
struct ContiguousPixel {
    const Block& block;
    int x, y;
    std::uint32_t integer(int s) const { return block.integer(x, y, s); }
    float real(int s) const { return block.real(x, y, s); }
};

// The samples of one pixel, each in its plane's block.
struct PlanarPixel {
    const std::vector<Block>& planes;
    int x, y;
    std::uint32_t integer(int s) const { return planes[static_cast<std::size_t>(s)].integer(x, y, 0); }
    float real(int s) const { return planes[static_cast<std::size_t>(s)].real(x, y, 0); }
};

}  // namespace

cv::Mat decode_tiff(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    TiffStream stream{&bytes};
    const TiffHandle handle = open_tiff(stream, limits);
    TIFF* const tiff = handle.get();
    const Directory d = read_directory(tiff, limits);

    const bool separate = d.planar == PLANARCONFIG_SEPARATE && d.samples > 1;
    const int planes = separate ? d.colour_samples + (d.alpha ? 1 : 0) : 1;
    // A block of one plane or of every sample, as libtiff decodes it (rows start on a byte).
    const int samples_in_block = separate ? 1 : d.samples;
    const std::uint64_t row_bytes =
        (std::uint64_t{d.block_width} * static_cast<std::uint64_t>(samples_in_block) * d.bits + 7) / 8;
    const std::uint64_t block_bytes = row_bytes * d.block_height;
    const tmsize_t libtiff_block = d.tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    if (libtiff_block <= 0 || static_cast<std::uint64_t>(libtiff_block) < block_bytes)
        throw UnreadableImage("libtiff could not size its TIFF strips or tiles: " + stream.error);

    const std::unique_ptr<JpegBlocks> jpeg = jpeg_blocks(tiff, d, limits);

    const Placement placement{d.orientation, static_cast<int>(d.width), static_cast<int>(d.height)};
    const int channels = d.colour == Colour::grey ? 1 : 3;
    const int kept = channels + (d.alpha ? 1 : 0);
    const int depth = frame_depth(d);
    const std::uint64_t pixels = std::uint64_t{d.width} * d.height;
    // (A JPEG-compressed block's datastream may hold its coefficients whole while it is decoded.)
    frames.declare(
        pixels * static_cast<std::uint64_t>(kept) * CV_ELEM_SIZE1(depth) +
            static_cast<std::uint64_t>(planes) * static_cast<std::uint64_t>(libtiff_block) +
            (jpeg ? JpegBlocks::coefficient_bytes(d.block_width, d.block_height, samples_in_block) : 0),
        pixels);
    cv::Mat frame = frames.frame(placement.picture(), CV_MAKETYPE(depth, kept));
    Layout layout(d, tiff, frame);

    std::vector<std::vector<unsigned char>> buffers(static_cast<std::size_t>(planes),
                                                    std::vector<unsigned char>(static_cast<std::size_t>(libtiff_block)));
    std::vector<Block> blocks(static_cast<std::size_t>(planes));
    std::vector<unsigned char> raw;  // a JPEG-compressed block's data
    for (std::uint32_t top = 0; top < d.height; top += d.block_height)
        for (std::uint32_t left = 0; left < d.width; left += d.block_width) {
            const std::uint32_t rows = std::min(d.block_height, d.height - top);
            const std::uint32_t columns = std::min(d.block_width, d.width - left);
            for (int plane = 0; plane < planes; ++plane) {
                // The plane of a kept sample: the colours', then the first extra sample.
                const auto sample = static_cast<std::uint16_t>(separate ? plane : 0);
                auto& buffer = buffers[static_cast<std::size_t>(plane)];
                const std::uint32_t index = d.tiled ? TIFFComputeTile(tiff, left, top, 0, sample)
                                                    : TIFFComputeStrip(tiff, top, sample);
                if (jpeg) {
                    decode_jpeg_block(tiff, d, *jpeg, index, columns, rows, raw, buffer.data(),
                                      static_cast<std::size_t>(row_bytes), stream);
                } else {
                    const tmsize_t read =
                        d.tiled ? TIFFReadEncodedTile(tiff, index, buffer.data(), libtiff_block)
                                : TIFFReadEncodedStrip(tiff, index, buffer.data(), libtiff_block);
                    if (read < 0) throw UnreadableImage("libtiff could not decode it: " + stream.error);
                }
                blocks[static_cast<std::size_t>(plane)] = {buffer.data(), static_cast<std::size_t>(row_bytes),
                                                           samples_in_block, d.bits};
            }
            for (std::uint32_t y = 0; y < rows; ++y)
                for (std::uint32_t x = 0; x < columns; ++x) {
                    const int column = static_cast<int>(left + x), row = static_cast<int>(top + y);
                    if (separate)
                        layout.put(column, row, PlanarPixel{blocks, static_cast<int>(x), static_cast<int>(y)});
                    else
                        layout.put(column, row, ContiguousPixel{blocks.front(), static_cast<int>(x), static_cast<int>(y)});
                }
        }
    if (d.xyz) {
        // Laid out as Z, Y, X: into X, Y, Z, then to B, G, R by OpenCV's conversion (linear sRGB
        // primaries, D65), as the host has always read them.
        cv::cvtColor(frame, frame, cv::COLOR_BGR2RGB);
        cv::cvtColor(frame, frame, cv::COLOR_XYZ2BGR);
    }
    return frame;
}

}  // namespace ofxhost
