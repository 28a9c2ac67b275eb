// The legal forms of each format as a table over its dimensions, each written with the format's
// reference library and paired with its twin: the written values turned into the host's float RGBA
// by each format's definition (n-bit integers widened to their 8- or 16-bit container, min-is-white
// inverted, palettes looked up, orientation applied, CMYK by the host's formula), or, where the
// format's own decoding makes the pixels (lossy compressions, luminance and chroma), the reference
// library's plain decoding of the file.
#include <test_support/image_samples.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <half.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

namespace image_samples {

namespace {

Twin blank_twin(int width, int height, double tolerance)
{
    Twin twin{width, height, std::vector<float>(static_cast<std::size_t>(width) * std::size_t(height) * 4, 0.0f),
              tolerance};
    for (std::size_t i = 3; i < twin.rgba.size(); i += 4) twin.rgba[i] = 1.0f;
    return twin;
}

float* twin_pixel(Twin& twin, int x, int y)
{
    return &twin.rgba[(static_cast<std::size_t>(y) * std::size_t(twin.width) + std::size_t(x)) * 4];
}

std::uint32_t max_of(int bits)
{
    return bits >= 32 ? 0xffffffffu : (std::uint32_t{1} << bits) - 1;
}

// An n-bit integer as the host takes it: 1, 2 and 4 bits widened to 8 (v * 255 / (2^n - 1), exact),
// 12 bits to 16 by a shift (v << 4, as the host has always read them), then v / 255 or v / 65535.
float host_value(std::uint32_t v, int bits)
{
    if (bits <= 8) return float(v * (255 / max_of(bits))) * (1.0f / 255.0f);
    if (bits == 12) return float(v << 4) * (1.0f / 65535.0f);
    return float(v) * (1.0f / 65535.0f);
}

// The host's colour of 8-bit CMYK ink amounts (0 none, 255 full): each colour the white the black
// ink leaves, less its own ink, (255 - c) * (255 - k) / 255 rounded down.
void cmyk_colour(const std::uint32_t cmyk[4], int bits, float* rgb)
{
    const std::uint32_t max = max_of(bits);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = (max - cmyk[i]) * (max - cmyk[3]) / max;
        rgb[i] = bits == 8 ? float(v) * (1.0f / 255.0f) : float(v) * (1.0f / 65535.0f);
    }
}

// Rows of n-bit samples packed as TIFF and PNG pack them: first sample in the highest bits, each
// row starting on a byte; 16-bit ones big-endian (PNG) or in this machine's order (libtiff's).
std::vector<unsigned char> packed_row(const std::vector<std::uint32_t>& values, int bits, bool big_endian)
{
    std::vector<unsigned char> row((values.size() * std::size_t(bits) + 7) / 8, 0);
    if (bits == 16) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto v = static_cast<std::uint16_t>(values[i]);
            if (big_endian) {
                row[2 * i] = static_cast<unsigned char>(v >> 8);
                row[2 * i + 1] = static_cast<unsigned char>(v);
            } else {
                std::memcpy(&row[2 * i], &v, 2);
            }
        }
        return row;
    }
    std::size_t bit = 0;
    for (const std::uint32_t v : values)
        for (int b = bits - 1; b >= 0; --b, ++bit)
            if ((v >> b) & 1u) row[bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
    return row;
}

// ---------------------------------------------------------------- EXR

bool lossy(ExrCompression compression)
{
    return compression == kPxr24 || compression == kB44 || compression == kB44a || compression == kDwaa ||
           compression == kDwab;
}

// Each channel's samples at its own sampling as floats: the values written (halves rounded as
// written, unsigned ints as OpenEXR turns them to float), or, for lossy compressions, what
// OpenEXR reads of the file.
std::vector<std::vector<float>> exr_planes(const ExrSpec& spec, const fs::path& path)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    std::vector<std::vector<float>> planes(spec.channels.size());
    Imf::FrameBuffer buffer;
    for (std::size_t c = 0; c < spec.channels.size(); ++c) {
        const ExrChannel& channel = spec.channels[c];
        const int width = spec.width / channel.x_sampling, height = spec.height / channel.y_sampling;
        planes[c].resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                planes[c][std::size_t(y * width + x)] = channel.type == kUint  ? float(uint_pattern(x, y, int(c)))
                                                        : channel.type == kHalf ? float(half(pattern(x, y, int(c))))
                                                                                : pattern(x, y, int(c));
        const std::ptrdiff_t origin =
            (std::ptrdiff_t(spec.x / channel.x_sampling) + std::ptrdiff_t(spec.y / channel.y_sampling) * width) *
            std::ptrdiff_t(sizeof(float));
        buffer.insert(channel.name,
                      Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes[c].data()) - origin, sizeof(float),
                                 sizeof(float) * std::size_t(width), channel.x_sampling, channel.y_sampling));
    }
    if (lossy(spec.compression)) {
        Imf::InputFile file(path.c_str());
        file.setFrameBuffer(buffer);
        file.readPixels(spec.y, spec.y + spec.height - 1);
    }
    return planes;
}

// The host's frame of an EXR of R, G, B (a missing one 0) or else Y, and A: every subsampled
// channel's sample over the pixels it covers.
Twin exr_twin(const ExrSpec& spec, const fs::path& path)
{
    const std::vector<std::vector<float>> planes = exr_planes(spec, path);
    Twin twin = blank_twin(spec.width, spec.height, 1e-3);
    const auto index_of = [&](const char* name) {
        for (std::size_t c = 0; c < spec.channels.size(); ++c)
            if (spec.channels[c].name == name) return int(c);
        return -1;
    };
    const int red = index_of("R"), green = index_of("G"), blue = index_of("B"), grey = index_of("Y"),
              alpha = index_of("A");
    const bool colour = red >= 0 || green >= 0 || blue >= 0;
    const auto value = [&](int c, int x, int y) {
        if (c < 0) return 0.0f;
        const ExrChannel& channel = spec.channels[std::size_t(c)];
        const int width = spec.width / channel.x_sampling;
        return planes[std::size_t(c)][std::size_t((y / channel.y_sampling) * width + x / channel.x_sampling)];
    };
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            float* out = twin_pixel(twin, x, y);
            out[0] = value(colour ? red : grey, x, y);
            out[1] = value(colour ? green : grey, x, y);
            out[2] = value(colour ? blue : grey, x, y);
            if (alpha >= 0) out[3] = value(alpha, x, y);
        }
    return twin;
}

Form exr_form(const std::string& name, const ExrSpec& spec)
{
    return {{name, [spec](const fs::path& path) { write_exr(path, spec); }},
            [spec](const fs::path& path) { return exr_twin(spec, path); },
            ""};
}

// Luminance and chroma (Y, RY and BY on every second pixel of every second line, and A) as
// OpenEXR's RGBA interface writes it; its twin is what that interface reads back.
Form exr_luminance_chroma_form(const std::string& name, int width, int height, int x0, int y0, bool alpha,
                               ExrCompression compression)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    const IMATH_NAMESPACE::Box2i window(IMATH_NAMESPACE::V2i(x0, y0),
                                        IMATH_NAMESPACE::V2i(x0 + width - 1, y0 + height - 1));
    const std::ptrdiff_t origin = std::ptrdiff_t(x0) + std::ptrdiff_t(y0) * width;
    const auto write = [=](const fs::path& path) {
        std::vector<Imf::Rgba> pixels(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[std::size_t(y * width + x)] =
                    Imf::Rgba(pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2), pattern(x, y, 3));
        Imf::RgbaOutputFile file(path.c_str(), window, window, alpha ? Imf::WRITE_YCA : Imf::WRITE_YC, 1,
                                 IMATH_NAMESPACE::V2f(0, 0), 1, Imf::INCREASING_Y,
                                 static_cast<Imf::Compression>(compression));
        file.setFrameBuffer(pixels.data() - origin, 1, std::size_t(width));
        file.writePixels(height);
    };
    const auto twin = [=](const fs::path& path) {
        std::vector<Imf::Rgba> pixels(std::size_t(width) * std::size_t(height));
        Imf::RgbaInputFile file(path.c_str());
        file.setFrameBuffer(pixels.data() - origin, 1, std::size_t(width));
        file.readPixels(y0, y0 + height - 1);
        Twin frame = blank_twin(width, height, 1e-3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            frame.rgba[4 * i] = pixels[i].r;
            frame.rgba[4 * i + 1] = pixels[i].g;
            frame.rgba[4 * i + 2] = pixels[i].b;
            frame.rgba[4 * i + 3] = alpha ? float(pixels[i].a) : 1.0f;
        }
        return frame;
    };
    return {{name, write}, twin, ""};
}

void add_exr_forms(std::vector<Form>& forms)
{
    const struct {
        const char* name;
        ExrCompression compression;
    } compressions[] = {{"none", kNone},   {"rle", kRle}, {"zips", kZips}, {"zip", kZip},   {"piz", kPiz},
                        {"pxr24", kPxr24}, {"b44", kB44}, {"b44a", kB44a}, {"dwaa", kDwaa}, {"dwab", kDwab}};
    const struct {
        const char* name;
        ExrType type;
    } types[] = {{"half", kHalf}, {"float", kFloat}, {"uint", kUint}};
    const struct {
        const char* name;
        int x, y;
    } windows[] = {{"at-origin", 0, 0}, {"off-origin", 4, 6}, {"before-origin", -4, -6}};
    // Every compression with every pixel type (RGBA scan lines).
    for (const auto& compression : compressions)
        for (const auto& type : types)
            forms.push_back(exr_form(std::string("exr-rgba-") + type.name + "-" + compression.name + ".exr",
                                     {13, 7, rgba_channels(type.type, true), compression.compression}));
    // Every channel layout with every window, the pixel types and compressions taken in turn.
    std::size_t turn = 0;
    const auto next_compression = [&] { return compressions[turn % std::size(compressions)]; };
    const auto subsampled = [](ExrType type, const char* name, int x_sampling, int y_sampling) {
        std::vector<ExrChannel> channels = {{"R", type}, {"G", type}, {"B", type}};
        if (std::string(name) == "A") channels.push_back({"A", type, x_sampling, y_sampling});
        else channels[2] = {"B", type, x_sampling, y_sampling};
        return channels;
    };
    for (const auto& window : windows) {
        const std::string at = std::string("-") + window.name + ".exr";
        for (const char* layout : {"rgb", "rgba", "y", "ya", "layers", "a-2x1", "a-1x2", "a-2x2", "b-2x2"}) {
            const auto& type = types[turn % std::size(types)];
            const auto& compression = next_compression();
            ++turn;
            const std::string l = layout;
            std::vector<ExrChannel> channels =
                l == "rgb"      ? rgba_channels(type.type, false)
                : l == "rgba"   ? rgba_channels(type.type, true)
                : l == "y"      ? std::vector<ExrChannel>{{"Y", type.type}}
                : l == "ya"     ? std::vector<ExrChannel>{{"Y", type.type}, {"A", type.type}}
                : l == "layers" ? rgba_channels(type.type, true, 6)
                : l == "a-2x1"  ? subsampled(type.type, "A", 2, 1)
                : l == "a-1x2"  ? subsampled(type.type, "A", 1, 2)
                : l == "a-2x2"  ? subsampled(type.type, "A", 2, 2)
                                : subsampled(type.type, "B", 2, 2);
            // Subsampled channels need even sides (and the corner, a multiple of the sampling, is).
            const bool even = l.find('x') != std::string::npos;
            forms.push_back(exr_form("exr-" + l + "-" + type.name + "-" + compression.name + at,
                                     {even ? 14 : 13, even ? 8 : 7, channels, compression.compression, window.x,
                                      window.y}));
        }
        for (const bool alpha : {false, true}) {
            const auto& compression = next_compression();
            ++turn;
            forms.push_back(exr_luminance_chroma_form(
                std::string("exr-") + (alpha ? "yca" : "yc") + "-half-" + compression.name + at, 14, 8,
                window.x, window.y, alpha, compression.compression));
        }
        // Tiles of one level, mipmaps and ripmaps.
        for (const char* levels : {"one-level", "mipmaps", "ripmaps"}) {
            const auto& type = types[turn % std::size(types)];
            const auto& compression = next_compression();
            ++turn;
            ExrSpec spec{13, 7, rgba_channels(type.type, true), compression.compression, window.x, window.y, 8, 4};
            spec.mipmaps = std::string(levels) == "mipmaps";
            spec.ripmaps = std::string(levels) == "ripmaps";
            forms.push_back(exr_form(std::string("exr-tiled-") + levels + "-" + type.name + "-" + compression.name +
                                         at,
                                     spec));
        }
    }
}

// ---------------------------------------------------------------- TIFF

struct TiffForm {
    int bits = 8;
    int format = SAMPLEFORMAT_UINT;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int extra = 0;                            // extra samples after the colour ones
    int extra_kind = EXTRASAMPLE_UNASSALPHA;  // the first extra one's kind (a second is unspecified)
    bool separate = false;                    // planar configuration 2: a plane a sample
    int rows_per_strip = 3;                   // 0: one strip
    int tile = 0;                             // tiled when not 0
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    int width = 13, height = 7;
};

int colour_samples(const TiffForm& form)
{
    return form.photometric == PHOTOMETRIC_RGB ? 3 : form.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
}

// A palette entry (16-bit, as TIFF stores them: 8-bit values repeated so that both widths agree).
std::uint16_t palette_entry(std::uint32_t index, int channel)
{
    const std::uint32_t v = (index * (37u + 54u * unsigned(channel)) + 11u + 96u * unsigned(channel)) & 0xffu;
    return static_cast<std::uint16_t>(v * 257u);
}

// The integer value of sample s at stored (x, y).
std::uint32_t tiff_value(const TiffForm& form, int x, int y, int s)
{
    return uint_pattern(x, y, s) % (max_of(form.bits) + (form.bits >= 32 ? 0u : 1u));
}

// The bytes of sample s at stored (x, y) in the form's type (integers packed by packed_row).
void tiff_float_bytes(const TiffForm& form, int x, int y, int s, unsigned char* out)
{
    if (form.bits == 64) {
        const double v = pattern(x, y, s);
        std::memcpy(out, &v, 8);
    } else if (form.bits == 32) {
        const float v = pattern(x, y, s);
        std::memcpy(out, &v, 4);
    } else {
        const half v(pattern(x, y, s));
        std::memcpy(out, &v, 2);
    }
}

// The bytes of one row (of `count` pixels from x0) of the samples `first` to `last`.
std::vector<unsigned char> tiff_row(const TiffForm& form, int x0, int count, int y, int first, int last)
{
    if (form.format == SAMPLEFORMAT_IEEEFP) {
        const std::size_t size = std::size_t(form.bits / 8);
        std::vector<unsigned char> row(std::size_t(count) * std::size_t(last - first + 1) * size);
        std::size_t at = 0;
        for (int x = x0; x < x0 + count; ++x)
            for (int s = first; s <= last; ++s, at += size) tiff_float_bytes(form, x, y, s, &row[at]);
        return row;
    }
    std::vector<std::uint32_t> values;
    for (int x = x0; x < x0 + count; ++x)
        for (int s = first; s <= last; ++s) values.push_back(tiff_value(form, x, y, s));
    return packed_row(values, form.bits, false);
}

void write_tiff_form(const fs::path& path, const TiffForm& form)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    const int samples = colour_samples(form) + form.extra;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, form.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, form.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, form.format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, form.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, form.orientation);
    if (form.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (form.extra > 0) {
        const std::uint16_t kinds[2] = {static_cast<std::uint16_t>(form.extra_kind), EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, form.extra, kinds);
    }
    if (form.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t i = 0; i <= max_of(form.bits); ++i) map[c].push_back(palette_entry(i, c));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const int planes = form.separate ? samples : 1;
    bool written = true;
    if (form.tile != 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, form.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, form.tile);
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < form.height; ty += form.tile)
                for (int tx = 0; tx < form.width; tx += form.tile) {
                    std::vector<unsigned char> tile;
                    for (int y = ty; y < ty + form.tile; ++y) {
                        // Rows past the picture repeat its last one; columns past it are zeros.
                        const int first = form.separate ? plane : 0, last = form.separate ? plane : samples - 1;
                        std::vector<unsigned char> row =
                            tiff_row(form, tx, std::min(form.tile, form.width - tx), std::min(y, form.height - 1),
                                     first, last);
                        row.resize(std::size_t(TIFFTileRowSize(tiff)), 0);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    written = written && TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0,
                                                       std::uint16_t(plane)) >= 0;
                }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, form.rows_per_strip == 0 ? form.height : form.rows_per_strip);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < form.height; ++y) {
                std::vector<unsigned char> row = tiff_row(form, 0, form.width, y, form.separate ? plane : 0,
                                                          form.separate ? plane : samples - 1);
                written = written && TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)) >= 0;
            }
    }
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

// The stored (x, y) shown at (x, y) of the oriented picture, whose sides are the stored ones
// (orientations 1-4) or swapped (5-8: the stored rows are the picture's columns).
void stored_at(const TiffForm& form, int x, int y, int& sx, int& sy)
{
    const int w = form.width, h = form.height;
    switch (form.orientation) {
        case ORIENTATION_TOPRIGHT: sx = w - 1 - x, sy = y; break;
        case ORIENTATION_BOTRIGHT: sx = w - 1 - x, sy = h - 1 - y; break;
        case ORIENTATION_BOTLEFT: sx = x, sy = h - 1 - y; break;
        case ORIENTATION_LEFTTOP: sx = y, sy = x; break;
        case ORIENTATION_RIGHTTOP: sx = y, sy = h - 1 - x; break;
        case ORIENTATION_RIGHTBOT: sx = w - 1 - y, sy = h - 1 - x; break;
        case ORIENTATION_LEFTBOT: sx = w - 1 - y, sy = x; break;
        default: sx = x, sy = y;
    }
}

// The samples libtiff decodes of a JPEG-compressed TIFF (contiguous strips), by row.
std::vector<std::vector<unsigned char>> tiff_decoded_rows(const fs::path& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) throw std::runtime_error("cannot read " + path.string());
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::vector<unsigned char>> rows(height, std::vector<unsigned char>(std::size_t(TIFFScanlineSize(tiff))));
    for (std::uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff, rows[y].data(), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("cannot read " + path.string());
        }
    TIFFClose(tiff);
    return rows;
}

Twin tiff_twin(const TiffForm& form, const fs::path& path)
{
    const bool turned = form.orientation >= ORIENTATION_LEFTTOP;
    const int width = turned ? form.height : form.width, height = turned ? form.width : form.height;
    const bool floating = form.format == SAMPLEFORMAT_IEEEFP;
    Twin twin = blank_twin(width, height, floating ? 1e-3 : kIntegerTolerance);
    const int colours = colour_samples(form), samples = colours + form.extra;
    std::vector<std::vector<unsigned char>> decoded;
    if (form.compression == COMPRESSION_JPEG) decoded = tiff_decoded_rows(path);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = 0, sy = 0;
            stored_at(form, x, y, sx, sy);
            std::uint32_t v[6] = {};
            float f[6] = {};
            for (int s = 0; s < samples; ++s) {
                if (!decoded.empty()) {
                    v[s] = decoded[std::size_t(sy)][std::size_t(sx * samples + s)];
                } else if (floating) {
                    f[s] = form.bits == 16 ? float(half(pattern(sx, sy, s))) : pattern(sx, sy, s);
                } else {
                    v[s] = tiff_value(form, sx, sy, s);
                }
                if (!floating) f[s] = host_value(v[s], form.bits);
            }
            float* out = twin_pixel(twin, x, y);
            switch (form.photometric) {
                case PHOTOMETRIC_MINISWHITE:
                    out[0] = out[1] = out[2] = host_value(max_of(form.bits) - v[0], form.bits);
                    break;
                case PHOTOMETRIC_PALETTE:
                    for (int c = 0; c < 3; ++c) out[c] = float(palette_entry(v[0], c)) * (1.0f / 65535.0f);
                    break;
                case PHOTOMETRIC_SEPARATED: cmyk_colour(v, form.bits, out); break;
                case PHOTOMETRIC_RGB: std::copy(f, f + 3, out); break;
                default: out[0] = out[1] = out[2] = f[0];
            }
            // The first extra sample is alpha, as stored (associated alpha too: never divided).
            if (form.extra > 0) out[3] = f[colours];
        }
    return twin;
}

std::string tiff_name(const TiffForm& form)
{
    const char* photometric = form.photometric == PHOTOMETRIC_MINISWHITE ? "white"
                              : form.photometric == PHOTOMETRIC_PALETTE  ? "palette"
                              : form.photometric == PHOTOMETRIC_SEPARATED ? "cmyk"
                              : form.photometric == PHOTOMETRIC_RGB       ? "rgb"
                                                                          : "grey";
    const char* type = form.format == SAMPLEFORMAT_IEEEFP ? "f" : form.format == SAMPLEFORMAT_INT ? "s" : "u";
    const char* extra = form.extra == 0                                 ? ""
                        : form.extra == 2                               ? "-two-extra"
                        : form.extra_kind == EXTRASAMPLE_ASSOCALPHA ? "-assoc-alpha"
                                                                        : "-alpha";
    const char* compression = form.compression == COMPRESSION_LZW        ? "lzw"
                              : form.compression == COMPRESSION_ADOBE_DEFLATE ? "deflate"
                              : form.compression == COMPRESSION_PACKBITS ? "packbits"
                              : form.compression == COMPRESSION_JPEG     ? "jpeg"
                                                                         : "none";
    const std::string layout = form.tile != 0               ? "tiles"
                               : form.rows_per_strip == 0 ? "one-strip"
                                                          : "strips";
    return std::string("tiff-") + photometric + extra + "-" + type + std::to_string(form.bits) +
           (form.separate ? "-planar" : "") + "-" + layout + "-" + compression +
           (form.orientation != 1 ? "-orientation-" + std::to_string(form.orientation) : std::string()) + ".tif";
}

Form tiff_form(const TiffForm& form, const std::string& refusal = "")
{
    return {{tiff_name(form), [form](const fs::path& path) { write_tiff_form(path, form); }},
            [form](const fs::path& path) { return tiff_twin(form, path); },
            refusal};
}

void add_tiff_forms(std::vector<Form>& forms)
{
    const int compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS};
    std::size_t turn = 0;
    // Strips of 3 rows, tiles of 16 (21x19: several), one strip, taken in turn with the compressions.
    const auto laid_out = [&](TiffForm form) {
        switch (turn % 3) {
            case 1: form.tile = 16, form.width = 21, form.height = 19; break;
            case 2: form.rows_per_strip = 0; break;
            default: break;
        }
        form.compression = compressions[(turn / 3 + turn) % std::size(compressions)];
        ++turn;
        return form;
    };
    const auto format_of = [](int bits) { return bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT; };
    for (const int bits : {1, 2, 4, 8, 12, 16, 32}) {
        TiffForm plain{bits, format_of(bits)};
        // Grey, grey and alpha (contiguous and planar), and min-is-white at every depth.
        forms.push_back(tiff_form(laid_out(plain)));
        TiffForm alpha = plain;
        alpha.extra = 1;
        forms.push_back(tiff_form(laid_out(alpha)));
        alpha.separate = true;
        forms.push_back(tiff_form(laid_out(alpha)));
        if (bits != 32) {
            TiffForm white = plain;
            white.photometric = PHOTOMETRIC_MINISWHITE;
            forms.push_back(tiff_form(laid_out(white)));
        }
        // RGB and RGBA, contiguous and planar, at the depths of colour.
        if (bits >= 8) {
            TiffForm rgb = plain;
            rgb.photometric = PHOTOMETRIC_RGB;
            for (const bool separate : {false, true})
                for (const int extra : {0, 1}) {
                    rgb.separate = separate;
                    rgb.extra = extra;
                    forms.push_back(tiff_form(laid_out(rgb)));
                }
        }
    }
    // Palettes, CMYK.
    for (const int bits : {1, 2, 4, 8}) {
        TiffForm palette{bits};
        palette.photometric = PHOTOMETRIC_PALETTE;
        forms.push_back(tiff_form(laid_out(palette)));
    }
    for (const int bits : {8, 16})
        for (const bool separate : {false, true}) {
            TiffForm cmyk{bits};
            cmyk.photometric = PHOTOMETRIC_SEPARATED;
            cmyk.separate = separate;
            forms.push_back(tiff_form(laid_out(cmyk)));
        }
    // Uncompressed tiles of every colour depth; the extra samples' kinds; JPEG in strips.
    for (const int bits : {8, 16, 32}) {
        TiffForm tiles{bits, format_of(bits), PHOTOMETRIC_RGB};
        tiles.tile = 16, tiles.width = 21, tiles.height = 19;
        forms.push_back(tiff_form(tiles));
        tiles.photometric = PHOTOMETRIC_MINISBLACK;
        forms.push_back(tiff_form(tiles));
    }
    for (const int bits : {8, 16}) {
        TiffForm extra{bits, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 1, EXTRASAMPLE_ASSOCALPHA};
        forms.push_back(tiff_form(laid_out(extra)));
        extra.extra = 2;
        extra.extra_kind = EXTRASAMPLE_UNASSALPHA;
        forms.push_back(tiff_form(laid_out(extra)));
    }
    for (const int photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB}) {
        TiffForm jpeg{8, SAMPLEFORMAT_UINT, photometric};
        jpeg.rows_per_strip = 8;
        jpeg.compression = COMPRESSION_JPEG;
        forms.push_back(tiff_form(jpeg));
    }
    // Every other orientation of a picture that is not square, in 8-bit RGB and 16-bit grey and alpha.
    for (int orientation = 2; orientation <= 8; ++orientation) {
        TiffForm turned{8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB};
        turned.orientation = orientation;
        forms.push_back(tiff_form(laid_out(turned)));
        turned = TiffForm{16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, 1};
        turned.orientation = orientation;
        forms.push_back(tiff_form(laid_out(turned)));
    }
    // Half floats, read as floats; the sample types the host does not take.
    forms.push_back(tiff_form({16, SAMPLEFORMAT_IEEEFP}));
    forms.push_back(tiff_form({16, SAMPLEFORMAT_INT}, "16-bit signed integer"));
    forms.push_back(tiff_form({64, SAMPLEFORMAT_IEEEFP}, "64-bit floating-point"));
}

// ---------------------------------------------------------------- PNG

struct PngForm {
    int colour_type = PNG_COLOR_TYPE_GRAY;
    int bits = 8;
    bool transparency = false;  // a tRNS chunk: a colour key, or the palette's alphas
    bool interlaced = false;
    int width = 13, height = 7;
};

int png_channels(int colour_type)
{
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

std::uint32_t png_value(const PngForm& form, int x, int y, int c)
{
    return uint_pattern(x, y, c) % (max_of(form.bits) + 1);
}

// The palette's colours and (tRNS) alphas, 8-bit; the alphas cover its first half.
png_color png_palette_colour(std::uint32_t i)
{
    return {static_cast<png_byte>(palette_entry(i, 0) >> 8), static_cast<png_byte>(palette_entry(i, 1) >> 8),
            static_cast<png_byte>(palette_entry(i, 2) >> 8)};
}
png_byte png_palette_alpha(std::uint32_t i)
{
    return static_cast<png_byte>((i * 71u + 5u) & 0xffu);
}

void write_png_form(const fs::path& path, const PngForm& form)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(form.width), png_uint_32(form.height), form.bits, form.colour_type,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const std::uint32_t entries = max_of(form.bits) + 1;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (form.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (std::uint32_t i = 0; i < entries; ++i) palette.push_back(png_palette_colour(i));
        png_set_PLTE(png, info, palette.data(), int(entries));
    }
    // The colour key is the colour of pixel (1, 0), so that some pixels take it.
    png_color_16 key{};
    if (form.transparency) {
        if (form.colour_type == PNG_COLOR_TYPE_PALETTE) {
            for (std::uint32_t i = 0; i < (entries + 1) / 2; ++i) alphas.push_back(png_palette_alpha(i));
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        } else {
            key.gray = static_cast<png_uint_16>(png_value(form, 1, 0, 0));
            key.red = static_cast<png_uint_16>(png_value(form, 1, 0, 0));
            key.green = static_cast<png_uint_16>(png_value(form, 1, 0, 1));
            key.blue = static_cast<png_uint_16>(png_value(form, 1, 0, 2));
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    std::vector<std::vector<unsigned char>> rows;
    std::vector<png_bytep> pointers;
    const int channels = png_channels(form.colour_type);
    for (int y = 0; y < form.height; ++y) {
        std::vector<std::uint32_t> values;
        for (int x = 0; x < form.width; ++x)
            for (int c = 0; c < channels; ++c) values.push_back(png_value(form, x, y, c));
        rows.push_back(packed_row(values, form.bits, true));
    }
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

Twin png_twin(const PngForm& form)
{
    Twin twin = blank_twin(form.width, form.height, kIntegerTolerance);
    const int channels = png_channels(form.colour_type);
    const std::uint32_t max = max_of(form.bits);
    const auto value = [&](std::uint32_t v) { return host_value(v, form.bits); };
    for (int y = 0; y < form.height; ++y)
        for (int x = 0; x < form.width; ++x) {
            float* out = twin_pixel(twin, x, y);
            std::uint32_t v[4] = {};
            for (int c = 0; c < channels; ++c) v[c] = png_value(form, x, y, c);
            switch (form.colour_type) {
                case PNG_COLOR_TYPE_PALETTE: {
                    const png_color colour = png_palette_colour(v[0]);
                    out[0] = float(colour.red) / 255.0f;
                    out[1] = float(colour.green) / 255.0f;
                    out[2] = float(colour.blue) / 255.0f;
                    if (form.transparency)
                        out[3] = v[0] < (max + 2) / 2 ? float(png_palette_alpha(v[0])) / 255.0f : 1.0f;
                    break;
                }
                case PNG_COLOR_TYPE_GRAY:
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    out[0] = out[1] = out[2] = value(v[0]);
                    if (channels == 2) out[3] = value(v[1]);
                    if (form.transparency) out[3] = v[0] == png_value(form, 1, 0, 0) ? 0.0f : 1.0f;
                    break;
                default:
                    for (int c = 0; c < 3; ++c) out[c] = value(v[c]);
                    if (channels == 4) out[3] = value(v[3]);
                    if (form.transparency)
                        out[3] = v[0] == png_value(form, 1, 0, 0) && v[1] == png_value(form, 1, 0, 1) &&
                                         v[2] == png_value(form, 1, 0, 2)
                                     ? 0.0f
                                     : 1.0f;
            }
        }
    return twin;
}

void add_png_forms(std::vector<Form>& forms)
{
    const struct {
        const char* name;
        int colour_type;
        std::vector<int> depths;
        bool keyed;  // takes a tRNS chunk
    } types[] = {{"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true},
                 {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}, true},
                 {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},
                 {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
                 {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false}};
    for (const auto& type : types)
        for (const int bits : type.depths)
            for (const bool interlaced : {false, true})
                for (const bool transparency : {false, true}) {
                    if (transparency && !type.keyed) continue;
                    const PngForm form{type.colour_type, bits, transparency, interlaced};
                    const std::string name = std::string("png-") + type.name + "-" + std::to_string(bits) +
                                             (transparency ? "-trns" : "") + (interlaced ? "-adam7" : "") + ".png";
                    forms.push_back({{name, [form](const fs::path& path) { write_png_form(path, form); }},
                                     [form](const fs::path&) { return png_twin(form); },
                                     ""});
                }
}

// ---------------------------------------------------------------- JPEG

struct JpegForm {
    J_COLOR_SPACE stored = JCS_YCbCr;  // JCS_GRAYSCALE, JCS_YCbCr, JCS_CMYK or JCS_YCCK
    bool progressive = false;
    int h_sampling = 1, v_sampling = 1;  // of the first component (4:4:4 1x1, 4:2:2 2x1, 4:2:0 2x2)
    int width = 13, height = 7;
};

// libjpeg's errors as exceptions (its default handler ends the process).
struct JpegError {
    jpeg_error_mgr manager{};
    static void fail(j_common_ptr info)
    {
        char text[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, text);
        throw std::runtime_error(std::string("libjpeg: ") + text);
    }
};

void write_jpeg_form(const fs::path& path, const JpegForm& form)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegError::fail;
    try {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(form.width);
        info.image_height = JDIMENSION(form.height);
        const bool grey = form.stored == JCS_GRAYSCALE, four = form.stored == JCS_CMYK || form.stored == JCS_YCCK;
        info.input_components = grey ? 1 : four ? 4 : 3;
        info.in_color_space = grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, form.stored);
        jpeg_set_quality(&info, 90, TRUE);
        // The first component (and a fourth, K) at full resolution, the others subsampled.
        info.comp_info[0].h_samp_factor = form.h_sampling;
        info.comp_info[0].v_samp_factor = form.v_sampling;
        if (four) {
            info.comp_info[3].h_samp_factor = form.h_sampling;
            info.comp_info[3].v_samp_factor = form.v_sampling;
        }
        if (form.progressive) jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(std::size_t(form.width) * std::size_t(info.input_components));
        for (int y = 0; y < form.height; ++y) {
            for (int x = 0; x < form.width; ++x)
                for (int c = 0; c < info.input_components; ++c)
                    row[std::size_t(x * info.input_components + c)] = JSAMPLE(uint_pattern(x / 2, y / 2, c) & 0xffu);
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
    } catch (...) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        throw;
    }
    jpeg_destroy_compress(&info);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

// libjpeg's plain decoding: grey, RGB, or the inks of CMYK and YCCK turned into colour.
Twin jpeg_twin(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path.string());
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegError::fail;
    Twin twin;
    try {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
        jpeg_start_decompress(&info);
        twin = blank_twin(int(info.output_width), int(info.output_height), kIntegerTolerance);
        std::vector<JSAMPLE> row(std::size_t(info.output_width) * std::size_t(info.output_components));
        for (int y = 0; y < int(info.output_height); ++y) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
            for (int x = 0; x < int(info.output_width); ++x) {
                const JSAMPLE* in = &row[std::size_t(x * info.output_components)];
                float* out = twin_pixel(twin, x, y);
                if (info.output_components == 1) {
                    out[0] = out[1] = out[2] = float(in[0]) / 255.0f;
                } else if (!inks) {
                    for (int c = 0; c < 3; ++c) out[c] = float(in[c]) / 255.0f;
                } else {
                    // Stored inverted (255: no ink), turned into colour as the host has always
                    // turned JPEG's: k - (255 - c) * k / 256, rounded down (TIFF's divides by 255).
                    const std::uint32_t k = in[3];
                    for (int c = 0; c < 3; ++c) out[c] = float(k - (((255u - in[c]) * k) >> 8)) / 255.0f;
                }
            }
        }
        jpeg_finish_decompress(&info);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        throw;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return twin;
}

void add_jpeg_forms(std::vector<Form>& forms)
{
    const struct {
        const char* name;
        J_COLOR_SPACE stored;
    } spaces[] = {{"grey", JCS_GRAYSCALE}, {"ycbcr", JCS_YCbCr}, {"cmyk", JCS_CMYK}, {"ycck", JCS_YCCK}};
    const struct {
        const char* name;
        int h, v;
    } samplings[] = {{"444", 1, 1}, {"422", 2, 1}, {"420", 2, 2}};
    for (const auto& space : spaces)
        for (const auto& sampling : samplings)
            for (const bool progressive : {false, true}) {
                if (space.stored == JCS_GRAYSCALE && sampling.h != 1) continue;
                const JpegForm form{space.stored, progressive, sampling.h, sampling.v};
                const std::string name = std::string("jpeg-") + space.name +
                                         (space.stored == JCS_GRAYSCALE ? "" : std::string("-") + sampling.name) +
                                         (progressive ? "-progressive" : "-baseline") + ".jpg";
                forms.push_back({{name, [form](const fs::path& path) { write_jpeg_form(path, form); }},
                                 [](const fs::path& path) { return jpeg_twin(path); },
                                 ""});
            }
}

}  // namespace

std::vector<Form> legal_forms()
{
    std::vector<Form> forms;
    add_exr_forms(forms);
    add_tiff_forms(forms);
    add_png_forms(forms);
    add_jpeg_forms(forms);
    std::set<std::string> names;
    for (const Form& form : forms)
        if (!names.insert(form.sample.name).second) throw std::logic_error("two forms named " + form.sample.name);
    return forms;
}

}  // namespace image_samples
