// Lookup kernels (3-D film and view LUTs, 1-D curves) and the look adjustments that are baked
// into the film LUTs, with the colour helpers they share: luma, saturation, BT.601 YUV, HSL and
// the luminance-preserving hue rotation.

// ---------------------------------------------------------------- colour helpers

DEVICE_INLINE float luma(float4 v)
{
    return luminance_coefs.x * v.x + luminance_coefs.y * v.y + luminance_coefs.z * v.z;
}

// c = b * a for 3 x 3 matrices stored as three float4 rows (x, y, z used); c may be a or b.
DEVICE_INLINE void multiply_matrices(const float4* a, const float4* b, float4* c)
{
    float4 product[3];
    for (int y = 0; y < 3; ++y) {
        product[y] = make_float4(b[y].x * a[0].x + b[y].y * a[1].x + b[y].z * a[2].x,
                                 b[y].x * a[0].y + b[y].y * a[1].y + b[y].z * a[2].y,
                                 b[y].x * a[0].z + b[y].y * a[1].z + b[y].z * a[2].z, 0.0f);
    }
    for (int y = 0; y < 3; ++y) c[y] = product[y];
}

// Mixes the colour with the grey of its luma: s = 1 keeps it, 0 gives grey, above 1 saturates.
// This is the first row of (v, v, v) times M with M[k][j] = (1 - s) * luma weight k, plus s on
// the diagonal.
DEVICE_INLINE float4 saturate(float4 v, float s)
{
    const float grey = (1.0f - s) * luma(v);
    return make_float4(grey + s * v.x, grey + s * v.y, grey + s * v.z, v.w);
}

DEVICE_INLINE float4 rgb_to_yuv(float4 p)
{
    return make_float4(0.29900f * p.x + 0.58700f * p.y + 0.11400f * p.z,
                       -0.14713f * p.x - 0.28886f * p.y + 0.43600f * p.z,
                       0.61500f * p.x - 0.51499f * p.y - 0.10001f * p.z, 1.0f);
}

DEVICE_INLINE float4 yuv_to_rgb(float4 p)
{
    return make_float4(p.x + 1.13983f * p.z, p.x - 0.39465f * p.y - 0.58060f * p.z, p.x + 2.03211f * p.y,
                       0.0f);
}

// (hue in [0, 1], saturation, lightness, alpha). Colours outside [0, 1] are not clamped: they
// can make the saturation's denominator negative, which gives a finite negative saturation. Only
// a denominator within epsilon of zero is moved to epsilon, keeping its sign, so that no
// division by zero happens.
DEVICE_INLINE float4 rgb_to_hsl(float4 v)
{
    const float lowest = fmin(fmin(v.x, v.y), v.z);
    const float highest = fmax(fmax(v.x, v.y), v.z);
    const float delta = highest - lowest;
    const float l = (highest + lowest) / 2.0f;
    float h = 0.0f;
    float s = 0.0f;
    if (fabs(delta) >= epsilon) {
        const float denominator = l < 0.5f ? highest + lowest : 2.0f - highest - lowest;
        s = delta / (fabs(denominator) < epsilon ? copysign(epsilon, denominator) : denominator);
        const float dr = ((highest - v.x) / 6.0f + delta / 2.0f) / delta;
        const float dg = ((highest - v.y) / 6.0f + delta / 2.0f) / delta;
        const float db = ((highest - v.z) / 6.0f + delta / 2.0f) / delta;
        if (v.x == highest)
            h = db - dg;
        else if (v.y == highest)
            h = 1.0f / 3.0f + dr - db;
        else
            h = 2.0f / 3.0f + dg - dr;
        if (h < 0.0f) h += 1.0f;
        if (h > 1.0f) h -= 1.0f;
    }
    return make_float4(h, s, l, v.w);
}

// ---------------------------------------------------------------- hue rotation

DEVICE_INLINE void identmat(float4* m)
{
    m[0] = make_float4(1.0f, 0.0f, 0.0f, 0.0f);
    m[1] = make_float4(0.0f, 1.0f, 0.0f, 0.0f);
    m[2] = make_float4(0.0f, 0.0f, 1.0f, 0.0f);
}

// Each builder multiplies its matrix onto h from the right: h = h * R.
DEVICE_INLINE void xrotatemat(float4* h, float s, float c)
{
    const float4 r[3] = {make_float4(1.0f, 0.0f, 0.0f, 0.0f), make_float4(0.0f, c, s, 0.0f),
                         make_float4(0.0f, -s, c, 0.0f)};
    multiply_matrices(r, h, h);
}

DEVICE_INLINE void yrotatemat(float4* h, float s, float c)
{
    const float4 r[3] = {make_float4(c, 0.0f, -s, 0.0f), make_float4(0.0f, 1.0f, 0.0f, 0.0f),
                         make_float4(s, 0.0f, c, 0.0f)};
    multiply_matrices(r, h, h);
}

DEVICE_INLINE void zrotatemat(float4* h, float s, float c)
{
    const float4 r[3] = {make_float4(c, s, 0.0f, 0.0f), make_float4(-s, c, 0.0f, 0.0f),
                         make_float4(0.0f, 0.0f, 1.0f, 0.0f)};
    multiply_matrices(r, h, h);
}

DEVICE_INLINE void zshearmat(float4* h, float dx, float dy)
{
    const float4 r[3] = {make_float4(1.0f, 0.0f, dx, 0.0f), make_float4(0.0f, 1.0f, dy, 0.0f),
                         make_float4(0.0f, 0.0f, 1.0f, 0.0f)};
    multiply_matrices(r, h, h);
}

// The row vector (x, y, z) times m.
DEVICE_INLINE float4 xformpnt(const float4* m, float x, float y, float z)
{
    return make_float4(x * m[0].x + y * m[1].x + z * m[2].x, x * m[0].y + y * m[1].y + z * m[2].y,
                       x * m[0].z + y * m[1].z + z * m[2].z, 0.0f);
}

// mat = mat * H, H the rotation by `rot` radians about the grey axis that keeps luminance: the
// grey axis is turned onto z, sheared so that equal luminance lies in a plane, rotated about z
// and turned back.
DEVICE_INLINE void huerotatemat(float4* mat, float rot)
{
    const float inv_sqrt2 = 0.70710678118654752f;
    const float inv_sqrt3 = 0.57735026918962576f;
    const float sqrt2_over_sqrt3 = 0.81649658092772603f;
    float4 h[3];
    identmat(h);
    xrotatemat(h, inv_sqrt2, inv_sqrt2);
    yrotatemat(h, -inv_sqrt3, sqrt2_over_sqrt3);
    const float4 l = xformpnt(h, luminance_coefs.x, luminance_coefs.y, luminance_coefs.z);
    const float zsx = l.x / l.z;
    const float zsy = l.y / l.z;
    zshearmat(h, zsx, zsy);
    zrotatemat(h, sin(rot), cos(rot));
    zshearmat(h, -zsx, -zsy);
    yrotatemat(h, inv_sqrt3, sqrt2_over_sqrt3);
    xrotatemat(h, -inv_sqrt2, inv_sqrt2);
    multiply_matrices(h, mat, mat);
}

DEVICE_INLINE float4 rotate_hue(float4 v, float angle)
{
    float4 mat[3] = {v, v, v};
    huerotatemat(mat, angle);
    return make_float4(mat[0].x, mat[0].y, mat[0].z, v.w);
}

// ---------------------------------------------------------------- lookups

// A 1-D lookup texture read at the lattice mapping of v.
DEVICE_INLINE float4 lookup_1d(IMAGE1D_IN table, sampler_t sampler, float v, float2 mapping)
{
    return sample_1d(table, sampler, lattice(v, mapping));
}

// A curve texture read at v through `sampler_texture_normalized`: one curve per colour channel
// in x, y and z, or with one_curve a single curve in x, whose value then stands in all channels.
DEVICE_INLINE float4 curve_value(IMAGE1D_IN curve, float v, float2 mapping, DEVICE_BOOL one_curve)
{
    if (one_curve) {
        const float value = sample_1d_x(curve, sampler_texture_normalized, lattice(v, mapping));
        return make_float4(value, value, value, value);
    }
    return lookup_1d(curve, sampler_texture_normalized, v, mapping);
}

// Red, green and blue each through its curve (all through the one curve with one_curve); w kept.
DEVICE_INLINE float4 through_curves(float4 v, IMAGE1D_IN curve, float2 mapping, DEVICE_BOOL one_curve)
{
    return make_float4(curve_value(curve, v.x, mapping, one_curve).x,
                       curve_value(curve, v.y, mapping, one_curve).y,
                       curve_value(curve, v.z, mapping, one_curve).z, v.w);
}

// The 3-D LUT's colour, with its luma and chroma blended separately (BT.601 YUV) and the result
// mixed with the input by blend.
__kernel void apply_3d_lut(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half,
                           uint size, float y_blend, float uv_blend, float blend,
                           IMAGE3D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float2 mapping = lattice_mapping(size);
    const float4 lut =
        sample_3d(texture_normalized, sampler_texture_normalized,
                  make_float3(lattice(v.x, mapping), lattice(v.y, mapping), lattice(v.z, mapping)));
    const float4 a = rgb_to_yuv(v);
    const float4 b = rgb_to_yuv(lut);
    const float4 c =
        make_float4(b.x * y_blend + a.x * (1.0f - y_blend), b.y * uv_blend + a.y * (1.0f - uv_blend),
                    b.z * uv_blend + a.z * (1.0f - uv_blend), 0.0f);
    float4 out = yuv_to_rgb(c) * blend + v * (1.0f - blend);
    out.w = v.w;
    write_float4(out, buffer, position, is_half);
}

// Red, green and blue each through their own channel of one RGBA curve texture.
__kernel void apply_2d_lut(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half,
                           uint size, IMAGE1D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = read_float4(buffer, position, is_half);
    write_float4(through_curves(v, texture_normalized, lattice_mapping(size), 0), buffer, position, is_half);
}

// Every colour channel through one single-channel curve, mixed with the input by blend.
__kernel void apply_1d_lut(__global float4* buffer, uint width, uint height, int pitch, DEVICE_BOOL is_half,
                           uint size, float blend, IMAGE1D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float4 lut = through_curves(v, texture_normalized, lattice_mapping(size), 1);
    float4 out = lut * blend + v * (1.0f - blend);
    out.w = v.w;
    write_float4(out, buffer, position, is_half);
}

// ---------------------------------------------------------------- look adjustments

DEVICE_INLINE float4 clamp_colour(float4 v)
{
    return make_float4(clamp(v.x, 0.0f, 1.0f), clamp(v.y, 0.0f, 1.0f), clamp(v.z, 0.0f, 1.0f), v.w);
}

// The weight texture's luma weight (x) at the pixel's luma times its saturation weight (y) at
// the pixel's HSL saturation.
DEVICE_INLINE float look_weight(float4 v, float4 hsl, float2 mapping, IMAGE1D_IN weights, sampler_t sampler)
{
    return lookup_1d(weights, sampler, luma(v), mapping).x * lookup_1d(weights, sampler, hsl.y, mapping).y;
}

__kernel void apply_rgb_offset(__global float4* buffer, uint width, uint height, uint pitch,
                               DEVICE_BOOL is_half, float red, float green, float blue)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    write_float4(clamp_colour(make_float4(v.x + red, v.y + green, v.z + blue, v.w)), buffer, position,
                 is_half);
}

// The offset scaled by the look weight and held back on skin hues.
__kernel void apply_rgb_offset_with_curve(__global float4* buffer, uint width, uint height, uint pitch,
                                          DEVICE_BOOL is_half, float red, float green, float blue, uint size,
                                          IMAGE1D_IN texture_normalized, IMAGE1D_IN texture_normalized2)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float2 mapping = lattice_mapping(size);
    const float4 hsl = rgb_to_hsl(v);
    const float weight = look_weight(v, hsl, mapping, texture_normalized2, sampler_texture_normalized2);
    const float skin = 1.0f - lookup_1d(texture_normalized, sampler_texture_normalized, hsl.x, mapping).z;
    const float k = weight * skin;
    write_float4(clamp_colour(make_float4(v.x + k * red, v.y + k * green, v.z + k * blue, v.w)), buffer,
                 position, is_half);
}

// Hue rotation and saturation change by hue, weighted by luma and saturation. Weight and curves
// are measured on buffer_in; buffer_out is the colour that changes.
__kernel void apply_hs_curves(__global float4* buffer_in, __global float4* buffer_out, uint width,
                              uint height, uint pitch, DEVICE_BOOL is_half, uint size,
                              IMAGE1D_IN texture_normalized, IMAGE1D_IN texture_normalized2)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 p = read_float4(buffer_in, position, is_half);
    const float4 q = read_float4(buffer_out, position, is_half);
    const float2 mapping = lattice_mapping(size);
    const float4 hsl = rgb_to_hsl(p);
    const float weight = look_weight(p, hsl, mapping, texture_normalized2, sampler_texture_normalized2);
    const float4 c = lookup_1d(texture_normalized, sampler_texture_normalized, hsl.x, mapping);
    float4 r = rotate_hue(q, c.x * SBS_M_PI_2);
    r = (1.0f - weight) * q + weight * r;
    float4 out = saturate(r, 1.0f + weight * c.y * 2.0f);
    out.w = p.w;
    write_float4(out, buffer_out, position, is_half);
}

// Saturation raised by the saturation curve above the skin curve, weighted by luma and
// saturation.
__kernel void apply_vibrance(__global float4* buffer, uint width, uint height, uint pitch,
                             DEVICE_BOOL is_half, float vibrance_inc, uint size,
                             IMAGE1D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float2 mapping = lattice_mapping(size);
    const float4 hsl = rgb_to_hsl(v);
    const float skin = lookup_1d(texture_normalized, sampler_texture_normalized, hsl.x, mapping).z;
    const float weight = look_weight(v, hsl, mapping, texture_normalized, sampler_texture_normalized);
    const float saturation_curve =
        lookup_1d(texture_normalized, sampler_texture_normalized, hsl.y, mapping).w;
    const float inc = fmax(0.0f, (saturation_curve - skin) * vibrance_inc);
    const float4 t = saturate(v, 1.0f + inc);
    write_float4((1.0f - weight) * v + weight * t, buffer, position, is_half);
}

// buffer_a = blend * a + (1 - blend) * b on all four channels.
__kernel void apply_image_blend(__global float4* buffer_a, __global float4* buffer_b, uint width, uint height,
                                uint pitch, DEVICE_BOOL is_half, float blend)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 a = read_float4(buffer_a, position, is_half);
    const float4 b = read_float4(buffer_b, position, is_half);
    write_float4(blend * a + (1.0f - blend) * b, buffer_a, position, is_half);
}

__kernel void apply_saturation(__global float4* buffer, uint width, uint height, uint pitch,
                               DEVICE_BOOL is_half, float saturation)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    write_float4(saturate(read_float4(buffer, position, is_half), saturation), buffer, position, is_half);
}
