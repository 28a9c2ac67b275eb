// Kernels that move pixels between buffers of different pitch and between buffers and 2-D
// textures. All four channels are moved unchanged (on CUDA alpha is held within [0, 1]), but for
// the Source's non-finite and enormous samples.

// dst(x, y) = src(x, y); the two buffers may have different pitches, both use is_half.
__kernel void copy(__global float4* src_buffer, __global float4* dst_buffer, uint width, uint height,
                   int src_pitch, int dst_pitch, DEVICE_BOOL is_half)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height)
        write_float4(read_float4(src_buffer, p.y * src_pitch + p.x, is_half), dst_buffer,
                     p.y * dst_pitch + p.x, is_half);
}

// A sample of the Source as it enters the working buffer: NaN and infinity as 0, so that one such
// pixel cannot spread through the blurs and the halation over the whole frame, and finite values
// held within +-largest_source_magnitude.
DEVICE_INLINE float source_sample(float v)
{
    return clamp(finite_or_zero(v), -largest_source_magnitude, largest_source_magnitude);
}

// The host's Source entering the working buffer: "copy" with every sample through source_sample.
__kernel void copy_source(__global float4* src_buffer, __global float4* dst_buffer, uint width, uint height,
                          int src_pitch, int dst_pitch, DEVICE_BOOL is_half)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height) {
        const float4 v = read_float4(src_buffer, p.y * src_pitch + p.x, is_half);
        write_float4(
            make_float4(source_sample(v.x), source_sample(v.y), source_sample(v.z), source_sample(v.w)),
            dst_buffer, p.y * dst_pitch + p.x, is_half);
    }
}

// The pixel (x, y) becomes texel (x, y) of texture_out.
__kernel void buffer_to_texture(__global float4* buffer, uint width, uint height, int pitch,
                                DEVICE_BOOL is_half, IMAGE2D_OUT texture_out)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height)
        write_texel_2d(texture_out, (int)p.x, (int)p.y, read_float4(buffer, p.y * pitch + p.x, is_half));
}

// Texel (x, y) of the image, read at integer pixel coordinates, becomes pixel (x, y).
__kernel void texture_to_buffer(__global float4* buffer, uint width, uint height, int pitch,
                                DEVICE_BOOL is_half, IMAGE2D_TEXELS_IN texture_unnormalized)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height)
        write_float4(read_texel_2d(texture_unnormalized, sampler_texture_unnormalized, (int)p.x, (int)p.y),
                     buffer, p.y * pitch + p.x, is_half);
}
