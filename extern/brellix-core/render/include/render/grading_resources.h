#pragma once
// The grading resources of the finishing stage: the luma curve and the red, green and blue curves
// as 4096-texel look-up textures, and the colour wheels as three float4 vectors; with the two
// helpers the cache names and the wheels rest on (the curve key text and the wheel-angle colour).
//
// Each loader returns the device's cached entry, building it on a miss: the host content first (the
// pure functions below), then the GPU object, inserted with a keep time of 1 second. The caller
// holds the manager's mutex (the LockedResources argument), takes one use of the entry and files it
// in its resource set. Each loader is a template over the queue: the OpenCL forms create their
// objects in the queue's context (and write on that queue); the CUDA forms work on the calling
// thread's current device and do not read the queue.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <gpu/buffer.h>
#include <gpu/objects.h>
#include <gpu/texture.h>
#include <math/constrained_cubic_spline.h>
#include <math/spline.h>
#include <math/vector.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>

namespace BrellixCore {

// Texels of the luma and RGB curve textures; the kernels read value v at the texel centre
// (n - 1) / n * v + 1 / (2n), so inputs 0 and 1 fall on the first and last texel.
inline constexpr std::uint32_t grading_curve_texels = 4096;

// The text of a curve's control points inside cache names: each point's x then y, printed like a
// standard stream in default notation with three significant digits, nothing between them
// ((0, 0), (1, 1) give "0011"; 1234.5 gives "1.23e+03"); the empty text for no points. Always in
// the C locale.
std::string curve_key(const math::abstract_spline<float>& curve);

// The colour of a wheel angle in radians: t = angle / pi walks blue (-1/6), violet (0), magenta
// (1/6), red (1/2), yellow (5/6), yellow-green (+-1), green (-5/6), cyan (-1/2); t beyond +-1 is
// held at +-0.99999. A NaN angle gives black.
math::vector3<float> hue_to_rgb(float angle);

// The luma curve sampled at x = i / 4095 (single precision), i = 0 .. 4095. Both tables throw
// std::runtime_error "Invalid curve data." when a sample is NaN or infinite.
std::vector<float> yrgb_curve_table(const math::ispline<float>& luma_curve);

// 4096 RGBA texels: red, green and blue each the y of its own curve at x = i / 4095; alpha 0
// (no kernel reads it).
std::vector<host_float4> rgb_curves_table(const math::ispline<float>& red, const math::ispline<float>& green,
                                          const math::ispline<float>& blue);

// The three wheel vectors the wheel kernels read: shadow lift, midtone offset, highlight gain
// (fourth components 0, unread). `wheels` are shadows, midtones, highlights, each x = amount and
// y = angle in radians as the settings carry them; the strength constants differ for log profiles.
using wheels_data = std::array<host_float4, 3>;
wheels_data build_wheels_data(const std::array<math::vector2<float>, 3>& wheels, bool log_profile);

// GPU cache names.
std::string yrgb_curve_cache_name(std::uint64_t device_key, const math::abstract_spline<float>& luma_curve);
std::string rgb_curves_cache_name(std::uint64_t device_key,
                                  const std::array<math::constrained_cubic_spline<float>, 3>& curves);
std::string wheels_cache_name(std::uint64_t device_key, const std::array<math::vector2<float>, 3>& wheels,
                              bool log_profile);

// The luma curve texture (one float channel) in the one-channel 1-D texture cache. A refused
// insertion throws std::runtime_error "Failed to store 1d yrgb curve texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_yrgb_curve(const LockedResources& locked, std::uint64_t device_key,
                                             const Queue& queue,
                                             const math::constrained_cubic_spline<float>& luma_curve);

// The RGB curves texture (red, green, blue in channels x, y, z) in the RGBA 1-D texture cache.
// A refused insertion throws std::runtime_error "Failed to store 2d rgb curves texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_rgb_curves(
    const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
    const std::array<math::constrained_cubic_spline<float>, 3>& curves);

// The wheels buffer (3 float4, 48 bytes) in the float4 buffer cache. A refused insertion throws
// std::runtime_error "Failed to store 2d wheels curve texture.".
template <typename Queue>
CacheEntry<gpu::buffer>& load_wheels(const LockedResources& locked, std::uint64_t device_key,
                                     const Queue& queue, const std::array<math::vector2<float>, 3>& wheels,
                                     bool log_profile);

}  // namespace BrellixCore
