/*
 * Turns a camera pack's to-linear and from-linear splines into two sampled 1-D tables split at
 * linear grey. It also takes boundary quads from the end samples of those tables.
 * color_science_tables does the sampling on the host. load_color_science calls it only when the
 * named cache entry is missing, uploads both tables as textures through device_objects, and stores
 * the result with host_resource_ttl under the caller's lock.
 */
#include <render/color_science.h>

#include <math/linear_spline.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>
#include <render/device_objects.h>

namespace BrellixCore {

namespace {

constexpr std::size_t half_texels = color_science_texels / 2;
constexpr float linear_grey = 0.18f;  // where the from-linear texture splits

// Samples `curve` over [low, high] into half_texels entries from `first` (t = i / 2047 in float).
void sample_half(math::linear_spline<float> curve, float low, float high, std::vector<float>& samples,
                 std::size_t first)
{
    // `curve` is a copy, so set_range and normalized_input change only this sampling and leave the
    // caller's spline as it was.
    curve.set_range(low, high);
    curve.normalized_input = true;
    for (std::size_t i = 0; i < half_texels; ++i) {
        // t runs from 0 up to exactly 1 at i = half_texels − 1, covering the range set just above.
        // half_texels must be at least 2 or this divides by zero.
        const float t = static_cast<float>(i) / static_cast<float>(half_texels - 1);
        samples[first + i] = curve(t).y;
    }
}

}  // namespace

ColorScienceTables color_science_tables(const camerapack::pack& pack)
{
    // Copies: the cached pack is never changed.
    const math::linear_spline<float> to_linear = pack.to_linear();
    const math::linear_spline<float> from_linear = pack.from_linear();
    const auto [tl_min, tl_max] = to_linear.range();
    const auto [fl_min, fl_max] = from_linear.range();

    ColorScienceTables tables;
    // The from-linear value at linear grey becomes the split point of the to-linear table, so both
    // tables break at matching points: 0.18 on the linear side and this value on the other.
    tables.to_linear_mid = from_linear(linear_grey).y;
    tables.to_linear.resize(color_science_texels);
    tables.from_linear.resize(color_science_texels);
    // The lower halves fill indices 0 to half_texels − 1: to_linear over [its minimum, mid] and
    // from_linear over [its minimum, 0.18].
    sample_half(to_linear, tl_min, tables.to_linear_mid, tables.to_linear, 0);
    sample_half(from_linear, fl_min, linear_grey, tables.from_linear, 0);
    // The upper halves start at half_texels. Their first sample lands on the split point again,
    // which the lower half already stored as its last sample.
    sample_half(to_linear, tables.to_linear_mid, tl_max, tables.to_linear, half_texels);
    sample_half(from_linear, linear_grey, fl_max, tables.from_linear, half_texels);

    const auto& T = tables.to_linear;
    const auto& F = tables.from_linear;
    const std::size_t last = color_science_texels - 1;
    // Each quad pairs the two tables' first two or last two samples. The to-linear quads put the
    // from_linear value first in each pair, and the from-linear quads put the to_linear value
    // first.
    tables.to_linear_left_bounds = {F[0], T[0], F[1], T[1]};
    tables.to_linear_right_bounds = {F[last - 1], T[last - 1], F[last], T[last]};
    tables.from_linear_left_bounds = {T[0], F[0], T[1], F[1]};
    tables.from_linear_right_bounds = {T[last - 1], F[last - 1], T[last], F[last]};
    return tables;
}

std::string color_science_cache_name(std::uint64_t device_key, std::uint32_t profile_id)
{
    // The device key leads the name so each device gets its own pair of textures for a profile id.
    return gpu_cache_name(device_key, "_COLOR_SCI_", profile_id);
}

template <typename Queue>
CacheEntry<ColorScienceGpu>& load_color_science(const LockedResources& locked, std::uint64_t device_key,
                                                const Queue& queue, const camerapack::pack& pack,
                                                const CameraProfile& profile)
{
    return find_or_build(locked, &ResourceManager::color_science_cache,
                         color_science_cache_name(device_key, profile.id), host_resource_ttl,
                         "Failed to load ty color science model.", [&] {
                             // This runs only on a cache miss. It samples on the host, builds both
                             // textures through device_objects, and copies the mid value and the
                             // four bounds quads into a single ColorScienceGpu.
                             const ColorScienceTables tables = color_science_tables(pack);
                             const device_objects<Queue> objects(queue);
                             ColorScienceGpu gpu_form;
                             gpu_form.to_linear_mid = tables.to_linear_mid;
                             gpu_form.to_linear_texture = objects.texture_1d(tables.to_linear);
                             gpu_form.from_linear_texture = objects.texture_1d(tables.from_linear);
                             gpu_form.to_linear_left_bounds = tables.to_linear_left_bounds;
                             gpu_form.to_linear_right_bounds = tables.to_linear_right_bounds;
                             gpu_form.from_linear_left_bounds = tables.from_linear_left_bounds;
                             gpu_form.from_linear_right_bounds = tables.from_linear_right_bounds;
                             return gpu_form;
                         });
}

// These explicit instantiations, for the OpenCL and CUDA queues, are the only forms of
// load_color_science emitted from this file.
template CacheEntry<ColorScienceGpu>& load_color_science(const LockedResources&, std::uint64_t,
                                                         const gpu::cl_command_queue&,
                                                         const camerapack::pack&, const CameraProfile&);
template CacheEntry<ColorScienceGpu>& load_color_science(const LockedResources&, std::uint64_t,
                                                         const gpu::cu_command_queue&,
                                                         const camerapack::pack&, const CameraProfile&);

}  // namespace BrellixCore
