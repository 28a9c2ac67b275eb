/*
 * Hands out GPU float4 buffers and image textures per device from the resource manager's caches,
 * and holds each one in a ResourceSet under a ResourceId. Several holders can use one logical name
 * at the same time because the name is extended with a lease number. free_lease tries lease 0, 1,
 * 2 and so on until it reaches a cache name with no entry, or one whose entry has no users. The
 * matching loader then finds or builds the resource under that leased name. Cache names include
 * the device key and every size argument, so each size gets its own entry. create_pass_buffers
 * uses this to set up input and output buffers when host memory is in use.
 */
#include <render/work_buffers.h>

#include <render/cache_name.h>
#include <render/cached_loader.h>
#include <render/device_objects.h>

namespace BrellixCore {

namespace {

// The first lease of `name` whose cache entry (named by `cache_name_of`) no render holds.
template <typename T, typename CacheNameOf>
std::string free_lease(const ResourceCache<std::string, T>& cache, const std::string& name,
                       CacheNameOf cache_name_of)
{
    // The loop has no bound, but it ends within one step more than the number of cache entries,
    // since among that many leases at least one has no entry.
    for (std::uint32_t lease = 0;; ++lease) {
        std::string leased = leased_name(name, lease);
        const auto found = cache.find(cache_name_of(leased));
        // An entry with users at or below zero counts as free, so an idle buffer is reused rather
        // than a new lease being opened.
        if (found == cache.end() || found->second.users <= 0) return leased;
    }
}

}  // namespace

std::string leased_name(const std::string& name, std::uint32_t lease)
{
    // Lease 0 keeps the bare name, so a sole holder uses the plain cache name; lease 2 of "BLUR"
    // becomes "BLUR#2".
    return lease == 0 ? name : name + "#" + std::to_string(lease);
}

template <typename Queue>
void hold_work_buffer(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                      ResourceSet& set, ResourceId id, const std::string& name, std::uint32_t width,
                      std::uint32_t height, std::int32_t row_bytes, std::int32_t flag)
{
    // The lambda must build the same cache name that load_float4_buffer derives from these
    // arguments. Otherwise the lease judged free here would not be the entry that gets loaded.
    const std::string leased =
        free_lease(locked.manager().float4_buffer_cache, name, [&](const std::string& n) {
            return float4_buffer_cache_name(device_key, n, width, height, row_bytes, flag);
        });
    // Loading under the leased name either reuses the idle entry found above or builds a new one,
    // and set.hold keeps it under id.
    set.hold(locked, id,
             load_float4_buffer(locked, device_key, queue, leased, width, height, row_bytes, flag));
}

template <typename Queue>
void hold_work_image(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                     ResourceSet& set, ResourceId id, const std::string& name, std::uint32_t width,
                     std::uint32_t height)
{
    // This is the same lease search as for buffers, keyed by work_image_cache_name, which
    // load_image_texture also uses.
    const std::string leased =
        free_lease(locked.manager().image_texture_cache, name,
                   [&](const std::string& n) { return work_image_cache_name(device_key, n, width, height); });
    set.hold(locked, id, load_image_texture(locked, device_key, queue, leased, width, height));
}

// These explicit instantiations are the only queue types with which these templates link, because
// the definitions live in this file.
template void hold_work_buffer(const LockedResources&, std::uint64_t, const gpu::cl_command_queue&,
                               ResourceSet&, ResourceId, const std::string&, std::uint32_t, std::uint32_t,
                               std::int32_t, std::int32_t);
template void hold_work_buffer(const LockedResources&, std::uint64_t, const gpu::cu_command_queue&,
                               ResourceSet&, ResourceId, const std::string&, std::uint32_t, std::uint32_t,
                               std::int32_t, std::int32_t);
template void hold_work_image(const LockedResources&, std::uint64_t, const gpu::cl_command_queue&,
                              ResourceSet&, ResourceId, const std::string&, std::uint32_t, std::uint32_t);
template void hold_work_image(const LockedResources&, std::uint64_t, const gpu::cu_command_queue&,
                              ResourceSet&, ResourceId, const std::string&, std::uint32_t, std::uint32_t);

std::string float4_buffer_cache_name(std::uint64_t device_key, const std::string& name, std::uint32_t width,
                                     std::uint32_t height, std::int32_t row_bytes, std::int32_t flag)
{
    // row_bytes and flag join the key alongside the sizes, so buffers with equal dimensions but
    // different strides or flags stay separate entries.
    return gpu_cache_name(device_key, "_FLOAT4_BUFFER_", name, width, height, row_bytes, flag);
}

template <typename Queue>
CacheEntry<gpu::buffer>& load_float4_buffer(const LockedResources& locked, std::uint64_t device_key,
                                            const Queue& queue, const std::string& name, std::uint32_t width,
                                            std::uint32_t height, std::int32_t row_bytes, std::int32_t flag)
{
    return find_or_build(locked, &ResourceManager::float4_buffer_cache,
                         float4_buffer_cache_name(device_key, name, width, height, row_bytes, flag),
                         gpu_resource_ttl, "Failed to store float4 buffer.", [&] {
                             // The check comes before the cast below, where a negative int32 would
                             // wrap to a huge unsigned stride, for example -1 to 2^64-1.
                             if (row_bytes < 0) throw std::invalid_argument("Negative row bytes of " + name);
                             return device_objects<Queue>(queue).float4_buffer(
                                 width, height, static_cast<std::uint64_t>(row_bytes));
                         });
}

template CacheEntry<gpu::buffer>& load_float4_buffer(const LockedResources&, std::uint64_t,
                                                     const gpu::cl_command_queue&, const std::string&,
                                                     std::uint32_t, std::uint32_t, std::int32_t,
                                                     std::int32_t);
template CacheEntry<gpu::buffer>& load_float4_buffer(const LockedResources&, std::uint64_t,
                                                     const gpu::cu_command_queue&, const std::string&,
                                                     std::uint32_t, std::uint32_t, std::int32_t,
                                                     std::int32_t);

template <typename Queue>
CacheEntry<gpu::texture<2>>& load_image_texture(const LockedResources& locked, std::uint64_t device_key,
                                                const Queue& queue, const std::string& name,
                                                std::uint32_t width, std::uint32_t height)
{
    // Unlike float4 buffers, image textures are keyed only by name and size, with no stride or
    // flag.
    return find_or_build(locked, &ResourceManager::image_texture_cache,
                         work_image_cache_name(device_key, name, width, height), gpu_resource_ttl,
                         "Failed to store image texture.",
                         [&] { return device_objects<Queue>(queue).image_texture(width, height); });
}

template CacheEntry<gpu::texture<2>>& load_image_texture(const LockedResources&, std::uint64_t,
                                                         const gpu::cl_command_queue&, const std::string&,
                                                         std::uint32_t, std::uint32_t);
template CacheEntry<gpu::texture<2>>& load_image_texture(const LockedResources&, std::uint64_t,
                                                         const gpu::cu_command_queue&, const std::string&,
                                                         std::uint32_t, std::uint32_t);

template <typename Queue>
void create_pass_buffers(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                         ResourceSet& set, std::uint32_t width, std::uint32_t height,
                         std::int32_t src_row_bytes, std::int32_t dst_row_bytes, bool host_memory)
{
    // Without host memory no pass buffers are held and the set is left unchanged.
    if (!host_memory) return;
    // The input buffer takes the source stride and the output buffer the destination stride, both
    // with flag 1. Each goes through a lease, so while another holder uses "BLUR" this call takes
    // "BLUR#1".
    hold_work_buffer(locked, device_key, queue, set, ResourceId::pass_in, "BLUR", width, height,
                     src_row_bytes, 1);
    hold_work_buffer(locked, device_key, queue, set, ResourceId::pass_out, "OUT", width, height,
                     dst_row_bytes, 1);
}

template void create_pass_buffers(const LockedResources&, std::uint64_t, const gpu::cl_command_queue&,
                                  ResourceSet&, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t,
                                  bool);
template void create_pass_buffers(const LockedResources&, std::uint64_t, const gpu::cu_command_queue&,
                                  ResourceSet&, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t,
                                  bool);

}  // namespace BrellixCore
