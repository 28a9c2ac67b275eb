#include <test_support/image_samples.h>

#include <ImfChannelList.h>
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineOutputPart.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputPart.h>
#include <half.h>
#include <tiffio.h>
#include <zlib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

namespace image_samples {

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

float exr_sample(const ExrChannel& channel, int x, int y, int c)
{
    if (channel.type == kUint) return float(uint_pattern(x, y, c));
    const float v = pattern(x, y, c) * channel.scale + channel.offset;
    return channel.type == kHalf ? float(half(v)) : v;
}

void write_exr(const fs::path& path, const ExrSpec& spec)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    const IMATH_NAMESPACE::Box2i window(
        IMATH_NAMESPACE::V2i(spec.x, spec.y),
        IMATH_NAMESPACE::V2i(spec.x + spec.width - 1, spec.y + spec.height - 1));
    const IMATH_NAMESPACE::V2i display_move(spec.display_dx, spec.display_dy);
    const IMATH_NAMESPACE::Box2i display(window.min + display_move, window.max + display_move);
    const auto header_of = [&](const ExrSpec& part, const std::string& name) {
        Imf::Header header(display, window);
        header.compression() = static_cast<Imf::Compression>(part.compression);
        header.lineOrder() = part.tile_width != 0 && part.random_y ? Imf::RANDOM_Y
                             : part.decreasing_y                  ? Imf::DECREASING_Y
                                                                  : Imf::INCREASING_Y;
        for (const ExrChannel& channel : part.channels)
            header.channels().insert(channel.name, Imf::Channel(static_cast<Imf::PixelType>(channel.type),
                                                                channel.x_sampling, channel.y_sampling));
        header.setName(name);
        if (part.tile_width != 0) {
            header.setTileDescription(Imf::TileDescription(static_cast<unsigned>(part.tile_width),
                                                           static_cast<unsigned>(part.tile_height),
                                                           part.ripmaps   ? Imf::RIPMAP_LEVELS
                                                           : part.mipmaps ? Imf::MIPMAP_LEVELS
                                                                          : Imf::ONE_LEVEL,
                                                           part.round_up ? Imf::ROUND_UP : Imf::ROUND_DOWN));
            header.setType(Imf::TILEDIMAGE);
        } else {
            header.setType(Imf::SCANLINEIMAGE);
        }
        return header;
    };
    ExrSpec second = spec;
    second.channels = {{"Y", kHalf}};
    second.tile_width = 0;
    if (spec.deep_second_part) {  // deep parts take no lossy or block compression
        second.channels = {{"A", kHalf}, {"Z", kFloat}};
        second.compression = kZips;
    }
    std::vector<Imf::Header> headers = {header_of(spec, "first")};
    if (spec.second_part) headers.push_back(header_of(second, "second"));
    if (spec.second_part && spec.deep_second_part) headers.back().setType(Imf::DEEPSCANLINE);
    const int picture = spec.second_part && spec.other_part_first ? 1 : 0, other = 1 - picture;
    if (picture != 0) std::swap(headers[0], headers[1]);
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));

    // Every channel's samples over the data window (a level's window for mipmaps; one sample per
    // x_sampling by y_sampling pixels), in the channel's own type (OpenEXR converts only when it reads).
    const auto frame = [](const ExrSpec& part, int width, int height,
                          std::vector<std::vector<char>>& planes) {
        Imf::FrameBuffer buffer;
        planes.assign(part.channels.size(), {});
        for (std::size_t c = 0; c < part.channels.size(); ++c) {
            const ExrChannel& channel = part.channels[c];
            const ExrType type = channel.type;
            const std::size_t size = type == kHalf ? 2 : 4;
            const int plane_width = width / channel.x_sampling, plane_height = height / channel.y_sampling;
            std::vector<char>& plane = planes[c];
            plane.resize(static_cast<std::size_t>(plane_width) * static_cast<std::size_t>(plane_height) * size);
            for (int y = 0; y < plane_height; ++y)
                for (int x = 0; x < plane_width; ++x) {
                    char* at = &plane[static_cast<std::size_t>(y * plane_width + x) * size];
                    if (type == kUint) {
                        const std::uint32_t v = uint_pattern(x, y, int(c));
                        std::memcpy(at, &v, 4);
                    } else if (type == kHalf) {
                        const half v(exr_sample(channel, x, y, int(c)));
                        std::memcpy(at, &v, 2);
                    } else {
                        const float v = exr_sample(channel, x, y, int(c));
                        std::memcpy(at, &v, 4);
                    }
                }
            // The window's corner is a multiple of the sampling, as OpenEXR requires.
            const std::ptrdiff_t origin = (static_cast<std::ptrdiff_t>(part.x / channel.x_sampling) +
                                           static_cast<std::ptrdiff_t>(part.y / channel.y_sampling) * plane_width) *
                                          static_cast<std::ptrdiff_t>(size);
            buffer.insert(channel.name,
                          Imf::Slice(static_cast<Imf::PixelType>(type), plane.data() - origin, size,
                                     size * static_cast<std::size_t>(plane_width), channel.x_sampling,
                                     channel.y_sampling));
        }
        return buffer;
    };
    std::vector<std::vector<char>> planes;
    if (spec.tile_width != 0 && spec.ripmaps) {
        Imf::TiledOutputPart part(file, picture);
        for (int y_level = 0; y_level < part.numYLevels(); ++y_level)
            for (int x_level = 0; x_level < part.numXLevels(); ++x_level) {
                const Imf::FrameBuffer buffer =
                    frame(spec, part.levelWidth(x_level), part.levelHeight(y_level), planes);
                part.setFrameBuffer(buffer);
                part.writeTiles(0, part.numXTiles(x_level) - 1, 0, part.numYTiles(y_level) - 1, x_level,
                                y_level);
            }
    } else if (spec.tile_width != 0) {
        Imf::TiledOutputPart part(file, picture);
        for (int level = 0; level < part.numLevels(); ++level) {
            const int width = part.levelWidth(level), height = part.levelHeight(level);
            const Imf::FrameBuffer buffer = frame(spec, width, height, planes);
            part.setFrameBuffer(buffer);
            part.writeTiles(0, part.numXTiles(level) - 1, 0, part.numYTiles(level) - 1, level);
        }
    } else {
        Imf::OutputPart part(file, picture);
        part.setFrameBuffer(frame(spec, spec.width, spec.height, planes));
        part.writePixels(spec.height);
    }
    if (spec.second_part && spec.deep_second_part) {
        // 0 to 3 samples a pixel: alpha and depth of the pattern.
        const std::size_t pixels =
            static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height);
        std::vector<unsigned> counts(pixels);
        std::vector<half*> alpha_at(pixels);
        std::vector<float*> depth_at(pixels);
        std::vector<half> alphas;
        std::vector<float> depths;
        for (std::size_t i = 0; i < pixels; ++i) counts[i] = static_cast<unsigned>(i % 4);
        alphas.resize(pixels * 3);
        depths.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i) {
            alpha_at[i] = &alphas[i * 3];
            depth_at[i] = &depths[i * 3];
            for (unsigned s = 0; s < counts[i]; ++s) {
                const int x = int(i % std::size_t(spec.width)), y = int(i / std::size_t(spec.width));
                alphas[i * 3 + s] = half(pattern(x, y, int(s)));
                depths[i * 3 + s] = 1.0f + float(s) + pattern(x, y, 7);
            }
        }
        const std::ptrdiff_t origin =
            static_cast<std::ptrdiff_t>(spec.x) + static_cast<std::ptrdiff_t>(spec.y) * spec.width;
        Imf::DeepFrameBuffer buffer;
        buffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts.data() - origin),
                                                 sizeof(unsigned),
                                                 sizeof(unsigned) * std::size_t(spec.width)));
        buffer.insert(
            "A", Imf::DeepSlice(Imf::HALF, reinterpret_cast<char*>(alpha_at.data() - origin), sizeof(half*),
                                sizeof(half*) * std::size_t(spec.width), sizeof(half)));
        buffer.insert(
            "Z", Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(depth_at.data() - origin), sizeof(float*),
                                sizeof(float*) * std::size_t(spec.width), sizeof(float)));
        Imf::DeepScanLineOutputPart part(file, other);
        part.setFrameBuffer(buffer);
        part.writePixels(spec.height);
    } else if (spec.second_part) {
        Imf::OutputPart part(file, other);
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

// An image OpenCV writes: `channels` of `depth`, the pattern scaled to the depth's range, with the
// encoder's `params`.
Sample opencv(const std::string& name, int width, int height, int depth, int channels,
              const std::vector<int>& params = {})
{
    return {name, [=](const fs::path& path) { write_random_image(path, width, height, depth, channels, params); }};
}

// Little-endian bytes of an integer.
std::string bytes(std::uint64_t value, int count)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

// Big-endian bytes of an integer (PNG).
std::string big_endian(std::uint64_t value, int count)
{
    std::string out = bytes(value, count);
    std::reverse(out.begin(), out.end());
    return out;
}

// The zlib stream of `data`.
std::string deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress");
    out.resize(size);
    return out;
}

// The zlib stream of the byte `first` followed by `count` bytes `fill`, without deflating them all:
// a block of 4 MiB deflated after a full flush (which forgets what came before) deflates to the
// same bytes every time, so it is deflated once and repeated.
std::string deflated_run(char first, char fill, std::uint64_t count)
{
    constexpr std::size_t block = std::size_t{1} << 22;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start");
    std::string out = "\x78\xda";  // zlib's header: deflate, 32 KiB window, best compression
    const auto deflate_some = [&](std::string data, int flush) {
        std::string part(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(part.data());
        stream.avail_out = static_cast<uInt>(part.size());
        const int result = deflate(&stream, flush);
        if (result != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
            throw std::runtime_error("zlib could not compress");
        part.resize(part.size() - stream.avail_out);
        return part;
    };
    const std::uint64_t total = count + 1;
    std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(total, block)), fill);
    start[0] = first;
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(start.data()),
                          static_cast<uInt>(start.size()));
    const std::uint64_t blocks = (total - start.size()) / block;
    const std::string run(block, fill);
    const std::string rest(static_cast<std::size_t>((total - start.size()) % block), fill);
    out += deflate_some(start, Z_FULL_FLUSH);
    if (blocks > 0) {
        const std::string repeated = deflate_some(run, Z_FULL_FLUSH);
        const uLong run_adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(run.data()),
                                        static_cast<uInt>(run.size()));
        for (std::uint64_t i = 0; i < blocks; ++i) {
            out += repeated;
            adler = adler32_combine(adler, run_adler, static_cast<z_off_t>(block));
        }
    }
    out += deflate_some(rest, Z_FINISH);
    adler = adler32_combine(adler,
                            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rest.data()),
                                    static_cast<uInt>(rest.size())),
                            static_cast<z_off_t>(rest.size()));
    deflateEnd(&stream);
    return out + big_endian(adler, 4);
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
    std::string type_name;  // "scanlineimage" or "tiledimage" (multi-part files; any file when set)
    std::uint32_t tile = 0;
    std::uint64_t chunk_count = 0;
    std::vector<std::string> names;  // the channels' names, in order, instead of B, G, R, C0000003...
    std::int64_t display_width = 0, display_height = 0;  // the display window, when not the data window
};

std::string crafted_header(const CraftedPart& part, bool multi_part, int index)
{
    // B, G and R (the image a reader makes), then C0000003, C0000004, ..., in the order of their names.
    std::vector<std::string> names = part.names;
    for (int c = 0; names.size() < static_cast<std::size_t>(part.channels); ++c) {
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
    const std::string display = part.display_width == 0
                                    ? window
                                    : bytes(0, 4) + bytes(0, 4) +
                                          bytes(static_cast<std::uint64_t>(part.display_width - 1), 4) +
                                          bytes(static_cast<std::uint64_t>(part.display_height - 1), 4);
    std::string header = attribute("channels", "chlist", list + '\0');
    if (multi_part) header += attribute("chunkCount", "int", bytes(part.chunk_count, 4));
    header += attribute("compression", "compression", std::string(1, static_cast<char>(part.compression))) +
              attribute("dataWindow", "box2i", window) + attribute("displayWindow", "box2i", display) +
              attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    if (multi_part) header += attribute("name", "string", "part" + std::to_string(index));
    header += attribute("pixelAspectRatio", "float", float_bytes(1.0f)) +
              attribute("screenWindowCenter", "v2f", float_bytes(0.0f) + float_bytes(0.0f)) +
              attribute("screenWindowWidth", "float", float_bytes(1.0f));
    if (part.tile != 0)
        header +=
            attribute("tiles", "tiledesc", bytes(part.tile, 4) + bytes(part.tile, 4) + std::string(1, '\0'));
    if (!part.type_name.empty()) header += attribute("type", "string", part.type_name);
    return header + '\0';
}

// A chunk of a crafted OpenEXR file: its bytes after the part number (a scan-line chunk's first line
// and size, then its data), and the entries of its part's chunk table that point at it.
struct CraftedChunk {
    int part = 0;
    std::vector<std::uint64_t> entries;
    std::string bytes;
};

// An OpenEXR file of the parts' headers (multi-part when more than one or `multi_part`), then their
// chunk offset tables, zeros but for the entries of `chunks`, which follow; a table of zeros is a
// hole in the file. Tables that take more than max_table_bytes in all are left out, and the chunks
// with them (the readers refuse those files before they read a chunk).
Sample crafted_exr(const std::string& name, const std::vector<CraftedPart>& parts, bool multi_part,
                   std::uint64_t max_table_bytes, const std::vector<CraftedChunk>& chunks = {})
{
    return {
        name, [=](const fs::path& path) {
            std::string file = std::string("\x76\x2f\x31\x01", 4) + bytes(2 | (multi_part ? 0x1000 : 0), 4);
            for (std::size_t i = 0; i < parts.size(); ++i)
                file += crafted_header(parts[i], multi_part, int(i));
            if (multi_part) file += '\0';
            std::ofstream out(path, std::ios::binary);
            out << file;
            std::uint64_t table = 0;
            for (const CraftedPart& part : parts) table += 8 * part.chunk_count;
            if (table > max_table_bytes || table == 0) return;
            // Where each chunk will be, and the tables with the entries that point at them.
            std::vector<std::map<std::uint64_t, std::uint64_t>> offsets(parts.size());
            std::uint64_t at = file.size() + table;
            for (const CraftedChunk& chunk : chunks) {
                for (const std::uint64_t entry : chunk.entries)
                    offsets[static_cast<std::size_t>(chunk.part)][entry] = at;
                at += chunk.bytes.size() + (multi_part ? 4 : 0);
            }
            for (std::size_t p = 0; p < parts.size(); ++p) {
                std::uint64_t written = 0;
                for (const auto& [entry, offset] : offsets[p]) {
                    out.seekp(static_cast<std::streamoff>(8 * (entry - written)), std::ios::cur);
                    out << bytes(offset, 8);
                    written = entry + 1;
                }
                out.seekp(static_cast<std::streamoff>(8 * (parts[p].chunk_count - written)), std::ios::cur);
            }
            for (const CraftedChunk& chunk : chunks)
                out << (multi_part ? bytes(static_cast<std::uint64_t>(chunk.part), 4) : "") << chunk.bytes;
            if (chunks.empty()) {  // the hole ends the file
                out.seekp(-1, std::ios::cur);
                out.put('\0');
            }
        }};
}

// A single-part scan-line file whose type attribute says tiled and which carries a tiles attribute,
// its version field without the tiled bit: `channels` float channels `width` wide in one 16-line
// ZIP chunk of zeros (OpenEXR's predictor turns zeros into a zero and 128s, which deflate to
// almost nothing).
Sample tiled_type_attribute(const std::string& name, int channels, std::int64_t width)
{
    CraftedPart part{channels, kFloat, width, 16, kZip, "tiledimage", 1, 1};
    const std::uint64_t size =
        static_cast<std::uint64_t>(width) * 16 * 4 * static_cast<std::uint64_t>(channels);
    const std::string data = deflated_run('\0', '\x80', size - 1);
    return crafted_exr(name, {part}, false, UINT64_MAX,
                       {{0, {0}, bytes(0, 4) + bytes(data.size(), 4) + data}});
}

// `chunks` DWAA chunks of 32 lines `width` wide, each OpenEXR's own chunk of zeros in a half
// channel R and `channels` - 1 half channels c0000.A, c0001.A, ... (run-length coded, as DWAA codes
// an alpha): a few kilobytes each, whatever they decode to. OpenEXR writes the first chunk (every
// line and channel from one line of zeros), which is repeated.
Sample repeated_dwaa(const std::string& name, int width, int chunks, int channels)
{
    return {name, [=](const fs::path& path) {
                namespace Imf = OPENEXR_IMF_NAMESPACE;
                Imf::Header header(width, chunks * 32);
                header.compression() = Imf::DWAA_COMPRESSION;
                std::vector<std::string> names = {"R"};
                for (int c = 0; c + 1 < channels; ++c) {
                    const std::string number = std::to_string(c);
                    names.push_back("c" + std::string(4 - std::min<std::size_t>(4, number.size()), '0') +
                                    number + ".A");
                }
                std::vector<half> zeros(static_cast<std::size_t>(width), half(0.0f));
                Imf::FrameBuffer buffer;
                for (const std::string& channel : names) {
                    header.channels().insert(channel, Imf::Channel(Imf::HALF));
                    buffer.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(zeros.data()),
                                                      sizeof(half), 0));
                }
                {
                    Imf::OutputFile file(path.c_str(), header);
                    file.setFrameBuffer(buffer);
                    file.writePixels(32);
                }  // the other chunks' entries stay 0
                std::ifstream in(path, std::ios::binary);
                const std::string written{std::istreambuf_iterator<char>(in), {}};
                in.close();
                // The chunk is last, right after the table, where the table's first entry points.
                std::uint64_t first = 0;
                const std::size_t table_at = [&] {
                    for (std::size_t at = 0; at + 8 * std::size_t(chunks) <= written.size(); ++at) {
                        std::uint64_t entry = 0;
                        std::memcpy(&entry, &written[at], 8);
                        if (entry == at + 8 * std::size_t(chunks) && entry < written.size()) return at;
                    }
                    throw std::runtime_error("no chunk table in " + path.string());
                }();
                std::memcpy(&first, &written[table_at], 8);
                const std::string chunk = written.substr(first);
                std::string file = written.substr(0, table_at);
                for (int i = 0; i < chunks; ++i) file += bytes(first + std::uint64_t(i) * chunk.size(), 8);
                for (int i = 0; i < chunks; ++i) file += bytes(std::uint64_t(i) * 32, 4) + chunk.substr(4);
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << file;
            }};
}

// An image file as `sample` writes it, cut to half its length.
Sample cut(const Sample& sample)
{
    return {"cut-" + sample.name, [sample](const fs::path& path) {
                sample.write(path);
                fs::resize_file(path, fs::file_size(path) / 2);
            }};
}

// A PNG chunk: its length, type, data and CRC.
std::string png_chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    return big_endian(data.size(), 4) + body +
           big_endian(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()),
                            static_cast<uInt>(body.size())),
                      4);
}

// A PNG of width x height pixels of `bits` and `colour_type`, its chunks before the image data
// `before` and its unfiltered rows `rows`.
void write_png(const fs::path& path, int width, int height, int bits, int colour_type,
               const std::string& before, const std::string& rows)
{
    const std::string header = big_endian(std::uint64_t(width), 4) + big_endian(std::uint64_t(height), 4) +
                               char(bits) + char(colour_type) + std::string(3, '\0');
    std::ofstream out(path, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n"
        << png_chunk("IHDR", header) << before << png_chunk("IDAT", deflated(rows)) << png_chunk("IEND", "");
}

// A grey and alpha PNG (8 or 16 bits, which OpenCV does not write), its rows unfiltered.
Sample grey_alpha_png(const std::string& name, int width, int height, int bits)
{
    return {name, [=](const fs::path& path) {
                std::string rows;
                for (int y = 0; y < height; ++y) {
                    rows += '\0';
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 2; ++c) rows += big_endian(uint_pattern(x, y, c), bits / 8);
                }
                write_png(path, width, height, bits, 4, "", rows);
            }};
}

// An 8-bit palette PNG of `colours` (a grey ramp) whose pixels' indices are `index(x, y)`.
template <typename Index>
void write_indexed_png(const fs::path& path, int width, int height, int colours, Index index)
{
    std::string palette;
    for (int i = 0; i < colours; ++i) palette += std::string(3, char(i * 255 / std::max(colours - 1, 1)));
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) rows += char(index(x, y));
    }
    write_png(path, width, height, 8, 3, png_chunk("PLTE", palette), rows);
}

// An 8-bit palette PNG of 4 colours whose pixels' indices run to 255, past the palette, or only
// the last pixel of each row past it (libpng looks at every index of a row but its last).
Sample palette_index_past_palette_png(const std::string& name, bool at_row_ends)
{
    return {name, [=](const fs::path& path) {
                const int side = 16;
                write_indexed_png(path, side, side, 4, [&](int x, int y) {
                    return !at_row_ends ? y * side + x : x == side - 1 ? 4 + y : (x + y) % 4;
                });
            }};
}

// A JPEG marker segment.
}  // namespace

std::string jpeg_segment(char marker, const std::string& data)
{
    return std::string("\xff") + marker + big_endian(data.size() + 2, 2) + data;
}

namespace {

// A progressive JPEG of 8-bit colour, `side` x `side`, made of nothing but `scans` DC scans of
// all three components with no data (or `data`): each one a marker and 12 bytes, which libjpeg
// decodes over every block of the image (Huffman-coded, warning that its data ended early;
// arithmetic-coded, as zeros, without a word).
Sample empty_dc_scans(const std::string& name, int side, std::int64_t scans, bool arithmetic = false,
                      const std::string& scan_data = "")
{
    return {name, [=](const fs::path& path) {
                const auto segment = jpeg_segment;
                std::string components;
                for (char id = 1; id <= 3; ++id) components += std::string{id, '\x11', '\0'};
                std::string file = "\xff\xd8" +
                                   segment('\xdb', std::string(1, '\0') + std::string(64, '\x01')) +
                                   segment(arithmetic ? '\xca' : '\xc2',
                                           '\x08' + big_endian(std::uint64_t(side), 2) +
                                               big_endian(std::uint64_t(side), 2) + '\x03' + components);
                // Huffman: a DC table of one code, a 1-bit code for a difference of 0 (arithmetic
                // coding's conditioning tables are its defaults).
                if (!arithmetic)
                    file += segment('\xc4', std::string(1, '\0') + '\x01' + std::string(15, '\0') + '\0');
                const std::string scan =
                    segment('\xda', std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10)) + scan_data;
                std::ofstream out(path, std::ios::binary);
                out << file;
                for (std::int64_t i = 0; i < scans; ++i) out << scan;
                out << "\xff\xd9";
            }};
}

}  // namespace

std::string zero_progression(int width, int height, const std::vector<ProgressiveScan>& scans,
                             const std::string& before_each_scan)
{
    const std::uint64_t run_code_bits = before_each_scan.rfind("\xff\xc4", 0) == 0 ? 8 : 1;
    const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * std::uint64_t((height + 7) / 8);
    // Bits padded with ones to a byte.
    const auto zero_bits = [](std::uint64_t count) {
        return std::string(count / 8, '\0') + (count % 8 != 0 ? std::string(1, char(0xff >> (count % 8))) : "");
    };
    std::string file =
        "\xff\xd8" + jpeg_segment('\xdb', std::string(1, '\0') + std::string(64, '\x01')) +
        jpeg_segment('\xc2', '\x08' + big_endian(std::uint64_t(height), 2) + big_endian(std::uint64_t(width), 2) +
                                 '\x01' + std::string("\x01\x11\x00", 3)) +
        // A DC table of one 1-bit code, a difference of 0; an AC table of one 1-bit code, a run of
        // 2^14 ends of block (its 14 extra bits 0).
        jpeg_segment('\xc4', std::string(1, '\0') + '\x01' + std::string(15, '\0') + '\0') +
        jpeg_segment('\xc4', std::string(1, '\x10') + '\x01' + std::string(15, '\0') + '\xe0');
    for (const ProgressiveScan& scan : scans) {
        // A DC scan: a code or a refinement bit a block; an AC scan: runs of 2^14 blocks, 15 bits each.
        const std::uint64_t bits = scan.first == 0 ? blocks : (blocks + 16383) / 16384 * (run_code_bits + 14);
        file += before_each_scan + jpeg_segment('\xda', std::string("\x01\x01\x00", 3) + char(scan.first) + char(scan.last) +
                                          char(scan.ah * 16 + scan.al)) +
                zero_bits(bits);
    }
    return file + "\xff\xd9";
}

std::string table_of_256_codes()
{
    std::string counts(16, '\0');
    counts[7] = char(255);
    counts[8] = 1;
    std::string symbols(1, '\xe0');
    for (int s = 0; s < 256; ++s)
        if (s != 0xe0) symbols += char(s);
    return jpeg_segment('\xc4', '\x10' + counts + symbols);
}

std::vector<ProgressiveScan> progression_of_85_scans()
{
    std::vector<ProgressiveScan> scans = {{0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) scans.push_back({k, k, 0, 1});
    for (int k = 1; k < 64; k += 3) scans.push_back({k, k + 2, 1, 0});
    return scans;
}

namespace {

// A progressive grey JPEG, `side` x `side`, of one DC scan and then `scans` AC scans that each
// give every block's coefficients 1 to 63 anew, as zeros (legal scans).
Sample repeated_ac_scans(const std::string& name, int side, std::int64_t scans)
{
    return {name, [=](const fs::path& path) {
                std::vector<ProgressiveScan> all = {{0, 0, 0, 0}};
                all.insert(all.end(), std::size_t(scans), ProgressiveScan{1, 63, 0, 0});
                std::ofstream(path, std::ios::binary) << zero_progression(side, side, all);
            }};
}

// A legal progression of a grey JPEG that sends each coefficient's every bit in a scan of its own
// (jpegtran's scripts can): 11 bits of 64 coefficients, 704 scans.
std::vector<ProgressiveScan> every_bit_of_each_coefficient()
{
    std::vector<ProgressiveScan> scans;
    for (int bit = 10; bit >= 0; --bit)
        for (int k = 0; k < 64; ++k) scans.push_back({k, k, bit == 10 ? 0 : bit + 1, bit});
    return scans;
}

// An arithmetic-coded progressive grey JPEG datastream, width x height, of a DC scan of one byte
// and `scans` AC scans with no data at all (libjpeg writes such scans for a few blocks).
std::string arithmetic_empty_scans(int width, int height, int scans)
{
    std::string file =
        "\xff\xd8" + jpeg_segment('\xdb', std::string(1, '\0') + std::string(64, '\x01')) +
        jpeg_segment('\xca', '\x08' + big_endian(std::uint64_t(height), 2) + big_endian(std::uint64_t(width), 2) +
                                 '\x01' + std::string("\x01\x11\x00", 3)) +
        jpeg_segment('\xda', std::string("\x01\x01\x00\x00\x00\x00", 6)) + std::string(1, '\0');
    for (int i = 0; i < scans; ++i) file += jpeg_segment('\xda', std::string("\x01\x01\x00\x01\x3f\x00", 6));
    return file + "\xff\xd9";
}

// A JPEG file of `datastream`.
Sample jpeg_datastream(const std::string& name, const std::string& datastream)
{
    return {name, [=](const fs::path& path) { std::ofstream(path, std::ios::binary) << datastream; }};
}

// `sample` cut to half its length, its end-of-image marker put back after.
Sample cut_with_end_marker(const Sample& sample)
{
    return {"cut-ended-" + sample.name, [sample](const fs::path& path) {
                sample.write(path);
                fs::resize_file(path, fs::file_size(path) / 2);
                std::ofstream(path, std::ios::binary | std::ios::app) << "\xff\xd9";
            }};
}

// A TIFF of one strip holding the JPEG datastream `jpeg` writes (grey or YCbCr), width x height.
Sample jpeg_in_tiff(const std::string& name, const Sample& jpeg, int width, int height, bool grey)
{
    return {name, [=](const fs::path& path) {
                jpeg.write(path);
                std::ifstream in(path, std::ios::binary);
                const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                write_jpeg_datastream_tiff(path, bytes, width, height,
                                           grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_YCBCR);
            }};
}

// `sample`, a JPEG file, with `count` stray bytes before its end-of-image marker.
Sample stray_bytes_before_end(const Sample& sample, int count)
{
    return {"stray-bytes-" + sample.name, [=](const fs::path& path) {
                sample.write(path);
                std::ifstream in(path, std::ios::binary);
                std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                in.close();
                bytes.insert(bytes.size() - 2, std::string(std::size_t(count), '\x5a'));
                std::ofstream(path, std::ios::binary) << bytes;
            }};
}

Sample jpeg_tiff(const std::string& name, const JpegTiffSpec& spec)
{
    return {name, [spec](const fs::path& path) {
                write_jpeg_tiff(path, spec);
            }};
}

// A JPEG file libjpeg writes.
Sample libjpeg(const std::string& name, const JpegSpec& spec)
{
    return {name, [spec](const fs::path& path) {
                write_libjpeg_file(path, spec);
            }};
}

// A field of a crafted TIFF's directory: its values' little-endian bytes, in the entry when they
// fit in 4, else after the directory.
struct TiffField {
    std::uint16_t tag;
    std::uint16_t type;  // 3 short, 4 long
    std::uint32_t count;
    std::string values;
};

TiffField tiff_field(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint32_t>& values)
{
    TiffField field{tag, type, static_cast<std::uint32_t>(values.size()), ""};
    for (const std::uint32_t value : values) field.values += bytes(value, type == 3 ? 2 : 4);
    return field;
}

// A little-endian classic TIFF of one directory, whose fields `fields(data_at)` gives (sorted by tag)
// for its data written at `data_at`, after the directory and the values that did not fit in it.
void write_crafted_tiff(const fs::path& path, const std::function<std::vector<TiffField>(std::uint32_t)>& fields,
                        const std::string& data)
{
    const auto layout = [&](std::uint32_t data_at) {
        const std::vector<TiffField> entries = fields(data_at);
        std::string directory = bytes(entries.size(), 2), values;
        const std::uint32_t values_at = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
        for (const TiffField& entry : entries) {
            directory += bytes(entry.tag, 2) + bytes(entry.type, 2) + bytes(entry.count, 4);
            if (entry.values.size() <= 4) {
                directory += entry.values + std::string(4 - entry.values.size(), '\0');
            } else {
                directory += bytes(values_at + values.size(), 4);
                values += entry.values + std::string(entry.values.size() % 2, '\0');
            }
        }
        return std::string("II*\0", 4) + bytes(8, 4) + directory + bytes(0, 4) + values;
    };
    const std::string head = layout(0);  // as long whatever the data's offset
    std::ofstream out(path, std::ios::binary);
    out << layout(static_cast<std::uint32_t>(head.size())) << data;
}

// A grey TIFF of 64-bit float samples, deflated in strips of 64 rows that all point at the one
// strip of zeros: a few kilobytes for `side` x `side`.
Sample float64_tiff(const std::string& name, int side)
{
    return {name, [=](const fs::path& path) {
                const std::uint32_t rows = 64;
                const std::uint32_t strips = (static_cast<std::uint32_t>(side) + rows - 1) / rows;
                const std::string strip = deflated(std::string(std::size_t(side) * rows * 8, '\0'));
                const auto fields = [&](std::uint32_t strip_at) {
                    return std::vector<TiffField>{
                        tiff_field(256, 4, {std::uint32_t(side)}), tiff_field(257, 4, {std::uint32_t(side)}),
                        tiff_field(258, 3, {64}), tiff_field(259, 3, {8}), tiff_field(262, 3, {1}),
                        tiff_field(273, 4, std::vector<std::uint32_t>(strips, strip_at)), tiff_field(277, 3, {1}),
                        tiff_field(278, 4, {rows}),
                        tiff_field(279, 4, std::vector<std::uint32_t>(strips, std::uint32_t(strip.size()))),
                        tiff_field(284, 3, {1}), tiff_field(339, 3, {3})};
                };
                write_crafted_tiff(path, fields, strip);
            }};
}

// The fields, in tag order, that lay out a crafted TIFF's data in strips of `rows` rows, or in
// tiles of `rows` x `rows` pixels where `tiled`, at `offsets` and of `counts` bytes, with
// SamplesPerPixel `samples` and, unless it is 0, PlanarConfiguration `planar` among them.
std::vector<TiffField> block_layout_fields(bool tiled, std::uint32_t rows, std::uint32_t samples, std::uint32_t planar,
                                           const std::vector<std::uint32_t>& offsets,
                                           const std::vector<std::uint32_t>& counts)
{
    std::vector<TiffField> f;
    if (!tiled) f.push_back(tiff_field(273, 4, offsets));
    f.push_back(tiff_field(277, 3, {samples}));
    if (!tiled) {
        f.push_back(tiff_field(278, 4, {rows}));
        f.push_back(tiff_field(279, 4, counts));
    }
    if (planar != 0) f.push_back(tiff_field(284, 3, {planar}));
    if (tiled) {
        f.push_back(tiff_field(322, 4, {rows}));
        f.push_back(tiff_field(323, 4, {rows}));
        f.push_back(tiff_field(324, 4, offsets));
        f.push_back(tiff_field(325, 4, counts));
    }
    return f;
}

// A grey JPEG-compressed TIFF, width x height, in strips of `block_height` rows (`tile_side` 0) or
// in tiles, all of whose strips or tiles point at the one JPEG datastream `block` (of a block's
// size): a few bytes a block.
Sample repeated_jpeg_block_tiff(const std::string& name, std::uint32_t width, std::uint32_t height,
                                std::uint32_t block_height, std::uint32_t tile_side, const std::string& block)
{
    return {name, [=](const fs::path& path) {
                const std::uint32_t across = tile_side == 0 ? 1 : (width + tile_side - 1) / tile_side;
                const std::uint32_t rows = tile_side == 0 ? block_height : tile_side;
                const std::size_t count = std::size_t(across) * ((height + rows - 1) / rows);
                const auto fields = [&](std::uint32_t block_at) {
                    const std::vector<std::uint32_t> offsets(count, block_at), sizes(count, std::uint32_t(block.size()));
                    std::vector<TiffField> f = {tiff_field(256, 4, {width}), tiff_field(257, 4, {height}),
                                                tiff_field(258, 3, {8}),     tiff_field(259, 3, {7}),
                                                tiff_field(262, 3, {1})};
                    const std::vector<TiffField> layout = block_layout_fields(tile_side != 0, rows, 1, 0, offsets, sizes);
                    f.insert(f.end(), layout.begin(), layout.end());
                    return f;
                };
                write_crafted_tiff(path, fields, block);
            }};
}

// An 8-bit grey TIFF of `samples` samples a pixel (its colour's and extra ones), deflated: `width` x
// `height` in one strip, or 1x1 in a `tile` x `tile` tile, whose data are the zeros of its first row
// (of 4 MiB at most).
Sample many_samples_tiff(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                         std::uint32_t tile = 0)
{
    return {name, [=](const fs::path& path) {
                const std::uint32_t row = (tile != 0 ? tile : width) * samples;
                const std::string data = deflated(std::string(std::min<std::uint32_t>(row, 4 << 20), '\0'));
                const auto fields = [&](std::uint32_t data_at) {
                    std::vector<TiffField> f = {tiff_field(256, 4, {tile != 0 ? 1 : width}),
                                                tiff_field(257, 4, {tile != 0 ? 1 : height}),
                                                tiff_field(258, 3, {8}),
                                                tiff_field(259, 3, {8}),
                                                tiff_field(262, 3, {1})};
                    if (tile == 0) f.push_back(tiff_field(273, 4, {data_at}));
                    f.push_back(tiff_field(277, 3, {samples}));
                    if (tile == 0) {
                        f.push_back(tiff_field(278, 4, {height}));
                        f.push_back(tiff_field(279, 4, {std::uint32_t(data.size())}));
                    }
                    f.push_back(tiff_field(284, 3, {1}));
                    if (tile != 0)
                        for (const auto& [tag, value] : std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                                 {322, tile}, {323, tile}, {324, data_at}, {325, std::uint32_t(data.size())}})
                            f.push_back(tiff_field(tag, 4, {value}));
                    return f;
                };
                write_crafted_tiff(path, fields, data);
            }};
}

// An uncompressed 8-bit TIFF of width x height, grey or RGB in planes of their own, in strips of
// `block` rows or tiles of `block` x `block` pixels, whose block `short_block` states 4 bytes fewer
// than its rows need (its rows' bytes all stored, before the next block's).
Sample short_block_tiff(const std::string& name, std::uint32_t width, std::uint32_t height, bool planes, bool tiled,
                        std::uint32_t block, std::uint32_t short_block)
{
    return {name, [=](const fs::path& path) {
                const std::uint32_t samples = planes ? 3 : 1;
                const std::uint32_t across = tiled ? (width + block - 1) / block : 1;
                const std::uint32_t down = (height + block - 1) / block;
                std::vector<std::uint32_t> sizes;
                for (std::uint32_t plane = 0; plane < samples; ++plane)
                    for (std::uint32_t row = 0; row < down; ++row)
                        for (std::uint32_t column = 0; column < across; ++column)
                            sizes.push_back(tiled ? block * block : width * std::min(block, height - row * block));
                std::string data;
                for (std::size_t i = 0; i < sizes.size(); ++i)
                    for (std::uint32_t b = 0; b < sizes[i]; ++b) data += static_cast<char>(i * 40 + b);
                std::vector<std::uint32_t> offsets, counts = sizes;
                counts.at(short_block) -= 4;
                const auto fields = [&](std::uint32_t data_at) {
                    offsets.clear();
                    for (const std::uint32_t size : sizes) offsets.push_back(data_at), data_at += size;
                    std::vector<TiffField> f = {tiff_field(256, 4, {width}), tiff_field(257, 4, {height}),
                                                tiff_field(258, 3, std::vector<std::uint32_t>(samples, 8)),
                                                tiff_field(259, 3, {1}), tiff_field(262, 3, {planes ? 2u : 1u})};
                    const std::vector<TiffField> layout =
                        block_layout_fields(tiled, block, samples, planes ? 2 : 1, offsets, counts);
                    f.insert(f.end(), layout.begin(), layout.end());
                    return f;
                };
                write_crafted_tiff(path, fields, data);
            }};
}

// A TIFF libtiff writes (`spec`), then its first directory's field `tag` stated with `count` values
// (its values where they were), or when `value` is given, that one value.
Sample tiff_with_field(const std::string& name, const TiffSpec& spec, std::uint16_t tag, std::uint32_t count,
                       std::optional<std::uint16_t> value = std::nullopt)
{
    return {name, [=](const fs::path& path) {
                write_tiff(path, spec);
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                const auto number = [&](std::uint32_t at, int size) {
                    std::uint32_t v = 0;
                    file.seekg(at);
                    file.read(reinterpret_cast<char*>(&v), size);  // libtiff wrote this machine's order
                    return v;
                };
                const std::uint32_t directory = number(4, 4);
                const std::uint32_t entries = number(directory, 2);
                for (std::uint32_t i = 0; i < entries; ++i) {
                    const std::uint32_t entry = directory + 2 + i * 12;
                    if (number(entry, 2) != tag) continue;
                    file.seekp(entry + 4);
                    file.write(reinterpret_cast<const char*>(&count), 4);
                    if (value) file.write(reinterpret_cast<const char*>(&*value), 2);
                    return;
                }
                throw std::runtime_error("no field " + std::to_string(tag) + " in " + path.string());
            }};
}

// An 8x8 half RGBA EXR whose compression attribute states `compression` (a number OpenEXR may
// not know yet), its data ZIP's.
Sample exr_stating_compression(const std::string& name, int compression)
{
    return {name, [=](const fs::path& path) {
                write_exr(path, {8, 8, rgba_channels(kHalf, true), kZip});
                std::string file;
                {
                    std::ifstream in(path, std::ios::binary);
                    file.assign(std::istreambuf_iterator<char>(in), {});
                }
                const std::string attribute = std::string("compression\0compression\0", 24) + bytes(1, 4);
                const std::size_t at = file.find(attribute);
                if (at == std::string::npos)
                    throw std::runtime_error("no compression attribute in " + path.string());
                file[at + attribute.size()] = static_cast<char>(compression);
                std::ofstream(path, std::ios::binary) << file;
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

void write_random_image(const fs::path& path, int width, int height, int depth, int channels,
                        const std::vector<int>& params)
{
    cv::Mat image(height, width, CV_MAKETYPE(depth, channels));
    cv::randu(image, 0, depth == CV_16U ? 65536 : 256);
    if (!cv::imwrite(path.string(), image, params)) throw std::runtime_error("cannot write " + path.string());
}

void write_palette_png(const fs::path& path, int width, int height)
{
    write_indexed_png(path, width, height, 256, [](int x, int y) { return (x * 7 + y * 13) % 256; });
}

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
    ExrSpec ripmaps{37, 23, rgba_channels(kHalf, true), kZip, 0, 0, 16, 16};
    ripmaps.ripmaps = true;
    samples.push_back(exr("tiled-ripmaps.exr", ripmaps));
    samples.push_back(
        exr("two-parts.exr", {19, 11, rgba_channels(kHalf, true), kZip, 0, 0, 0, 0, false, false, true}));
    ExrSpec flat_then_deep{19, 11, rgba_channels(kHalf, true), kZip, 0, 0, 0, 0, false, false, true};
    flat_then_deep.deep_second_part = true;
    samples.push_back(exr("flat-then-deep.exr", flat_then_deep));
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
    samples.push_back(tiff("jpeg-grey.tif", {37, 23, 8, 1, 8, 0, 7}));
    samples.push_back(tiff("jpeg-rgb.tif", {37, 23, 8, 3, 16, 0, 7}));
    for (const int depth : {CV_8U, CV_16U})
        for (const int channels : {1, 3, 4})
            samples.push_back(opencv(
                "png-" + std::to_string(depth == CV_8U ? 8 : 16) + "-" + std::to_string(channels) + ".png",
                33, 17, depth, channels));
    samples.push_back(grey_alpha_png("png-8-2.png", 33, 17, 8));
    samples.push_back(grey_alpha_png("png-16-2.png", 33, 17, 16));
    samples.push_back(opencv("grey.jpg", 33, 17, CV_8U, 1));
    samples.push_back(opencv("colour.jpeg", 33, 17, CV_8U, 3));
    samples.push_back(opencv("progressive.jpg", 70, 45, CV_8U, 3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    // Arithmetic-coded: sequential, progressive, every bit in a scan of its own (Huffman-coded too),
    // and flat grey 8x8, progressive, some of whose scans libjpeg writes with no data.
    samples.push_back(libjpeg("arithmetic.jpg", {70, 45, 3, false, false, true}));
    samples.push_back(libjpeg("arithmetic-progressive.jpg",
                              {70, 45, 3, false, false, true, JpegSpec::kStandardProgression}));
    samples.push_back(
        libjpeg("arithmetic-every-bit.jpg", {70, 45, 3, false, false, true, JpegSpec::kEveryBit}));
    samples.push_back(libjpeg("every-bit.jpg", {70, 45, 3, false, false, false, JpegSpec::kEveryBit}));
    samples.push_back(
        libjpeg("arithmetic-flat-8.jpg", {8, 8, 1, false, true, true, JpegSpec::kStandardProgression}));
    return samples;
}

std::vector<Sample> large_legal_samples()
{
    return {
        tiff("strip-1920x1080.tif", {1920, 1080, 8, 3, 65536}),
        exr("rgba-3840x2160-piz.exr", {3840, 2160, rgba_channels(kHalf, true), kPiz}),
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
    // A valid part of 8x8 half BGR, uncompressed (a chunk a line), before a part of 1x1 tiles
    // whose chunk table is zeros, which OpenEXR's C++ library rebuilds by reading the file.
    const CraftedPart first_part{3, kHalf, 8, 8, kNone, "scanlineimage", 0, 8};
    std::vector<CraftedChunk> first_chunks;
    for (std::uint64_t y = 0; y < 8; ++y)
        first_chunks.push_back({0, {y}, bytes(y, 4) + bytes(48, 4) + std::string(48, '\x38')});
    const std::int64_t tall_tiles = scaled(16777000);
    // (Parts share their display window.)
    const CraftedPart tall_tiled{
        1, kHalf, 1, tall_tiles, kNone, "tiledimage", 1, static_cast<std::uint64_t>(tall_tiles), {}, 8, 8};
    // RGBA float whose chunk table points at one chunk that is not ZIP data.
    const std::int64_t bogus_height = scaled(4096);
    const CraftedPart bogus{4,
                            kFloat,
                            scaled(32768),
                            bogus_height,
                            kZip,
                            "",
                            0,
                            static_cast<std::uint64_t>((bogus_height + 15) / 16),
                            {"A", "B", "G", "R"}};
    std::vector<std::uint64_t> every_entry(bogus.chunk_count);
    for (std::uint64_t i = 0; i < every_entry.size(); ++i) every_entry[i] = i;
    const std::string bogus_chunk = bytes(0, 4) + bytes(64, 4) + std::string(64, '\xab');
    const std::string costly_tiff = scale.sides < 1 ? "" : "passes over every coefficient";
    // Cut files, of some size, so that half of them leaves rows out.
    const Sample jpeg = opencv("colour-256.jpg", 256, 256, CV_8U, 3);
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
        {tiled_type_attribute("tiled-type-900.exr", 900, scaled(32768)),
         "needs " + std::to_string(wide_bytes * 900) + " bytes for a chunk"},
        {tiled_type_attribute("tiled-type-300.exr", 300, scaled(32768)),
         "needs " + std::to_string(wide_bytes * 300) + " bytes for a chunk"},
        {crafted_exr("tiles-of-zero-table.exr", {first_part, tall_tiled}, true, tables, first_chunks),
         "chunk table"},
        // 1024 chunks at every scale: their number is what costs.
        {repeated_dwaa("dwaa-1024-chunks.exr", static_cast<int>(scaled(1024)), 1024,
                       static_cast<int>(scaled_by(scale.channels, 4096))),
         "decompress"},
        {crafted_exr("bogus-chunk.exr", {bogus}, false, tables, {{0, every_entry, bogus_chunk}}),
         "Error reading pixel data"},
        {float64_tiff("float64.tif", static_cast<int>(scaled(8192))), "sample format"},
        {empty_dc_scans("dc-scans-20000.jpg", static_cast<int>(scaled(4096)), scaled(20000)),
         "holds no data"},
        {empty_dc_scans("dc-scans-60000.jpg", static_cast<int>(scaled(4096)), scaled(60000)),
         "holds no data"},
        {empty_dc_scans("dc-scans-499.jpg", static_cast<int>(scaled(11585)), 499), "holds no data"},
        {repeated_ac_scans("ac-scans-1000.jpg", static_cast<int>(scaled(4096)), 1000),
         "passes over every coefficient"},
        {repeated_ac_scans("ac-scans-5000.jpg", static_cast<int>(scaled(4096)), 5000),
         "passes over every coefficient"},
        // Arithmetic-coded: DC scans with no data (a 246-byte file of 11585x11585), and 1000 DC
        // scans of one byte each.
        {empty_dc_scans("arithmetic-dc-scans-10.jpg", static_cast<int>(scaled(11585)), 10, true),
         "holds no data"},
        {empty_dc_scans("arithmetic-dc-scans-1000.jpg", static_cast<int>(scaled(4096)), 1000, true,
                        std::string(1, '\0')),
         "passes over every coefficient"},
        // JPEG inside TIFF: 256x193 YCbCr 2x2 in strips of 64 rows, strip 1 damaged; a strip of
        // scans that ask more work than an image may.
        {jpeg_tiff("jpeg-tiff-cut-strip.tif", {256, 193, 6, 2, 2, 64, 0, JpegTiffSpec::kCut}),
         "the JPEG data of its TIFF strip 1 ends before its end-of-image marker"},
        {jpeg_tiff("jpeg-tiff-end-marker.tif", {256, 193, 6, 2, 2, 64, 0, JpegTiffSpec::kEndMarker}),
         "the JPEG data of its TIFF strip 1 is corrupt"},
        {jpeg_tiff("jpeg-tiff-zeroed-third.tif", {256, 193, 6, 2, 2, 64, 0, JpegTiffSpec::kZeroedThird}),
         "the JPEG data of its TIFF strip 1 is corrupt"},
        // 300 AC scans each sending coefficients 1 to 63 anew, over every block: more passes than
        // an image may ask, at any size.
        {jpeg_in_tiff("jpeg-tiff-ac-scans-300.tif",
                      repeated_ac_scans("ac-scans.jpg", static_cast<int>(scaled(8192)), 300),
                      static_cast<int>(scaled(8192)), static_cast<int>(scaled(8192)), true),
         "passes over every coefficient"},
        // Scans each costing more than their coefficients (their headers, tables and blocks
        // visited): a TIFF of 4096 strips (and one of 16x16 tiles) all pointing at one datastream of
        // 704 scans, a legal progression; the same tiles of a DC scan and 1000 arithmetic-coded
        // scans of no data, each over a few blocks; a whole JPEG of that progression of 11585x11585,
        // and of 1000 arithmetic-coded DC scans of one byte each (15 KB). (The TIFFs of 704 scans at
        // smaller sides ask less than the most any image may: read.)
        {repeated_jpeg_block_tiff("jpeg-tiff-strips-704-scans.tif", std::uint32_t(scaled(4096)),
                                  std::uint32_t(scaled(4096)) * 8, 8, 0,
                                  zero_progression(static_cast<int>(scaled(4096)), 8, every_bit_of_each_coefficient())),
         costly_tiff},
        {repeated_jpeg_block_tiff("jpeg-tiff-tiles-704-scans.tif", std::uint32_t(scaled(8192)),
                                  std::uint32_t(scaled(8192)), 0, 16,
                                  zero_progression(16, 16, every_bit_of_each_coefficient())),
         costly_tiff},
        {repeated_jpeg_block_tiff("jpeg-tiff-tiles-arithmetic-empty-scans.tif", std::uint32_t(scaled(8192)),
                                  std::uint32_t(scaled(16384)), 0, 16, arithmetic_empty_scans(16, 16, 1000)),
         "passes over every coefficient"},
        // 16x16 tiles all pointing at one conforming progression of 85 scans each bringing a table
        // of 256 codes (their headers cost, not their blocks), and at one of 2 scans each after 32
        // KB of comment (its bytes cost; read, at a size whose frame every reader holds within the
        // bounds). (Smaller, the first is read too.)
        {repeated_jpeg_block_tiff("jpeg-tiff-tiles-85-scans-of-tables.tif", std::uint32_t(scaled(8192)),
                                  std::uint32_t(scaled(8192)), 0, 16,
                                  zero_progression(16, 16, progression_of_85_scans(), table_of_256_codes())),
         costly_tiff},
        {repeated_jpeg_block_tiff("jpeg-tiff-tiles-comments.tif", std::uint32_t(scaled(1024)),
                                  std::uint32_t(scaled(1024)), 0, 16,
                                  zero_progression(16, 16, {{0, 0, 0, 0}, {1, 63, 0, 0}},
                                                   jpeg_segment('\xfe', std::string(32768, 'c')))),
         ""},
        // The every-bit progression of 11585x11585 grey asks more than the most any image may;
        // a quarter of its sides is read.
        {jpeg_datastream("every-bit-of-each-coefficient.jpg",
                         zero_progression(static_cast<int>(scaled(11585)), static_cast<int>(scaled(11585)),
                                          every_bit_of_each_coefficient())),
         costly_tiff},
        {empty_dc_scans("arithmetic-dc-scans-1000-11585.jpg", static_cast<int>(scaled(11585)), 1000, true,
                        std::string(1, '\0')),
         "passes over every coefficient"},
        {stray_bytes_before_end(libjpeg("colour-256.jpg", {256, 256}), 6), ""},
        {cut(jpeg), "cut short"},
        {cut_with_end_marker(jpeg), "JPEG data is corrupt"},
        {cut(exr("half-rgba-64.exr", {64, 64, rgba_channels(kHalf, true), kZip})),
         "the file ends before its data"},
        {cut(tiff("strips-64.tif", {64, 64, 8, 3, 8})), "libtiff could not read"},
        // TIFF tables of strips short of the image (libtiff fills them with zeros, which read the
        // file's header as pixels), a colour map missing (libtiff reads the indices as grey), no
        // directory.
        {tiff_with_field("strip-offsets-4-of-6.tif", {16, 12, 8, 3, 2}, 273, 4),
         "damaged: Incorrect count for \"StripOffsets\"; tag ignored"},
        {tiff_with_field("strip-byte-counts-5-of-6.tif", {16, 12, 8, 3, 2}, 279, 5),
         "damaged: Incorrect count for \"StripByteCounts\"; tag ignored"},
        {tiff_with_field("palette-without-colour-map.tif", {16, 12, 8, 1, 2}, 262, 1, PHOTOMETRIC_PALETTE),
         "its TIFF palette image has no colour map"},
        {{"header-only.tif", [](const fs::path& path) { std::ofstream(path, std::ios::binary) << std::string("II*\0\0\0\0\0", 8); }},
         "its TIFF header points to no image directory"},
        // TIFFs of 1024 samples a pixel, the extra ones dropped: 2048x2048 in one strip whose data
        // end after a row (its 4 GiB of samples are never held), 1x1 in a 1024x1024 tile (its 1 GiB
        // of samples beyond the image's row are never decoded).
        {many_samples_tiff("samples-1024.tif", 2048, 2048, 1024), "libtiff could not decode it"},
        {many_samples_tiff("samples-1024-tiled.tif", 1, 1, 1024, 1024), ""},
        {many_samples_tiff("samples-8200-wide.tif", 32768, 1, 8200), "its TIFF rows hold 268697600 bytes of samples"},
        // Uncompressed blocks whose byte counts are short of their rows: the last strip, a strip
        // and a tile stored before others, a strip of a plane after the first. (libtiff itself
        // takes a first strip's count unlike the second's for damage.)
        {short_block_tiff("short-last-strip.tif", 5, 6, false, false, 2, 2),
         "its TIFF strip 2 holds 6 bytes where its rows need 10"},
        {short_block_tiff("short-strip-before-another.tif", 5, 8, false, false, 2, 2),
         "its TIFF strip 2 holds 6 bytes where its rows need 10"},
        {short_block_tiff("short-tile.tif", 20, 16, false, true, 16, 0),
         "its TIFF tile 0 holds 252 bytes where its rows need 256"},
        {short_block_tiff("short-strip-of-a-plane.tif", 5, 5, true, false, 2, 4),
         "its TIFF strip 4 holds 6 bytes where its rows need 10"},
        {cut(opencv("colour-64.png", 64, 64, CV_8U, 3)), "cut short"},
        {palette_index_past_palette_png("palette-index-past-palette.png", false),
         "palette index lies past its palette (libpng: Read palette index exceeding num_palette)"},
        {palette_index_past_palette_png("palette-index-past-palette-at-row-ends.png", true),
         "palette index lies past its palette"},
        {exr_stating_compression("compression-13.exr", 13),
         "its EXR part uses compression 13, which OpenEXR"},
        {tall_png("tall-4.png", 1, 4), ""},
        {tall_png("tall-2048.png", 1, 2048), ""},
        {tall_png("tall-32768.png", 1, 32768), ""},
    };
}

}  // namespace image_samples
