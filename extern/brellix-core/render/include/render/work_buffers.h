#pragma once

// Named work objects of a render, cached by device key and size: float4 work buffers ("BLUR",
// "OUT", "HAL_BLUR_1", "HAL_BLUR_2") and 2-D RGBA float work images ("HAL_INPUT_TEX",
// "HAL_MAP_TEX", "HAL_TEMP_TEX"). A size change never resizes an entry: it makes a second one, and
// the first is purged once idle. Each function is a template over the queue, gpu::cl_command_queue
// or gpu::cu_command_queue (both instantiated in the library).

#include <cstdint>
#include <string>

#include <Brellix/CacheEntry.h>
#include <gpu/buffer.h>
#include <gpu/objects.h>
#include <gpu/texture.h>

#include <render/LockedResources.h>
#include <render/ResourceSet.h>

namespace BrellixCore {

// "GPU_ID_" + key + "_FLOAT4_BUFFER_" + name + "_" + width + "_" + height + "_" + row bytes + "_" + flag.
std::string float4_buffer_cache_name(std::uint64_t device_key, const std::string& name, std::uint32_t width,
                                     std::uint32_t height, std::int32_t row_bytes, std::int32_t flag);

// A width x height float4 buffer with rows `row_bytes` apart (at least 16 x width, else
// std::invalid_argument); the flag only enters the name.
template <typename Queue>
CacheEntry<gpu::buffer>& load_float4_buffer(const LockedResources& locked, std::uint64_t device_key,
                                            const Queue& queue, const std::string& name, std::uint32_t width,
                                            std::uint32_t height, std::int32_t row_bytes, std::int32_t flag);

// A width x height RGBA float work image, "GPU_ID_" + key + "_" + name + "_" + width + "_" + height.
template <typename Queue>
CacheEntry<gpu::texture<2>>& load_image_texture(const LockedResources& locked, std::uint64_t device_key,
                                                const Queue& queue, const std::string& name,
                                                std::uint32_t width, std::uint32_t height);

// Work objects are written during a render, so two renders that run at once on one device and size
// must not share one: each running render leases its own. Lease 0 is the object's own name (a
// render alone keeps the exact names), lease k > 0 is name + "#" + k.
std::string leased_name(const std::string& name, std::uint32_t lease);

// The first lease of a work buffer (or image) that no render holds, loaded and held by `set` under
// `id`. The OpenCL and CUDA forms are the instantiations for their queues.
template <typename Queue>
void hold_work_buffer(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                      ResourceSet& set, ResourceId id, const std::string& name, std::uint32_t width,
                      std::uint32_t height, std::int32_t row_bytes, std::int32_t flag);
template <typename Queue>
void hold_work_image(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                     ResourceSet& set, ResourceId id, const std::string& name, std::uint32_t width,
                     std::uint32_t height);

// For a host-memory render, "BLUR" (source row bytes, flag 1) under pass_in and "OUT"
// (destination row bytes, flag 1) under pass_out, both width x height and leased as above;
// otherwise nothing.
template <typename Queue>
void create_pass_buffers(const LockedResources& locked, std::uint64_t device_key, const Queue& queue,
                         ResourceSet& set, std::uint32_t width, std::uint32_t height,
                         std::int32_t src_row_bytes, std::int32_t dst_row_bytes, bool host_memory);

}  // namespace BrellixCore
