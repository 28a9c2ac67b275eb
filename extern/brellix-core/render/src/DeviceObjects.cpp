/*
 * Creates device textures and float4 buffers in two hand-written specializations of
 * device_objects, one over an OpenCL command queue and one over a CUDA queue. The OpenCL form
 * stores the queue and a context taken from its handle, and builds every object in that context.
 * The CUDA form builds on the calling thread's current device and passes an empty cu_context where
 * a context is asked for. In both forms the queue is used only by the span overload of
 * float4_buffer, which allocates a buffer and writes to it before returning it.
 */
#include <render/DeviceObjects.h>

namespace BrellixCore {

namespace {

// Bytes per float4 element, four 4-byte floats. The span overload of float4_buffer multiplies it
// by the element count to get the byte length of the single row.
constexpr std::uint64_t float4_bytes = 16;

}  // namespace

// OpenCL

device_objects<gpu::cl_command_queue>::device_objects(const gpu::cl_command_queue& queue)
    : queue_(queue), context_(queue.handle)
{}

gpu::texture<1> device_objects<gpu::cl_command_queue>::texture_1d(std::span<const float> texels) const
{
    // The texel count is the span's size and the data is read from the span's start, so the
    // texture is exactly as wide as the span.
    return gpu::cl_texture<1>(context_, texels.size(), gpu::texture_format::float1, texels.data());
}

gpu::texture<1> device_objects<gpu::cl_command_queue>::rgba_texture_1d(
    std::span<const float4_value> texels) const
{
    return gpu::cl_texture<1>(context_, texels.size(), gpu::texture_format::float4, texels.data());
}

gpu::texture<2> device_objects<gpu::cl_command_queue>::image_texture(std::uint32_t width,
                                                                     std::uint32_t height) const
{
    return gpu::cl_texture<2>(context_, width, height, gpu::texture_format::float4);
}

gpu::texture<2> device_objects<gpu::cl_command_queue>::uchar4_texture(std::uint32_t width,
                                                                      std::uint32_t height,
                                                                      const std::uint8_t* pixels) const
{
    return gpu::cl_texture<2>(context_, width, height, gpu::texture_format::uchar4, pixels);
}

gpu::texture<3> device_objects<gpu::cl_command_queue>::texture_3d(std::uint32_t edge,
                                                                  std::span<const float4_value> texels) const
{
    // Only the edge is passed, so the span must hold at least edge × edge × edge texels; its size
    // is not compared with the edge here.
    return gpu::cl_texture<3>(context_, edge, texels.data());
}

gpu::buffer device_objects<gpu::cl_command_queue>::float4_buffer(std::uint32_t width, std::uint32_t height,
                                                                 std::uint64_t row_bytes) const
{
    return gpu::cl_buffer(context_, width, height, row_bytes, gpu::pixel_format::float4);
}

gpu::buffer device_objects<gpu::cl_command_queue>::float4_buffer(std::span<const float4_value> values) const
{
    // Makes a one-row buffer: the width is the element count, the height is 1 and the row pitch is
    // count × 16 bytes. For example, four matrix rows give a 4 × 1 buffer with a 64-byte row.
    gpu::cl_buffer made(context_, values.size(), 1, values.size() * float4_bytes, gpu::pixel_format::float4);
    // The upload is issued through the stored queue before the buffer is returned, so the caller
    // receives a buffer that already has its values queued in.
    gpu::write(queue_, made, values.data());
    return made;
}

// CUDA: the calling thread's current device; cu_context carries nothing.

gpu::texture<1> device_objects<gpu::cu_command_queue>::texture_1d(std::span<const float> texels) const
{
    return gpu::cu_texture<1>(texels.size(), gpu::texture_format::float1, false, texels.data());
}

gpu::texture<1> device_objects<gpu::cu_command_queue>::rgba_texture_1d(
    std::span<const float4_value> texels) const
{
    return gpu::cu_texture<1>(texels.size(), gpu::texture_format::float4, false, texels.data());
}

gpu::texture<2> device_objects<gpu::cu_command_queue>::image_texture(std::uint32_t width,
                                                                     std::uint32_t height) const
{
    return gpu::cu_texture<2>(width, height, gpu::texture_format::float4, false);
}

gpu::texture<2> device_objects<gpu::cu_command_queue>::uchar4_texture(std::uint32_t width,
                                                                      std::uint32_t height,
                                                                      const std::uint8_t* pixels) const
{
    // This is the only CUDA object in this specialization built with the boolean argument set to
    // true; every other CUDA texture here passes false.
    return gpu::cu_texture<2>(width, height, gpu::texture_format::uchar4, true, pixels);
}

gpu::texture<3> device_objects<gpu::cu_command_queue>::texture_3d(std::uint32_t edge,
                                                                  std::span<const float4_value> texels) const
{
    return gpu::cu_texture<3>(edge, false, texels.data());
}

gpu::buffer device_objects<gpu::cu_command_queue>::float4_buffer(std::uint32_t width, std::uint32_t height,
                                                                 std::uint64_t row_bytes) const
{
    // CUDA carries no context object, so an empty cu_context fills the slot that the OpenCL form
    // fills with the queue's context.
    return gpu::cu_buffer(gpu::cu_context{}, width, height, row_bytes, gpu::pixel_format::float4);
}

gpu::buffer device_objects<gpu::cu_command_queue>::float4_buffer(std::span<const float4_value> values) const
{
    gpu::cu_buffer made(gpu::cu_context{}, values.size(), 1, values.size() * float4_bytes,
                        gpu::pixel_format::float4);
    gpu::write(queue_, made, values.data());
    return made;
}

}  // namespace BrellixCore
