// The legal forms of each format as a table over its dimensions, each written with the format's
// reference library and paired with its twin: the written values turned into the host's float RGBA
// by each format's definition (an n-bit integer v as v / (2^n - 1), in the steps of the host's 8- or
// 16-bit frame, min-is-white inverted, palettes looked up, orientation applied, CMYK by the host's
// formula, TIFF's YCbCr by TIFF 6.0's conversion, OpenEXR's luminance and chroma by its RGBA
// interface's), or, where the
// format's own decoding makes the pixels (lossy compressions, JPEG), the reference library's plain
// decoding of the file.
//
// Each dimension lists its values once (a Dimension); the generator takes its values from those
// lists and each form records the names of the values it took, so that the table's own test sees
// what the generator reaches. A form's fixed dimensions are crossed by loops; the dimensions it
// leaves free are taken, from every legal combination, where they meet the most value pairs not
// met yet (PairCover), so that no value stays tied to one value of another dimension.
#include <test_support/image_samples.h>

#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <half.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>

namespace image_samples {

namespace {

// A form's dimensions while the table is made: the names of each dimension and of its value, as
// the lists spell them (pointers into the lists, in place: weighing the many candidates for a form
// allocates nothing).
class Dimensions {
public:
    void set(const char* name, const char* value)
    {
        erase(name);
        if (size_ == items_.size()) throw std::logic_error("a form of too many dimensions");
        items_[size_++] = {name, value};
    }
    void erase(const char* name)
    {
        size_ = std::size_t(
            std::remove_if(items_.begin(), items_.begin() + std::ptrdiff_t(size_),
                           [name](const auto& item) { return std::strcmp(item.first, name) == 0; }) -
            items_.begin());
    }
    const char* find(const char* name) const
    {
        for (const auto& [dimension, value] : items())
            if (std::strcmp(dimension, name) == 0) return value;
        return nullptr;
    }
    std::span<const std::pair<const char*, const char*>> items() const { return {items_.data(), size_}; }
    std::map<std::string, std::string> named() const { return {items().begin(), items().end()}; }

private:
    std::array<std::pair<const char*, const char*>, 16> items_{};
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------- the table's dimensions

// A listed value of a dimension: the name forms record, and the value the writer is given.
template <typename T>
struct Choice {
    const char* name;
    T value;
};

// A dimension of a format's forms and the values the generator picks from. `quiet_first`: the
// first value (the format's default) is left out of the forms' names.
template <typename T>
struct Dimension {
    const char* name;
    std::vector<Choice<T>> choices;
    bool quiet_first = false;

    const char* name_of(const T& value) const
    {
        for (const Choice<T>& choice : choices)
            if (choice.value == value) return choice.name;
        throw std::logic_error(std::string("a value not listed in the dimension ") + name);
    }
    FormDimension listed(const char* format) const
    {
        FormDimension d{format, name, {}};
        for (const Choice<T>& choice : choices) d.values.emplace_back(choice.name);
        return d;
    }
    // Records the name of `value` as the form's value of this dimension.
    void record(Dimensions& dimensions, const T& value) const { dimensions.set(name, name_of(value)); }
    bool quiet(const std::string& value) const { return quiet_first && value == choices.front().name; }
};

// A form's file name: the format and the values of its dimensions in the order given (the quiet
// defaults left out), then `suffix`.
template <typename... D>
std::string form_name(const char* format, const Dimensions& dimensions, const std::string& suffix,
                      const D&... order)
{
    std::string name = format;
    const auto add = [&](const auto& dimension) {
        const char* value = dimensions.find(dimension.name);
        if (value != nullptr && !dimension.quiet(value)) name += std::string("-") + value;
    };
    (add(order), ...);
    return name + suffix;
}

// The value pairs a format's forms meet so far. Of the candidates for a form (every legal
// combination of the values it leaves free, each as its dimensions), it chooses the one that meets
// the most pairs that leave a value tied to one value of another dimension no longer, then the most
// pairs not met yet, then whose values were taken least often; then it counts as met.
class PairCover {
public:
    template <typename F>
    std::size_t choose(const std::vector<std::pair<F, Dimensions>>& candidates)
    {
        if (candidates.empty()) throw std::logic_error("a form with no legal combination");
        std::size_t best = 0;
        long best_score = LONG_MIN;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const auto& items = candidates[i].second.items();
            long untied = 0, fresh = 0, taken = 0;
            for (const auto& item : items) {
                const auto met = met_.find(item);
                if (met == met_.end()) {
                    fresh += long(items.size()) - 1;
                    continue;
                }
                taken += met->second.uses;
                for (const auto& [other, other_value] : items) {
                    if (other == item.first) continue;
                    const auto partners = met->second.partners.find(other);
                    if (partners == met->second.partners.end()) {
                        ++fresh;
                    } else if (partners->second.count(other_value) == 0) {
                        ++fresh;
                        if (partners->second.size() == 1) ++untied;
                    }
                }
            }
            const long score = untied * 1000000 + fresh * 1000 - taken;
            if (score > best_score) best = i, best_score = score;
        }
        record(candidates[best].second);
        return best;
    }
    void record(const Dimensions& dimensions)
    {
        for (const auto& item : dimensions.items()) {
            Met& met = met_[item];
            ++met.uses;
            for (const auto& [other, other_value] : dimensions.items())
                if (other != item.first) met.partners[other].insert(other_value);
        }
    }

private:
    // A value (its dimension's and its own name, as listed: one pointer each): how many forms took
    // it, the values of each other dimension beside it.
    struct Met {
        long uses = 0;
        std::map<const char*, std::set<const char*>> partners;
    };
    std::map<std::pair<const char*, const char*>, Met> met_;
};

// Of the forms `candidates` (each with its dimensions), the one the cover chooses.
template <typename F>
const std::pair<F, Dimensions>& chosen(PairCover& cover,
                                       const std::vector<std::pair<F, Dimensions>>& candidates)
{
    return candidates[cover.choose(candidates)];
}

// ---------------------------------------------------------------- pixels

Twin blank_twin(int width, int height, double tolerance)
{
    Twin twin{width, height,
              std::vector<float>(static_cast<std::size_t>(width) * std::size_t(height) * 4, 0.0f), tolerance};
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

// An n-bit integer as the host takes it: its value v / (2^n - 1), as a frame of 16-bit samples holds
// it (to the nearest of 65535 steps; 8-bit frames, of 1, 2, 4 and 8 bits, hold it exactly, and so
// do 16-bit ones of those depths), or as a float for 32 bits.
float host_value(std::uint32_t v, int bits)
{
    const double value = double(v) / double(max_of(bits));
    if (bits == 32) return float(value);
    return float(std::round(value * 65535.0) / 65535.0);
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
// row starting on a byte; 16- and 32-bit ones big-endian (PNG) or in this machine's order (libtiff's).
std::vector<unsigned char> packed_row(const std::vector<std::uint32_t>& values, int bits, bool big_endian)
{
    std::vector<unsigned char> row((values.size() * std::size_t(bits) + 7) / 8, 0);
    if (bits == 16 || bits == 32) {
        const std::size_t size = std::size_t(bits / 8);
        for (std::size_t i = 0; i < values.size(); ++i) {
            unsigned char* at = &row[size * i];
            if (big_endian) {
                for (std::size_t b = 0; b < size; ++b)
                    at[b] = static_cast<unsigned char>(values[i] >> (8 * (size - 1 - b)));
            } else if (bits == 16) {
                const auto v = static_cast<std::uint16_t>(values[i]);
                std::memcpy(at, &v, 2);
            } else {
                std::memcpy(at, &values[i], 4);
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

constexpr int kMixed = -1;  // a pixel type a channel: half, float, uint in turn, and A uint

const Dimension<int> kExrChannels{"channels",
                                  {{"rgb", 0},
                                   {"rgba", 1},
                                   {"y", 2},
                                   {"ya", 3},
                                   {"layers", 4},
                                   {"a-2x1", 5},
                                   {"a-1x2", 6},
                                   {"a-2x2", 7},
                                   {"b-2x2", 8},
                                   {"yc", 9}}};
const Dimension<int> kExrType{"type",
                              {{"half", kHalf}, {"float", kFloat}, {"uint", kUint}, {"mixed", kMixed}}};
const Dimension<int> kExrCompression{"compression",
                                     {{"none", kNone},
                                      {"rle", kRle},
                                      {"zips", kZips},
                                      {"zip", kZip},
                                      {"piz", kPiz},
                                      {"pxr24", kPxr24},
                                      {"b44", kB44},
                                      {"b44a", kB44a},
                                      {"dwaa", kDwaa},
                                      {"dwab", kDwab}}};
enum ExrStorage { kScanLines, kTiles, kMipmaps, kRipmaps };
const Dimension<int> kExrStorage{
    "storage",
    {{"scan-lines", kScanLines}, {"tiles", kTiles}, {"mipmaps", kMipmaps}, {"ripmaps", kRipmaps}},
    true};
// The data window's corner (a multiple of every sampling, as OpenEXR requires).
const Dimension<std::array<int, 2>> kExrWindow{
    "window", {{"at-origin", {0, 0}}, {"off-origin", {4, 8}}, {"before-origin", {-4, -8}}}};
enum ExrLineOrder { kIncreasing, kDecreasing, kRandom };
const Dimension<int> kExrLineOrder{
    "line-order", {{"increasing", kIncreasing}, {"decreasing", kDecreasing}, {"random-y", kRandom}}, true};
const Dimension<bool> kExrRounding{"level-rounding", {{"round-down", false}, {"round-up", true}}, true};
// How far the display window lies from the data window.
const Dimension<std::array<int, 2>> kExrDisplay{
    "display", {{"display-same", {0, 0}}, {"display-moved", {3, -5}}}, true};
// Luminance and chroma: the sampling of Y and of RY and BY.
const Dimension<std::array<int, 2>> kExrYcSampling{
    "yc-sampling", {{"y1-c2", {1, 2}}, {"y1-c1", {1, 1}}, {"y2-c2", {2, 2}}, {"y1-c4", {1, 4}}}};
const Dimension<int> kExrYcAlpha{"yc-alpha", {{"no-alpha", 0}, {"a1", 1}, {"a2", 2}}};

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
                planes[c][std::size_t(y * width + x)] = exr_sample(channel, x, y, int(c));
        const std::ptrdiff_t origin = (std::ptrdiff_t(spec.x / channel.x_sampling) +
                                       std::ptrdiff_t(spec.y / channel.y_sampling) * width) *
                                      std::ptrdiff_t(sizeof(float));
        buffer.insert(channel.name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes[c].data()) - origin,
                                               sizeof(float), sizeof(float) * std::size_t(width),
                                               channel.x_sampling, channel.y_sampling));
    }
    if (lossy(spec.compression)) {
        Imf::InputFile file(path.c_str());
        file.setFrameBuffer(buffer);
        file.readPixels(spec.y, spec.y + spec.height - 1);
    }
    return planes;
}

// A channel's sample over the pixels it covers (0 for a channel the file lacks, c < 0).
float held_sample(const ExrSpec& spec, const std::vector<std::vector<float>>& planes, int c, int x, int y)
{
    if (c < 0) return 0.0f;
    const ExrChannel& channel = spec.channels[std::size_t(c)];
    const int width = spec.width / channel.x_sampling;
    return planes[std::size_t(c)][std::size_t((y / channel.y_sampling) * width + x / channel.x_sampling)];
}

int channel_index(const ExrSpec& spec, const char* name)
{
    for (std::size_t c = 0; c < spec.channels.size(); ++c)
        if (spec.channels[c].name == name) return int(c);
    return -1;
}

// The host's frame of an EXR of R, G, B (a missing one 0) or else Y, and A: every subsampled
// channel's sample over the pixels it covers.
Twin exr_twin(const ExrSpec& spec, const fs::path& path)
{
    const std::vector<std::vector<float>> planes = exr_planes(spec, path);
    Twin twin = blank_twin(spec.width, spec.height, 1e-3);
    const int red = channel_index(spec, "R"), green = channel_index(spec, "G"),
              blue = channel_index(spec, "B"), grey = channel_index(spec, "Y"),
              alpha = channel_index(spec, "A");
    const bool colour = red >= 0 || green >= 0 || blue >= 0;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            float* out = twin_pixel(twin, x, y);
            out[0] = held_sample(spec, planes, colour ? red : grey, x, y);
            out[1] = held_sample(spec, planes, colour ? green : grey, x, y);
            out[2] = held_sample(spec, planes, colour ? blue : grey, x, y);
            if (alpha >= 0) out[3] = held_sample(spec, planes, alpha, x, y);
        }
    return twin;
}

// The RGB OpenEXR's RGBA interface reconstructs of luminance (every pixel) and chroma (every
// second pixel of every second line) planes: RgbaInputFile's reading of a file of them alone.
std::vector<OPENEXR_IMF_NAMESPACE::Rgba> rgba_interface_reading(const ExrSpec& spec,
                                                                const std::vector<std::vector<float>>& planes,
                                                                const fs::path& scratch)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    {
        Imf::Header header(spec.width, spec.height);
        Imf::FrameBuffer buffer;
        std::vector<half> halves[3];
        for (int c = 0; c < 3; ++c) {
            const ExrChannel& channel = spec.channels[std::size_t(c)];
            halves[c].assign(planes[std::size_t(c)].begin(), planes[std::size_t(c)].end());
            header.channels().insert(channel.name,
                                     Imf::Channel(Imf::HALF, channel.x_sampling, channel.y_sampling));
            buffer.insert(channel.name,
                          Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halves[c].data()), sizeof(half),
                                     sizeof(half) * std::size_t(spec.width / channel.x_sampling),
                                     channel.x_sampling, channel.y_sampling));
        }
        Imf::OutputFile file(scratch.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(spec.height);
    }
    std::vector<Imf::Rgba> pixels(std::size_t(spec.width) * std::size_t(spec.height));
    Imf::RgbaInputFile file(scratch.c_str());
    file.setFrameBuffer(pixels.data(), 1, std::size_t(spec.width));
    file.readPixels(0, spec.height - 1);
    fs::remove(scratch);
    return pixels;
}

// Luminance (Y), chroma (RY, BY) and alpha by OpenEXR's RGBA interface's definition: chroma on
// every second pixel of every second line reconstructed as that interface reconstructs it (its own
// reading); chroma at the luminance's sampling, or coarser than that interface takes, each sample
// over the pixels it covers, as any subsampled channel; then R = (RY + 1) Y, B = (BY + 1) Y and
// G = (Y - R yw.x - B yw.z) / yw.y, yw the luminance weights of Rec. 709's primaries (the file's
// chromaticities), as halves; alpha (1 without one) over the pixels it covers.
Twin exr_luminance_chroma_twin(const ExrSpec& spec, const fs::path& path)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    const std::vector<std::vector<float>> planes = exr_planes(spec, path);
    Twin twin = blank_twin(spec.width, spec.height, 1e-3);
    const int alpha = channel_index(spec, "A");
    const bool reconstructed = spec.channels[0].x_sampling == 1 && spec.channels[1].x_sampling == 2;
    std::vector<Imf::Rgba> interface_rgba;
    if (reconstructed)
        interface_rgba = rgba_interface_reading(spec, planes, path.string() + ".rgba-interface.exr");
    const IMATH_NAMESPACE::M44f to_xyz = Imf::RGBtoXYZ(Imf::Chromaticities(), 1);
    const IMATH_NAMESPACE::V3f yw = IMATH_NAMESPACE::V3f(to_xyz[0][1], to_xyz[1][1], to_xyz[2][1]) /
                                    (to_xyz[0][1] + to_xyz[1][1] + to_xyz[2][1]);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            float* out = twin_pixel(twin, x, y);
            if (reconstructed) {
                const Imf::Rgba& in = interface_rgba[std::size_t(y * spec.width + x)];
                out[0] = in.r, out[1] = in.g, out[2] = in.b;
            } else {
                const float luminance = held_sample(spec, planes, 0, x, y);
                const float red = (held_sample(spec, planes, 1, x, y) + 1.0f) * luminance;
                const float blue = (held_sample(spec, planes, 2, x, y) + 1.0f) * luminance;
                out[0] = float(half(red));
                out[1] = float(half((luminance - red * yw.x - blue * yw.z) / yw.y));
                out[2] = float(half(blue));
            }
            if (alpha >= 0) out[3] = held_sample(spec, planes, alpha, x, y);
        }
    return twin;
}

Form exr_form(const ExrSpec& spec, const Dimensions& dimensions, const std::string& suffix = ".exr")
{
    const std::string name = form_name("exr", dimensions, suffix, kExrChannels, kExrYcSampling, kExrYcAlpha,
                                       kExrType, kExrCompression, kExrStorage, kExrLineOrder, kExrRounding,
                                       kExrWindow, kExrDisplay);
    const bool luminance_chroma = channel_index(spec, "RY") >= 0;
    return {{name, [spec](const fs::path& path) { write_exr(path, spec); }},
            [spec, luminance_chroma](const fs::path& path) {
                return luminance_chroma ? exr_luminance_chroma_twin(spec, path) : exr_twin(spec, path);
            },
            "",
            "exr",
            dimensions.named()};
}

// Luminance and chroma (Y, RY and BY on every second pixel of every second line, and A) as
// OpenEXR's RGBA interface writes it; its twin is what that interface reads back.
Form exr_rgba_interface_form(int width, int height, const std::array<int, 2>& corner, bool alpha,
                             ExrCompression compression, const Dimensions& dimensions)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    const int x0 = corner[0], y0 = corner[1];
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
    const std::string name = form_name("exr", dimensions, "-rgba-interface.exr", kExrChannels, kExrYcSampling,
                                       kExrYcAlpha, kExrCompression, kExrWindow);
    return {{name, write}, twin, "", "exr", dimensions.named()};
}

// The channels of a layout in a pixel type (mixed: half, float, uint in turn, A uint).
std::vector<ExrChannel> exr_channels(int layout, int type)
{
    const auto type_of = [type](std::size_t c, const std::string& name) {
        if (type != kMixed) return ExrType(type);
        if (name == "A") return kUint;
        static const ExrType turns[] = {kHalf, kFloat, kUint};
        return turns[c % 3];
    };
    std::vector<std::string> names;
    int layers = 0;
    switch (layout) {
        case 0: names = {"R", "G", "B"}; break;
        case 2: names = {"Y"}; break;
        case 3: names = {"Y", "A"}; break;
        case 4: names = {"R", "G", "B", "A"}, layers = 6; break;
        case 8: names = {"R", "G", "B"}; break;
        default: names = {"R", "G", "B", "A"};
    }
    std::vector<ExrChannel> channels;
    for (std::size_t c = 0; c < names.size(); ++c) channels.push_back({names[c], type_of(c, names[c])});
    // A alone subsampled 2x1, 1x2, 2x2; B alone 2x2.
    const int sampling[][2] = {{2, 1}, {1, 2}, {2, 2}, {2, 2}};
    if (layout >= 5 && layout <= 8) {
        ExrChannel& subsampled = channels.back();
        subsampled.x_sampling = sampling[layout - 5][0];
        subsampled.y_sampling = sampling[layout - 5][1];
    }
    for (int layer = 0; layer < layers; ++layer)
        channels.push_back({"layer" + std::to_string(layer / 3) + "." + "RGB"[layer % 3], kFloat});
    return channels;
}

// The storage, line order, level rounding and display window of a spec, as the dimensions name them.
void record_exr_storage(const ExrSpec& spec, Dimensions& dimensions)
{
    const int storage = spec.tile_width == 0 ? kScanLines
                        : spec.ripmaps       ? kRipmaps
                        : spec.mipmaps       ? kMipmaps
                                             : kTiles;
    kExrStorage.record(dimensions, storage);
    kExrLineOrder.record(dimensions, spec.tile_width != 0 && spec.random_y ? kRandom
                                     : spec.decreasing_y                  ? kDecreasing
                                                                          : kIncreasing);
    if (storage == kMipmaps || storage == kRipmaps) kExrRounding.record(dimensions, spec.round_up);
    kExrDisplay.record(dimensions, {spec.display_dx, spec.display_dy});
}

// Every storage (tiled ones only where `tileable`), line order, level rounding and display window of `spec`.
std::vector<ExrSpec> exr_storages(const ExrSpec& spec, bool tileable)
{
    std::vector<ExrSpec> all;
    for (const auto& storage : kExrStorage.choices) {
        if (storage.value != kScanLines && !tileable) continue;
        for (const auto& order : kExrLineOrder.choices) {
            if (order.value == kRandom && storage.value == kScanLines) continue;  // tiles only
            const bool levels = storage.value == kMipmaps || storage.value == kRipmaps;
            for (const auto& rounding : kExrRounding.choices) {
                if (rounding.value && !levels) continue;
                for (const auto& display : kExrDisplay.choices) {
                    ExrSpec s = spec;
                    if (storage.value != kScanLines) s.tile_width = 8, s.tile_height = 4;
                    s.mipmaps = storage.value == kMipmaps;
                    s.ripmaps = storage.value == kRipmaps;
                    s.decreasing_y = order.value == kDecreasing;
                    s.random_y = order.value == kRandom;
                    s.round_up = rounding.value;
                    s.display_dx = display.value[0], s.display_dy = display.value[1];
                    all.push_back(s);
                }
            }
        }
    }
    return all;
}

void add_exr_forms(std::vector<Form>& forms)
{
    PairCover cover;
    using Candidate = std::pair<ExrSpec, Dimensions>;
    // Every compression with every pixel type (RGBA scan lines).
    for (const auto& compression : kExrCompression.choices)
        for (const auto& type : kExrType.choices) {
            const ExrSpec spec{13, 7, exr_channels(1, type.value), ExrCompression(compression.value)};
            Dimensions dimensions;
            kExrChannels.record(dimensions, 1);
            kExrType.record(dimensions, type.value);
            kExrCompression.record(dimensions, compression.value);
            kExrWindow.record(dimensions, {0, 0});
            record_exr_storage(spec, dimensions);
            cover.record(dimensions);
            forms.push_back(exr_form(spec, dimensions));
        }
    // Every channel layout at every window (twice where it may be tiled); the pixel type, the
    // compression, the storage, line order, level rounding and display window left free.
    for (const auto& window : kExrWindow.choices)
        for (const auto& layout : kExrChannels.choices) {
            if (layout.value == 9) continue;  // luminance and chroma below
            const bool tileable = layout.value <= 4;  // tiles take no subsampled channel
            for (int repeat = 0; repeat < (tileable ? 2 : 1); ++repeat) {
                std::vector<Candidate> candidates;
                for (const auto& type : kExrType.choices)
                    for (const auto& compression : kExrCompression.choices) {
                        // Subsampled channels need even sides (and the corner, a multiple of the sampling, is).
                        const bool even = layout.value >= 5;
                        // Its channels given once chosen (the candidates are many).
                        ExrSpec spec{even ? 14 : 13, even ? 8 : 7, {}, ExrCompression(compression.value),
                                     window.value[0], window.value[1]};
                        for (const ExrSpec& stored : exr_storages(spec, tileable)) {
                            Dimensions dimensions;
                            kExrChannels.record(dimensions, layout.value);
                            kExrType.record(dimensions, type.value);
                            kExrCompression.record(dimensions, compression.value);
                            kExrWindow.record(dimensions, window.value);
                            record_exr_storage(stored, dimensions);
                            if (!tileable) dimensions.erase(kExrStorage.name);  // scan lines: the only choice
                            candidates.emplace_back(stored, dimensions);
                        }
                    }
                Candidate form = chosen(cover, candidates);
                const char* type = form.second.find(kExrType.name);
                for (const auto& choice : kExrType.choices)
                    if (std::strcmp(choice.name, type) == 0)
                        form.first.channels = exr_channels(layout.value, choice.value);
                forms.push_back(exr_form(form.first, form.second));
            }
        }
    // Luminance and chroma as OpenEXR's RGBA interface writes it, at every window; the compression free.
    for (const auto& window : kExrWindow.choices)
        for (const bool alpha : {false, true}) {
            std::vector<Candidate> candidates;
            for (const auto& compression : kExrCompression.choices) {
                Dimensions dimensions;
                kExrChannels.record(dimensions, 9);
                kExrYcSampling.record(dimensions, {1, 2});
                kExrYcAlpha.record(dimensions, alpha ? 1 : 0);
                kExrCompression.record(dimensions, compression.value);
                kExrWindow.record(dimensions, window.value);
                candidates.push_back({ExrSpec{14, 8, {}, ExrCompression(compression.value)}, dimensions});
            }
            const Candidate& form = chosen(cover, candidates);
            forms.push_back(
                exr_rgba_interface_form(14, 8, window.value, alpha, form.first.compression, form.second));
        }
    // Luminance and chroma at every sampling, with alpha at none, every pixel or every second of
    // every second line, twice: half values of a plausible picture (Y in 0.125 to 0.9, RY and BY within
    // 0.26 of 0); the compression, window, storage (tiles where nothing is subsampled), line order
    // and display window free.
    for (const auto& sampling : kExrYcSampling.choices)
        for (const auto& alpha : kExrYcAlpha.choices)
            for (int repeat = 0; repeat < 2; ++repeat) {
            const int luminance = sampling.value[0], chroma = sampling.value[1];
            std::vector<ExrChannel> channels = {{"Y", kHalf, luminance, luminance, 0.15f, 0.5f},
                                                {"RY", kHalf, chroma, chroma, 0.1f, 0.0f},
                                                {"BY", kHalf, chroma, chroma, 0.1f, 0.0f}};
            if (alpha.value != 0) channels.push_back({"A", kHalf, alpha.value, alpha.value});
            const bool tileable = luminance == 1 && chroma == 1 && alpha.value != 2;
            std::vector<Candidate> candidates;
            for (const auto& compression : kExrCompression.choices)
                for (const auto& window : kExrWindow.choices) {
                    const ExrSpec spec{16, 8, {}, ExrCompression(compression.value), window.value[0],
                                       window.value[1]};
                    for (const ExrSpec& stored : exr_storages(spec, tileable)) {
                        if (stored.mipmaps || stored.ripmaps) continue;
                        Dimensions dimensions;
                        kExrChannels.record(dimensions, 9);
                        kExrYcSampling.record(dimensions, sampling.value);
                        kExrYcAlpha.record(dimensions, alpha.value);
                        kExrCompression.record(dimensions, compression.value);
                        kExrWindow.record(dimensions, window.value);
                        record_exr_storage(stored, dimensions);
                        if (!tileable)
                            dimensions.erase(kExrStorage.name);  // scan lines: the format's only choice
                        candidates.emplace_back(stored, dimensions);
                    }
                }
            Candidate form = chosen(cover, candidates);
            form.first.channels = channels;
            forms.push_back(exr_form(form.first, form.second));
        }
}

// ---------------------------------------------------------------- TIFF

// The kinds of a form's extra samples (up to three), held in place.
class ExtraSamples {
public:
    ExtraSamples(std::initializer_list<std::uint16_t> kinds = {}) : count_(kinds.size())
    {
        if (count_ > kinds_.size()) throw std::logic_error("too many extra samples");
        std::copy(kinds.begin(), kinds.end(), kinds_.begin());
    }
    bool operator==(const ExtraSamples&) const = default;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint16_t operator[](std::size_t i) const { return kinds_[i]; }
    const std::uint16_t* data() const { return kinds_.data(); }

private:
    std::array<std::uint16_t, 3> kinds_{};
    std::size_t count_ = 0;
};

struct TiffSample {
    int bits = 8;
    int format = SAMPLEFORMAT_UINT;
    bool operator==(const TiffSample&) const = default;
};
enum TiffLayout { kStrips, kTileLayout, kOneStrip };
// YCbCr's ReferenceBlackWhite (Y's black and white, Cb's, Cr's) and luma coefficients (red, green, blue).
using Reference = std::array<float, 6>;
using Coefficients = std::array<float, 3>;

const Dimension<TiffSample> kTiffSample{"sample",
                                        {{"u1", {1}},
                                         {"u2", {2}},
                                         {"u3", {3}},
                                         {"u4", {4}},
                                         {"u5", {5}},
                                         {"u6", {6}},
                                         {"u7", {7}},
                                         {"u8", {8}},
                                         {"u9", {9}},
                                         {"u10", {10}},
                                         {"u11", {11}},
                                         {"u12", {12}},
                                         {"u13", {13}},
                                         {"u14", {14}},
                                         {"u15", {15}},
                                         {"u16", {16}},
                                         {"u32", {32}},
                                         {"f16", {16, SAMPLEFORMAT_IEEEFP}},
                                         {"f32", {32, SAMPLEFORMAT_IEEEFP}},
                                         {"s16", {16, SAMPLEFORMAT_INT}},
                                         {"f64", {64, SAMPLEFORMAT_IEEEFP}}}};
const Dimension<int> kTiffPhotometric{"photometric",
                                      {{"grey", PHOTOMETRIC_MINISBLACK},
                                       {"white", PHOTOMETRIC_MINISWHITE},
                                       {"palette", PHOTOMETRIC_PALETTE},
                                       {"rgb", PHOTOMETRIC_RGB},
                                       {"cmyk", PHOTOMETRIC_SEPARATED},
                                       {"ycbcr", PHOTOMETRIC_YCBCR}}};
// The extra samples' kinds, alpha at each place among them.
const Dimension<ExtraSamples> kTiffExtra{
    "extra",
    {{"no-extra", {}},
     {"alpha", {EXTRASAMPLE_UNASSALPHA}},
     {"assoc-alpha", {EXTRASAMPLE_ASSOCALPHA}},
     {"alpha-unspecified", {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}},
     {"unspecified-alpha", {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA}},
     {"unspecified-unspecified-assoc-alpha",
      {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_ASSOCALPHA}},
     {"unspecified", {EXTRASAMPLE_UNSPECIFIED}}},
    true};
const Dimension<bool> kTiffPlanar{"planar", {{"contiguous", false}, {"planar", true}}, true};
const Dimension<int> kTiffLayout{"layout",
                                 {{"strips", kStrips}, {"tiles", kTileLayout}, {"one-strip", kOneStrip}}};
const Dimension<int> kTiffCompression{"compression",
                                      {{"none", COMPRESSION_NONE},
                                       {"lzw", COMPRESSION_LZW},
                                       {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                       {"packbits", COMPRESSION_PACKBITS},
                                       {"jpeg", COMPRESSION_JPEG}}};
const Dimension<int> kTiffPredictor{"predictor",
                                    {{"no-predictor", PREDICTOR_NONE},
                                     {"horizontal-predictor", PREDICTOR_HORIZONTAL},
                                     {"float-predictor", PREDICTOR_FLOATINGPOINT}},
                                    true};
const Dimension<bool> kTiffByteOrder{"byte-order", {{"little-endian", false}, {"big-endian", true}}, true};
const Dimension<bool> kTiffContainer{"container", {{"classic", false}, {"bigtiff", true}}, true};
const Dimension<int> kTiffOrientation{"orientation",
                                      {{"top-left", ORIENTATION_TOPLEFT},
                                       {"top-right", ORIENTATION_TOPRIGHT},
                                       {"bottom-right", ORIENTATION_BOTRIGHT},
                                       {"bottom-left", ORIENTATION_BOTLEFT},
                                       {"left-top", ORIENTATION_LEFTTOP},
                                       {"right-top", ORIENTATION_RIGHTTOP},
                                       {"right-bottom", ORIENTATION_RIGHTBOT},
                                       {"left-bottom", ORIENTATION_LEFTBOT}},
                                      true};
// A colour map's entries: 8-bit values repeated (v * 257), or of every 16 bits.
const Dimension<bool> kTiffColourMap{"colour-map", {{"map-8-bit", false}, {"map-16-bit", true}}};
const Dimension<std::array<int, 2>> kTiffSubsampling{
    "ycbcr-subsampling", {{"ycbcr-1x1", {1, 1}}, {"ycbcr-2x1", {2, 1}}, {"ycbcr-2x2", {2, 2}}}};
const Dimension<Reference> kTiffReference{
    "ycbcr-reference",
    {{"full-range", {0, 255, 128, 255, 128, 255}}, {"studio-range", {16, 235, 128, 240, 128, 240}}}};
const Dimension<Coefficients> kTiffCoefficients{
    "ycbcr-coefficients", {{"bt601", {0.299f, 0.587f, 0.114f}}, {"bt709", {0.2126f, 0.7152f, 0.0722f}}}};
// Tiles larger than the image (width, height, tile width, tile length): none in the other forms.
using LargeTiles = std::array<int, 4>;
const Dimension<LargeTiles> kTiffLargeTiles{"large-tiles",
                                            {{"5000x100-in-4096x4096", {5000, 100, 4096, 4096}},
                                             {"1500x1500-in-2048x2048", {1500, 1500, 2048, 2048}},
                                             {"1000x1000-in-1040x1040", {1000, 1000, 1040, 1040}}}};

struct TiffForm {
    TiffSample sample;
    int photometric = PHOTOMETRIC_MINISBLACK;
    ExtraSamples extra;
    bool separate = false;             // planar configuration 2: a plane a sample
    int layout = kStrips;
    int compression = COMPRESSION_NONE;
    int predictor = PREDICTOR_NONE;
    bool big_endian = false;
    bool bigtiff = false;
    int orientation = ORIENTATION_TOPLEFT;
    bool colour_map_16 = false;
    std::array<int, 2> subsampling{1, 1};
    Reference reference = kTiffReference.choices[0].value;
    Coefficients coefficients = kTiffCoefficients.choices[0].value;
    LargeTiles large_tiles{};  // all 0: the table's small pictures
};

int colour_samples(const TiffForm& form)
{
    switch (form.photometric) {
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR: return 3;
        case PHOTOMETRIC_SEPARATED: return 4;
        default: return 1;
    }
}

bool tiff_jpeg(const TiffForm& form)
{
    return form.compression == COMPRESSION_JPEG;
}

// Stored YCbCr, as data units of subsampled chroma (JPEG's YCbCr is written as RGB, which the
// JPEG coding turns into its YCbCr).
bool tiff_data_units(const TiffForm& form)
{
    return form.photometric == PHOTOMETRIC_YCBCR && !tiff_jpeg(form);
}

bool tiff_large_tiles(const TiffForm& form)
{
    return form.large_tiles[0] != 0;
}

// 13x7 in strips of 3 rows (4 for YCbCr's data units; 16 for JPEG's blocks) or one strip, 21x19
// in tiles of 16 (several) and in JPEG's strips; the large tiles' pictures.
int tiff_width(const TiffForm& form)
{
    if (tiff_large_tiles(form)) return form.large_tiles[0];
    return form.layout == kTileLayout || (tiff_jpeg(form) && form.layout == kStrips) ? 21 : 13;
}
int tiff_height(const TiffForm& form)
{
    if (tiff_large_tiles(form)) return form.large_tiles[1];
    return tiff_width(form) == 21 ? 19 : 7;
}
int tiff_rows_per_strip(const TiffForm& form)
{
    if (form.layout == kOneStrip) return tiff_height(form);
    return tiff_jpeg(form) ? 16 : tiff_data_units(form) ? 4 : 3;
}
// A tile's width and length.
std::array<int, 2> tiff_tile(const TiffForm& form)
{
    if (tiff_large_tiles(form)) return {form.large_tiles[2], form.large_tiles[3]};
    return {16, 16};
}

// The dimensions a TIFF form has a choice in: its sample type (8-bit in JPEG and YCbCr), photometric, extra
// samples (grey and RGB: the others take none), planar configuration (where it has more than one
// sample and no data units), layout, compression, predictor (with LZW and deflate, on the samples
// it takes), byte order, container, orientation, colour map (palettes) and YCbCr's coding.
Dimensions tiff_dimensions(const TiffForm& form)
{
    Dimensions d;
    if (!tiff_jpeg(form) && form.photometric != PHOTOMETRIC_YCBCR) kTiffSample.record(d, form.sample);
    kTiffPhotometric.record(d, form.photometric);
    if ((form.photometric == PHOTOMETRIC_MINISBLACK || form.photometric == PHOTOMETRIC_RGB) &&
        !tiff_jpeg(form))
        kTiffExtra.record(d, form.extra);
    // (YCbCr in planes of their own: not subsampled.)
    if (colour_samples(form) + int(form.extra.size()) > 1 &&
        (form.photometric != PHOTOMETRIC_YCBCR || (tiff_data_units(form) && form.subsampling == std::array{1, 1})))
        kTiffPlanar.record(d, form.separate);
    kTiffLayout.record(d, form.layout);
    kTiffCompression.record(d, form.compression);
    const bool predicted =
        form.compression == COMPRESSION_LZW || form.compression == COMPRESSION_ADOBE_DEFLATE;
    const bool integer = form.sample.format == SAMPLEFORMAT_UINT && form.sample.bits % 8 == 0;
    if (predicted && form.photometric != PHOTOMETRIC_YCBCR && form.photometric != PHOTOMETRIC_PALETTE &&
        (integer || form.sample == TiffSample{16, SAMPLEFORMAT_IEEEFP} ||
         form.sample == TiffSample{32, SAMPLEFORMAT_IEEEFP}))
        kTiffPredictor.record(d, form.predictor);
    kTiffByteOrder.record(d, form.big_endian);
    kTiffContainer.record(d, form.bigtiff);
    kTiffOrientation.record(d, form.orientation);
    if (form.photometric == PHOTOMETRIC_PALETTE) kTiffColourMap.record(d, form.colour_map_16);
    if (tiff_large_tiles(form)) kTiffLargeTiles.record(d, form.large_tiles);
    if (form.photometric == PHOTOMETRIC_YCBCR) {
        kTiffSubsampling.record(d, form.subsampling);
        if (!tiff_jpeg(form)) {
            kTiffReference.record(d, form.reference);
            kTiffCoefficients.record(d, form.coefficients);
        }
    }
    return d;
}

// Every legal layout, compression (JPEG only where the form has it, and only there), predictor,
// byte order, container and orientation of `form`.
std::vector<std::pair<TiffForm, Dimensions>> tiff_choices(const TiffForm& form)
{
    std::vector<std::pair<TiffForm, Dimensions>> all;
    for (const auto& layout : kTiffLayout.choices)
        for (const auto& compression : kTiffCompression.choices) {
            if ((compression.value == COMPRESSION_JPEG) != tiff_jpeg(form)) continue;
            for (const auto& predictor : kTiffPredictor.choices)
                for (const auto& order : kTiffByteOrder.choices)
                    for (const auto& container : kTiffContainer.choices)
                        for (const auto& orientation : kTiffOrientation.choices) {
                        TiffForm f = form;
                        f.layout = layout.value;
                        f.compression = compression.value;
                        f.predictor = predictor.value;
                        f.big_endian = order.value;
                        f.bigtiff = container.value;
                        f.orientation = orientation.value;
                        // A predictor where the dimensions take one, horizontal for integers, floating for floats.
                        const Dimensions d = tiff_dimensions(f);
                        const bool floating = f.sample.format == SAMPLEFORMAT_IEEEFP;
                        if (d.find(kTiffPredictor.name) == nullptr
                                ? f.predictor != PREDICTOR_NONE
                                : f.predictor == (floating ? PREDICTOR_HORIZONTAL : PREDICTOR_FLOATINGPOINT))
                            continue;
                        // libtiff 4.5 does not read back the floating-point predictor it writes in
                        // the other byte order than this machine's.
                        if (f.predictor == PREDICTOR_FLOATINGPOINT && f.big_endian) continue;
                        // Large tiles deflated (their rows past the picture repeat its last one),
                        // their pictures not turned (a contact sheet's row of forms is as tall as its
                        // tallest picture: 5000x100 turned would make the sheet's rows 1920 tall).
                        if (tiff_large_tiles(f) && (f.layout != kTileLayout || f.compression != COMPRESSION_ADOBE_DEFLATE ||
                                                    f.orientation >= ORIENTATION_LEFTTOP))
                            continue;
                        all.emplace_back(f, d);
                    }
        }
    return all;
}

// A palette entry: 8-bit values repeated (as most colour maps are, v * 257), or of all 16 bits
// (never a multiple of 257).
std::uint16_t palette_entry(std::uint32_t index, int channel, bool sixteen_bits = false)
{
    if (sixteen_bits) {
        const std::uint32_t v =
            (index * (4099u + 1000u * unsigned(channel)) + 1000u + 7919u * unsigned(channel)) & 0xffffu;
        return static_cast<std::uint16_t>(v % 257u == 0 ? v + 1 : v);
    }
    const std::uint32_t v = (index * (37u + 54u * unsigned(channel)) + 11u + 96u * unsigned(channel)) & 0xffu;
    return static_cast<std::uint16_t>(v * 257u);
}

// The integer value of sample s at stored (x, y).
std::uint32_t tiff_value(const TiffForm& form, int x, int y, int s)
{
    return form.sample.bits >= 32 ? uint_pattern(x, y, s)
                                  : uint_pattern(x, y, s) % (max_of(form.sample.bits) + 1);
}

// The bytes of sample s at stored (x, y) in the form's float type.
void tiff_float_bytes(const TiffForm& form, int x, int y, int s, unsigned char* out)
{
    if (form.sample.bits == 64) {
        const double v = pattern(x, y, s);
        std::memcpy(out, &v, 8);
    } else if (form.sample.bits == 32) {
        const float v = pattern(x, y, s);
        std::memcpy(out, &v, 4);
    } else {
        const half v(pattern(x, y, s));
        std::memcpy(out, &v, 2);
    }
}

// YCbCr's picture: an 8-bit RGB within 24 to 231 at every pixel, Y of each pixel and the mean
// chroma of each data unit (its pixels within the picture) by TIFF 6.0's coding with the form's
// coefficients and ReferenceBlackWhite, rounded. Sample c (Y, Cb, Cr) at (x, y): Y of the pixel
// (the picture's edge repeated past it), chroma of its data unit.
std::uint32_t ycbcr_stored(const TiffForm& form, int x, int y, int c)
{
    const int width = tiff_width(form), height = tiff_height(form);
    const Coefficients& luma = form.coefficients;
    const Reference& ref = form.reference;
    const auto coded = [&](int px, int py, int component) {
        double rgb[3];
        for (int i = 0; i < 3; ++i) rgb[i] = 24 + uint_pattern(px, py, i) % 208;
        const double luminance = luma[0] * rgb[0] + luma[1] * rgb[1] + luma[2] * rgb[2];
        if (component == 0) return ref[0] + luminance * (ref[1] - ref[0]) / 255.0;
        const double chroma = component == 1 ? (rgb[2] - luminance) / (2 - 2 * luma[2])
                                             : (rgb[0] - luminance) / (2 - 2 * luma[0]);
        const int k = component * 2;
        return ref[k] + chroma * (ref[k + 1] - ref[k]) / 127.0;
    };
    const auto rounded = [](double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    if (c == 0) return rounded(coded(std::min(x, width - 1), std::min(y, height - 1), 0));
    const int h = form.subsampling[0], v = form.subsampling[1];
    const int ux = x / h * h, uy = y / v * v;
    double sum = 0;
    int count = 0;
    for (int py = uy; py < std::min(uy + v, height); ++py)
        for (int px = ux; px < std::min(ux + h, width); ++px, ++count) sum += coded(px, py, c);
    return rounded(sum / count);
}

// The bytes of one row (of `count` pixels from x0) of the samples `first` to `last` (YCbCr in planes: its Y, Cb or Cr).
std::vector<unsigned char> tiff_row(const TiffForm& form, int x0, int count, int y, int first, int last)
{
    if (form.sample.format == SAMPLEFORMAT_IEEEFP) {
        const std::size_t size = std::size_t(form.sample.bits / 8);
        std::vector<unsigned char> row(std::size_t(count) * std::size_t(last - first + 1) * size);
        std::size_t at = 0;
        for (int x = x0; x < x0 + count; ++x)
            for (int s = first; s <= last; ++s, at += size) tiff_float_bytes(form, x, y, s, &row[at]);
        return row;
    }
    std::vector<std::uint32_t> values;
    for (int x = x0; x < x0 + count; ++x)
        for (int s = first; s <= last; ++s)
            values.push_back(tiff_data_units(form) ? ycbcr_stored(form, x, y, s) : tiff_value(form, x, y, s));
    return packed_row(values, form.sample.bits, false);
}

// The data units of YCbCr over the block of w x h pixels at (x0, y0): the Y of each unit's h x v
// pixels, row by row, then its Cb and Cr.
std::vector<unsigned char> ycbcr_units(const TiffForm& form, int x0, int y0, int w, int h)
{
    const int sh = form.subsampling[0], sv = form.subsampling[1];
    std::vector<unsigned char> bytes;
    for (int uy = y0; uy < y0 + h; uy += sv)
        for (int ux = x0; ux < x0 + w; ux += sh) {
            for (int j = 0; j < sv; ++j)
                for (int i = 0; i < sh; ++i)
                    bytes.push_back(static_cast<unsigned char>(ycbcr_stored(form, ux + i, uy + j, 0)));
            bytes.push_back(static_cast<unsigned char>(ycbcr_stored(form, ux, uy, 1)));
            bytes.push_back(static_cast<unsigned char>(ycbcr_stored(form, ux, uy, 2)));
        }
    return bytes;
}

// The bytes of the block of w x h pixels at (x0, y0) of one plane (rows of `row_bytes`): rows past
// the picture repeat its last one; columns past it are zeros.
std::vector<unsigned char> tiff_block(const TiffForm& form, int x0, int y0, int w, int h, int plane,
                                      std::size_t row_bytes)
{
    if (tiff_data_units(form) && !form.separate) return ycbcr_units(form, x0, y0, w, h);
    const int samples = colour_samples(form) + int(form.extra.size());
    const int first = form.separate ? plane : 0, last = form.separate ? plane : samples - 1;
    std::vector<unsigned char> block;
    for (int y = y0; y < y0 + h; ++y) {
        std::vector<unsigned char> row = tiff_row(form, x0, std::min(w, tiff_width(form) - x0),
                                                  std::min(y, tiff_height(form) - 1), first, last);
        row.resize(row_bytes, 0);
        block.insert(block.end(), row.begin(), row.end());
    }
    return block;
}

void write_tiff_form(const fs::path& path, const TiffForm& form)
{
    const std::string mode = std::string("w") + (form.big_endian ? "b" : "l") + (form.bigtiff ? "8" : "");
    TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    const int samples = colour_samples(form) + int(form.extra.size());
    const int width = tiff_width(form), height = tiff_height(form);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.sample.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, form.sample.format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, form.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, form.orientation);
    if (form.predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, form.predictor);
    if (form.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (!form.extra.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(form.extra.size()),
                     form.extra.data());
    if (form.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t i = 0; i <= max_of(form.sample.bits); ++i)
                map[c].push_back(palette_entry(i, c, form.colour_map_16));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (form.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, form.subsampling[0], form.subsampling[1]);
        if (tiff_jpeg(form)) {
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // written as RGB
        } else {
            TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, form.reference.data());
            TIFFSetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, form.coefficients.data());
        }
    }
    if (tiff_jpeg(form)) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    const int planes = form.separate ? samples : 1;
    bool written = true;
    if (form.layout == kTileLayout) {
        const auto [tile_width, tile_length] = tiff_tile(form);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile_width);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile_length);
        const auto row_bytes = std::size_t(TIFFTileRowSize(tiff));
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < height; ty += tile_length)
                for (int tx = 0; tx < width; tx += tile_width) {
                    std::vector<unsigned char> tile =
                        tiff_block(form, tx, ty, tile_width, tile_length, plane, row_bytes);
                    written = written &&
                              TIFFWriteEncodedTile(tiff,
                                                   TIFFComputeTile(tiff, std::uint32_t(tx), std::uint32_t(ty),
                                                                   0, std::uint16_t(plane)),
                                                   tile.data(), tmsize_t(tile.size())) >= 0;
                }
    } else {
        const int rows = tiff_rows_per_strip(form);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        const auto row_bytes = std::size_t(TIFFScanlineSize(tiff));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; y += rows) {
                std::vector<unsigned char> strip =
                    tiff_block(form, 0, y, width, std::min(rows, height - y), plane, row_bytes);
                written = written && TIFFWriteEncodedStrip(
                                         tiff, TIFFComputeStrip(tiff, std::uint32_t(y), std::uint16_t(plane)),
                                         strip.data(), tmsize_t(strip.size())) >= 0;
            }
    }
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

// The stored (x, y) shown at (x, y) of the oriented picture, whose sides are the stored ones
// (orientations 1-4) or swapped (5-8: the stored rows are the picture's columns).
void stored_at(const TiffForm& form, int x, int y, int& sx, int& sy)
{
    const int w = tiff_width(form), h = tiff_height(form);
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

// The 8-bit samples libtiff decodes of a JPEG-compressed TIFF (YCbCr as RGB), in stored order:
// sample s of stored (x, y) at ((y * width + x) * samples + s).
std::vector<unsigned char> tiff_decoded(const TiffForm& form, const fs::path& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) throw std::runtime_error("cannot read " + path.string());
    if (form.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const int width = tiff_width(form), height = tiff_height(form), samples = colour_samples(form);
    const int planes = form.separate ? samples : 1, per_pixel = form.separate ? 1 : samples;
    const bool tiled = form.layout == kTileLayout;
    const int block_width = tiled ? tiff_tile(form)[0] : width,
              block_height = tiled ? tiff_tile(form)[1] : tiff_rows_per_strip(form);
    std::vector<unsigned char> all(std::size_t(width) * std::size_t(height) * std::size_t(samples));
    std::vector<unsigned char> block(std::size_t(block_width) * std::size_t(block_height) *
                                     std::size_t(per_pixel));
    bool read = true;
    for (int plane = 0; plane < planes; ++plane)
        for (int by = 0; by < height; by += block_height)
            for (int bx = 0; bx < width; bx += block_width) {
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tiff,
                                                TIFFComputeTile(tiff, std::uint32_t(bx), std::uint32_t(by), 0,
                                                                std::uint16_t(plane)),
                                                block.data(), tmsize_t(block.size()))
                          : TIFFReadEncodedStrip(
                                tiff, TIFFComputeStrip(tiff, std::uint32_t(by), std::uint16_t(plane)),
                                block.data(), tmsize_t(block.size()));
                read = read && got > 0;
                for (int y = by; y < std::min(by + block_height, height); ++y)
                    for (int x = bx; x < std::min(bx + block_width, width); ++x)
                        for (int s = 0; s < per_pixel; ++s)
                            all[(std::size_t(y) * std::size_t(width) + std::size_t(x)) *
                                    std::size_t(samples) +
                                std::size_t(form.separate ? plane : s)] =
                                block[(std::size_t(y - by) * std::size_t(block_width) + std::size_t(x - bx)) *
                                          std::size_t(per_pixel) +
                                      std::size_t(s)];
            }
    TIFFClose(tiff);
    if (!read) throw std::runtime_error("cannot read " + path.string());
    return all;
}

// TIFF 6.0's YCbCr to RGB: Y, Cb and Cr from their ReferenceBlackWhite to 0-255 (chroma to
// -127-127), R = Cr (2 - 2 red) + Y, B = Cb (2 - 2 blue) + Y, G = (Y - blue B - red R) / green,
// within 0 to 255.
void ycbcr_colour(const TiffForm& form, const std::uint32_t ycbcr[3], float* rgb)
{
    const Reference& ref = form.reference;
    const Coefficients& luma = form.coefficients;
    const double luminance = (double(ycbcr[0]) - ref[0]) * 255.0 / (ref[1] - ref[0]);
    const double cb = (double(ycbcr[1]) - ref[2]) * 127.0 / (ref[3] - ref[2]);
    const double cr = (double(ycbcr[2]) - ref[4]) * 127.0 / (ref[5] - ref[4]);
    const double red = cr * (2 - 2 * luma[0]) + luminance, blue = cb * (2 - 2 * luma[2]) + luminance;
    const double green = (luminance - luma[2] * blue - luma[0] * red) / luma[1];
    const double values[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) rgb[c] = float(std::clamp(values[c], 0.0, 255.0) / 255.0);
}

Twin tiff_twin(const TiffForm& form, const fs::path& path)
{
    const bool turned = form.orientation >= ORIENTATION_LEFTTOP;
    const int width = turned ? tiff_height(form) : tiff_width(form),
              height = turned ? tiff_width(form) : tiff_height(form);
    const bool floating = form.sample.format == SAMPLEFORMAT_IEEEFP;
    const int bits = form.sample.bits;
    Twin twin = blank_twin(width, height,
                           floating                ? 1e-3
                           : tiff_data_units(form) ? 1.0 / 255
                                                   : kIntegerTolerance);
    const int colours = colour_samples(form), samples = colours + int(form.extra.size());
    std::vector<unsigned char> decoded;
    if (tiff_jpeg(form)) decoded = tiff_decoded(form, path);
    // The first extra sample that is alpha (associated alpha too: never divided); a lone extra
    // sample of no stated kind is alpha too, as the host has always read it.
    int alpha = form.extra.size() == 1 ? colours : -1;
    for (std::size_t e = 0; e < form.extra.size() && alpha < 0; ++e)
        if (form.extra[e] != EXTRASAMPLE_UNSPECIFIED) alpha = colours + int(e);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = 0, sy = 0;
            stored_at(form, x, y, sx, sy);
            std::uint32_t v[8] = {};
            float f[8] = {};
            for (int s = 0; s < samples; ++s) {
                if (!decoded.empty()) {
                    v[s] = decoded[(std::size_t(sy) * std::size_t(tiff_width(form)) + std::size_t(sx)) *
                                       std::size_t(colours) +
                                   std::size_t(s)];
                } else if (tiff_data_units(form)) {
                    v[s] = ycbcr_stored(form, sx, sy, s);
                } else if (floating) {
                    f[s] = bits == 16 ? float(half(pattern(sx, sy, s))) : pattern(sx, sy, s);
                } else {
                    v[s] = tiff_value(form, sx, sy, s);
                }
                if (!floating) f[s] = host_value(v[s], bits);
            }
            float* out = twin_pixel(twin, x, y);
            switch (form.photometric) {
                case PHOTOMETRIC_MINISWHITE:
                    out[0] = out[1] = out[2] = host_value(max_of(bits) - v[0], bits);
                    break;
                case PHOTOMETRIC_PALETTE:
                    for (int c = 0; c < 3; ++c)
                        out[c] = float(palette_entry(v[0], c, form.colour_map_16)) * (1.0f / 65535.0f);
                    break;
                case PHOTOMETRIC_SEPARATED: cmyk_colour(v, bits, out); break;
                case PHOTOMETRIC_YCBCR:
                    if (decoded.empty()) ycbcr_colour(form, v, out);
                    else std::copy(f, f + 3, out);
                    break;
                case PHOTOMETRIC_RGB: std::copy(f, f + 3, out); break;
                default: out[0] = out[1] = out[2] = f[0];
            }
            if (alpha >= 0) out[3] = f[alpha];
        }
    return twin;
}

Form tiff_form(const TiffForm& form, const std::string& refusal = "")
{
    const Dimensions dimensions = tiff_dimensions(form);
    const std::string name =
        form_name("tiff", dimensions, ".tif", kTiffPhotometric, kTiffSubsampling, kTiffReference,
                  kTiffCoefficients, kTiffColourMap, kTiffExtra, kTiffSample, kTiffPlanar, kTiffLargeTiles, kTiffLayout,
                  kTiffCompression, kTiffPredictor, kTiffByteOrder, kTiffContainer, kTiffOrientation);
    return {{name, [form](const fs::path& path) { write_tiff_form(path, form); }},
            [form](const fs::path& path) { return tiff_twin(form, path); },
            refusal,
            "tiff",
            dimensions.named()};
}

void add_tiff_forms(std::vector<Form>& forms)
{
    PairCover cover;
    // The form with its layout, compression, predictor, byte order, container and orientation free.
    const auto add = [&](const TiffForm& form, const std::string& refusal = "") {
        forms.push_back(tiff_form(chosen(cover, tiff_choices(form)).first, refusal));
    };
    const auto sample_of = [](const char* name) {
        for (const auto& choice : kTiffSample.choices)
            if (std::string(choice.name) == name) return choice.value;
        throw std::logic_error(std::string("no sample ") + name);
    };
    const ExtraSamples alpha = kTiffExtra.choices[1].value;
    for (const char* sample : {"u1", "u2", "u4", "u8", "u12", "u16", "f32"}) {
        TiffForm plain{sample_of(sample)};
        // Grey, grey and alpha (contiguous and planar), and min-is-white at every integer depth.
        add(plain);
        TiffForm grey_alpha = plain;
        grey_alpha.extra = alpha;
        add(grey_alpha);
        grey_alpha.separate = true;
        add(grey_alpha);
        if (plain.sample.format == SAMPLEFORMAT_UINT) {
            TiffForm white = plain;
            white.photometric = PHOTOMETRIC_MINISWHITE;
            add(white);
        }
        // RGB and RGBA, contiguous and planar, at the depths of colour.
        if (plain.sample.bits >= 8) {
            TiffForm rgb = plain;
            rgb.photometric = PHOTOMETRIC_RGB;
            for (const bool separate : {false, true})
                for (const bool with_alpha : {false, true}) {
                    rgb.separate = separate;
                    rgb.extra = with_alpha ? alpha : ExtraSamples{};
                    add(rgb);
                }
        }
    }
    // Integers of the other depths (their values not whole 8-bit steps, but at 16): grey,
    // min-is-white, grey and alpha in planes, RGB and alpha.
    for (const char* sample : {"u3", "u5", "u6", "u7", "u9", "u10", "u11", "u13", "u14", "u15"}) {
        TiffForm grey{sample_of(sample)};
        add(grey);
        TiffForm white = grey;
        white.photometric = PHOTOMETRIC_MINISWHITE;
        add(white);
        TiffForm grey_alpha = grey;
        grey_alpha.extra = alpha;
        grey_alpha.separate = true;
        add(grey_alpha);
        add(TiffForm{sample_of(sample), PHOTOMETRIC_RGB, alpha});
    }
    // Tiles larger than the picture: RGB, RGB and alpha, grey.
    for (std::size_t i = 0; i < kTiffLargeTiles.choices.size(); ++i) {
        TiffForm large{sample_of("u8"), i == 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB};
        if (i == 1) large.extra = alpha;
        large.large_tiles = kTiffLargeTiles.choices[i].value;
        add(large);
    }
    // 32-bit unsigned integers and half floats: grey, and RGB with alpha.
    for (const char* sample : {"u32", "f16"}) {
        add(TiffForm{sample_of(sample)});
        TiffForm rgba{sample_of(sample), PHOTOMETRIC_RGB, alpha};
        add(rgba);
    }
    // Palettes of 8-bit colours repeated and of all 16 bits.
    for (const char* sample : {"u1", "u2", "u4", "u8"})
        for (const bool sixteen : {false, true}) {
            TiffForm palette{sample_of(sample), PHOTOMETRIC_PALETTE};
            palette.colour_map_16 = sixteen;
            add(palette);
        }
    for (const char* sample : {"u8", "u16"})
        for (const bool separate : {false, true}) {
            TiffForm cmyk{sample_of(sample), PHOTOMETRIC_SEPARATED};
            cmyk.separate = separate;
            add(cmyk);
        }
    // Every other kind of extra samples, in 8-bit RGB (contiguous) and 16-bit grey (planar).
    for (std::size_t kind = 2; kind < kTiffExtra.choices.size(); ++kind) {
        add(TiffForm{sample_of("u8"), PHOTOMETRIC_RGB, kTiffExtra.choices[kind].value});
        TiffForm grey{sample_of("u16"), PHOTOMETRIC_MINISBLACK, kTiffExtra.choices[kind].value};
        grey.separate = true;
        add(grey);
    }
    // YCbCr in data units: every subsampling with each reference and coefficients, each changing
    // from one form to the next (so that the values taken free meet them all).
    for (std::size_t i = 0; i < 12; ++i) {
        TiffForm ycbcr{sample_of("u8"), PHOTOMETRIC_YCBCR};
        ycbcr.subsampling = kTiffSubsampling.choices[i % 3].value;
        ycbcr.reference = kTiffReference.choices[i % 2].value;
        ycbcr.coefficients = kTiffCoefficients.choices[i / 2 % 2].value;
        add(ycbcr);
    }
    // YCbCr in planes of their own (not subsampled), with each reference and coefficients.
    for (std::size_t i = 0; i < 2; ++i) {
        TiffForm ycbcr{sample_of("u8"), PHOTOMETRIC_YCBCR};
        ycbcr.separate = true;
        ycbcr.reference = kTiffReference.choices[i].value;
        ycbcr.coefficients = kTiffCoefficients.choices[i].value;
        add(ycbcr);
    }
    // JPEG: grey, RGB (contiguous and planar), YCbCr at every subsampling.
    {
        TiffForm jpeg{sample_of("u8")};
        jpeg.compression = COMPRESSION_JPEG;
        add(jpeg);
        jpeg.photometric = PHOTOMETRIC_RGB;
        add(jpeg);
        jpeg.separate = true;
        add(jpeg);
        jpeg.separate = false;
        jpeg.photometric = PHOTOMETRIC_YCBCR;
        for (const auto& subsampling : kTiffSubsampling.choices) {
            jpeg.subsampling = subsampling.value;
            add(jpeg);
        }
    }
    // The sample types the host does not take.
    add(TiffForm{sample_of("s16")}, "16-bit signed integer");
    add(TiffForm{sample_of("f64")}, "64-bit floating-point");
}

// ---------------------------------------------------------------- PNG

struct PngType {
    int colour_type;
    std::vector<int> depths;
    bool keyed;  // takes a tRNS chunk
    bool operator==(const PngType& other) const { return colour_type == other.colour_type; }
};
const Dimension<PngType> kPngColour{"colour",
                                    {{"grey", {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true}},
                                     {"rgb", {PNG_COLOR_TYPE_RGB, {8, 16}, true}},
                                     {"palette", {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true}},
                                     {"grey-alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false}},
                                     {"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false}}}};
const Dimension<int> kPngDepth{"depth", {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}, {"16", 16}}};
const Dimension<bool> kPngTransparency{"transparency", {{"opaque", false}, {"trns", true}}, true};
const Dimension<bool> kPngInterlace{"interlace", {{"sequential", false}, {"adam7", true}}, true};
const Dimension<std::array<int, 2>> kPngSize{
    "size", {{"13x7", {13, 7}}, {"1x1", {1, 1}}, {"17x1", {17, 1}}}, true};

struct PngForm {
    PngType type;
    int bits = 8;
    bool transparency = false;  // a tRNS chunk: a colour key, or the palette's alphas
    bool interlaced = false;
    std::array<int, 2> size{13, 7};
};

Dimensions png_dimensions(const PngForm& form)
{
    Dimensions d;
    kPngColour.record(d, form.type);
    kPngDepth.record(d, form.bits);
    if (form.type.keyed) kPngTransparency.record(d, form.transparency);
    kPngInterlace.record(d, form.interlaced);
    kPngSize.record(d, form.size);
    return d;
}

int png_channels(int colour_type)
{
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// The value of channel c at (x, y); the colour key is the colour of pixel (1, 0), so that some
// pixels take it. At 16 bits, pixels (2, 0) and (3, 0) take the key's colour but for the low byte
// of their first or last colour sample: not transparent, though their high bytes match the key's.
std::uint32_t png_value(const PngForm& form, int x, int y, int c)
{
    if (form.bits == 16 && y == 0 && (x == 2 || x == 3)) {
        const int colours = form.type.colour_type & PNG_COLOR_MASK_COLOR ? 3 : 1;
        const std::uint32_t key = png_value(form, 1, 0, c);
        return c == (x == 2 ? 0 : colours - 1) ? key ^ 1u : key;
    }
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
    const int width = form.size[0], height = form.size[1];
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), form.bits, form.type.colour_type,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const std::uint32_t entries = max_of(form.bits) + 1;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (form.type.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (std::uint32_t i = 0; i < entries; ++i) palette.push_back(png_palette_colour(i));
        png_set_PLTE(png, info, palette.data(), int(entries));
    }
    png_color_16 key{};
    if (form.transparency) {
        if (form.type.colour_type == PNG_COLOR_TYPE_PALETTE) {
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
    const int channels = png_channels(form.type.colour_type);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint32_t> values;
        for (int x = 0; x < width; ++x)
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
    Twin twin = blank_twin(form.size[0], form.size[1], kIntegerTolerance);
    const int channels = png_channels(form.type.colour_type);
    const std::uint32_t max = max_of(form.bits);
    const auto value = [&](std::uint32_t v) { return host_value(v, form.bits); };
    for (int y = 0; y < twin.height; ++y)
        for (int x = 0; x < twin.width; ++x) {
            float* out = twin_pixel(twin, x, y);
            std::uint32_t v[4] = {};
            for (int c = 0; c < channels; ++c) v[c] = png_value(form, x, y, c);
            switch (form.type.colour_type) {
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

Form png_form(const PngForm& form)
{
    const Dimensions dimensions = png_dimensions(form);
    const std::string name = form_name("png", dimensions, ".png", kPngColour, kPngDepth, kPngTransparency,
                                       kPngInterlace, kPngSize);
    return {{name, [form](const fs::path& path) { write_png_form(path, form); }},
            [form](const fs::path&) { return png_twin(form); },
            "",
            "png",
            dimensions.named()};
}

void add_png_forms(std::vector<Form>& forms)
{
    PairCover cover;
    // Every colour type at each of its depths, interlaced or not, with and without tRNS.
    for (const auto& colour : kPngColour.choices)
        for (const int bits : colour.value.depths)
            for (const bool interlaced : {false, true})
                for (const bool transparency : {false, true}) {
                    if (transparency && !colour.value.keyed) continue;
                    const PngForm form{colour.value, bits, transparency, interlaced};
                    cover.record(png_dimensions(form));
                    forms.push_back(png_form(form));
                }
    // A pixel and a row of each colour type, the depth, tRNS and interlace free.
    for (const auto& size : kPngSize.choices) {
        if (size.value == kPngSize.choices[0].value) continue;
        for (const auto& colour : kPngColour.choices) {
            std::vector<std::pair<PngForm, Dimensions>> candidates;
            for (const int bits : colour.value.depths)
                for (const bool interlaced : {false, true})
                    for (const bool transparency : {false, true})
                        if (!transparency || colour.value.keyed) {
                            const PngForm form{colour.value, bits, transparency, interlaced, size.value};
                            candidates.emplace_back(form, png_dimensions(form));
                        }
            forms.push_back(png_form(chosen(cover, candidates).first));
        }
    }
}

// ---------------------------------------------------------------- JPEG

const Dimension<J_COLOR_SPACE> kJpegColour{"colour",
                                           {{"grey", JCS_GRAYSCALE},
                                            {"ycbcr", JCS_YCbCr},
                                            {"rgb", JCS_RGB},
                                            {"cmyk", JCS_CMYK},
                                            {"ycck", JCS_YCCK}}};
// The sampling of the first component (and a fourth, K), the others at 1x1.
const Dimension<std::array<int, 2>> kJpegSampling{
    "sampling", {{"444", {1, 1}}, {"422", {2, 1}}, {"420", {2, 2}}, {"411", {4, 1}}, {"440", {1, 2}}}};
enum JpegCoding { kBaseline, kProgressive, kArithmetic, kArithmeticProgressive };
const Dimension<int> kJpegCoding{"coding",
                                 {{"baseline", kBaseline},
                                  {"progressive", kProgressive},
                                  {"arithmetic", kArithmetic},
                                  {"arithmetic-progressive", kArithmeticProgressive}}};
// Restart markers: none, every row of blocks, every 2 blocks.
enum JpegRestart { kNoRestart, kRestartRows, kRestartBlocks };
const Dimension<int> kJpegRestart{
    "restart",
    {{"no-restart", kNoRestart}, {"restart-every-row", kRestartRows}, {"restart-every-2", kRestartBlocks}},
    true};

struct JpegForm {
    J_COLOR_SPACE stored = JCS_YCbCr;
    std::array<int, 2> sampling{1, 1};
    int coding = kBaseline;
    int restart = kNoRestart;
    int width = 13, height = 7;
};

Dimensions jpeg_dimensions(const JpegForm& form)
{
    Dimensions d;
    kJpegColour.record(d, form.stored);
    if (form.stored != JCS_GRAYSCALE) kJpegSampling.record(d, form.sampling);
    kJpegCoding.record(d, form.coding);
    kJpegRestart.record(d, form.restart);
    return d;
}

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
        const bool grey = form.stored == JCS_GRAYSCALE,
                   four = form.stored == JCS_CMYK || form.stored == JCS_YCCK;
        info.input_components = grey ? 1 : four ? 4 : 3;
        info.in_color_space = grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, form.stored);  // RGB with Adobe's marker, transform 0
        jpeg_set_quality(&info, 90, TRUE);
        // The first component (and a fourth, K) at the sampling, the others at 1x1.
        info.comp_info[0].h_samp_factor = form.sampling[0];
        info.comp_info[0].v_samp_factor = form.sampling[1];
        if (four) {
            info.comp_info[3].h_samp_factor = form.sampling[0];
            info.comp_info[3].v_samp_factor = form.sampling[1];
        }
        info.arith_code = form.coding == kArithmetic || form.coding == kArithmeticProgressive ? TRUE : FALSE;
        if (form.coding == kProgressive || form.coding == kArithmeticProgressive)
            jpeg_simple_progression(&info);
        if (form.restart == kRestartRows) info.restart_in_rows = 1;
        if (form.restart == kRestartBlocks) info.restart_interval = 2;
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(std::size_t(form.width) * std::size_t(info.input_components));
        for (int y = 0; y < form.height; ++y) {
            for (int x = 0; x < form.width; ++x)
                for (int c = 0; c < info.input_components; ++c)
                    row[std::size_t(x * info.input_components + c)] =
                        JSAMPLE(uint_pattern(x / 2, y / 2, c) & 0xffu);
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
    PairCover cover;
    // Every colour space at every sampling, twice (grey, which has none, four times); the coding
    // and restart markers free.
    for (const auto& colour : kJpegColour.choices) {
        const bool grey = colour.value == JCS_GRAYSCALE;
        for (std::size_t s = 0; s < (grey ? 1 : kJpegSampling.choices.size()); ++s)
            for (int repeat = 0; repeat < (grey ? 4 : 2); ++repeat) {
                std::vector<std::pair<JpegForm, Dimensions>> candidates;
                for (const auto& coding : kJpegCoding.choices)
                    for (const auto& restart : kJpegRestart.choices) {
                        const JpegForm form{colour.value, kJpegSampling.choices[s].value, coding.value,
                                            restart.value};
                        candidates.emplace_back(form, jpeg_dimensions(form));
                    }
                // Named, not bound: a lambda takes a copy of `form`.
                const auto& choice = chosen(cover, candidates);
                const JpegForm& form = choice.first;
                const Dimensions& dimensions = choice.second;
                const std::string name = form_name("jpeg", dimensions, ".jpg", kJpegColour, kJpegSampling,
                                                   kJpegCoding, kJpegRestart);
                forms.push_back({{name, [form](const fs::path& path) { write_jpeg_form(path, form); }},
                                 [](const fs::path& path) { return jpeg_twin(path); },
                                 "",
                                 "jpeg",
                                 dimensions.named()});
            }
    }
}

}  // namespace

std::vector<FormDimension> form_dimensions()
{
    return {
        kExrChannels.listed("exr"),      kExrType.listed("exr"),          kExrCompression.listed("exr"),
        kExrStorage.listed("exr"),       kExrWindow.listed("exr"),        kExrLineOrder.listed("exr"),
        kExrRounding.listed("exr"),      kExrDisplay.listed("exr"),       kExrYcSampling.listed("exr"),
        kExrYcAlpha.listed("exr"),       kTiffSample.listed("tiff"),      kTiffPhotometric.listed("tiff"),
        kTiffExtra.listed("tiff"),       kTiffPlanar.listed("tiff"),      kTiffLayout.listed("tiff"),
        kTiffCompression.listed("tiff"), kTiffPredictor.listed("tiff"),   kTiffByteOrder.listed("tiff"),
        kTiffContainer.listed("tiff"),   kTiffOrientation.listed("tiff"), kTiffColourMap.listed("tiff"),
        kTiffSubsampling.listed("tiff"), kTiffReference.listed("tiff"),   kTiffCoefficients.listed("tiff"),
        kTiffLargeTiles.listed("tiff"),
        kPngColour.listed("png"),        kPngDepth.listed("png"),         kPngTransparency.listed("png"),
        kPngInterlace.listed("png"),     kPngSize.listed("png"),          kJpegColour.listed("jpeg"),
        kJpegSampling.listed("jpeg"),    kJpegCoding.listed("jpeg"),      kJpegRestart.listed("jpeg")};
}

std::vector<Form> legal_forms()
{
    std::vector<Form> forms;
    add_exr_forms(forms);
    add_tiff_forms(forms);
    add_png_forms(forms);
    add_jpeg_forms(forms);
    std::set<std::string> names;
    for (const Form& form : forms)
        if (!names.insert(form.sample.name).second)
            throw std::logic_error("two forms named " + form.sample.name);
    return forms;
}

}  // namespace image_samples
