/*
 * Implements device_objects once for both queue types. It chooses the OpenCL or the CUDA form of
 * each texture and buffer at compile time with if constexpr on is_opencl. Only the OpenCL form
 * fills the context, taking it from the queue's handle in the constructor. The queue is kept for
 * the upload in the span overload of float4_buffer. The two explicit instantiations at the end are
 * the only forms this file emits.
 */
#include <render/device_objects.h>

namespace BrellixCore {

namespace {

constexpr std::uint64_t float4_bytes = 16;

// Of the two queue types instantiated here, only the OpenCL queue makes this true; the CUDA queue
// takes every else branch.
template <typename Queue>
constexpr bool is_opencl = std::is_same_v<Queue, gpu::cl_command_queue>;

}  // namespace

// Each object in its OpenCL form (in the queue's context) or its CUDA form (on the calling
// thread's current device, normalized coordinates unless said otherwise).

template <typename Queue>
device_objects<Queue>::device_objects(const Queue& queue) : queue_(queue)
{
    // For CUDA the context member keeps its default value, and the buffer constructors below still
    // receive it.
    if constexpr (is_opencl<Queue>) context_ = gpu::cl_context(queue.handle);
}

template <typename Queue>
gpu::texture<1> device_objects<Queue>::texture_1d(std::span<const float> texels) const
{
    if constexpr (is_opencl<Queue>)
        return gpu::cl_texture<1>(context_, texels.size(), gpu::texture_format::float1, texels.data());
    else
        return gpu::cu_texture<1>(texels.size(), gpu::texture_format::float1, false, texels.data());
}

template <typename Queue>
gpu::texture<1> device_objects<Queue>::rgba_texture_1d(std::span<const host_float4> texels) const
{
    if constexpr (is_opencl<Queue>)
        return gpu::cl_texture<1>(context_, texels.size(), gpu::texture_format::float4, texels.data());
    else
        return gpu::cu_texture<1>(texels.size(), gpu::texture_format::float4, false, texels.data());
}

template <typename Queue>
gpu::texture<2> device_objects<Queue>::image_texture(std::uint32_t width, std::uint32_t height) const
{
    if constexpr (is_opencl<Queue>)
        return gpu::cl_texture<2>(context_, width, height, gpu::texture_format::float4);
    else
        return gpu::cu_texture<2>(width, height, gpu::texture_format::float4, false);
}

template <typename Queue>
gpu::texture<2> device_objects<Queue>::uchar4_texture(std::uint32_t width, std::uint32_t height,
                                                      const std::uint8_t* pixels) const
{
    if constexpr (is_opencl<Queue>)
        return gpu::cl_texture<2>(context_, width, height, gpu::texture_format::uchar4, pixels);
    else
        return gpu::cu_texture<2>(width, height, gpu::texture_format::uchar4, true, pixels);
}

template <typename Queue>
gpu::texture<3> device_objects<Queue>::texture_3d(std::uint32_t edge,
                                                  std::span<const host_float4> texels) const
{
    if constexpr (is_opencl<Queue>)
        return gpu::cl_texture<3>(context_, edge, texels.data());
    else
        return gpu::cu_texture<3>(edge, false, texels.data());
}

template <typename Queue>
gpu::buffer device_objects<Queue>::float4_buffer(std::uint32_t width, std::uint32_t height,
                                                 std::uint64_t row_bytes) const
{
    using buffer_type = std::conditional_t<is_opencl<Queue>, gpu::cl_buffer, gpu::cu_buffer>;
    // The buffer type is picked at compile time, and both types take context_ first, so one call
    // serves both queues.
    return buffer_type(context_, width, height, row_bytes, gpu::pixel_format::float4);
}

template <typename Queue>
gpu::buffer device_objects<Queue>::float4_buffer(std::span<const host_float4> values) const
{
    using buffer_type = std::conditional_t<is_opencl<Queue>, gpu::cl_buffer, gpu::cu_buffer>;
    // Makes one row of values.size() float4s at 16 bytes each; for example, 3 values make a 3 × 1
    // buffer with a 48-byte row. The write through queue_ is issued before the buffer is returned.
    buffer_type made(context_, values.size(), 1, values.size() * float4_bytes, gpu::pixel_format::float4);
    gpu::write(queue_, made, values.data());
    return made;
}

// Both instantiations are emitted here, so code using device_objects with either queue type links
// against this file.
template class device_objects<gpu::cl_command_queue>;
template class device_objects<gpu::cu_command_queue>;

}  // namespace BrellixCore
