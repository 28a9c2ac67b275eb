// Bitmap files: raw grain maps (plain) and the overlay images (packed).

#include "byte_writer.h"

#include <crypto++/filters.h>
#include <crypto++/gzip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace {

constexpr std::size_t header_size = 1024;

std::int32_t channels_of(std::int32_t pixel_format)
{
    return pixel_format <= 1 ? 3 : 4;
}

// An RGBA canvas for the overlay images.
struct canvas {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> rgba;

    canvas(std::int32_t w, std::int32_t h)
        : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    {}
    void set(std::int32_t x, std::int32_t y, std::array<std::uint8_t, 4> colour)
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

enum class motif { grain_panel, curves_panel, wheels_panel, toolbar, toggle_on, toggle_off, check, labels };

struct overlay_image {
    std::string name;
    std::int32_t width;
    std::int32_t height;
    motif drawing;
    std::uint8_t alpha;
};

const std::vector<overlay_image>& overlay_images()
{
    static const std::vector<overlay_image> images = {
        {"/Toggle on.bin", 58, 38, motif::toggle_on, 255},
        {"/Toggle off.bin", 58, 38, motif::toggle_off, 255},
        {"/Check.bin", 24, 24, motif::check, 255},
        {"/ToolbarDefault.bin", 769, 48, motif::toolbar, 255},
        {"/ToolbarMinimized.bin", 385, 48, motif::toolbar, 255},
        {"/ToolbarSelected.bin", 769, 48, motif::toolbar, 255},
        {"/Grain35.bin", 385, 280, motif::grain_panel, 90},
        {"/Grain100.bin", 385, 280, motif::grain_panel, 255},
        {"/Curves35.bin", 385, 280, motif::curves_panel, 90},
        {"/Curves100.bin", 385, 280, motif::curves_panel, 255},
        {"/Wheels35.bin", 385, 280, motif::wheels_panel, 90},
        {"/Wheels100.bin", 385, 280, motif::wheels_panel, 255},
        {"/WheelsLabels.bin", 385, 24, motif::labels, 255},
        {"/SaturationLabel.bin", 128, 24, motif::labels, 255},
    };
    return images;
}

canvas draw(const overlay_image& image)
{
    canvas c(image.width, image.height);
    const std::array<std::uint8_t, 4> line{200, 200, 200, 255};
    for (std::int32_t y = 0; y < c.height; ++y)
        for (std::int32_t x = 0; x < c.width; ++x) {
            const auto shade = static_cast<std::uint8_t>(40 + 20 * y / std::max(c.height, 1));
            const bool border = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
            c.set(x, y,
                  border ? line
                         : std::array<std::uint8_t, 4>{shade, shade, static_cast<std::uint8_t>(shade + 8),
                                                       image.alpha});
        }
    switch (image.drawing) {
        case motif::grain_panel:
        case motif::curves_panel:
            for (std::int32_t i = 1; i < 4; ++i) {  // a quarter grid
                for (std::int32_t x = 0; x < c.width; ++x)
                    c.set(x, c.height * i / 4, {90, 90, 90, image.alpha});
                for (std::int32_t y = 0; y < c.height; ++y)
                    c.set(c.width * i / 4, y, {90, 90, 90, image.alpha});
            }
            break;
        case motif::wheels_panel:
            for (std::int32_t wheel = 0; wheel < 3; ++wheel) {  // three colour-wheel rings
                const double cx = c.width * (2 * wheel + 1) / 6.0, cy = c.height / 2.0,
                             radius = c.width / 7.0;
                for (int step = 0; step < 720; ++step) {
                    const double angle = step * 3.14159265358979323846 / 360.0;
                    c.set(static_cast<std::int32_t>(cx + radius * std::cos(angle)),
                          static_cast<std::int32_t>(cy + radius * std::sin(angle)), line);
                }
            }
            break;
        case motif::toolbar:
            for (std::int32_t tab = 1; tab < 4; ++tab)
                for (std::int32_t y = 0; y < c.height; ++y) c.set(c.width * tab / 4, y, line);
            break;
        case motif::toggle_on:
        case motif::toggle_off: {
            const std::int32_t knob_x = image.drawing == motif::toggle_on ? c.width * 3 / 4 : c.width / 4;
            for (std::int32_t y = c.height / 4; y < c.height * 3 / 4; ++y)
                for (std::int32_t x = knob_x - c.height / 4; x < knob_x + c.height / 4; ++x)
                    c.set(x, y, line);
            break;
        }
        case motif::check:
            for (std::int32_t i = 0; i < c.width / 3; ++i) c.set(c.width / 6 + i, c.height / 2 + i, line);
            for (std::int32_t i = 0; i < c.width / 2; ++i) c.set(c.width / 2 + i, c.height * 5 / 6 - i, line);
            break;
        case motif::labels:
            for (std::int32_t x = 4; x + 4 < c.width; x += 9)  // a row of glyph-like bars
                for (std::int32_t y = c.height / 4; y < c.height * 3 / 4; ++y) c.set(x, y, line);
            break;
    }
    return c;
}

}  // namespace

bytes bitmap_file(std::int32_t width, std::int32_t height, std::int32_t pixel_format,
                  std::span<const std::uint8_t> pixels)
{
    bytes out;
    out.reserve(header_size + pixels.size());
    detail::put_bytes(out, std::array<std::uint8_t, 4>{'S', 'B', 'I', 'F'});
    detail::put_i32(out, pixel_format);
    detail::put_i32(out, width);
    detail::put_i32(out, height);
    out.resize(header_size, 0);
    detail::put_bytes(out, pixels);
    return out;
}

bytes packed_bitmap_file(std::span<const std::uint8_t> plain_bitmap_file, std::uint32_t seed)
{
    std::string compressed;
    CryptoPP::Gzip gzip(new CryptoPP::StringSink(compressed));
    gzip.Put(plain_bitmap_file.data(), plain_bitmap_file.size());
    gzip.MessageEnd();
    const bytes gzip_bytes(compressed.begin(), compressed.end());
    return container_v1(gzip_bytes, seed);
}

bytes raw_grain_map_file(const std::string& guid, std::int32_t size)
{
    if (size <= 0 || size > 4096) throw std::invalid_argument("Grain map size out of range");
    const std::uint32_t seed = detail::text_seed(guid);
    // The grain maps carry different layouts, so every loadable one appears in a full tree.
    constexpr std::array<std::int32_t, 5> formats{1, 3, 2, 5, 4};
    const std::int32_t format = formats[seed % formats.size()];
    const auto channels = static_cast<std::size_t>(channels_of(format));
    const auto n = static_cast<std::size_t>(size);

    // Per channel: white noise, softened by a wrapping 3 x 3 box (so the map tiles seamlessly)
    // into grain clumps around mid grey.
    detail::random_source random(seed);
    std::vector<std::uint8_t> pixels(n * n * channels, 255);
    std::vector<double> noise(n * n), soft(n * n);
    for (std::size_t channel = 0; channel < std::min<std::size_t>(channels, 3); ++channel) {
        for (double& value : noise) value = random.uniform() - 0.5;
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                double sum = 0;
                for (std::size_t dy = n - 1; dy <= n + 1; ++dy)
                    for (std::size_t dx = n - 1; dx <= n + 1; ++dx)
                        sum += noise[((y + dy) % n) * n + (x + dx) % n];
                soft[y * n + x] = sum / 9.0;
            }
        for (std::size_t i = 0; i < n * n; ++i)
            pixels[i * channels + channel] =
                static_cast<std::uint8_t>(std::clamp(128.0 + soft[i] * 400.0, 0.0, 255.0));
    }
    return bitmap_file(size, size, format, pixels);
}

const std::vector<std::string>& overlay_image_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const overlay_image& image : overlay_images()) out.push_back(image.name);
        return out;
    }();
    return names;
}

// The packed file of one overlay image by name (used by the tree writer).
bytes overlay_image_file(const std::string& name)
{
    for (const overlay_image& image : overlay_images())
        if (image.name == name) {
            const canvas c = draw(image);
            return packed_bitmap_file(bitmap_file(c.width, c.height, 2, c.rgba), detail::text_seed(name));
        }
    throw std::invalid_argument("Unknown overlay image: " + name);
}

}  // namespace BrellixCore::resgen
