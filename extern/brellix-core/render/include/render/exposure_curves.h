#pragma once
// Exposure and white balance of profiles without camera pack, as look-up curves over the
// profile's code values: each sample decodes its grid point to scene-linear light with the
// profile's transfer function, scales it and encodes it again.
//
// - The exposure curve: 4096 one-channel samples, linear gain 2^stops.
// - The temperature/tint curve: 4096 RGBA samples with a gain per colour channel.
// The grid starts at the curve's black offset a = encode(0): sample i belongs to code value
// i / 4095 + a and stores the result minus a, so sample 0 is 0 whatever the controls.
//
// Each loader returns the device's cached entry, building it on a miss (keep time 1 second). The
// caller holds the manager's mutex (the LockedResources argument), takes one use of the entry and
// files it in its resource set. Each loader is a template over the queue: the OpenCL forms create
// their images in the queue's context; the CUDA forms work on the calling thread's current device
// and do not read the queue.

#include <cstdint>
#include <string>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <Brellix/CameraProfile.h>
#include <gpu/objects.h>
#include <gpu/texture.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>

namespace BrellixCore {

inline constexpr std::uint32_t exposure_curve_texels = 4096;

// The exposure curve of a transfer function for `stops` of exposure (double precision, stored as
// floats). A curve id without decoding or encoding throws std::bad_function_call.
std::vector<float> build_exposure_curve(std::int32_t transfer_function_id, double stops);

// 4096 RGBA samples (alpha 1) of the temperature/tint curve. Temperature gains (red, green, blue)
// are 2^(0.8T, -0.1T, -0.9T) for T < 0 and 2^(0.5T, -0.35T, -T) otherwise; tint gains for red and
// blue 2^N and for green 2^(-0.5N) when N < 0, else 2^(0.5N) and 2^(-N). The same failure as above.
std::vector<host_float4> build_temp_tint_curve(std::int32_t transfer_function_id, double temperature,
                                               double tint);

// GPU cache names: the values and then the profile id (two profiles sharing a curve still get
// two entries).
std::string exposure_curve_cache_name(std::uint64_t device_key, const CameraProfile& profile, float exposure);
std::string temp_tint_curve_cache_name(std::uint64_t device_key, const CameraProfile& profile,
                                       float temperature, float tint);

// The exposure curve in the one-channel 1-D texture cache, from the profile's log curve. A refused
// insertion throws std::runtime_error "Failed to store 1d exposure curve texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_exposure_curve(const LockedResources& locked, std::uint64_t device_key,
                                                 const Queue& queue, const CameraProfile& profile,
                                                 float exposure);

// The temperature/tint curve in the RGBA 1-D texture cache. A refused insertion throws
// std::runtime_error "Failed to store 2d temp tint curve texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_temp_tint_curve(const LockedResources& locked, std::uint64_t device_key,
                                                  const Queue& queue, const CameraProfile& profile,
                                                  float temperature, float tint);

}  // namespace BrellixCore
