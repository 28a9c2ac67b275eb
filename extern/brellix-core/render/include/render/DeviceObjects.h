#pragma once

// The GPU objects of cache entries, made on the device of a render's queue: the one place where
// the OpenCL and the CUDA forms of the loaders differ. Every loader computes its content on the
// host once and hands it to `device_objects<Queue>`, which allocates and uploads.
//
// OpenCL: objects are made in the context of the queue (taken from the queue, released again when
// the device_objects goes); uploads are blocking writes on the queue. CUDA: objects are made on the
// calling thread's current device; the queue is not used.

#include <array>
#include <cstdint>
#include <span>

#include <gpu/buffer.h>
#include <gpu/objects.h>
#include <gpu/texture.h>

namespace BrellixCore {

using float4_value = std::array<float, 4>;

template <typename Queue>
class device_objects;

template <>
class device_objects<gpu::cl_command_queue> {
public:
    explicit device_objects(const gpu::cl_command_queue& queue);

    // 1-D, normalized coordinates, clamp, linear: one float channel or four.
    gpu::texture<1> texture_1d(std::span<const float> texels) const;
    gpu::texture<1> rgba_texture_1d(std::span<const float4_value> texels) const;
    // 2-D RGBA float work image (read-write, no data).
    gpu::texture<2> image_texture(std::uint32_t width, std::uint32_t height) const;
    // 2-D RGBA 8-bit image read in texel coordinates (4 x width bytes a row).
    gpu::texture<2> uchar4_texture(std::uint32_t width, std::uint32_t height,
                                   const std::uint8_t* pixels) const;
    // 3-D RGBA float, edge x edge x edge texels, red fastest.
    gpu::texture<3> texture_3d(std::uint32_t edge, std::span<const float4_value> texels) const;
    // width x height float4 pixels, rows `row_bytes` apart, uninitialised.
    gpu::buffer float4_buffer(std::uint32_t width, std::uint32_t height, std::uint64_t row_bytes) const;
    // One row of float4 values, uploaded.
    gpu::buffer float4_buffer(std::span<const float4_value> values) const;

    const gpu::cl_context& context() const { return context_; }
    const gpu::cl_command_queue& queue() const { return queue_; }

private:
    const gpu::cl_command_queue& queue_;
    gpu::cl_context context_;
};

template <>
class device_objects<gpu::cu_command_queue> {
public:
    explicit device_objects(const gpu::cu_command_queue& queue) : queue_(queue) {}

    gpu::texture<1> texture_1d(std::span<const float> texels) const;
    gpu::texture<1> rgba_texture_1d(std::span<const float4_value> texels) const;
    gpu::texture<2> image_texture(std::uint32_t width, std::uint32_t height) const;
    gpu::texture<2> uchar4_texture(std::uint32_t width, std::uint32_t height,
                                   const std::uint8_t* pixels) const;
    gpu::texture<3> texture_3d(std::uint32_t edge, std::span<const float4_value> texels) const;
    gpu::buffer float4_buffer(std::uint32_t width, std::uint32_t height, std::uint64_t row_bytes) const;
    gpu::buffer float4_buffer(std::span<const float4_value> values) const;

    const gpu::cu_command_queue& queue() const { return queue_; }

private:
    const gpu::cu_command_queue& queue_;
};

}  // namespace BrellixCore
