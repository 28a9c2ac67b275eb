#pragma once

// Film LUTs: the 64 x 64 x 64 colour table of a camera profile and film stock, read from the
// profile's LUT file and adjusted on the device by the vibrance, the film saturation and the
// stock's look values (the bake). `load_film_lut` serves profiles without log flag,
// `load_film_lut_ty` log profiles (camera-pack colour science); both cache under "_PVLUT_". The
// loaders are templates over the queue, gpu::cl_command_queue or gpu::cu_command_queue (both
// instantiated in the library).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <Brellix/CameraProfile.h>
#include <Brellix/FilmLutData.h>
#include <gpu/objects.h>
#include <gpu/program.h>
#include <gpu/texture.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>

namespace BrellixCore {

// N^3 colours, red fastest, then green, then blue: (r / (N - 1), g / (N - 1), b / (N - 1), 1),
// each quotient in single precision. N = 0 gives no colours, N = 1 the one colour (0, 0, 0, 1).
std::vector<host_float4> identity_lattice(std::uint64_t n);

// "GPU_ID_" + key + "_PVLUT_" + profile id + "_" + stock + "_" + vibrance + "_" + film saturation.
std::string film_lut_cache_name(std::uint64_t device_key, std::uint32_t profile_id, std::int32_t film_stock,
                                float vibrance, float film_saturation);

// The profile's film LUT table for a stock: <Profiles>/<tin>/<tin>_<code>.tun (preferred) or
// .tin. Neither present: std::runtime_error "Camera profile is missing.".
Lut3dTable read_film_lut_table(const std::filesystem::path& profiles_folder, const CameraProfile& profile,
                               std::int32_t film_stock);

// The texture of the cached film LUT, baked on a miss. Runs the bake on a queue of its own (the
// render's queue gets no work) and waits for it. std::runtime_error "Failed to store main pv
// texture." when the insertion is refused.
template <typename Queue>
CacheEntry<gpu::texture<3>>& load_film_lut(const LockedResources& locked, std::uint64_t device_key,
                                           const Queue& queue, const gpu::program& program,
                                           const CameraProfile& profile, std::int32_t film_stock,
                                           float vibrance, float film_saturation);
template <typename Queue>
CacheEntry<gpu::texture<3>>& load_film_lut_ty(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, const gpu::program& program,
                                              const CameraProfile& profile, std::int32_t film_stock,
                                              float vibrance, float film_saturation);

}  // namespace BrellixCore
