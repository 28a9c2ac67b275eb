// Halation (capture, resampling, accumulation over a disc, blending), the recursive Gaussian
// blur on buffers and on textures, and transpose. The plain moves between buffers and textures
// are in basic.h.

// The disc's radius, the accumulation's run and the planes buffer's layout, shared with the host.
#include <kernel_library/halation_disc.h>

// ---------------------------------------------------------------- halation capture

// Each colour channel through the halation exposure curve, written to the halation texture.
__kernel void buffer_to_hal_texture(__global float4* buffer, uint width, uint height, int pitch,
                                    DEVICE_BOOL is_half, int size, IMAGE1D_IN texture_normalized,
                                    IMAGE2D_OUT texture_out)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const float4 v = read_float4(buffer, pixel_position(xy, (uint)pitch), is_half);
    write_texel_2d(texture_out, (int)xy.x, (int)xy.y,
                   through_curves(v, texture_normalized, lattice_mapping((uint)size), 1));
}

// ---------------------------------------------------------------- bicubic resampling

// The cubic through four samples at offsets -1, 0, 1 and 2, at the fraction t.
DEVICE_INLINE float4 cubic_step(float4 s_m1, float4 s0, float4 s1, float4 s2, float t)
{
    const float4 d0 = s_m1 - s0;
    const float4 d2 = s1 - s0;
    const float4 d3 = s2 - s0;
    const float4 a1 = -d0 / 3.0f + d2 - d3 / 6.0f;
    const float4 a2 = d0 / 2.0f + d2 / 2.0f;
    const float4 a3 = -d0 / 6.0f - d2 / 2.0f + d3 / 6.0f;
    return s0 + a1 * t + a2 * (t * t) + a3 * (t * t * t);
}

DEVICE_INLINE float4 source_texel(IMAGE2D_TEXELS_IN source, int x, int y)
{
    return read_texel_2d(source, sampler_texture_unnormalized, x, y);
}

// The bicubic sample near the border: rows are clamped into the source and missing columns
// repeat their inner neighbour, so nothing outside the source is read.
DEVICE_INLINE float4 sample_bicubic_border_tex(IMAGE2D_TEXELS_IN source, float2 pos, int2 srcsize)
{
    const int ix = (int)pos.x;
    const int iy = (int)pos.y;
    const float dx = pos.x - (float)ix;
    const float dy = pos.y - (float)iy;
    if (ix < 0 || ix >= srcsize.x || iy < 0 || iy >= srcsize.y) return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 q[4];
    for (int k = 0; k < 4; ++k) {
        const int row = clamp(iy - 1 + k, 0, srcsize.y - 1);
        const float4 centre = source_texel(source, clamp(ix, 0, srcsize.x - 1), row);
        const float4 left = ix - 1 >= 0 ? source_texel(source, ix - 1, row) : centre;
        const float4 right1 = ix + 1 < srcsize.x ? source_texel(source, ix + 1, row) : centre;
        const float4 right2 = ix + 2 < srcsize.x ? source_texel(source, ix + 2, row) : right1;
        q[k] = cubic_step(left, centre, right1, right2, dx);
    }
    return cubic_step(q[0], q[1], q[2], q[3], dy);
}

// Resamples the source to dst_width x dst_height; ratio is destination over source size.
__kernel void resize_texture_bicubic(uint dst_width, uint dst_height, float ratio,
                                     IMAGE2D_TEXELS_IN texture_unnormalized, IMAGE2D_OUT texture_out)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= dst_width || xy.y >= dst_height) return;
    const float2 srcpos =
        make_float2(((float)xy.x + 0.4995f) / ratio - 0.5f, ((float)xy.y + 0.4995f) / ratio - 0.5f);
    const int2 srcsize = make_int2((int)((float)dst_width / ratio), (int)((float)dst_height / ratio));
    const int ix = (int)srcpos.x;
    const int iy = (int)srcpos.y;
    float4 value;
    if (ix <= 0 || ix >= srcsize.x - 2 || iy <= 0 || iy >= srcsize.y - 2) {
        value = sample_bicubic_border_tex(texture_unnormalized, srcpos, srcsize);
    } else {
        const float dx = srcpos.x - (float)ix;
        const float dy = srcpos.y - (float)iy;
        float4 q[4];
        for (int k = 0; k < 4; ++k) {
            const int row = iy - 1 + k;
            q[k] = cubic_step(source_texel(texture_unnormalized, ix - 1, row),
                              source_texel(texture_unnormalized, ix, row),
                              source_texel(texture_unnormalized, ix + 1, row),
                              source_texel(texture_unnormalized, ix + 2, row), dx);
        }
        value = cubic_step(q[0], q[1], q[2], q[3], dy);
    }
    write_texel_2d(texture_out, (int)xy.x, (int)xy.y, value);
}

// ---------------------------------------------------------------- accumulation and blend

// The disc of a halation accumulation: `steps` angles times `steps` rings out to `radius` texels
// (halation_disc_radius), the outermost ring at the rim.
typedef struct {
    int steps;
    float radius;
    float angle_step;
    float dist_step;
} halation_disc;

DEVICE_INLINE halation_disc make_halation_disc(uint width, uint height, float radius_norm)
{
    halation_disc d;
    d.steps = (int)(6.0f + 18.0f * (radius_norm / 0.017f));
    d.radius = halation_disc_radius(width, height, radius_norm);
    d.angle_step = 2.0f * SBS_M_PI / (float)d.steps;
    d.dist_step = d.radius / (float)d.steps;
    return d;
}

// A sample's share of the sum: gain 50 times its weight (1 - distance / radius; 1 at the
// centre), the channels weighed 1, green and 2.5 (blue).
DEVICE_INLINE float4 halation_term(float4 curved, float weight, float green)
{
    const float4 p = curved * (50.0f * weight);
    return make_float4(p.x, green * p.y, 2.5f * p.z, 0.0f);
}

// The mean of the sum (over the samples, the blue weight and the gain) through the output curve
// (channel z of the curves texture), tinted and turned in hue by rotation.
DEVICE_INLINE float4 halation_colour(float4 acc, int steps, IMAGE1D_IN curves_texture, float rotation)
{
    const float4 mean = acc / (float)(steps * steps) / (2.5f * 50.0f);
    const float4 out = make_float4(sample_1d(curves_texture, sampler_curves_texture, mean.x).z,
                                   sample_1d(curves_texture, sampler_curves_texture, mean.y).z * 0.67f,
                                   sample_1d(curves_texture, sampler_curves_texture, mean.z).z * 0.03f, 1.0f);
    return rotate_hue(out, rotation);
}

// The halation input at a normalised position, each colour channel through the input curve
// (channel x of the curves texture, read at the raw value).
DEVICE_INLINE float4 halation_sample(IMAGE1D_IN curves_texture, IMAGE2D_IN input, float2 at)
{
    const float4 p = sample_2d(input, sampler_texture_normalized, at);
    return make_float4(sample_1d(curves_texture, sampler_curves_texture, p.x).x,
                       sample_1d(curves_texture, sampler_curves_texture, p.y).x,
                       sample_1d(curves_texture, sampler_curves_texture, p.z).x, p.w);
}

// Spreads each pixel's light over a disc of radius_norm times the larger side: rings of samples
// at angle_steps angles, weighted down linearly to 0 at the rim, then shaped by the output curve
// (channel z), tinted and turned in hue by rotation.
__kernel void hal_accumulate_tex(uint width, uint height, float radius_norm, float rotation, float green,
                                 IMAGE1D_IN curves_texture, IMAGE2D_IN texture_normalized,
                                 IMAGE2D_OUT texture_out)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const halation_disc d = make_halation_disc(width, height, radius_norm);
    const float2 centre =
        make_float2(((float)xy.x + 0.5f) / (float)width, ((float)xy.y + 0.5f) / (float)height);

    float4 acc = halation_term(halation_sample(curves_texture, texture_normalized, centre), 1.0f, green);
    // The rings run outward at each angle; the angle's direction is taken once per angle.
    float angle = 0.0f;
    for (int a = 0; a < d.steps; ++a) {
        angle += d.angle_step;
        const float cos_angle = cos(angle);
        const float sin_angle = sin(angle);
        for (int k = 0; k < d.steps; ++k) {
            const float dist = d.dist_step * (float)(k + 1);
            const float2 at = make_float2(centre.x + cos_angle * dist / (float)width,
                                          centre.y + sin_angle * dist / (float)height);
            acc += halation_term(halation_sample(curves_texture, texture_normalized, at),
                                 1.0f - dist / d.radius, green);
        }
    }
    write_texel_2d(texture_out, (int)xy.x, (int)xy.y,
                   halation_colour(acc, d.steps, curves_texture, rotation));
}

// ---------------------------------------------------------------- accumulation on CPU devices
//
// A CPU device has no texture unit: it filters image reads in software. There the accumulation
// reads the proxy from a work buffer instead ("planes"), laid out as kernel_library/
// halation_disc.h writes once for both sides: the input curve (curve_texels texels, then the step
// from each to the next), then the proxy's red, green and blue planes, each `rows` rows of `row`
// floats, with `pad` texels of edge copies on every side so that no tap needs addressing. Each
// work item sums one run of consecutive pixels of a row, and every tap's offset and filter
// weights, the same for each pixel, are worked out once; the compiler turns the run into vector
// code, the curve look-ups into gathers.

DEVICE_INLINE __global float* halation_plane(__global float4* planes, uint curve_texels, uint row, uint rows,
                                             uint channel)
{
    return (__global float*)planes + HALATION_PLANE_START(curve_texels, row, rows, channel);
}

// Channel x of the curves texture read at a texel's centre, which the linear filter returns
// unmixed.
DEVICE_INLINE float input_curve_texel(IMAGE1D_IN curves_texture, uint i, uint curve_texels)
{
    return sample_1d(curves_texture, sampler_curves_texture, ((float)i + 0.5f) / (float)curve_texels).x;
}

// Channel x of the curves texture at the start of the planes buffer: its texels, then the step
// from each to the next (0 for the last), so that a look-up reads one of each.
__kernel void hal_input_curve_to_planes(__global float4* planes, uint curve_texels, IMAGE1D_IN curves_texture)
{
    const uint i = kernel_xy().x;
    if (i >= curve_texels) return;
    const float value = input_curve_texel(curves_texture, i, curve_texels);
    const float next =
        i + 1u < curve_texels ? input_curve_texel(curves_texture, i + 1u, curve_texels) : value;
    ((__global float*)planes)[i] = value;
    ((__global float*)planes)[HALATION_CURVE_STEPS(curve_texels) + i] = next - value;
}

// The width x height proxy as the three padded planes: plane texel (x, y) holds the proxy's texel
// (x - pad, y - pad) clamped into the proxy, as clamp-to-edge addressing reads it. Launched over
// row x rows.
__kernel void hal_proxy_planes(__global float4* planes, uint width, uint height, uint curve_texels, uint pad,
                               uint row, IMAGE2D_TEXELS_IN texture_unnormalized)
{
    const uint2 xy = kernel_xy();
    const uint rows = HALATION_PLANE_ROWS(height, pad);
    if (xy.x >= row || xy.y >= rows) return;
    const int x = clamp((int)xy.x - (int)pad, 0, (int)width - 1);
    const int y = clamp((int)xy.y - (int)pad, 0, (int)height - 1);
    const float4 v = read_texel_2d(texture_unnormalized, sampler_texture_unnormalized, x, y);
    const uint at = xy.y * row + xy.x;
    halation_plane(planes, curve_texels, row, rows, 0u)[at] = v.x;
    halation_plane(planes, curve_texels, row, rows, 1u)[at] = v.y;
    halation_plane(planes, curve_texels, row, rows, 2u)[at] = v.z;
}

// The input curve at v as the curves sampler reads it (linear, clamp to edge), from its n texels
// and n steps in the buffer. Held within the first and the last texel's centre, the texel
// coordinate reads what clamp-to-edge addressing reads, and a NaN reads the first texel.
DEVICE_INLINE float input_curve_at(__global const float* curve, int n, float v)
{
    const float t = fmin(fmax(v * (float)n - 0.5f, 0.0f), (float)(n - 1));
    const int i = (int)t;  // t is not negative: truncation is the floor
    return curve[i] + (t - (float)i) * curve[HALATION_CURVE_STEPS(n) + i];
}

// The bilinear mix of the 2 x 2 texels whose top-left one is plane[at].
DEVICE_INLINE float plane_bilinear(__global const float* plane, uint at, uint row, float w00, float w10,
                                   float w01, float w11)
{
    return w00 * plane[at] + w10 * plane[at + 1u] + w01 * plane[at + row] + w11 * plane[at + row + 1u];
}

// One tap over a run of pixels: the tap lies (a, b) texels right of and below the 2 x 2 texels
// from `at` (the run's first pixel's top-left texel); each pixel's filtered sample goes through
// the input curve and adds `weight` times it to the pixel's sums.
DEVICE_INLINE void halation_tap_run(__global const float* curve, int curve_texels, __global const float* red,
                                    __global const float* green, __global const float* blue, uint at,
                                    uint row, float a, float b, float weight, float* acc_r, float* acc_g,
                                    float* acc_b)
{
    const float w00 = (1.0f - a) * (1.0f - b);
    const float w10 = a * (1.0f - b);
    const float w01 = (1.0f - a) * b;
    const float w11 = a * b;
    for (int i = 0; i < HALATION_RUN; ++i) {
        const uint p = at + (uint)i;
        acc_r[i] +=
            weight * input_curve_at(curve, curve_texels, plane_bilinear(red, p, row, w00, w10, w01, w11));
        acc_g[i] +=
            weight * input_curve_at(curve, curve_texels, plane_bilinear(green, p, row, w00, w10, w01, w11));
        acc_b[i] +=
            weight * input_curve_at(curve, curve_texels, plane_bilinear(blue, p, row, w00, w10, w01, w11));
    }
}

// hal_accumulate_tex from the planes buffer: the same disc and sums within float rounding. Each
// work item sums HALATION_RUN pixels of a row: launched over (width / HALATION_RUN rounded up) x
// height. The planes' `row` must be at least width rounded up to HALATION_RUN plus 2 pad, and pad
// at least the disc's radius (halation_disc_radius) rounded up plus 2: halation_planes_for sizes
// them so.
__kernel void hal_accumulate_planes(uint width, uint height, float radius_norm, float rotation, float green,
                                    IMAGE1D_IN curves_texture, __global float4* planes, uint curve_texels,
                                    uint pad, uint row, IMAGE2D_OUT texture_out)
{
    const uint2 item = kernel_xy();
    const uint x0 = item.x * HALATION_RUN;
    const uint y = item.y;
    if (x0 >= width || y >= height) return;
    const uint rows = HALATION_PLANE_ROWS(height, pad);
    __global const float* curve = (__global const float*)planes;
    __global const float* red = halation_plane(planes, curve_texels, row, rows, 0u);
    __global const float* grn = halation_plane(planes, curve_texels, row, rows, 1u);
    __global const float* blue = halation_plane(planes, curve_texels, row, rows, 2u);
    const int n = (int)curve_texels;
    const halation_disc d = make_halation_disc(width, height, radius_norm);
    const int first = (int)((y + pad) * row + x0 + pad);  // the run's first pixel

    float acc_r[HALATION_RUN];
    float acc_g[HALATION_RUN];
    float acc_b[HALATION_RUN];
    for (int i = 0; i < HALATION_RUN; ++i) acc_r[i] = acc_g[i] = acc_b[i] = 0.0f;
    // Tap 0 is the centre (weight 1); then the rings run outward at each angle, whose direction
    // is taken once per angle.
    float angle = 0.0f;
    float cos_angle = 0.0f;
    float sin_angle = 0.0f;
    for (int tap = 0; tap <= d.steps * d.steps; ++tap) {
        float ox = 0.0f;
        float oy = 0.0f;
        float weight = 1.0f;
        if (tap > 0) {
            const int k = (tap - 1) % d.steps;
            if (k == 0) {
                angle += d.angle_step;
                cos_angle = cos(angle);
                sin_angle = sin(angle);
            }
            const float dist = d.dist_step * (float)(k + 1);
            // In texels the tap's offset is the same for every pixel.
            ox = cos_angle * dist;
            oy = sin_angle * dist;
            weight = 1.0f - dist / d.radius;
        }
        const float fx = floor(ox);
        const float fy = floor(oy);
        const uint at = (uint)(first + (int)fy * (int)row + (int)fx);
        halation_tap_run(curve, n, red, grn, blue, at, row, ox - fx, oy - fy, weight, acc_r, acc_g, acc_b);
    }
    // The gain and the channel weights, which the texture form gives each sample, once on the sums.
    const int count = min((int)(width - x0), HALATION_RUN);
    for (int i = 0; i < count; ++i)
        write_texel_2d(
            texture_out, (int)(x0 + (uint)i), (int)y,
            halation_colour(halation_term(make_float4(acc_r[i], acc_g[i], acc_b[i], 0.0f), 1.0f, green),
                            d.steps, curves_texture, rotation));
}

// Mixes the halation into the frame: added in RGB with the frame's luma falloff (channel y of
// the curves texture), its luma then blended back towards the frame's by brightness.
__kernel void hal_blend_tex(__global float4* buffer_img, uint width, uint height, int pitch_img,
                            DEVICE_BOOL is_half, DEVICE_BOOL is_log, DEVICE_BOOL debug, float strength,
                            float brightness, float saturation, DEVICE_BOOL view_map,
                            IMAGE1D_IN curves_texture, IMAGE2D_IN texture_normalized)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, (uint)pitch_img);
    const float2 centre =
        make_float2(((float)xy.x + 0.5f) / (float)width, ((float)xy.y + 0.5f) / (float)height);
    float4 hal = sample_2d(texture_normalized, sampler_texture_normalized, centre);
    float4 img = read_float4(buffer_img, position, is_half);

    const float falloff = sample_1d(curves_texture, sampler_curves_texture, luma(img)).y;
    float g = falloff * strength;
    hal = saturate(hal, saturation * falloff);
    if (view_map) {
        img = make_float4(0.1f, 0.1f, 0.1f, 1.0f);
        g *= 2.5f;
        if (is_log) g *= 2.0f;
    }
    const float4 yi = rgb_to_yuv(img);
    float4 m = rgb_to_yuv(g * hal + img);
    m.x = m.x * brightness + yi.x * (1.0f - brightness);
    float4 out = yuv_to_rgb(m);
    if (debug) out = sample_2d(texture_normalized, sampler_texture_normalized, centre);
    out.w = img.w;
    write_float4(out, buffer_img, position, is_half);
}

// ---------------------------------------------------------------- recursive Gaussian

// Deriche's recursive Gaussian coefficients as the render pipeline computes them.
typedef struct {
    float b1, b2, a0, a1, a2, a3, coefp, coefn;
} recursion_coefficients;

DEVICE_INLINE recursion_coefficients make_recursion_coefficients(float b1, float b2, float a0, float a1,
                                                                 float a2, float a3, float coefp, float coefn)
{
    recursion_coefficients c;
    c.b1 = b1;
    c.b2 = b2;
    c.a0 = a0;
    c.a1 = a1;
    c.a2 = a2;
    c.a3 = a3;
    c.coefp = coefp;
    c.coefn = coefn;
    return c;
}

// Causal step: y = a0 x + a1 x_prev - b1 y_prev - b2 y_prev2.
DEVICE_INLINE float4 causal_step(recursion_coefficients c, float4 xc, float4 xp, float4 yp, float4 yb)
{
    return c.a0 * xc + c.a1 * xp - c.b1 * yp - c.b2 * yb;
}

// Anti-causal step: y = a2 x_next + a3 x_next2 - b1 y_next - b2 y_next2.
DEVICE_INLINE float4 anticausal_step(recursion_coefficients c, float4 xn, float4 xa, float4 yn, float4 ya)
{
    return c.a2 * xn + c.a3 * xa - c.b1 * yn - c.b2 * ya;
}

// One work item blurs one column of src into dst (different buffers): the causal pass down the
// column, then the anti-causal pass up it, added. Both start as if the edge pixel continued
// beyond the image. Launched one-dimensionally; any work item with y above 0 returns, so a
// two-dimensional launch cannot run a column twice.
__kernel void recursive_gaussian(__global float4* src_buffer, __global float4* dst_buffer, uint width,
                                 uint height, int pitch_in, int pitch_out, float b1, float b2, float a0,
                                 float a1, float a2, float a3, float coefp, float coefn, DEVICE_BOOL is_half)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y != 0u || height == 0u) return;
    const recursion_coefficients c = make_recursion_coefficients(b1, b2, a0, a1, a2, a3, coefp, coefn);
    const uint x = xy.x;

    float4 xp = read_float4(src_buffer, x, is_half);
    float4 yp = c.coefp * xp;
    float4 yb = yp;
    for (uint y = 0; y < height; ++y) {
        const float4 xc = read_float4(src_buffer, x + y * (uint)pitch_in, is_half);
        const float4 yc = causal_step(c, xc, xp, yp, yb);
        write_float4(yc, dst_buffer, x + y * (uint)pitch_out, is_half);
        xp = xc;
        yb = yp;
        yp = yc;
    }

    float4 xn = read_float4(src_buffer, x + (height - 1u) * (uint)pitch_in, is_half);
    float4 xa = xn;
    float4 yn = c.coefn * xn;
    float4 ya = yn;
    for (int y = (int)height - 1; y >= 0; --y) {
        const float4 xc = read_float4(src_buffer, x + (uint)y * (uint)pitch_in, is_half);
        const float4 yc = anticausal_step(c, xn, xa, yn, ya);
        xa = xn;
        xn = xc;
        ya = yn;
        yn = yc;
        const uint out = x + (uint)y * (uint)pitch_out;
        write_float4(read_float4(dst_buffer, out, is_half) + yc, dst_buffer, out, is_half);
    }
}

// The texture passes read their inputs at texel (x, y). They are started on CUDA only, where the
// inputs are surfaces read texel by texel; the OpenCL form samples at the float pixel
// coordinates (x, y) through the blur samplers.
DEVICE_INLINE float4 read_blur_texel(IMAGE2D_TEXELS_IN image, sampler_t sampler, int x, int y)
{
#if defined(BRELLIX_OPENCL)
    return read_imagef(image, sampler, (float2)((float)x, (float)y));
#else
    return read_texel_2d(image, sampler, x, y);
#endif
}

// Texel i of a line: of column `line` when vertical, else of row `line`.
DEVICE_INLINE int2 line_texel(uint line, int i, DEVICE_BOOL vertical)
{
    return vertical ? make_int2((int)line, i) : make_int2(i, (int)line);
}

// Causal pass along one line of blur_in, written to blur_out_write.
DEVICE_INLINE void recursive_gaussian_causal_tex(uint line, uint length, DEVICE_BOOL vertical,
                                                 recursion_coefficients c, IMAGE2D_TEXELS_IN blur_in,
                                                 IMAGE2D_OUT blur_out_write)
{
    const int2 first = line_texel(line, 0, vertical);
    float4 xp = read_blur_texel(blur_in, sampler_blur_in, first.x, first.y);
    float4 yp = c.coefp * xp;
    float4 yb = yp;
    for (int i = 0; i < (int)length; ++i) {
        const int2 at = line_texel(line, i, vertical);
        const float4 xc = read_blur_texel(blur_in, sampler_blur_in, at.x, at.y);
        const float4 yc = causal_step(c, xc, xp, yp, yb);
        write_texel_2d(blur_out_write, at.x, at.y, yc);
        xp = xc;
        yb = yp;
        yp = yc;
    }
}

// Anti-causal pass back along one line of blur_in, added to blur_out and written to
// blur_out_write (which may be blur_in: each texel is read before it is written).
DEVICE_INLINE void recursive_gaussian_anticausal_tex(uint line, uint length, DEVICE_BOOL vertical,
                                                     recursion_coefficients c, IMAGE2D_TEXELS_IN blur_in,
                                                     IMAGE2D_TEXELS_IN blur_out, IMAGE2D_OUT blur_out_write)
{
    const int2 last = line_texel(line, (int)length - 1, vertical);
    float4 xn = read_blur_texel(blur_in, sampler_blur_in, last.x, last.y);
    float4 xa = xn;
    float4 yn = c.coefn * xn;
    float4 ya = yn;
    for (int i = (int)length - 1; i >= 0; --i) {
        const int2 at = line_texel(line, i, vertical);
        const float4 xc = read_blur_texel(blur_in, sampler_blur_in, at.x, at.y);
        const float4 yc = anticausal_step(c, xn, xa, yn, ya);
        xa = xn;
        xn = xc;
        ya = yn;
        yn = yc;
        write_texel_2d(blur_out_write, at.x, at.y,
                       read_blur_texel(blur_out, sampler_blur_out, at.x, at.y) + yc);
    }
}

// One work item runs one pass along one line: a column of the image when vertical, else a row.
// Any work item with y above 0 returns, so a two-dimensional launch cannot run a line twice.
DEVICE_INLINE void recursive_gaussian_tex_pass(uint width, uint height, DEVICE_BOOL vertical,
                                               DEVICE_BOOL anticausal, recursion_coefficients c,
                                               IMAGE2D_TEXELS_IN blur_in, IMAGE2D_TEXELS_IN blur_out,
                                               IMAGE2D_OUT blur_out_write)
{
    const uint2 xy = kernel_xy();
    const uint lines = vertical ? width : height;
    const uint length = vertical ? height : width;
    if (xy.x >= lines || xy.y != 0u || length == 0u) return;
    if (anticausal)
        recursive_gaussian_anticausal_tex(xy.x, length, vertical, c, blur_in, blur_out, blur_out_write);
    else
        recursive_gaussian_causal_tex(xy.x, length, vertical, c, blur_in, blur_out_write);
}

__kernel void recursive_gaussian_vertical_pass1(uint width, uint height, float b1, float b2, float a0,
                                                float a1, float a2, float a3, float coefp, float coefn,
                                                IMAGE2D_TEXELS_IN blur_in, IMAGE2D_TEXELS_IN blur_out,
                                                IMAGE2D_OUT blur_out_write)
{
    recursive_gaussian_tex_pass(width, height, 1, 0,
                                make_recursion_coefficients(b1, b2, a0, a1, a2, a3, coefp, coefn), blur_in,
                                blur_out, blur_out_write);
}

__kernel void recursive_gaussian_vertical_pass2(uint width, uint height, float b1, float b2, float a0,
                                                float a1, float a2, float a3, float coefp, float coefn,
                                                IMAGE2D_TEXELS_IN blur_in, IMAGE2D_TEXELS_IN blur_out,
                                                IMAGE2D_OUT blur_out_write)
{
    recursive_gaussian_tex_pass(width, height, 1, 1,
                                make_recursion_coefficients(b1, b2, a0, a1, a2, a3, coefp, coefn), blur_in,
                                blur_out, blur_out_write);
}

__kernel void recursive_gaussian_horizontal_pass1(uint width, uint height, float b1, float b2, float a0,
                                                  float a1, float a2, float a3, float coefp, float coefn,
                                                  IMAGE2D_TEXELS_IN blur_in, IMAGE2D_TEXELS_IN blur_out,
                                                  IMAGE2D_OUT blur_out_write)
{
    recursive_gaussian_tex_pass(width, height, 0, 0,
                                make_recursion_coefficients(b1, b2, a0, a1, a2, a3, coefp, coefn), blur_in,
                                blur_out, blur_out_write);
}

__kernel void recursive_gaussian_horizontal_pass2(uint width, uint height, float b1, float b2, float a0,
                                                  float a1, float a2, float a3, float coefp, float coefn,
                                                  IMAGE2D_TEXELS_IN blur_in, IMAGE2D_TEXELS_IN blur_out,
                                                  IMAGE2D_OUT blur_out_write)
{
    recursive_gaussian_tex_pass(width, height, 0, 1,
                                make_recursion_coefficients(b1, b2, a0, a1, a2, a3, coefp, coefn), blur_in,
                                blur_out, blur_out_write);
}

// ---------------------------------------------------------------- transpose

// o_image (height columns, width rows, out_pitch) = the transpose of i_image, through a square
// tile of the work-group with one padding column. Every work item reaches the barrier; only the
// load and the store are limited to the image.
__kernel void transpose(__global float4* i_image, __global float4* o_image, uint width, uint height,
                        int in_pitch, int out_pitch, DEVICE_BOOL is_half
#if defined(BRELLIX_OPENCL)
                        ,
                        __local float4* ui_local_buff
#endif
)
{
#if defined(BRELLIX_CUDA)
    __shared__ float4 ui_local_buff[16 * 17];
#endif
    const uint2 group = block_id_xy();
    const uint2 item = thread_id_xy();
    const uint tile = thread_dim_xy().x;

    const uint x = group.x * tile + item.x;
    const uint y = group.y * tile + item.y;
    if (x < width && y < height)
        ui_local_buff[item.y * (tile + 1u) + item.x] = read_float4(i_image, y * (uint)in_pitch + x, is_half);

#if defined(BRELLIX_OPENCL)
    barrier(CLK_LOCAL_MEM_FENCE);
#else
    __syncthreads();
#endif

    const uint out_x = group.y * tile + item.x;
    const uint out_y = group.x * tile + item.y;
    if (out_x < height && out_y < width)
        write_float4(ui_local_buff[item.x * (tile + 1u) + item.y], o_image, out_y * (uint)out_pitch + out_x,
                     is_half);
}
