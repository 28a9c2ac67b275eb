/*
 * Loads a film stock's view lookup table from its .tun resource and turns it into GPU textures,
 * kept per device in the resource manager's caches. The 1D path converts the payload straight into
 * a 1D table and texture. The 3D path converts it into a 3D table and bakes it with the stock,
 * vibrance and saturation through a GPU program. Both paths hand find_or_build a cache name, a
 * gpu_resource_ttl lifetime, an error message and a builder lambda that does the reading and
 * conversion. Each loader is instantiated for the cl_command_queue and cu_command_queue types.
 */
#include <render/view_lut.h>

#include <string>

#include <Brellix/FilmLutData.h>
#include <Brellix/ResourceManager.h>
#include <colorscience/catalogue.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>
#include <render/device_objects.h>
#include <render/look_bake.h>

#include "lut_bake.h"

namespace BrellixCore {

namespace {

// <resources>/<view_lut>.tun; no ".tin" fallback and no existence test: a missing file throws
// std::invalid_argument from the read.
byte_buffer view_lut_payload(const ResourceManager& manager, const FilmStock& stock)
{
    // The path is the resources directory joined with the stock's view_lut name, so the file name
    // comes from the stock record, not from the caller.
    return lut_bake::read_tun_payload(manager.resources_path().string() + "/" + stock.view_lut + ".tun");
}

}  // namespace

std::string view_lut_1d_cache_name(std::uint64_t device_key, std::int32_t film_stock)
{
    // The 1D key holds only the device and the stock, so every vibrance and saturation setting
    // shares one 1D texture per stock per device.
    return gpu_cache_name(device_key, "_VIEW_", film_stock);
}

std::string view_lut_3d_cache_name(std::uint64_t device_key, std::int32_t film_stock, float vibrance,
                                   float film_saturation)
{
    // Vibrance and saturation are part of the key because the baked 3D texture depends on them, so
    // each distinct pair gets its own cache entry.
    return gpu_cache_name(device_key, "_VIEW_", film_stock, vibrance, film_saturation);
}

template <typename Queue>
CacheEntry<gpu::texture<1>>& load_view_lut_1d(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, std::int32_t film_stock)
{
    return find_or_build(
        locked, &ResourceManager::texture_1d_cache, view_lut_1d_cache_name(device_key, film_stock),
        gpu_resource_ttl, "Failed to store 1d view pv texture.", [&] {
            // The file is read inside the builder that find_or_build receives, not before the
            // call.
            const Lut1dTable table =
                tin_to_1d_table(view_lut_payload(locked.manager(), film_stock_at(film_stock)));
            return device_objects<Queue>(queue).texture_1d(table);
        });
}

// The template is defined only in this file, so callers can link against it only with these two
// queue types.
template CacheEntry<gpu::texture<1>>& load_view_lut_1d(const LockedResources&, std::uint64_t,
                                                       const gpu::cl_command_queue&, std::int32_t);
template CacheEntry<gpu::texture<1>>& load_view_lut_1d(const LockedResources&, std::uint64_t,
                                                       const gpu::cu_command_queue&, std::int32_t);

template <typename Queue>
CacheEntry<gpu::texture<3>>& load_view_lut_3d(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, const gpu::program& program,
                                              std::int32_t film_stock, float vibrance, float film_saturation)
{
    return find_or_build(locked, &ResourceManager::texture_3d_cache,
                         view_lut_3d_cache_name(device_key, film_stock, vibrance, film_saturation),
                         gpu_resource_ttl, "Failed to store 3d view texture.", [&] {
                             // The stock is looked up once because both the table conversion and
                             // the bake below need it.
                             const FilmStock& stock = film_stock_at(film_stock);
                             const Lut3dTable table =
                                 tin_to_3d_table(view_lut_payload(locked.manager(), stock));
                             return lut_bake::look_texture(queue, program, table, stock,
                                                           view_lut_bake(stock, vibrance, film_saturation));
                         });
}

// These explicit instantiations cover the same two queue types as the 1D loader.
template CacheEntry<gpu::texture<3>>& load_view_lut_3d(const LockedResources&, std::uint64_t,
                                                       const gpu::cl_command_queue&, const gpu::program&,
                                                       std::int32_t, float, float);
template CacheEntry<gpu::texture<3>>& load_view_lut_3d(const LockedResources&, std::uint64_t,
                                                       const gpu::cu_command_queue&, const gpu::program&,
                                                       std::int32_t, float, float);

}  // namespace BrellixCore
