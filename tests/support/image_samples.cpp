#include <test_support/image_samples.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputPart.h>
#include <half.h>
#include <tiffio.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace image_samples {

namespace {

// The pattern of channel `c` at (x, y): negative, above 1 and small values, varying everywhere.
float pattern(int x, int y, int c)
{
    return float((x * 37 + c * 11) % 101) / 20.0f - 2.5f + 0.01f * float(y) +
           float((x * 7 + y * 13 + c * 29) % 17) / 4096.0f;
}

std::uint32_t uint_pattern(int x, int y, int c)
{
    return static_cast<std::uint32_t>(x * 2654435761u + static_cast<std::uint32_t>(y) * 40503u +
                                      static_cast<std::uint32_t>(c) * 977u);
}

}  // namespace

void write_exr(const fs::path& path, const ExrSpec& spec)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    const IMATH_NAMESPACE::Box2i window(
        IMATH_NAMESPACE::V2i(spec.x, spec.y),
        IMATH_NAMESPACE::V2i(spec.x + spec.width - 1, spec.y + spec.height - 1));
    const auto header_of = [&](const ExrSpec& part, const std::string& name) {
        Imf::Header header(window, window);
        header.compression() = static_cast<Imf::Compression>(part.compression);
        header.lineOrder() = part.decreasing_y ? Imf::DECREASING_Y : Imf::INCREASING_Y;
        for (const ExrChannel& channel : part.channels)
            header.channels().insert(channel.name, Imf::Channel(static_cast<Imf::PixelType>(channel.type)));
        header.setName(name);
        if (part.tile_width != 0) {
            header.setTileDescription(Imf::TileDescription(
                static_cast<unsigned>(part.tile_width), static_cast<unsigned>(part.tile_height),
                part.mipmaps ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL));
            header.setType(Imf::TILEDIMAGE);
        } else {
            header.setType(Imf::SCANLINEIMAGE);
        }
        return header;
    };
    ExrSpec second = spec;
    second.channels = {{"Y", kHalf}};
    second.tile_width = 0;
    std::vector<Imf::Header> headers = {header_of(spec, "first")};
    if (spec.second_part) headers.push_back(header_of(second, "second"));
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));

    // Every channel's samples over the data window (a level's window for mipmaps), in the channel's
    // own type (OpenEXR converts only when it reads).
    const auto frame = [](const ExrSpec& part, int width, int height,
                          std::vector<std::vector<char>>& planes) {
        Imf::FrameBuffer buffer;
        planes.assign(part.channels.size(), {});
        for (std::size_t c = 0; c < part.channels.size(); ++c) {
            const ExrType type = part.channels[c].type;
            const std::size_t size = type == kHalf ? 2 : 4;
            std::vector<char>& plane = planes[c];
            plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * size);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    char* at = &plane[static_cast<std::size_t>(y * width + x) * size];
                    if (type == kUint) {
                        const std::uint32_t v = uint_pattern(x, y, int(c));
                        std::memcpy(at, &v, 4);
                    } else if (type == kHalf) {
                        const half v(pattern(x, y, int(c)));
                        std::memcpy(at, &v, 2);
                    } else {
                        const float v = pattern(x, y, int(c));
                        std::memcpy(at, &v, 4);
                    }
                }
            const std::ptrdiff_t origin =
                (static_cast<std::ptrdiff_t>(part.x) + static_cast<std::ptrdiff_t>(part.y) * width) *
                static_cast<std::ptrdiff_t>(size);
            buffer.insert(part.channels[c].name,
                          Imf::Slice(static_cast<Imf::PixelType>(type), plane.data() - origin, size,
                                     size * static_cast<std::size_t>(width)));
        }
        return buffer;
    };
    std::vector<std::vector<char>> planes;
    if (spec.tile_width != 0) {
        Imf::TiledOutputPart part(file, 0);
        for (int level = 0; level < part.numLevels(); ++level) {
            const int width = part.levelWidth(level), height = part.levelHeight(level);
            const Imf::FrameBuffer buffer = frame(spec, width, height, planes);
            part.setFrameBuffer(buffer);
            part.writeTiles(0, part.numXTiles(level) - 1, 0, part.numYTiles(level) - 1, level);
        }
    } else {
        Imf::OutputPart part(file, 0);
        part.setFrameBuffer(frame(spec, spec.width, spec.height, planes));
        part.writePixels(spec.height);
    }
    if (spec.second_part) {
        Imf::OutputPart part(file, 1);
        part.setFrameBuffer(frame(second, spec.width, spec.height, planes));
        part.writePixels(spec.height);
    }
}

std::vector<ExrChannel> rgba_channels(ExrType type, bool alpha, int layers)
{
    std::vector<ExrChannel> channels = {{"R", type}, {"G", type}, {"B", type}};
    if (alpha) channels.push_back({"A", type});
    static const char* const components[] = {"R", "G", "B"};
    for (int layer = 0; layer < layers; ++layer)
        channels.push_back({"layer" + std::to_string(layer / 3) + "." + components[layer % 3], kFloat});
    return channels;
}

void write_tiff(const fs::path& path, const TiffSpec& spec)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, spec.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.samples == 4) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const std::size_t pixel = static_cast<std::size_t>(spec.samples * spec.bits / 8);
    const auto fill = [&](unsigned char* out, int x, int y) {
        for (int s = 0; s < spec.samples; ++s) {
            const float v = pattern(x, y, s);
            unsigned char* at = out + static_cast<std::size_t>(s * spec.bits / 8);
            if (spec.bits == 8) {
                *at = static_cast<unsigned char>(uint_pattern(x, y, s));
            } else if (spec.bits == 16) {
                const auto sample = static_cast<std::uint16_t>(uint_pattern(x, y, s));
                std::memcpy(at, &sample, 2);
            } else {
                std::memcpy(at, &v, 4);
            }
        }
    };
    bool written = true;
    if (spec.tile_side != 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, spec.tile_side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, spec.tile_side);
        std::vector<unsigned char> tile(static_cast<std::size_t>(spec.tile_side * spec.tile_side) * pixel);
        for (int ty = 0; ty < spec.height; ty += spec.tile_side)
            for (int tx = 0; tx < spec.width; tx += spec.tile_side) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(spec.height, ty + spec.tile_side); ++y)
                    for (int x = tx; x < std::min(spec.width, tx + spec.tile_side); ++x)
                        fill(&tile[static_cast<std::size_t>((y - ty) * spec.tile_side + (x - tx)) * pixel], x,
                             y);
                written = written && TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx),
                                                   static_cast<std::uint32_t>(ty), 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
        std::vector<unsigned char> row(static_cast<std::size_t>(spec.width) * pixel);
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) fill(&row[static_cast<std::size_t>(x) * pixel], x, y);
            written = written && TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
        }
    }
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

namespace {

Sample exr(const std::string& name, const ExrSpec& spec)
{
    return {name, [spec](const fs::path& path) {
                write_exr(path, spec);
            }};
}

// An EXR of luminance and chroma as OpenEXR's RGBA interface writes it (its sides even): Y (and A)
// on every pixel, RY and BY on every second pixel of every second line.
Sample exr_luminance_chroma(const std::string& name, int width, int height, bool alpha)
{
    return {
        name, [=](const fs::path& path) {
            namespace Imf = OPENEXR_IMF_NAMESPACE;
            std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels[static_cast<std::size_t>(y * width + x)] =
                        Imf::Rgba(pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2), pattern(x, y, 3));
            Imf::RgbaOutputFile file(path.c_str(), width, height, alpha ? Imf::WRITE_YCA : Imf::WRITE_YC);
            file.setFrameBuffer(pixels.data(), 1, static_cast<std::size_t>(width));
            file.writePixels(height);
        }};
}

Sample tiff(const std::string& name, const TiffSpec& spec)
{
    return {name, [spec](const fs::path& path) {
                write_tiff(path, spec);
            }};
}

// An image OpenCV writes: `channels` of `depth`, the pattern scaled to the depth's range.
Sample opencv(const std::string& name, int width, int height, int depth, int channels)
{
    return {name, [=](const fs::path& path) {
                cv::Mat image(height, width, CV_MAKETYPE(depth, channels));
                cv::randu(image, 0, depth == CV_16U ? 65536 : 256);
                if (!cv::imwrite(path.string(), image))
                    throw std::runtime_error("cannot write " + path.string());
            }};
}

// Little-endian bytes of an integer.
std::string bytes(std::uint64_t value, int count)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string attribute(const std::string& name, const std::string& type, const std::string& value)
{
    return name + '\0' + type + '\0' + bytes(value.size(), 4) + value;
}

std::string float_bytes(float value)
{
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, 4);
    return bytes(raw, 4);
}

// An OpenEXR part's header, as OpenEXR writes one: `channels` channels (B, G, R, C0000003, ...) of
// one type, a width x height data window, the compression; in a multi-part file its name, type
// and chunk count; `tile` (a tiles attribute of tile x tile pixels, one level) when not 0.
struct CraftedPart {
    int channels = 1;
    ExrType type = kFloat;
    std::int64_t width = 1, height = 1;
    ExrCompression compression = kNone;
    std::string type_name;  // "scanlineimage" or "tiledimage" (multi-part files)
    std::uint32_t tile = 0;
    std::uint64_t chunk_count = 0;
};

std::string crafted_header(const CraftedPart& part, bool multi_part, int index)
{
    // B, G and R (the image a reader makes), then C0000003, C0000004, ..., in the order of their names.
    std::vector<std::string> names;
    for (int c = 0; c < part.channels; ++c) {
        std::string number = std::to_string(c);
        names.push_back(c < 3 ? std::string(1, "BGR"[c])
                              : "C" + std::string(7 - std::min<std::size_t>(7, number.size()), '0') + number);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += name + '\0' + bytes(part.type, 4) + bytes(0, 4) + bytes(1, 4) + bytes(1, 4);
    const std::string window = bytes(0, 4) + bytes(0, 4) +
                               bytes(static_cast<std::uint64_t>(part.width - 1), 4) +
                               bytes(static_cast<std::uint64_t>(part.height - 1), 4);
    std::string header = attribute("channels", "chlist", list + '\0');
    if (multi_part) header += attribute("chunkCount", "int", bytes(part.chunk_count, 4));
    header += attribute("compression", "compression", std::string(1, static_cast<char>(part.compression))) +
              attribute("dataWindow", "box2i", window) + attribute("displayWindow", "box2i", window) +
              attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    if (multi_part) header += attribute("name", "string", "part" + std::to_string(index));
    header += attribute("pixelAspectRatio", "float", float_bytes(1.0f)) +
              attribute("screenWindowCenter", "v2f", float_bytes(0.0f) + float_bytes(0.0f)) +
              attribute("screenWindowWidth", "float", float_bytes(1.0f));
    if (part.tile != 0)
        header +=
            attribute("tiles", "tiledesc", bytes(part.tile, 4) + bytes(part.tile, 4) + std::string(1, '\0'));
    if (multi_part) header += attribute("type", "string", part.type_name);
    return header + '\0';
}

// An OpenEXR file of the parts' headers (multi-part when more than one or `multi_part`), then their
// chunk offset tables as a hole of zeros unless they take more than max_table_bytes (no pixels
// follow: the readers refuse these files before they read a chunk).
Sample crafted_exr(const std::string& name, const std::vector<CraftedPart>& parts, bool multi_part,
                   std::uint64_t max_table_bytes)
{
    return {name, [=](const fs::path& path) {
                std::string file =
                    std::string("\x76\x2f\x31\x01", 4) + bytes(2 | (multi_part ? 0x1000 : 0), 4);
                for (std::size_t i = 0; i < parts.size(); ++i)
                    file += crafted_header(parts[i], multi_part, int(i));
                if (multi_part) file += '\0';
                std::ofstream out(path, std::ios::binary);
                out << file;
                // Chunk tables as large as a decoder would read are left as a hole in the file.
                std::uint64_t table = 0;
                for (const CraftedPart& part : parts) table += 8 * part.chunk_count;
                if (table > max_table_bytes) table = 0;
                if (table > 0) {
                    out.seekp(static_cast<std::streamoff>(table - 1), std::ios::cur);
                    out.put('\0');
                }
            }};
}

// A black 8-bit grey PNG of width x height pixels (its rows compress to nearly nothing).
Sample tall_png(const std::string& name, int width, int height)
{
    return {name, [=](const fs::path& path) {
                if (!cv::imwrite(path.string(), cv::Mat::zeros(height, width, CV_8U)))
                    throw std::runtime_error("cannot write " + path.string());
            }};
}

}  // namespace

std::vector<Sample> legal_samples()
{
    std::vector<Sample> samples;
    const struct {
        const char* name;
        ExrCompression compression;
    } compressions[] = {{"none", kNone},   {"rle", kRle}, {"zips", kZips}, {"zip", kZip},   {"piz", kPiz},
                        {"pxr24", kPxr24}, {"b44", kB44}, {"b44a", kB44a}, {"dwaa", kDwaa}, {"dwab", kDwab}};
    for (const auto& [name, compression] : compressions) {
        samples.push_back(exr(std::string("half-rgba-") + name + ".exr",
                              {37, 23, rgba_channels(kHalf, true), compression}));
        samples.push_back(exr(std::string("float-rgb-") + name + ".exr",
                              {37, 23, rgba_channels(kFloat, false), compression}));
    }
    samples.push_back(exr("uint-rgba.exr", {19, 11, rgba_channels(kUint, true), kZip}));
    samples.push_back(
        exr("uint-rgb-half-alpha.exr", {19, 11, {{"A", kHalf}, {"B", kUint}, {"G", kUint}, {"R", kUint}}}));
    samples.push_back(exr("mixed-rgb.exr", {19, 11, {{"B", kHalf}, {"G", kUint}, {"R", kFloat}}}));
    samples.push_back(exr("red-only.exr", {19, 11, {{"R", kHalf}}, kPiz}));
    samples.push_back(exr("grey.exr", {19, 11, {{"Y", kHalf}}, kZip}));
    samples.push_back(exr("grey-alpha.exr", {19, 11, {{"A", kFloat}, {"Y", kFloat}}, kRle}));
    samples.push_back(exr("depth.exr", {19, 11, {{"Z", kFloat}}, kZips}));
    samples.push_back(exr_luminance_chroma("luminance-chroma.exr", 20, 12, false));
    samples.push_back(exr_luminance_chroma("luminance-chroma-alpha.exr", 18, 10, true));
    samples.push_back(exr("window.exr", {21, 13, rgba_channels(kHalf, true), kZip, -7, 5}));
    samples.push_back(
        exr("decreasing.exr", {21, 40, rgba_channels(kFloat, true), kPiz, 3, -9, 0, 0, false, true}));
    samples.push_back(exr("tiled.exr", {37, 23, rgba_channels(kHalf, true), kZip, 0, 0, 16, 16}));
    samples.push_back(exr("tiled-window.exr", {37, 23, rgba_channels(kFloat, false), kPiz, 4, -3, 8, 32}));
    samples.push_back(
        exr("tiled-mipmaps.exr", {37, 23, rgba_channels(kHalf, true), kDwaa, 0, 0, 16, 16, true}));
    samples.push_back(
        exr("two-parts.exr", {19, 11, rgba_channels(kHalf, true), kZip, 0, 0, 0, 0, false, false, true}));
    samples.push_back(exr("layers-zip.exr", {64, 40, rgba_channels(kHalf, true, 24), kZip}));
    samples.push_back(exr("layers-dwab.exr", {64, 40, rgba_channels(kFloat, true, 36), kDwab}));
    // Two lines of a 4K frame whose DWAB chunk of 256 lines, 40 float channels, takes 167 MB.
    samples.push_back(exr("wide-layers-dwab.exr", {4096, 2, rgba_channels(kFloat, true, 36), kDwab}));
    samples.push_back(
        exr("layers-tiled-piz.exr", {70, 50, rgba_channels(kHalf, true, 12), kPiz, 0, 0, 32, 32}));
    for (const int bits : {8, 16, 32})
        for (const int channels : {1, 3, 4}) {
            const std::string kind = std::to_string(bits) + "-" + std::to_string(channels);
            samples.push_back(tiff("strips-" + kind + ".tif", {37, 23, bits, channels, 5}));
            samples.push_back(tiff("tiles-" + kind + ".tif", {37, 23, bits, channels, 0, 16, 8}));
        }
    samples.push_back(tiff("strip-65536.tif", {300, 20, 8, 3, 65536}));
    samples.push_back(tiff("lzw.tif", {37, 23, 16, 4, 7, 0, 5}));
    samples.push_back(tiff("deflate-float.tif", {37, 23, 32, 3, 4, 0, 8}));
    for (const int depth : {CV_8U, CV_16U})
        for (const int channels : {1, 3, 4})
            samples.push_back(opencv(
                "png-" + std::to_string(depth == CV_8U ? 8 : 16) + "-" + std::to_string(channels) + ".png",
                33, 17, depth, channels));
    samples.push_back(opencv("grey.jpg", 33, 17, CV_8U, 1));
    samples.push_back(opencv("colour.jpeg", 33, 17, CV_8U, 3));
    return samples;
}

std::vector<Sample> large_legal_samples()
{
    return {
        tiff("strip-1920x1080.tif", {1920, 1080, 8, 3, 65536}),
        exr("layers-3840x2160-dwab.exr", {3840, 2160, rgba_channels(kFloat, true, 36), kDwab}),
    };
}

std::vector<Crafted> crafted_samples(const CraftedScale& scale)
{
    const auto scaled_by = [](double factor, std::int64_t count) {
        return std::max<std::int64_t>(1, std::llround(double(count) * factor));
    };
    const auto scaled = [&](std::int64_t count) {
        return scaled_by(scale.sides, count);
    };
    // OpenEXR's core library counts the part's chunks as tiles (none), its C++ library as scan lines.
    const auto wide_part = [&](int channels, std::uint64_t chunk_count) {
        CraftedPart part{channels, kFloat, scaled(32768), 16, kZip, "scanlineimage", 1, chunk_count};
        return part;
    };
    const std::uint64_t tables = scale.max_table_bytes;
    CraftedPart small{3, kHalf, 8, 8, kZip, "scanlineimage", 0, 1};
    std::vector<CraftedPart> many_parts = {small};
    for (int i = 0; i < 16; ++i)
        many_parts.push_back({1, kHalf, 1, scaled(std::int64_t{1} << 24), kNone, "scanlineimage", 0,
                              static_cast<std::uint64_t>(scaled(std::int64_t{1} << 24))});
    const std::int64_t tiled_side = scaled(4096);
    const CraftedPart tiny_tiles{
        1,     kHalf,        tiled_side, tiled_side,
        kNone, "tiledimage", 1,          static_cast<std::uint64_t>(tiled_side * tiled_side)};
    const CraftedPart many_channels{
        static_cast<int>(scaled_by(scale.channels, 1300000)), kHalf, 1, 1, kNone, "", 0, 1};
    const std::uint64_t wide_bytes = std::uint64_t(scaled(32768)) * 16 * 4;
    return {
        {crafted_exr("tiles-attribute-900.exr", {wide_part(900, 1)}, true, tables),
         "Invalid chunk count (1) for part"},
        {crafted_exr("tiles-attribute-300.exr", {wide_part(300, 1)}, true, tables),
         "Invalid chunk count (1) for part"},
        {crafted_exr("tiles-attribute-900-no-chunks.exr", {wide_part(900, 0)}, true, tables),
         "needs " + std::to_string(wide_bytes * 900) + " bytes for a chunk"},
        {crafted_exr("tiles-attribute-300-no-chunks.exr", {wide_part(300, 0)}, true, tables),
         "needs " + std::to_string(wide_bytes * 300) + " bytes for a chunk"},
        {crafted_exr("parts-of-many-chunks.exr", many_parts, true, tables), "chunks together, more than the"},
        {crafted_exr("two-parts-of-1x1-tiles.exr", {tiny_tiles, tiny_tiles}, true, tables),
         "chunks together, more than the"},
        {crafted_exr("channels-1.3m.exr", {many_channels}, false, tables),
         "allocations OpenEXR may make for them"},
        {tall_png("tall-2048.png", 1, 2048), ""},
        {tall_png("tall-32768.png", 1, 32768), ""},
    };
}

}  // namespace image_samples
