/*
 * Builds the lookup data and cached GPU textures for halation: an exposure ramp, a four-channel
 * kernel-curve table and the reduced proxy size the blur runs at. The table builders depend only
 * on their parameters. The cache-name functions put every one of those parameters, plus the device
 * key, into the name. The load_ templates pass that name and a builder lambda to find_or_build
 * under the caller's LockedResources. Both templates are explicitly instantiated for the OpenCL
 * and CUDA queues.
 */
#include <render/halation_resources.h>

#include <algorithm>
#include <cmath>

#include <render/cache_name.h>
#include <render/cached_loader.h>

namespace BrellixCore {

namespace {

// A single-precision size truncated to an integer within 1 .. limit (NaN gives 1).
std::uint32_t proxy_side(float size, std::uint32_t limit)
{
    // The negated comparison sends NaN, which fails every comparison, here along with sizes below
    // one.
    if (!(size >= 1.0f)) return 1;
    // Sizes at or above limit give limit; others are truncated, so 479.9 gives 479.
    return size >= static_cast<float>(limit) ? limit : static_cast<std::uint32_t>(size);
}

}  // namespace

// Ramp from 0 at the first texel to 1 at the last, every entry lifted by hal_exposure / 5;
// hal_exposure 2.5 gives a shift of 0.5 and a table from 0.5 to 1.5.
std::vector<float> hal_exposure_table(float hal_exposure)
{
    const double shift = static_cast<double>(hal_exposure / 5.0f);
    std::vector<float> table(halation_curve_texels);
    for (std::uint32_t i = 0; i < halation_curve_texels; ++i)
        table[i] = static_cast<float>(static_cast<double>(i) / (halation_curve_texels - 1) + shift);
    return table;
}

std::vector<host_float4> hal_kernel_table(float kernel_power, float falloff, bool log_profile)
{
    std::vector<host_float4> table(halation_curve_texels);
    for (std::uint32_t i = 0; i < halation_curve_texels; ++i) {
        // w runs over [0, 1]; red is w^kernel_power, blue log(1 + 125 w), about 4.84 at w = 1, and
        // alpha 0.
        const float w = static_cast<float>(i) / static_cast<float>(halation_curve_texels - 1);
        float green;
        // Log profiles: green is 1 - w below w = 0.2 when falloff exceeds 1, else (1.2 -
        // w)^falloff - 0.2 clamped at 0. Otherwise green is (1.05 - w)^falloff capped at 1, so
        // falloff 2 at w = 0 gives 1.1025, which is capped to 1.
        if (log_profile)
            green =
                (w <= 0.2f && falloff > 1.0f) ? 1.0f - w : std::max(0.0f, std::pow(1.2f - w, falloff) - 0.2f);
        else
            green = std::min(1.0f, std::pow(1.05f - w, falloff));
        table[i] = {std::pow(w, kernel_power), green, std::log(1.0f + 125.0f * w), 0.0f};
    }
    return table;
}

// The factor is 0.5 for quality 1, 0.75 for quality 2, else 0.25. The height follows from the
// truncated width, keeping the aspect: 1920 x 1080 at quality 0 gives 480 x 270. A zero side gives
// a default size.
halation_size halation_proxy_size(std::uint32_t width, std::uint32_t height, std::int32_t quality)
{
    if (width == 0 || height == 0) return {};
    const float factor = quality == 1 ? 0.5f : quality == 2 ? 0.75f : 0.25f;
    const std::uint32_t proxy_width = proxy_side(static_cast<float>(width) * factor, width);
    const float proxy_height =
        static_cast<float>(proxy_width) / static_cast<float>(width) * static_cast<float>(height);
    return {proxy_width, proxy_side(proxy_height, height)};
}

// load_resources holds a planes buffer only when this optional has a value.
std::optional<kernels::halation_planes> halation_planes_of(const RenderSettings& settings)
{
    return kernels::halation_planes_for(settings.hal_proxy_width, settings.hal_proxy_height,
                                        settings.hal_radius, halation_curve_texels);
}

// Each device and exposure value gets its own cached texture.
std::string hal_exposure_curve_cache_name(std::uint64_t device_key, float hal_exposure)
{
    return gpu_cache_name(device_key, "_HAL_EXP_", hal_exposure);
}

std::string hal_kernel_curves_cache_name(std::uint64_t device_key, float kernel_power, float falloff,
                                         bool log_profile)
{
    return gpu_cache_name(device_key, "_HAL_KERNEL_CURVES_", kernel_power, falloff, log_profile);
}

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_hal_exposure_curve(const LockedResources& locked, std::uint64_t device_key,
                                                     const Queue& queue, float hal_exposure)
{
    // The reference-capturing lambda builds the ramp and uploads it through the queue's
    // device_objects.
    return find_or_build(
        locked, &ResourceManager::texture_1d_cache, hal_exposure_curve_cache_name(device_key, hal_exposure),
        gpu_resource_ttl, "Failed to store 1d hal exposure curve texture.",
        [&] { return device_objects<Queue>(queue).texture_1d(hal_exposure_table(hal_exposure)); });
}

// Instantiated here for both queue types, since the template body lives only in this file.
template CacheEntry<gpu::texture<1>>& load_hal_exposure_curve(const LockedResources&, std::uint64_t,
                                                              const gpu::cl_command_queue&, float);
template CacheEntry<gpu::texture<1>>& load_hal_exposure_curve(const LockedResources&, std::uint64_t,
                                                              const gpu::cu_command_queue&, float);

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_hal_kernel_curves(const LockedResources& locked, std::uint64_t device_key,
                                                    const Queue& queue, float kernel_power, float falloff,
                                                    bool log_profile)
{
    // Stored in the RGBA 1-D cache, because each texel carries four channels.
    return find_or_build(locked, &ResourceManager::rgba_texture_1d_cache,
                         hal_kernel_curves_cache_name(device_key, kernel_power, falloff, log_profile),
                         gpu_resource_ttl, "Failed to store 1d hal kernel curves texture.", [&] {
                             return device_objects<Queue>(queue).rgba_texture_1d(
                                 hal_kernel_table(kernel_power, falloff, log_profile));
                         });
}

template CacheEntry<gpu::texture<1>>& load_hal_kernel_curves(const LockedResources&, std::uint64_t,
                                                             const gpu::cl_command_queue&, float, float,
                                                             bool);
template CacheEntry<gpu::texture<1>>& load_hal_kernel_curves(const LockedResources&, std::uint64_t,
                                                             const gpu::cu_command_queue&, float, float,
                                                             bool);

}  // namespace BrellixCore
