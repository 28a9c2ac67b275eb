#pragma once
// The grain resources: the grain response (256 one-channel texels: how much grain each brightness
// receives) and the grain map (the film stock's scanned grain resampled to the render's grain size
// and made seamless, 8-bit RGBA, read by the grain kernel at whole texel positions and repeated
// over the image).
//
// Each loader returns the device's cached entry, building it on a miss (keep time 1 second). The
// caller holds the manager's mutex (the LockedResources argument), takes one use of the entry and
// files it in its resource set. Each loader is a template over the queue: the OpenCL forms create
// their images in the queue's context; the CUDA forms work on the calling thread's current device
// and do not read the queue.

#include <cstdint>
#include <string>
#include <vector>

#include <Brellix/Bitmap.h>
#include <Brellix/CacheEntry.h>
#include <gpu/objects.h>
#include <gpu/texture.h>
#include <math/constrained_cubic_spline.h>
#include <math/spline.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>

namespace BrellixCore {

inline constexpr std::uint32_t grain_response_texels = 256;

// Smallest side of the part of a raw grain scan that is resampled: the seamless border wraps
// 10 pixels of the opposite edge.
inline constexpr std::int32_t grain_border = 10;
// Smallest side of a grain map, so that the grain offsets drawn within it never divide by zero.
inline constexpr std::int32_t min_grain_map_side = 2;

// The grain curve sampled at x = i / 255 (single precision). For log profiles each sample is
// scaled by twice the grain weight curve (sampled at 256 points and clamped to [0, 1]).
std::vector<float> grain_response_table(const math::ispline<float>& grain_curve, bool log_profile);

// The width of the grain map of a render: width x grain size in single precision, truncated, at
// least 2 (also for a NaN or negative grain size) and at most 2^31 - 1.
std::int32_t grain_map_width(std::uint32_t width, float grain_size);

// The seamless grain map of `target_width` pixels (pixel format rgba; channels 0 to 2 resampled
// from the scan's channels 0 to 2, channel 3 zero), in the raw scan's proportions and never below
// 2 x 2. Enlarging in both directions resamples a centre crop instead, so the map is never larger
// than the scan. Each channel is padded with a 10-pixel wrap-around border, resampled with Lanczos
// (OpenCV) and cut back, so the map tiles without a seam. A scan with a zero side, fewer than
// three channels or short pixel data, and one whose crop would be under 10 x 10 pixels, throws
// std::runtime_error. OpenCV's worker threads, which the resampling may start, outlive the call:
// from the first call on, the module holding this code stays mapped when its host unloads it
// (platform::keep_this_module_loaded).
Bitmap tile_grain_map(const Bitmap& raw, std::int32_t target_width);

// GPU cache names. The grain-map name carries the render's width, not the map's.
std::string grain_curve_cache_name(std::uint64_t device_key, const math::abstract_spline<float>& grain_curve,
                                   bool log_profile);
std::string grain_map_cache_name(std::uint64_t device_key, std::int32_t film_stock, std::uint32_t width,
                                 float grain_size);

// The grain response in the one-channel 1-D texture cache. A refused insertion throws
// std::runtime_error "Failed to store grain curve texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_grain_curve(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue,
                                              const math::constrained_cubic_spline<float>& grain_curve,
                                              bool log_profile);

// The grain map of `raw` (the stock's raw grain scan) for a render `width` pixels wide, in the
// 8-bit RGBA 2-D texture cache. The texture records the map's width and height, which the grain
// kernel and the grain offsets use. tile_grain_map's failures pass through; a refused insertion
// throws std::runtime_error "Failed to store grain map texture.".
template <typename Queue>
CacheEntry<gpu::texture<2>>& load_grain_map(const LockedResources& locked, std::uint64_t device_key,
                                            const Queue& queue, const Bitmap& raw, std::int32_t film_stock,
                                            std::uint32_t width, float grain_size);

}  // namespace BrellixCore
