#pragma once

// The GPU objects of cache entries, made on the device of a render's queue: the one place where
// the OpenCL and the CUDA forms of the loaders differ. Every loader computes its content on the
// host once and hands it to `device_objects<Queue>`, which allocates and uploads.
//
// OpenCL: objects are made in the context of the queue (taken from the queue, released again when
// the device_objects goes); uploads are blocking writes on the queue. CUDA: objects are made on the
// calling thread's current device; the queue is not used.

#include <cstdint>
#include <span>
#include <type_traits>

#include <Brellix/HostFloat4.h>
#include <gpu/buffer.h>
#include <gpu/objects.h>
#include <gpu/texture.h>

namespace BrellixCore {

// Queue is gpu::cl_command_queue or gpu::cu_command_queue (both instantiated in the library).
template <typename Queue>
class device_objects {
public:
    // OpenCL: takes the queue's context (retained until this object goes).
    explicit device_objects(const Queue& queue);

    // 1-D, normalized coordinates, clamp, linear: one float channel or four.
    gpu::texture<1> texture_1d(std::span<const float> texels) const;
    gpu::texture<1> rgba_texture_1d(std::span<const host_float4> texels) const;
    // 2-D RGBA float work image (read-write, no data).
    gpu::texture<2> image_texture(std::uint32_t width, std::uint32_t height) const;
    // 2-D RGBA 8-bit image read in texel coordinates (4 x width bytes a row).
    gpu::texture<2> uchar4_texture(std::uint32_t width, std::uint32_t height,
                                   const std::uint8_t* pixels) const;
    // 3-D RGBA float, edge x edge x edge texels, red fastest.
    gpu::texture<3> texture_3d(std::uint32_t edge, std::span<const host_float4> texels) const;
    // width x height float4 pixels, rows `row_bytes` apart, uninitialised.
    gpu::buffer float4_buffer(std::uint32_t width, std::uint32_t height, std::uint64_t row_bytes) const;
    // One row of float4 values, uploaded.
    gpu::buffer float4_buffer(std::span<const host_float4> values) const;

    const Queue& queue() const { return queue_; }

private:
    using context_type =
        std::conditional_t<std::is_same_v<Queue, gpu::cl_command_queue>, gpu::cl_context, gpu::cu_context>;

    const Queue& queue_;
    context_type context_;  // CUDA: carries nothing (the calling thread's current device)
};

extern template class device_objects<gpu::cl_command_queue>;
extern template class device_objects<gpu::cu_command_queue>;

}  // namespace BrellixCore
