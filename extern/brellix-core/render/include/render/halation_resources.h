#pragma once
// The halation look-up textures and the size of the halation work images.
//
// - The exposure curve (4096 one-channel texels, profiles without camera pack only) shifts the
//   captured image by a fifth of the sensitivity before it becomes the halation input.
// - The kernel curves (4096 RGBA texels): red is the response applied to every accumulated sample,
//   green the blend fall-off over the image's luma, blue the compression of the accumulated sum.
// - The proxy size is the reduced size at which halation is accumulated and blurred.
//
// Each loader returns the device's cached entry, building it on a miss (keep time 1 second). The
// caller holds the manager's mutex (the LockedResources argument), takes one use of the entry and
// files it in its resource set. Each loader is a template over the queue: the OpenCL forms create
// their images in the queue's context; the CUDA forms work on the calling thread's current device
// and do not read the queue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <gpu/objects.h>
#include <gpu/texture.h>
#include <kernel_library/halation_planes.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>
#include <render/RenderSettings.h>

namespace BrellixCore {

inline constexpr std::uint32_t halation_curve_texels = 4096;

// Entry i = i / 4095 + hal_exposure / 5 (the quotient in double, the fifth in single precision,
// the sum rounded to float).
std::vector<float> hal_exposure_table(float hal_exposure);

// 4096 RGBA texels for w = i / 4095: red w^power; green, with a camera pack, 1 - w for w <= 0.2
// when falloff > 1, else max(0, (1.2 - w)^falloff - 0.2), without one min(1, (1.05 - w)^falloff);
// blue ln(1 + 125 w); alpha 0. Single precision throughout.
std::vector<host_float4> hal_kernel_table(float kernel_power, float falloff, bool log_profile);

struct halation_size {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// The halation work-image size of a render of width x height for the "Quality" choice value
// `quality` (1: half size, 2: three quarters, any other: a quarter): width scaled and truncated,
// height in the image's proportions, single precision. Never below 1 x 1, so a tiny or empty
// image still gets valid work images.
halation_size halation_proxy_size(std::uint32_t width, std::uint32_t height, std::int32_t quality);

// The planes from which a CPU device accumulates the halation of a render with these settings
// (the proxy size, the radius and the kernel curves' texels), or none where the texture form
// runs on every device.
std::optional<kernels::halation_planes> halation_planes_of(const RenderSettings& settings);

// GPU cache names.
std::string hal_exposure_curve_cache_name(std::uint64_t device_key, float hal_exposure);
std::string hal_kernel_curves_cache_name(std::uint64_t device_key, float kernel_power, float falloff,
                                         bool log_profile);

// The exposure curve in the one-channel 1-D texture cache. A refused insertion throws
// std::runtime_error "Failed to store 1d hal exposure curve texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_hal_exposure_curve(const LockedResources& locked, std::uint64_t device_key,
                                                     const Queue& queue, float hal_exposure);

// The kernel curves in the RGBA 1-D texture cache. A refused insertion throws std::runtime_error
// "Failed to store 1d hal kernel curves texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_hal_kernel_curves(const LockedResources& locked, std::uint64_t device_key,
                                                    const Queue& queue, float kernel_power, float falloff,
                                                    bool log_profile);

}  // namespace BrellixCore
