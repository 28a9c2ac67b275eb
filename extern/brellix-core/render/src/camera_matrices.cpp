/*
 * Computes the 4 × 4 colour matrices a render needs for a camera profile: camera to Rec.709,
 * Rec.709 to camera, and a white-balance adaptation within a gamut. Each matrix is cached as a
 * four-row float4 device buffer. Every loader builds a cache name from the device key plus either
 * the profile id or the gamut, temperature and tint. It then calls find_or_build on the manager's
 * float4 buffer cache with gpu_resource_ttl under the caller's lock. Each loader is explicitly
 * instantiated for the OpenCL queue and for the CUDA queue.
 */
#include <render/camera_matrices.h>

#include <stdexcept>

#include <colorscience/color_matrix.h>
#include <colorscience/gamut_tables.h>
#include <colorscience/white_balance.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>

namespace BrellixCore {

namespace {

constexpr std::int32_t rec709_gamut = static_cast<std::int32_t>(gamut_id::rec709);

const math::matrix4<float>& rec709_to_xyz()
{
    // at() throws std::out_of_range if the gamut table has no Rec.709 entry.
    return gamut_ciexyz.at(rec709_gamut);
}

// Refuses, without touching the tables, a gamut id that has no matrices.
void require_known_gamut(std::int32_t gamut)
{
    // Both directions are checked because chromatic_adaptation_matrix reads both. Failing here
    // keeps an unknown gamut away from the white-balance model and from any cache lookup.
    if (!gamut_ciexyz.contains(gamut) || !ciexyz_gamut.contains(gamut))
        throw std::runtime_error("Unknown camera gamut " + std::to_string(gamut));
}

// A matrix as the four float4 rows of its device buffer.
std::array<host_float4, 4> matrix_rows(const math::matrix4<float>& m)
{
    // The layout is row-major: row i of the matrix becomes the i-th float4, so the device finds
    // element (r, c) at float index r × 4 + c.
    return {{{m(0, 0), m(0, 1), m(0, 2), m(0, 3)},
             {m(1, 0), m(1, 1), m(1, 2), m(1, 3)},
             {m(2, 0), m(2, 1), m(2, 2), m(2, 3)},
             {m(3, 0), m(3, 1), m(3, 2), m(3, 3)}}};
}

// The one shape of the three matrix loaders: the matrix is computed only on a miss.
template <typename Queue, typename Matrix>
CacheEntry<gpu::buffer>& load_matrix(const LockedResources& locked, const Queue& queue,
                                     const std::string& name, const char* storing_failure, Matrix&& matrix)
{
    // A cache hit is decided by `name` alone, so every input the matrix depends on has to be
    // encoded in that name.
    return find_or_build(locked, &ResourceManager::float4_buffer_cache, name, gpu_resource_ttl,
                         storing_failure,
                         [&] { return device_objects<Queue>(queue).float4_buffer(matrix_rows(matrix())); });
}

}  // namespace

math::matrix4<float> to_rec709_matrix(const camerapack::pack& pack)
{
    // The row sums of a to-XYZ matrix are the XYZ of RGB (1, 1, 1), which is the white point of
    // that space.
    const math::vector3<float> camera_white = pack.to_xyz().row_sums();
    const math::vector3<float> rec709_white = rec709_to_xyz().row_sums();
    // Read right to left: camera RGB to XYZ, then Bradford adaptation from the camera's white to
    // Rec.709's white, then XYZ to Rec.709.
    return ciexyz_gamut.at(rec709_gamut) * colorscience::bradford_adaptation(camera_white, rec709_white) *
           pack.to_xyz();
}

math::matrix4<float> from_rec709_matrix(const camerapack::pack& pack)
{
    const math::vector3<float> camera_white = pack.to_xyz().row_sums();
    const math::vector3<float> rec709_white = rec709_to_xyz().row_sums();
    // The reverse chain: Rec.709 to XYZ, then Bradford adaptation from Rec.709's white to the
    // camera's white, then XYZ to camera RGB through the pack.
    return pack.from_xyz() * colorscience::bradford_adaptation(rec709_white, camera_white) * rec709_to_xyz();
}

math::matrix4<float> chromatic_adaptation_matrix(std::int32_t gamut, float temperature, float tint)
{
    require_known_gamut(gamut);
    colorscience::white_balance_model model(gamut);
    model.set_temperature(temperature);
    model.set_tint(tint);
    // Places the model's adaptation between gamut-to-XYZ and XYZ-to-gamut, so the result maps
    // gamut RGB to white-balanced RGB in the same gamut.
    return ciexyz_gamut.at(gamut) * model.adaptation_matrix() * gamut_ciexyz.at(gamut);
}

std::string to_rec709_matrix_cache_name(std::uint64_t device_key, const CameraProfile& profile)
{
    // The device key leads the name so each device keeps its own buffer, with one entry per
    // profile id.
    return gpu_cache_name(device_key, "_TO_REC709_MATRIX_", profile.id);
}

std::string from_rec709_matrix_cache_name(std::uint64_t device_key, const CameraProfile& profile)
{
    return gpu_cache_name(device_key, "_FROM_REC709_MATRIX_", profile.id);
}

std::string chromatic_adaptation_cache_name(std::uint64_t device_key, std::int32_t gamut, float temperature,
                                            float tint)
{
    // The gamut is checked here too, so an unknown gamut throws before gamut_name or find_or_build
    // sees it.
    require_known_gamut(gamut);
    // Temperature and tint are part of the name, so every distinct pair caches its own buffer.
    return gpu_cache_name(device_key, "_CHROMATIC_ADAPTATION_", gamut_name(gamut), temperature, tint);
}

template <typename Queue>
CacheEntry<gpu::buffer>& load_to_rec709_matrix(const LockedResources& locked, std::uint64_t device_key,
                                               const Queue& queue, const camerapack::pack& pack,
                                               const CameraProfile& profile)
{
    // The lambda captures the pack by reference and runs, if at all, within this call, so the pack
    // only has to outlive the call.
    return load_matrix(locked, queue, to_rec709_matrix_cache_name(device_key, profile),
                       "Failed to load to rec.709 matrix.", [&] { return to_rec709_matrix(pack); });
}

// These explicit instantiations, for the OpenCL and CUDA queues, are the only forms of this loader
// emitted from this file; the same holds for the two loaders below.
template CacheEntry<gpu::buffer>& load_to_rec709_matrix(const LockedResources&, std::uint64_t,
                                                        const gpu::cl_command_queue&, const camerapack::pack&,
                                                        const CameraProfile&);
template CacheEntry<gpu::buffer>& load_to_rec709_matrix(const LockedResources&, std::uint64_t,
                                                        const gpu::cu_command_queue&, const camerapack::pack&,
                                                        const CameraProfile&);

template <typename Queue>
CacheEntry<gpu::buffer>& load_from_rec709_matrix(const LockedResources& locked, std::uint64_t device_key,
                                                 const Queue& queue, const camerapack::pack& pack,
                                                 const CameraProfile& profile)
{
    return load_matrix(locked, queue, from_rec709_matrix_cache_name(device_key, profile),
                       "Failed to load from rec.709 matrix.", [&] { return from_rec709_matrix(pack); });
}

template CacheEntry<gpu::buffer>& load_from_rec709_matrix(const LockedResources&, std::uint64_t,
                                                          const gpu::cl_command_queue&,
                                                          const camerapack::pack&, const CameraProfile&);
template CacheEntry<gpu::buffer>& load_from_rec709_matrix(const LockedResources&, std::uint64_t,
                                                          const gpu::cu_command_queue&,
                                                          const camerapack::pack&, const CameraProfile&);

template <typename Queue>
CacheEntry<gpu::buffer>& load_chromatic_adaptation(const LockedResources& locked, std::uint64_t device_key,
                                                   const Queue& queue, std::int32_t gamut, float temperature,
                                                   float tint)
{
    return load_matrix(locked, queue, chromatic_adaptation_cache_name(device_key, gamut, temperature, tint),
                       "Failed to load ty white balance model.",
                       [&] { return chromatic_adaptation_matrix(gamut, temperature, tint); });
}

template CacheEntry<gpu::buffer>& load_chromatic_adaptation(const LockedResources&, std::uint64_t,
                                                            const gpu::cl_command_queue&, std::int32_t, float,
                                                            float);
template CacheEntry<gpu::buffer>& load_chromatic_adaptation(const LockedResources&, std::uint64_t,
                                                            const gpu::cu_command_queue&, std::int32_t, float,
                                                            float);

}  // namespace BrellixCore
