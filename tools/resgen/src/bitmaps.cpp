// Bitmap files: plain and packed bitmaps, and the raw grain maps (plain).

#include "byte_writer.h"

#include <crypto++/filters.h>
#include <crypto++/gzip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace {

// Pixels always begin at this offset; the four header fields take 16 bytes and the rest is
// zero-filled.
constexpr std::size_t header_size = 1024;

// Formats 1 and below carry three channels, all others four.
std::int32_t channels_of(std::int32_t pixel_format)
{
    return pixel_format <= 1 ? 3 : 4;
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
    // Pads the header with zeros up to the pixel offset.
    out.resize(header_size, 0);
    detail::put_bytes(out, pixels);
    return out;
}

bytes packed_bitmap_file(std::span<const std::uint8_t> plain_bitmap_file, std::uint32_t seed)
{
    std::string compressed;
    // The Gzip filter owns the sink; MessageEnd flushes the last block and the gzip trailer into
    // `compressed` before it is copied out.
    CryptoPP::Gzip gzip(new CryptoPP::StringSink(compressed));
    gzip.Put(plain_bitmap_file.data(), plain_bitmap_file.size());
    gzip.MessageEnd();
    const bytes gzip_bytes(compressed.begin(), compressed.end());
    return container_v1(gzip_bytes, seed);
}

bytes raw_grain_map_file(const std::string& guid, std::int32_t size)
{
    // Sizes are limited to 1..4096, which keeps n * n * channels within reasonable memory.
    if (size <= 0 || size > 4096) throw std::invalid_argument("Grain map size out of range");
    const std::uint32_t seed = detail::text_seed(guid);
    // The grain maps carry different layouts, so every loadable one appears in a full tree.
    constexpr std::array<std::int32_t, 5> formats{1, 3, 2, 5, 4};
    // The GUID's hash picks the format; e.g. seed % 5 == 2 selects format 2, which has four
    // channels.
    const std::int32_t format = formats[seed % formats.size()];
    const auto channels = static_cast<std::size_t>(channels_of(format));
    const auto n = static_cast<std::size_t>(size);

    // Per channel: white noise, softened by a wrapping 3 x 3 box (so the map tiles seamlessly)
    // into grain clumps around mid grey.
    detail::random_source random(seed);
    // Filled with 255 so that in four-channel formats the untouched fourth channel stays fully
    // opaque; only the first three channels receive noise.
    std::vector<std::uint8_t> pixels(n * n * channels, 255);
    std::vector<double> noise(n * n), soft(n * n);
    for (std::size_t channel = 0; channel < std::min<std::size_t>(channels, 3); ++channel) {
        for (double& value : noise) value = random.uniform() - 0.5;
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                double sum = 0;
                // Offsets run from n - 1 to n + 1 so that (y + dy) % n visits y - 1, y and y + 1
                // without unsigned underflow; for y = 0 the row above is row n - 1.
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

}  // namespace BrellixCore::resgen
