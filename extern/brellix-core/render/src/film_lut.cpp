/*
 * Finds a camera profile's film-stock LUT on disk, unscrambles it, and bakes it into a cached GPU
 * 3D texture. read_film_lut_table builds the path as profiles/tin/tin_code. It prefers a .tun
 * file, which uses the v2 unscrambling, over a .tin file, and turns either payload into a
 * Lut3dTable. load_film_lut and load_film_lut_ty both go through load_film_lut_on, which differ
 * only in choosing film_lut_bake or film_lut_ty_bake. The file is read inside the builder handed
 * to find_or_build under a key of device, profile id, stock, vibrance and saturation.
 * identity_lattice separately produces an RGB cube of evenly spaced colours.
 */
#include <render/film_lut.h>

#include <stdexcept>
#include <string>

#include <Brellix/FileBytes.h>
#include <Brellix/ResourceManager.h>
#include <Brellix/ScrambledContainer.h>
#include <colorscience/catalogue.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>
#include <render/look_bake.h>

#include "lut_bake.h"

namespace BrellixCore {

namespace {

// A LUT folder name from the camera lists must stay inside the profiles folder.
const std::string& lut_folder_name(const std::string& tin)
{
    // The returned reference is the argument itself, so it lives as long as the caller's string.
    if (!is_single_path_component(tin)) throw std::runtime_error("Invalid film LUT name: '" + tin + "'");
    return tin;
}

// Chooses which look bake load_film_lut_on applies.
enum class film_lut_kind { plain, ty };

template <typename Queue>
CacheEntry<gpu::texture<3>>& load_film_lut_on(film_lut_kind kind, const LockedResources& locked,
                                              std::uint64_t device_key, const Queue& queue,
                                              const gpu::program& program, const CameraProfile& profile,
                                              std::int32_t film_stock, float vibrance, float film_saturation)
{
    return find_or_build(locked, &ResourceManager::texture_3d_cache,
                         film_lut_cache_name(device_key, profile.id, film_stock, vibrance, film_saturation),
                         gpu_resource_ttl, "Failed to store main pv texture.", [&] {
                             // The stock, LUT file and bake are all resolved inside the builder,
                             // so their exceptions surface from find_or_build.
                             const FilmStock& stock = film_stock_at(film_stock);
                             const Lut3dTable table =
                                 read_film_lut_table(locked.manager().profiles_path(), profile, film_stock);
                             // The only difference between the two public loaders is this choice.
                             const LookBake bake = kind == film_lut_kind::ty
                                                       ? film_lut_ty_bake(stock, vibrance, film_saturation)
                                                       : film_lut_bake(stock, vibrance, film_saturation);
                             // The uploaded texture combines the table read from disk with the
                             // stock's bake parameters.
                             return lut_bake::look_texture(queue, program, table, stock, bake);
                         });
}

}  // namespace

namespace lut_bake {

// A std::length_error becomes a runtime_error about the header; any other exception from reading
// or unscrambling passes through unchanged.
byte_buffer read_tun_payload(const std::string& path)
{
    try {
        return unscramble_v2(read_file(path, resource_file::lut));
    } catch (const std::length_error&) {
        throw std::runtime_error("Failed to unscramble file (v2): incorrect header");
    }
}

}  // namespace lut_bake

// There are n^3 entries, with red changing fastest, then green, then blue, so index = r + n * (g +
// n * b); n = 3 puts (1, 0.5, 0, 1) at index 5 (r = 2, g = 1, b = 0), and n = 0 gives an empty
// vector.
std::vector<host_float4> identity_lattice(std::uint64_t n)
{
    std::vector<host_float4> lattice(n * n * n);
    // N = 1 would divide 0 by 0; its one colour is black.
    const float last = n > 1 ? static_cast<float>(n - 1) : 1.0f;
    std::size_t i = 0;
    for (std::uint64_t b = 0; b < n; ++b)
        for (std::uint64_t g = 0; g < n; ++g)
            for (std::uint64_t r = 0; r < n; ++r)
                lattice[i++] = {static_cast<float>(r) / last, static_cast<float>(g) / last,
                                static_cast<float>(b) / last, 1.0f};
    return lattice;
}

// The key holds the device, profile id, stock and both look settings.
std::string film_lut_cache_name(std::uint64_t device_key, std::uint32_t profile_id, std::int32_t film_stock,
                                float vibrance, float film_saturation)
{
    return gpu_cache_name(device_key, "_PVLUT_", profile_id, film_stock, vibrance, film_saturation);
}

Lut3dTable read_film_lut_table(const std::filesystem::path& profiles_folder, const CameraProfile& profile,
                               std::int32_t film_stock)
{
    // The name is checked before any filesystem access, so a bad profile.tin throws without
    // touching the disk.
    const std::string& tin = lut_folder_name(profile.tin);
    const std::string base =
        profiles_folder.string() + "/" + tin + "/" + tin + "_" + film_stock_at(film_stock).code;
    byte_buffer payload;
    // .tun is tried first and uses the v2 unscrambling; .tin uses the plain one, and with neither
    // file present the profile is reported missing.
    if (std::filesystem::exists(base + ".tun")) {
        payload = lut_bake::read_tun_payload(base + ".tun");
    } else if (std::filesystem::exists(base + ".tin")) {
        payload = unscramble(read_file(base + ".tin", resource_file::lut));
    } else {
        throw std::runtime_error("Camera profile is missing.");
    }
    // Both payload kinds are parsed by the same converter.
    return tin_to_3d_table(payload);
}

template <typename Queue>
CacheEntry<gpu::texture<3>>& load_film_lut(const LockedResources& locked, std::uint64_t device_key,
                                           const Queue& queue, const gpu::program& program,
                                           const CameraProfile& profile, std::int32_t film_stock,
                                           float vibrance, float film_saturation)
{
    // Plain bake.
    return load_film_lut_on(film_lut_kind::plain, locked, device_key, queue, program, profile, film_stock,
                            vibrance, film_saturation);
}

// Explicit instantiations for the OpenCL and CUDA queues.
template CacheEntry<gpu::texture<3>>& load_film_lut(const LockedResources&, std::uint64_t,
                                                    const gpu::cl_command_queue&, const gpu::program&,
                                                    const CameraProfile&, std::int32_t, float, float);
template CacheEntry<gpu::texture<3>>& load_film_lut(const LockedResources&, std::uint64_t,
                                                    const gpu::cu_command_queue&, const gpu::program&,
                                                    const CameraProfile&, std::int32_t, float, float);

template <typename Queue>
CacheEntry<gpu::texture<3>>& load_film_lut_ty(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, const gpu::program& program,
                                              const CameraProfile& profile, std::int32_t film_stock,
                                              float vibrance, float film_saturation)
{
    // Same path as load_film_lut, with the ty bake.
    return load_film_lut_on(film_lut_kind::ty, locked, device_key, queue, program, profile, film_stock,
                            vibrance, film_saturation);
}

template CacheEntry<gpu::texture<3>>& load_film_lut_ty(const LockedResources&, std::uint64_t,
                                                       const gpu::cl_command_queue&, const gpu::program&,
                                                       const CameraProfile&, std::int32_t, float, float);
template CacheEntry<gpu::texture<3>>& load_film_lut_ty(const LockedResources&, std::uint64_t,
                                                       const gpu::cu_command_queue&, const gpu::program&,
                                                       const CameraProfile&, std::int32_t, float, float);

}  // namespace BrellixCore
