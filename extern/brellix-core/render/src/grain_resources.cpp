/*
 * Prepares film grain resources. A grain response curve is sampled into a 1D texture, weighted by
 * a fixed curve for log profiles. A grain map is made from a raw interleaved 8-bit scan.
 * plan_grain_map picks the map size and a source crop, pad_side picks the resampled size and
 * margins, and tile_grain_map pads each colour channel by wrapping the crop's opposite edges. Each
 * channel is resampled with Lanczos and the margins are cut off into an RGBA bitmap. Both results
 * are cached on the GPU through find_or_build.
 */
#include <render/grain_resources.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include <colorscience/catalogue.h>
#include <math/curve.h>
#include <platform/module.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>
#include <render/grading_resources.h>

namespace BrellixCore {

namespace {

// Upper clamp for map sides.
constexpr std::int32_t max_side = std::numeric_limits<std::int32_t>::max();

// A single-precision size truncated to an integer within min_grain_map_side .. max_side (NaN gives
// the minimum).
std::int32_t map_side(float size)
{
    // The negated test also catches NaN.
    if (!(size >= static_cast<float>(min_grain_map_side))) return min_grain_map_side;
    // float(INT32_MAX) rounds up to 2^31, so any size that gets past this test converts to int32
    // without overflow.
    if (size >= static_cast<float>(max_side)) return max_side;
    return static_cast<std::int32_t>(size);
}

// The part of the scan that is resampled and the size it is resampled to.
struct grain_geometry {
    std::int32_t crop_x = 0;
    std::int32_t crop_y = 0;
    std::int32_t crop_width = 0;
    std::int32_t crop_height = 0;
    std::int32_t width = 0;  // of the map
    std::int32_t height = 0;
};

grain_geometry plan_grain_map(std::int32_t raw_width, std::int32_t raw_height, std::int32_t target_width)
{
    // The map width is the target clamped to min_grain_map_side, and the height keeps the scan's
    // aspect, rounded up; raw 200 x 100 with target 300 gives 300 x 150.
    grain_geometry g{0, 0, raw_width, raw_height, std::max(target_width, min_grain_map_side), 0};
    const float aspect = static_cast<float>(raw_width) / static_cast<float>(raw_height);
    g.height = map_side(std::ceil(static_cast<float>(g.width) / aspect));

    const float scale_x = static_cast<float>(g.width) / static_cast<float>(raw_width);
    const float scale_y = static_cast<float>(g.height) / static_cast<float>(raw_height);
    // Continuing that example, both scales are 1.5, so the crop is 133 x 66 at (33, 17) and the
    // map becomes 199 x 99 (with min_grain_map_side no larger). If only one scale exceeds 1, the
    // whole scan is used.
    if (scale_x > 1.0f && scale_y > 1.0f) {
        // Enlarging in both directions: a centre crop is resampled instead, so the map never grows
        // beyond the scan.
        g.crop_height = static_cast<std::int32_t>(static_cast<float>(raw_height) / scale_y);
        g.crop_width = static_cast<std::int32_t>(static_cast<float>(raw_width) / scale_x);
        g.crop_y = (raw_height - g.crop_height) / 2;
        g.crop_x = (raw_width - g.crop_width) / 2;
        g.width = map_side(static_cast<float>(g.crop_width) * scale_x);
        g.height = map_side(static_cast<float>(g.crop_height) * scale_y);
    }
    // A crop at least grain_border wide keeps the wrapped index in tile_grain_map non-negative
    // before the modulo.
    if (g.crop_width < grain_border || g.crop_height < grain_border)
        throw std::runtime_error(
            "Raw grain map too small: the part to resample must be at least 10 x 10 pixels.");
    return g;
}

// The resampled size of a side padded by the border on both ends, and the margin to cut off each
// end; an odd difference widens the resampled side by one so that both margins are equal.
struct padded_side {
    std::int32_t resampled = 0;
    std::int32_t margin = 0;
};

// The padded side is scaled by the same factor as crop to target; the product is formed in 64 bits
// so padded * target cannot overflow.
padded_side pad_side(std::int32_t crop, std::int32_t target)
{
    const std::int64_t padded = crop + 2 * grain_border;
    padded_side side;
    side.resampled =
        static_cast<std::int32_t>(static_cast<float>(padded * target) / static_cast<float>(crop));
    side.margin = (side.resampled - target) / 2;
    // Example: a difference of 41 gives margin 20, which becomes 21 with resampled = target + 42,
    // so the same number of pixels is cut from each end.
    if ((side.resampled - target) % 2 != 0) {
        side.margin += 1;
        side.resampled = target + 2 * side.margin;
    }
    return side;
}

}  // namespace

// Without log_profile, the table is the curve sampled on 0..1. With it, each entry is multiplied
// by twice the weight curve at the same position, so a weight of 0.5 leaves an entry unchanged.
std::vector<float> grain_response_table(const math::ispline<float>& grain_curve, bool log_profile)
{
    std::vector<float> table(grain_response_texels);
    for (std::uint32_t i = 0; i < grain_response_texels; ++i)
        table[i] = grain_curve(static_cast<float>(i) / static_cast<float>(grain_response_texels - 1)).y;
    if (log_profile) {
        const std::vector<math::vector2<float>> weights =
            sample_curve(grain_weight_points.get(), grain_response_texels, 0.0f, 1.0f);
        for (std::uint32_t i = 0; i < grain_response_texels; ++i) table[i] = (2.0f * weights[i].y) * table[i];
    }
    return table;
}

// The product is clamped by map_side; width 1920 with grain_size 0.5 gives 960 (if at least
// min_grain_map_side).
std::int32_t grain_map_width(std::uint32_t width, float grain_size)
{
    return map_side(static_cast<float>(width) * grain_size);
}

// The input must hold at least three channels of interleaved 8-bit pixels with rows packed at
// channels * width bytes; anything shorter throws before any indexing.
Bitmap tile_grain_map(const Bitmap& raw, std::int32_t target_width)
{
    const std::int32_t raw_width = raw.width();
    const std::int32_t raw_height = raw.height();
    const std::int32_t channels = raw.channels();
    if (raw_width <= 0 || raw_height <= 0) throw std::runtime_error("Raw grain map has no pixels.");
    if (channels < 3) throw std::runtime_error("Raw grain map needs three colour channels.");
    const std::size_t raw_row_bytes =
        static_cast<std::size_t>(channels) * static_cast<std::size_t>(raw_width);
    if (raw.pixels().size() < raw_row_bytes * static_cast<std::size_t>(raw_height))
        throw std::runtime_error("Raw grain map pixels are cut short.");

    const grain_geometry g = plan_grain_map(raw_width, raw_height, target_width);
    const padded_side across = pad_side(g.crop_width, g.width);
    const padded_side down = pad_side(g.crop_height, g.height);
    const std::int32_t padded_width = g.crop_width + 2 * grain_border;
    const std::int32_t padded_height = g.crop_height + 2 * grain_border;

    // cv::resize may start OpenCV's pool of worker threads, which OpenCV never stops: they wait
    // inside this module's code for the rest of the process. So that a host's unload of the module
    // (dlclose) cannot unmap that code under them, the module stays mapped from here on.
    platform::keep_this_module_loaded();

    // Each channel fills one byte of every RGBA pixel in turn; only bytes 0 to 2 are written here.
    Bitmap map(g.width, g.height, PixelFormat::rgba);
    // Single-channel working planes, reused for each of the three channels.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(padded_width) * padded_height);
    std::vector<std::uint8_t> resampled(static_cast<std::size_t>(across.resampled) * down.resampled);
    const std::span<const std::uint8_t> source = raw.pixels();
    const std::span<std::uint8_t> target = map.pixels();

    for (std::int32_t c = 0; c < 3; ++c) {
        // The crop with each border holding the opposite edge (corners included).
        for (std::int32_t y = 0; y < padded_height; ++y) {
            // The modulo wraps row indices: y below grain_border reads the crop's last rows, and y
            // past the crop reads its first rows.
            const std::size_t raw_row =
                static_cast<std::size_t>(g.crop_y + (y - grain_border + g.crop_height) % g.crop_height);
            for (std::int32_t x = 0; x < padded_width; ++x) {
                const std::size_t raw_column =
                    static_cast<std::size_t>(g.crop_x + (x - grain_border + g.crop_width) % g.crop_width);
                padded[static_cast<std::size_t>(y) * padded_width + x] =
                    source[raw_row * raw_row_bytes + raw_column * channels + c];
            }
        }
        // Both Mats wrap the vectors' memory without copying; since size and type match,
        // cv::resize writes straight into resampled.
        const cv::Mat padded_plane(padded_height, padded_width, CV_8UC1, padded.data());
        cv::Mat resampled_plane(down.resampled, across.resampled, CV_8UC1, resampled.data());
        cv::resize(padded_plane, resampled_plane, cv::Size(across.resampled, down.resampled), 0, 0,
                   cv::INTER_LANCZOS4);

        for (std::int32_t y = 0; y < g.height; ++y) {
            // Skipping margin rows and columns keeps only the centre; resampled = target + 2 *
            // margin, so every read stays inside the plane.
            const std::uint8_t* row = resampled_plane.ptr<std::uint8_t>(y + down.margin) + across.margin;
            for (std::int32_t x = 0; x < g.width; ++x)
                target[(static_cast<std::size_t>(y) * g.width + x) * 4 + c] = row[x];
        }
    }
    return map;
}

std::string grain_curve_cache_name(std::uint64_t device_key, const math::abstract_spline<float>& grain_curve,
                                   bool log_profile)
{
    return gpu_cache_name(device_key, "_GRAIN_CURVE_", curve_key(grain_curve), log_profile);
}

// The key holds the device, film stock, width and grain size; the raw bitmap's content is not part
// of it.
std::string grain_map_cache_name(std::uint64_t device_key, std::int32_t film_stock, std::uint32_t width,
                                 float grain_size)
{
    return gpu_cache_name(device_key, "_BRELLIX_GRAIN_MAP_", film_stock, width, grain_size);
}

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_grain_curve(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue,
                                              const math::constrained_cubic_spline<float>& grain_curve,
                                              bool log_profile)
{
    return find_or_build(
        locked, &ResourceManager::texture_1d_cache,
        grain_curve_cache_name(device_key, grain_curve, log_profile), gpu_resource_ttl,
        "Failed to store grain curve texture.", [&] {
            return device_objects<Queue>(queue).texture_1d(grain_response_table(grain_curve, log_profile));
        });
}

template CacheEntry<gpu::texture<1>>& load_grain_curve(const LockedResources&, std::uint64_t,
                                                       const gpu::cl_command_queue&,
                                                       const math::constrained_cubic_spline<float>&, bool);
template CacheEntry<gpu::texture<1>>& load_grain_curve(const LockedResources&, std::uint64_t,
                                                       const gpu::cu_command_queue&,
                                                       const math::constrained_cubic_spline<float>&, bool);

template <typename Queue>
CacheEntry<gpu::texture<2>>& load_grain_map(const LockedResources& locked, std::uint64_t device_key,
                                            const Queue& queue, const Bitmap& raw, std::int32_t film_stock,
                                            std::uint32_t width, float grain_size)
{
    return find_or_build(locked, &ResourceManager::grain_map_texture_cache,
                         grain_map_cache_name(device_key, film_stock, width, grain_size), gpu_resource_ttl,
                         "Failed to store grain map texture.", [&] {
                             // The map width is derived here from the frame width and grain size
                             // before tiling, and the texture takes the resulting map's own
                             // dimensions.
                             const Bitmap map = tile_grain_map(raw, grain_map_width(width, grain_size));
                             return device_objects<Queue>(queue).uchar4_texture(
                                 static_cast<std::uint32_t>(map.width()),
                                 static_cast<std::uint32_t>(map.height()), map.pixels().data());
                         });
}

// Explicit instantiations for the OpenCL and CUDA queues.
template CacheEntry<gpu::texture<2>>& load_grain_map(const LockedResources&, std::uint64_t,
                                                     const gpu::cl_command_queue&, const Bitmap&,
                                                     std::int32_t, std::uint32_t, float);
template CacheEntry<gpu::texture<2>>& load_grain_map(const LockedResources&, std::uint64_t,
                                                     const gpu::cu_command_queue&, const Bitmap&,
                                                     std::int32_t, std::uint32_t, float);

}  // namespace BrellixCore
