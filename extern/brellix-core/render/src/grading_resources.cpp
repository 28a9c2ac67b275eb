/*
 * Turns grading controls into GPU resources. The luma curve and the three RGB curves are sampled
 * at grading_curve_texels evenly spaced points on 0..1 into 1D textures, and any non-finite sample
 * makes the whole curve throw. The three colour wheels become lift, offset and gain float4 vectors
 * in a buffer, scaled by strength constants chosen by log_profile. Cache keys come from the
 * curves' point text or the raw wheel values, so equal keys share one cached resource through
 * find_or_build.
 */
#include <render/grading_resources.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <platform/c_locale_numbers.h>
#include <render/cache_name.h>
#include <render/cached_loader.h>

namespace BrellixCore {

namespace {

// Wheel strength constants: shadows, midtones, highlights.
struct wheel_strengths {
    // The strength a full-strength wheel reaches, per tonal range.
    float shadows;
    float midtones;
    float highlights;
};
// Used when log_profile is true; display_wheel_strengths otherwise.
constexpr wheel_strengths log_wheel_strengths{0.37f, 0.407f, 1.351f};
constexpr wheel_strengths display_wheel_strengths{0.75f, 0.25f, 1.639f};

// Texel 0 maps to 0 and the last texel to exactly 1.
float grid_position(std::uint32_t i)
{
    return static_cast<float>(i) / static_cast<float>(grading_curve_texels - 1);
}

// A curve's y at one texel. Points that read well can still make the spline overflow (two x
// values a hair apart near 0 give 1/h^2 beyond the float range), and a NaN or infinite texel
// would spread over the whole frame: such a curve is refused instead of uploaded.
float finite_curve_sample(const math::ispline<float>& curve, float x)
{
    const float y = curve(x).y;
    if (!std::isfinite(y)) throw std::runtime_error("Invalid curve data.");
    return y;
}

}  // namespace

// Each point's x and y are formatted with precision 3 and joined without separators, so curves
// whose text matches share one cache entry.
std::string curve_key(const math::abstract_spline<float>& curve)
{
    std::string text;
    for (const math::vector2<float>& point : curve.points()) {
        text += platform::general_text(point.x, 3);
        text += platform::general_text(point.y, 3);
    }
    return text;
}

// The angle is divided by pi, so -pi..pi becomes t in -1..1, and larger values are clamped just
// inside that range; each branch ramps one channel linearly while the others are 0 or 1. Angle 0
// gives (0.5, 0, 1), pi/2 gives (1, 0, 0), and pi and -pi both give (0.5, 1, 0). A NaN angle fails
// every test and leaves black.
math::vector3<float> hue_to_rgb(float angle)
{
    float t = static_cast<float>(static_cast<double>(angle) / std::numbers::pi);
    if (t > 1.0f) t = 0.99999f;
    if (t < -1.0f) t = -0.99999f;

    constexpr float one_sixth = 1.0f / 6.0f;
    constexpr float half = 0.5f;
    constexpr float five_sixths = 5.0f / 6.0f;
    const float t3 = 3.0f * t;

    math::vector3<float> rgb{};
    // The segments cover -1..1 without gaps, and neighbouring branches agree at their shared
    // bounds, e.g. both give (1, 0, 1) at t = 1/6.
    if (t >= one_sixth && t < half)
        rgb = {1.0f, 0.0f, 1.5f - t3};
    else if (t >= -one_sixth && t < one_sixth)
        rgb = {t3 + 0.5f, 0.0f, 1.0f};
    else if (t >= -half && t < -one_sixth)
        rgb = {0.0f, -t3 - 0.5f, 1.0f};
    else if (t >= -five_sixths && t < -half)
        rgb = {0.0f, 1.0f, t3 + 2.5f};
    else if (t >= -1.0f && t < -five_sixths)
        rgb = {-t3 - 2.5f, 1.0f, 0.0f};
    else if (t > five_sixths && t <= 1.0f)
        rgb = {3.5f - t3, 1.0f, 0.0f};
    else if (t >= half && t <= five_sixths)
        rgb = {1.0f, t3 - 1.5f, 0.0f};
    return rgb;
}

// Throws runtime_error at the first non-finite sample instead of uploading a partial table.
std::vector<float> yrgb_curve_table(const math::ispline<float>& luma_curve)
{
    std::vector<float> table(grading_curve_texels);
    for (std::uint32_t i = 0; i < grading_curve_texels; ++i) {
        table[i] = finite_curve_sample(luma_curve, grid_position(i));
    }
    return table;
}

// Red, green and blue share one x per texel; alpha is 0.
std::vector<host_float4> rgb_curves_table(const math::ispline<float>& red, const math::ispline<float>& green,
                                          const math::ispline<float>& blue)
{
    std::vector<host_float4> table(grading_curve_texels);
    for (std::uint32_t i = 0; i < grading_curve_texels; ++i) {
        const float x = grid_position(i);
        table[i] = {finite_curve_sample(red, x), finite_curve_sample(green, x), finite_curve_sample(blue, x),
                    0.0f};
    }
    return table;
}

// Each wheel's x is its strength and y its hue angle. x = 0 gives lift 1, offset 0 and gain 0, so
// the vectors are (1,1,1), (0,0,0) and (1,1,1) whatever the hue. For example, log_profile with
// shadow x = 1 and hue 0 gives colour (0.5, 0, 1), lift 0.37, and a shadow vector of (0.685, 1,
// 0.37, 0).
wheels_data build_wheels_data(const std::array<math::vector2<float>, 3>& wheels, bool log_profile)
{
    const wheel_strengths k = log_profile ? log_wheel_strengths : display_wheel_strengths;
    const math::vector3<float> shadow_colour = hue_to_rgb(wheels[0].y);
    const math::vector3<float> midtone_colour = hue_to_rgb(wheels[1].y);
    const math::vector3<float> highlight_colour = hue_to_rgb(wheels[2].y);

    const float lift = (k.shadows - 1.0f) * wheels[0].x + 1.0f;
    const float offset = k.midtones * wheels[1].x;
    const float gain = ((k.highlights - 1.0f) * wheels[2].x + 1.0f) - 1.0f;

    const auto vector_of = [](const math::vector3<float>& c, auto&& channel) {
        return host_float4{channel(c.x), channel(c.y), channel(c.z), 0.0f};
    };
    // The shadow channel blends between 1 (c = 0) and lift (c = 1), the midtone channel is offset
    // * c, and the highlight channel is 1 + gain * c.
    return {vector_of(shadow_colour, [&](float c) { return lift * c + (1.0f - c); }),
            vector_of(midtone_colour, [&](float c) { return offset * c; }),
            vector_of(highlight_colour, [&](float c) { return gain * c + 1.0f; })};
}

std::string yrgb_curve_cache_name(std::uint64_t device_key, const math::abstract_spline<float>& luma_curve)
{
    return gpu_cache_name(device_key, "_YRGB_CURVE_", curve_key(luma_curve));
}

std::string rgb_curves_cache_name(std::uint64_t device_key,
                                  const std::array<math::constrained_cubic_spline<float>, 3>& curves)
{
    return gpu_cache_name(device_key, "_RGB_CURVES_", curve_key(curves[0]), curve_key(curves[1]),
                          curve_key(curves[2]));
}

// log_profile is part of the key because it changes the strength constants.
std::string wheels_cache_name(std::uint64_t device_key, const std::array<math::vector2<float>, 3>& wheels,
                              bool log_profile)
{
    return gpu_cache_name(device_key, "_WHEELS_", wheels[0].x, wheels[0].y, wheels[1].x, wheels[1].y,
                          wheels[2].x, wheels[2].y, log_profile);
}

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_yrgb_curve(const LockedResources& locked, std::uint64_t device_key,
                                             const Queue& queue,
                                             const math::constrained_cubic_spline<float>& luma_curve)
{
    // The table is sampled inside the builder, so an invalid curve throws from find_or_build.
    return find_or_build(
        locked, &ResourceManager::texture_1d_cache, yrgb_curve_cache_name(device_key, luma_curve),
        gpu_resource_ttl, "Failed to store 1d yrgb curve texture.",
        [&] { return device_objects<Queue>(queue).texture_1d(yrgb_curve_table(luma_curve)); });
}

template CacheEntry<gpu::texture<1>>& load_yrgb_curve(const LockedResources&, std::uint64_t,
                                                      const gpu::cl_command_queue&,
                                                      const math::constrained_cubic_spline<float>&);
template CacheEntry<gpu::texture<1>>& load_yrgb_curve(const LockedResources&, std::uint64_t,
                                                      const gpu::cu_command_queue&,
                                                      const math::constrained_cubic_spline<float>&);

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_rgb_curves(
    const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
    const std::array<math::constrained_cubic_spline<float>, 3>& curves)
{
    // The three curves share one RGBA texture, so they are keyed together.
    return find_or_build(locked, &ResourceManager::rgba_texture_1d_cache,
                         rgb_curves_cache_name(device_key, curves), gpu_resource_ttl,
                         "Failed to store 2d rgb curves texture.", [&] {
                             return device_objects<Queue>(queue).rgba_texture_1d(
                                 rgb_curves_table(curves[0], curves[1], curves[2]));
                         });
}

template CacheEntry<gpu::texture<1>>& load_rgb_curves(
    const LockedResources&, std::uint64_t, const gpu::cl_command_queue&,
    const std::array<math::constrained_cubic_spline<float>, 3>&);
template CacheEntry<gpu::texture<1>>& load_rgb_curves(
    const LockedResources&, std::uint64_t, const gpu::cu_command_queue&,
    const std::array<math::constrained_cubic_spline<float>, 3>&);

template <typename Queue>
CacheEntry<gpu::buffer>& load_wheels(const LockedResources& locked, std::uint64_t device_key,
                                     const Queue& queue, const std::array<math::vector2<float>, 3>& wheels,
                                     bool log_profile)
{
    // Wheels go to a float4 buffer rather than a texture.
    return find_or_build(locked, &ResourceManager::float4_buffer_cache,
                         wheels_cache_name(device_key, wheels, log_profile), gpu_resource_ttl,
                         "Failed to store 2d wheels curve texture.", [&] {
                             const wheels_data data = build_wheels_data(wheels, log_profile);
                             return device_objects<Queue>(queue).float4_buffer(data);
                         });
}

template CacheEntry<gpu::buffer>& load_wheels(const LockedResources&, std::uint64_t,
                                              const gpu::cl_command_queue&,
                                              const std::array<math::vector2<float>, 3>&, bool);
template CacheEntry<gpu::buffer>& load_wheels(const LockedResources&, std::uint64_t,
                                              const gpu::cu_command_queue&,
                                              const std::array<math::vector2<float>, 3>&, bool);

}  // namespace BrellixCore
