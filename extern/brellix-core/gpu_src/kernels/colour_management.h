// Colour-management kernels: data range, camera transfer curves, colour matrices, the Cineon
// encoding, exposure and the white-balance adaptation. Also the lattice mapping and the spline
// helpers that the later kernel families share.

// ---------------------------------------------------------------- shared helpers

// Scale (x) and offset (y) of the lattice mapping for a lookup texture of `size` texels:
// u = v * scale + offset puts v = 0 and v = 1 on the centres of the first and last texel.
DEVICE_INLINE float2 lattice_mapping(uint size)
{
    const float texels = (float)size;
    return make_float2((texels - 1.0f) / texels, 1.0f / (2.0f * texels));
}

DEVICE_INLINE float lattice(float v, float2 mapping)
{
    return v * mapping.x + mapping.y;
}

// Position of pixel (x, y) in a buffer whose rows are `pitch` pixels apart.
DEVICE_INLINE uint pixel_position(uint2 xy, uint pitch)
{
    return xy.y * pitch + xy.x;
}

DEVICE_INLINE float remap(float value, float low1, float high1, float low2, float high2)
{
    return low2 + (value - low1) * (high2 - low2) / (high1 - low1);
}

// The segment i in [1, len - 1] of points sorted by x whose interval holds `value`; a value on
// an inner point selects the segment to its right.
DEVICE_INLINE int binary_search_local(float value, const float2* a, int len)
{
    if (value >= a[len - 1].x) return len - 1;
    if (value <= a[0].x) return 1;
    int low = 0;
    int high = len - 1;
    while (high > low) {
        const int index = (high + low) / 2;
        if (a[index].x > value) {
            if (high == index) return index;
            high = index;
        } else {
            if (low == index) return min(index + 1, len - 1);
            low = index;
        }
    }
    return high;
}

// Piecewise-linear curve through the points; with extrapolate the end segments continue as
// lines, otherwise the end values are held.
DEVICE_INLINE float interpolate_linear_spline(float v, const float2* p, int len, DEVICE_BOOL extrapolate)
{
    if (!extrapolate) {
        if (v < p[0].x) return p[0].y;
        if (v > p[len - 1].x) return p[len - 1].y;
    }
    const int i = binary_search_local(v, p, len);
    // Equal or unordered points give the neighbouring value instead of dividing by zero.
    if (!(p[i].x > p[i - 1].x)) return p[i - 1].y;
    return p[i - 1].y + (v - p[i - 1].x) * (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
}

// A transfer-curve texture samples [min, mid] in its first half and [mid, max] in its second.
// The half-interval position goes through the lattice mapping a second time on purpose: that
// is how the curve textures are read.
DEVICE_INLINE float apply_transfer_function_tex(float v, float min_value, float mid, float max_value,
                                                uint size, IMAGE1D_IN tex)
{
    const float2 mapping = lattice_mapping(size);
    const float offset = mapping.y;
    const float u = v < mid ? remap(v, min_value, mid, offset, 0.5f - offset)
                            : remap(v, mid, max_value, 0.5f + offset, 1.0f - offset);
    return sample_1d_x(tex, sampler_texture_normalized, lattice(u, mapping));
}

// (x, y, z) times the 3 x 3 upper-left block of a row-major matrix; w is kept.
DEVICE_INLINE float4 apply_device_matrix(float4 v, __global const float4* matrix)
{
    const float4 m0 = matrix[0];
    const float4 m1 = matrix[1];
    const float4 m2 = matrix[2];
    return make_float4(m0.x * v.x + m0.y * v.y + m0.z * v.z, m1.x * v.x + m1.y * v.y + m1.z * v.z,
                       m2.x * v.x + m2.y * v.y + m2.z * v.z, v.w);
}

// The white-balance adaptation's name for the same product.
DEVICE_INLINE float4 multiply_device_matrix(float4 v, __global const float4* matrix)
{
    return apply_device_matrix(v, matrix);
}

DEVICE_INLINE float linear_to_cineon(float x)
{
    const float b = cineon_black_offset;
    return (685.0f + 300.0f * log10(x * (1.0f - b) + b)) / 1023.0f;
}

DEVICE_INLINE float cineon_to_linear(float x)
{
    const float b = cineon_black_offset;
    return (pow(10.0f, (1023.0f * x - 685.0f) / 300.0f) - b) / (1.0f - b);
}

DEVICE_INLINE float4 linear_to_cineon_float4(float4 v)
{
    return make_float4(linear_to_cineon(v.x), linear_to_cineon(v.y), linear_to_cineon(v.z), v.w);
}

DEVICE_INLINE float4 cineon_to_linear_float4(float4 v)
{
    return make_float4(cineon_to_linear(v.x), cineon_to_linear(v.y), cineon_to_linear(v.z), v.w);
}

// ---------------------------------------------------------------- kernels

// Between full range and legal (video) range, 64/1023 to 940/1023; other pairs leave the pixel.
__kernel void convert_data_range(__global float4* buffer, uint width, uint height, uint pitch,
                                 DEVICE_BOOL is_half, uint src_data_range, uint tgt_data_range)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float low = 64.0f / 1023.0f;
    const float high = 940.0f / 1023.0f;
    float3 rgb = float3_of(v);
    if (src_data_range == (uint)full && tgt_data_range == (uint)limited)
        rgb = low + rgb * (high - low);
    else if (src_data_range == (uint)limited && tgt_data_range == (uint)full)
        rgb = (rgb - low) / (high - low);
    write_float4(float4_of(rgb, v.w), buffer, position, is_half);
}

// One channel through the transfer curve: the texture inside the table's input range, the line
// through the two end points of the curve outside it.
DEVICE_INLINE float transfer_channel(float c, const float2* bounds, float mid, uint texture_size,
                                     IMAGE1D_IN texture_normalized)
{
    if (c < bounds[0].x || c > bounds[3].x) return interpolate_linear_spline(c, bounds, 4, 1);
    return apply_transfer_function_tex(c, bounds[0].x, mid, bounds[3].x, texture_size, texture_normalized);
}

__kernel void apply_transfer_function(__global float4* buffer, uint width, uint height, int pitch,
                                      DEVICE_BOOL is_half, float4 left_bounds, float mid, float4 right_bounds,
                                      uint texture_size, IMAGE1D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    float4 v = read_float4(buffer, position, is_half);
    const float2 bounds[4] = {
        make_float2(left_bounds.x, left_bounds.y), make_float2(left_bounds.z, left_bounds.w),
        make_float2(right_bounds.x, right_bounds.y), make_float2(right_bounds.z, right_bounds.w)};
    v.x = transfer_channel(v.x, bounds, mid, texture_size, texture_normalized);
    v.y = transfer_channel(v.y, bounds, mid, texture_size, texture_normalized);
    v.z = transfer_channel(v.z, bounds, mid, texture_size, texture_normalized);
    write_float4(fmax(v, 0.0f), buffer, position, is_half);
}

__kernel void apply_matrix(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half,
                           __global float4* matrix)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = read_float4(buffer, position, is_half);
    write_float4(apply_device_matrix(v, matrix), buffer, position, is_half);
}

__kernel void lin_to_cin(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = fmax(read_float4(buffer, position, is_half), 0.0f);
    write_float4(linear_to_cineon_float4(v), buffer, position, is_half);
}

__kernel void cin_to_lin(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = cineon_to_linear_float4(read_float4(buffer, position, is_half));
    write_float4(fmax(v, 0.0f), buffer, position, is_half);
}

// Exposure as a linear gain; max_linear above -1 also limits the colour channels.
__kernel void apply_exposure(__global float4* buffer, uint width, uint height, uint pitch,
                             DEVICE_BOOL is_half, float lin_exposure, float max_linear)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    float3 rgb = float3_of(v) * lin_exposure;
    if (max_linear > -1.0f) rgb = fmin(rgb, max_linear);
    write_float4(float4_of(rgb, v.w), buffer, position, is_half);
}

// Each channel scaled by the sum of its matrix row: white maps as under the full product, and
// no channel takes a share of another.
__kernel void apply_chromatic_adaptation(__global float4* buffer, uint width, uint height, int pitch,
                                         DEVICE_BOOL is_half, __global float4* matrix)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float4 red = multiply_device_matrix(make_float4(v.x, v.x, v.x, v.w), matrix);
    const float4 green = multiply_device_matrix(make_float4(v.y, v.y, v.y, v.w), matrix);
    const float4 blue = multiply_device_matrix(make_float4(v.z, v.z, v.z, v.w), matrix);
    write_float4(make_float4(red.x, green.y, blue.z, v.w), buffer, position, is_half);
}
