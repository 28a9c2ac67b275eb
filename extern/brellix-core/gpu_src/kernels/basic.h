// Kernels that move pixels between buffers of different pitch and between buffers and 2-D
// textures. All four channels are moved unchanged (on CUDA alpha is held within [0, 1]), but for
// the non-finite samples of the Source.

// dst(x, y) = src(x, y); the two buffers may have different pitches, both use is_half.
__kernel void copy(__global float4* src_buffer, __global float4* dst_buffer, uint width, uint height,
                   int src_pitch, int dst_pitch, DEVICE_BOOL is_half)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height)
        write_float4(read_float4(src_buffer, p.y * src_pitch + p.x, is_half), dst_buffer,
                     p.y * dst_pitch + p.x, is_half);
}

// The host's Source entering the working buffer: "copy" with every NaN or infinite sample made 0,
// so that one such pixel cannot spread through the blurs and the halation over the whole frame.
__kernel void copy_source(__global float4* src_buffer, __global float4* dst_buffer, uint width, uint height,
                          int src_pitch, int dst_pitch, DEVICE_BOOL is_half)
{
    const uint2 p = kernel_xy();
    if (p.x < width && p.y < height) {
        const float4 v = read_float4(src_buffer, p.y * src_pitch + p.x, is_half);
        write_float4(
            make_float4(finite_or_zero(v.x), finite_or_zero(v.y), finite_or_zero(v.z), finite_or_zero(v.w)),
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
