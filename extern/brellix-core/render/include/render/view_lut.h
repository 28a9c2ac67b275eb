#pragma once

// View LUTs: the print-film look of a stock for log profiles, from <resources>/<view_lut>.tun: a
// 1-D curve (4096 texels, one channel) for black-and-white stocks, a 64^3 table baked with the
// stock's view look values for colour stocks. Both cache under "_VIEW_". The loaders are templates
// over the queue, gpu::cl_command_queue or gpu::cu_command_queue (both instantiated in the library).

#include <cstdint>
#include <string>

#include <Brellix/CacheEntry.h>
#include <gpu/objects.h>
#include <gpu/program.h>
#include <gpu/texture.h>

#include <render/LockedResources.h>

namespace BrellixCore {

// "GPU_ID_" + key + "_VIEW_" + stock.
std::string view_lut_1d_cache_name(std::uint64_t device_key, std::int32_t film_stock);
// "GPU_ID_" + key + "_VIEW_" + stock + "_" + vibrance + "_" + film saturation.
std::string view_lut_3d_cache_name(std::uint64_t device_key, std::int32_t film_stock, float vibrance,
                                   float film_saturation);

// Insertion refused: std::runtime_error "Failed to store 1d view pv texture.".
template <typename Queue>
CacheEntry<gpu::texture<1>>& load_view_lut_1d(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, std::int32_t film_stock);

// Insertion refused: std::runtime_error "Failed to store 3d view texture.".
template <typename Queue>
CacheEntry<gpu::texture<3>>& load_view_lut_3d(const LockedResources& locked, std::uint64_t device_key,
                                              const Queue& queue, const gpu::program& program,
                                              std::int32_t film_stock, float vibrance, float film_saturation);

}  // namespace BrellixCore
