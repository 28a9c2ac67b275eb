/*
 * Builds lookup curves that apply an exposure change or a temperature and tint shift to a
 * profile's encoded signal, then caches them as GPU textures. Each of exposure_curve_texels grid
 * points is decoded to linear light by the transfer pair for profile.gamma, multiplied by gains,
 * and encoded again, with encode(0) subtracted so that black stays at sample 0. The load_*
 * functions pass a cache key (device, tag, setting, profile id) and a builder lambda to
 * find_or_build. The builder uploads the samples through the device objects of the queue. The
 * loaders are instantiated for OpenCL and CUDA queues only.
 */
#include <render/exposure_curves.h>

#include <cmath>
#include <functional>

#include <colorscience/transfer_functions.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>

namespace BrellixCore {

namespace {

// A profile's decoding and encoding with its black offset encode(0).
struct transfer_pair {
    // Encoded value to linear light; empty when the lookup map has no entry for the id.
    colorscience::scalar_function decode;
    // Linear light to encoded value.
    colorscience::scalar_function encode;
    // encode(0.0), the encoded level of linear black; it is set only after both functions are
    // known to exist.
    double black_offset;

    // Throws std::bad_function_call, before any sample is computed, for a curve id without a pair.
    explicit transfer_pair(std::int32_t transfer_function_id)
        : decode(colorscience::to_linear_scalar_map.lookup(transfer_function_id)),
          encode(colorscience::from_linear_scalar_map.lookup(transfer_function_id))
    {
        // An empty std::function would throw the same exception on its first call; checking here
        // fails before black_offset is computed.
        if (!decode || !encode) throw std::bad_function_call();
        black_offset = encode(0.0);
    }

    // Linear light of grid point i of a 4096-sample curve.
    double linear_at(std::uint32_t i) const
    {
        // i / (exposure_curve_texels - 1) spans 0..1, and the shift by black_offset puts grid
        // point 0 at the encoded black level, so linear_at(0) is decode(encode(0)).
        return decode(static_cast<double>(i) / (exposure_curve_texels - 1) + black_offset);
    }
    // The curve sample of linear light x.
    float sample_of(double x) const { return static_cast<float>(encode(x) - black_offset); }
};

// Per-channel multipliers applied to linear light.
struct rgb_gains {
    double red;
    double green;
    double blue;
};

// The gains are powers of two with a different slope on each side of zero, and t = 0 gives 1, 1,
// 1; t = 1 gives about 1.414, 0.785, 0.5, and t = -1 gives about 0.574, 1.072, 1.866, so positive
// t raises red against blue.
rgb_gains temperature_gains(double t)
{
    if (t < 0.0) return {std::exp2(0.8 * t), std::exp2(-0.1 * t), std::exp2(-0.9 * t)};
    return {std::exp2(0.5 * t), std::exp2(-0.35 * t), std::exp2(-t)};
}

// n = 0 leaves all channels at 1; n = 1 gives 1.414, 0.5, 1.414 (green lowered), and n = -1 gives
// 0.5, 1.414, 0.5 (green raised).
rgb_gains tint_gains(double n)
{
    if (n < 0.0) return {std::exp2(n), std::exp2(-0.5 * n), std::exp2(n)};
    return {std::exp2(0.5 * n), std::exp2(-n), std::exp2(0.5 * n)};
}

}  // namespace

// stops are powers of two of linear light, e.g. stops = 1 doubles it and stops = 0 gives an
// unchanged curve; an unknown curve id throws std::bad_function_call.
std::vector<float> build_exposure_curve(std::int32_t transfer_function_id, double stops)
{
    const transfer_pair curve(transfer_function_id);
    const double gain = std::exp2(stops);
    std::vector<float> samples(exposure_curve_texels);
    for (std::uint32_t i = 0; i < exposure_curve_texels; ++i)
        samples[i] = curve.sample_of(curve.linear_at(i) * gain);
    return samples;
}

std::vector<host_float4> build_temp_tint_curve(std::int32_t transfer_function_id, double temperature,
                                               double tint)
{
    const transfer_pair curve(transfer_function_id);
    const rgb_gains warm = temperature_gains(temperature);
    const rgb_gains shift = tint_gains(tint);
    // One RGBA texel per grid point; alpha is fixed at 1.
    std::vector<host_float4> samples(exposure_curve_texels);
    for (std::uint32_t i = 0; i < exposure_curve_texels; ++i) {
        const double linear = curve.linear_at(i);
        // Both gain sets multiply the same linear value, so the temperature and tint factors
        // simply combine per channel.
        samples[i] = {curve.sample_of(warm.red * linear * shift.red),
                      curve.sample_of(warm.green * linear * shift.green),
                      curve.sample_of(warm.blue * linear * shift.blue), 1.0f};
    }
    return samples;
}

// The key holds the device, the exposure and the profile id, so each combination gets its own
// texture.
std::string exposure_curve_cache_name(std::uint64_t device_key, const CameraProfile& profile, float exposure)
{
    return gpu_cache_name(device_key, "_EXP_", exposure, profile.id);
}

std::string temp_tint_curve_cache_name(std::uint64_t device_key, const CameraProfile& profile,
                                       float temperature, float tint)
{
    return gpu_cache_name(device_key, "_TEMP_", temperature, tint, profile.id);
}

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_exposure_curve(const LockedResources& locked, std::uint64_t device_key,
                                                 const Queue& queue, const CameraProfile& profile,
                                                 float exposure)
{
    // The lambda captures by reference and is handed straight to find_or_build, so queue, profile
    // and exposure stay valid while it runs.
    return find_or_build(
        locked, &ResourceManager::texture_1d_cache, exposure_curve_cache_name(device_key, profile, exposure),
        gpu_resource_ttl, "Failed to store 1d exposure curve texture.", [&] {
            return device_objects<Queue>(queue).texture_1d(build_exposure_curve(profile.gamma, exposure));
        });
}

// Explicit instantiations: only the OpenCL and CUDA queue types link.
template CacheEntry<gpu::texture<1>>& load_exposure_curve(const LockedResources&, std::uint64_t,
                                                          const gpu::cl_command_queue&, const CameraProfile&,
                                                          float);
template CacheEntry<gpu::texture<1>>& load_exposure_curve(const LockedResources&, std::uint64_t,
                                                          const gpu::cu_command_queue&, const CameraProfile&,
                                                          float);

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_temp_tint_curve(const LockedResources& locked, std::uint64_t device_key,
                                                  const Queue& queue, const CameraProfile& profile,
                                                  float temperature, float tint)
{
    return find_or_build(locked, &ResourceManager::rgba_texture_1d_cache,
                         temp_tint_curve_cache_name(device_key, profile, temperature, tint), gpu_resource_ttl,
                         "Failed to store 2d temp tint curve texture.", [&] {
                             return device_objects<Queue>(queue).rgba_texture_1d(
                                 build_temp_tint_curve(profile.gamma, temperature, tint));
                         });
}

template CacheEntry<gpu::texture<1>>& load_temp_tint_curve(const LockedResources&, std::uint64_t,
                                                           const gpu::cl_command_queue&, const CameraProfile&,
                                                           float, float);
template CacheEntry<gpu::texture<1>>& load_temp_tint_curve(const LockedResources&, std::uint64_t,
                                                           const gpu::cu_command_queue&, const CameraProfile&,
                                                           float, float);

}  // namespace BrellixCore
