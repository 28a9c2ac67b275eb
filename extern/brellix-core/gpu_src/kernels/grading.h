// Grading kernels of the finishing stage: luma and RGB curves, levels, lift/gamma/gain and the
// colour wheels, with the spline helpers they build their small curves with.

// ---------------------------------------------------------------- spline helpers

DEVICE_INLINE float pow2(float x)
{
    return x * x;
}

DEVICE_INLINE float pow3(float x)
{
    return x * x * x;
}

// Slope of the secant from a to b; a segment without positive width counts as flat, so equal or
// unordered points never divide by zero.
DEVICE_INLINE float secant_slope(float2 a, float2 b)
{
    return b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0.0f;
}

// The harmonic mean of the secant slopes on both sides of inner point i when both have the same
// sign; 0 where the curve turns (or is flat on one side).
DEVICE_INLINE float inner_slope(int i, const float2* p)
{
    const float left = secant_slope(p[i - 1], p[i]);
    const float right = secant_slope(p[i], p[i + 1]);
    if (!((left > 0.0f && right > 0.0f) || (left < 0.0f && right < 0.0f))) return 0.0f;
    return 2.0f /
           ((p[i + 1].x - p[i].x) / (p[i + 1].y - p[i].y) + (p[i].x - p[i - 1].x) / (p[i].y - p[i - 1].y));
}

// The slope at an end point: one and a half times its segment's secant less half the slope at
// the segment's inner point (a segment without positive width counts as flat).
DEVICE_INLINE float end_slope(float2 a, float2 b, float inner)
{
    const float secant_part = b.x > a.x ? 3.0f * (b.y - a.y) / (2.0f * (b.x - a.x)) : 0.0f;
    return secant_part - inner / 2.0f;
}

// The constrained slope at point i of len >= 3 points.
DEVICE_INLINE float evaluate_slope(int i, const float2* p, int len)
{
    const int n = len - 1;
    if (i == 0) return end_slope(p[0], p[1], inner_slope(1, p));
    if (i == n) return end_slope(p[n - 1], p[n], inner_slope(n - 1, p));
    return inner_slope(i, p);
}

// The constrained slopes at all len >= 3 points. They depend on the points only, so a kernel
// works them out once and reuses them for every channel it sends through the spline.
DEVICE_INLINE void constrained_slopes(const float2* p, int len, float* slopes)
{
    for (int i = 0; i < len; ++i) slopes[i] = evaluate_slope(i, p, len);
}

// The constrained cubic spline through the points at x, with the points' slopes from
// constrained_slopes: each segment is the cubic with the constrained slopes at its ends, so the
// curve never overshoots where the data turn. With extrapolate the end segments continue as
// straight lines. A segment of equal or unordered points gives its left point's value.
// "contrained" is the established spelling of this kernel helper's name, kept on purpose.
DEVICE_INLINE float interpolate_contrained_cubic(float x, const float2* p, const float* slopes, int len,
                                                 DEVICE_BOOL extrapolate)
{
    if (len < 1) return 0.0f;
    if (len < 2) return p[0].y;
    if (x < p[0].x) return extrapolate ? p[0].y + (x - p[0].x) * secant_slope(p[0], p[1]) : p[0].y;
    if (x > p[len - 1].x)
        return extrapolate ? p[len - 1].y + (x - p[len - 1].x) * secant_slope(p[len - 2], p[len - 1])
                           : p[len - 1].y;
    const int i = binary_search_local(x, p, len);
    const float h = p[i].x - p[i - 1].x;
    if (!(h > 0.0f)) return p[i - 1].y;
    const float s1 = slopes[i];
    const float s0 = slopes[i - 1];
    const float dy = p[i].y - p[i - 1].y;
    // Second derivatives at the segment's ends, then the cubic's coefficients in x.
    const float f0 = -2.0f * (s1 + 2.0f * s0) / h + 6.0f * dy / pow2(h);
    const float f1 = 2.0f * (2.0f * s1 + s0) / h - 6.0f * dy / pow2(h);
    const float x0 = p[i - 1].x;
    const float x1 = p[i].x;
    const float d = (f1 - f0) / (6.0f * h);
    const float c = (x1 * f0 - x0 * f1) / (2.0f * h);
    const float b = (dy - c * (pow2(x1) - pow2(x0)) - d * (pow3(x1) - pow3(x0))) / h;
    const float a = p[i - 1].y - b * x0 - c * pow2(x0) - d * pow3(x0);
    return fma(fma(fma(d, x, c), x, b), x, a);
}

// The cubic spline with second derivatives m at the knots; beyond the knots the end segment's
// cubic continues.
DEVICE_INLINE float interpolate_cubic(float v, const float2* p, const float* m, int len)
{
    const int i = binary_search_local(v, p, len);
    const float2 b = p[i - 1];
    const float2 a = p[i];
    const float dt = v - b.x;
    const float h = a.x - b.x;
    if (!(h > 0.0f)) return b.y;
    return b.y + dt * ((a.y - b.y) / h - (m[i] / 6.0f + m[i - 1] / 3.0f) * h +
                       dt * (0.5f * m[i - 1] + dt * (m[i] - m[i - 1]) / (6.0f * h)));
}

// ---------------------------------------------------------------- curves

// Whether channel value c lies beyond the curve's end `edge`: below 0 or above 1.
DEVICE_INLINE DEVICE_BOOL beyond(float c, float edge)
{
    return edge > 0.0f ? c > edge : c < edge;
}

// The line through (x0, y0) and (x1, y1) at v.
DEVICE_INLINE float line_through(float v, float x0, float y0, float x1, float y1)
{
    return y0 + (v - x0) * (y1 - y0) / (x1 - x0);
}

// The channels of v beyond `edge` continue linearly, along the line through their curve's values
// at x0 and x1 (0 and 0.01 below 0, 0.99 and 1 above 1). The two values are read only for a
// pixel that has such a channel.
DEVICE_INLINE float4 end_lines(float4 out, float4 v, float edge, float x0, float x1, IMAGE1D_IN curve,
                               float2 mapping, DEVICE_BOOL one_curve)
{
    if (!(beyond(v.x, edge) || beyond(v.y, edge) || beyond(v.z, edge))) return out;
    const float4 y0 = curve_value(curve, x0, mapping, one_curve);
    const float4 y1 = curve_value(curve, x1, mapping, one_curve);
    if (beyond(v.x, edge)) out.x = line_through(v.x, x0, y0.x, x1, y1.x);
    if (beyond(v.y, edge)) out.y = line_through(v.y, x0, y0.y, x1, y1.y);
    if (beyond(v.z, edge)) out.z = line_through(v.z, x0, y0.z, x1, y1.z);
    return out;
}

// The pixel's red, green and blue through their curves (one_curve: all through the single curve
// in x); a channel below 0 or above 1 continues on its curve's end line.
DEVICE_INLINE void curves_with_end_lines(__global float4* buffer, uint width, uint height, uint pitch,
                                         DEVICE_BOOL is_half, uint size, IMAGE1D_IN curve,
                                         DEVICE_BOOL one_curve)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float2 mapping = lattice_mapping(size);
    float4 out = through_curves(v, curve, mapping, one_curve);
    out = end_lines(out, v, 0.0f, 0.0f, 0.01f, curve, mapping, one_curve);
    out = end_lines(out, v, 1.0f, 0.99f, 1.0f, curve, mapping, one_curve);
    write_float4(out, buffer, position, is_half);
}

// The luma curve (a single-channel texture) applied to red, green and blue.
__kernel void apply_yrgb_curve(__global float4* buffer, uint width, uint height, uint pitch,
                               DEVICE_BOOL is_half, uint size, IMAGE1D_IN texture_normalized)
{
    curves_with_end_lines(buffer, width, height, pitch, is_half, size, texture_normalized, 1);
}

// Red through channel x, green through y, blue through z of one RGBA curve texture.
__kernel void apply_rgb_curves(__global float4* buffer, uint width, uint height, uint pitch,
                               DEVICE_BOOL is_half, uint size, IMAGE1D_IN texture_normalized)
{
    curves_with_end_lines(buffer, width, height, pitch, is_half, size, texture_normalized, 0);
}

// ---------------------------------------------------------------- levels, lift/gamma/gain

// Black to 0, mid to 0.5, white to 1 on a constrained cubic, extended linearly.
__kernel void apply_levels(__global float4* buffer, uint width, uint height, uint pitch, DEVICE_BOOL is_half,
                           float black, float mid, float white)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    float4 v = read_float4(buffer, position, is_half);
    const float2 points[3] = {make_float2(black, 0.0f), make_float2(mid, 0.5f), make_float2(white, 1.0f)};
    float slopes[3];
    constrained_slopes(points, 3, slopes);
    v.x = interpolate_contrained_cubic(v.x, points, slopes, 3, 1);
    v.y = interpolate_contrained_cubic(v.y, points, slopes, 3, 1);
    v.z = interpolate_contrained_cubic(v.z, points, slopes, 3, 1);
    write_float4(v, buffer, position, is_half);
}

// One channel through the lift, then the gain, then the gamma spline (3, 3 and 5 points, each
// with its slopes).
DEVICE_INLINE float lift_gamma_gain(float c, const float2* lift, const float* lift_slopes, const float2* gain,
                                    const float* gain_slopes, const float2* gamma, const float* gamma_slopes)
{
    c = interpolate_contrained_cubic(c, lift, lift_slopes, 3, 1);
    c = interpolate_contrained_cubic(c, gain, gain_slopes, 3, 1);
    return interpolate_contrained_cubic(c, gamma, gamma_slopes, 5, 1);
}

// Lift pivots on the white point, gain on the black point, and gamma moves the mid point
// between them horizontally.
__kernel void apply_lift_gamma_gain(__global float4* buffer, uint width, uint height, uint pitch,
                                    DEVICE_BOOL is_half, float blackPoint, float whitePoint, float lift,
                                    float gamma, float gain)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    float4 v = read_float4(buffer, position, is_half);
    const float2 lift_point = lift < 0.0f ? make_float2(fabs(lift), 0.0f) : make_float2(0.0f, lift);
    const float2 gain_point = gain < 0.0f ? make_float2(1.0f, 1.0f + gain) : make_float2(1.0f - gain, 1.0f);
    const float mid = (whitePoint - blackPoint) / 2.0f + blackPoint;
    const float2 lift_spline[3] = {lift_point, make_float2(whitePoint, whitePoint), make_float2(1.0f, 1.0f)};
    const float2 gain_spline[3] = {make_float2(0.0f, 0.0f), make_float2(blackPoint, blackPoint), gain_point};
    const float2 gamma_spline[5] = {make_float2(0.0f, 0.0f), make_float2(blackPoint, blackPoint),
                                    make_float2(mid - gamma, mid), make_float2(whitePoint, whitePoint),
                                    make_float2(1.0f, 1.0f)};
    float lift_slopes[3];
    float gain_slopes[3];
    float gamma_slopes[5];
    constrained_slopes(lift_spline, 3, lift_slopes);
    constrained_slopes(gain_spline, 3, gain_slopes);
    constrained_slopes(gamma_spline, 5, gamma_slopes);
    v.x =
        lift_gamma_gain(v.x, lift_spline, lift_slopes, gain_spline, gain_slopes, gamma_spline, gamma_slopes);
    v.y =
        lift_gamma_gain(v.y, lift_spline, lift_slopes, gain_spline, gain_slopes, gamma_spline, gamma_slopes);
    v.z =
        lift_gamma_gain(v.z, lift_spline, lift_slopes, gain_spline, gain_slopes, gamma_spline, gamma_slopes);
    write_float4(v, buffer, position, is_half);
}

// ---------------------------------------------------------------- colour wheels

// Shadow lift (pivoting on `pivot`, the white point), midtone offset and highlight gain, mixed by
// the weights normalised to their sum. wheels_data holds the three per-channel vectors.
DEVICE_INLINE float4 mix_wheels(float4 v, __global const float4* wheels_data, float ws, float wm, float wh,
                                float pivot)
{
    const float sum = ws + wm + wh;
    ws /= sum;
    wm /= sum;
    wh /= sum;
    const float3 lift = float3_of(wheels_data[0]);
    const float3 offset = float3_of(wheels_data[1]);
    const float3 gain = float3_of(wheels_data[2]);
    const float3 c = float3_of(v);
    const float3 shadow = lift * (c + (1.0f - pivot)) + (pivot - lift);
    return float4_of(shadow * ws + (c + offset) * wm + c * gain * wh, v.w);
}

__kernel void apply_color_wheels(__global float4* buffer, uint width, uint height, uint pitch,
                                 DEVICE_BOOL is_half, __global float4* wheels_data)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float l = luma(v);
    const float ws = fmin(1.0f, pow2(l - 1.0f));
    const float wm = fmax(0.0f, 1.0f - pow2(2.0f * l - 1.0f));
    const float wh = fmin(1.0f, pow2(l));
    write_float4(mix_wheels(v, wheels_data, ws, wm, wh, 1.0f), buffer, position, is_half);
}

// For log-encoded frames: the weights come from fixed cubic splines of the luma (knots and their
// second derivatives) and the shadow lift pivots on the log white point 0.7.
__kernel void apply_color_wheels_log(__global float4* buffer, uint width, uint height, uint pitch,
                                     DEVICE_BOOL is_half, __global float4* wheels_data)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= width || xy.y >= height) return;
    const uint position = pixel_position(xy, pitch);
    const float4 v = read_float4(buffer, position, is_half);
    const float2 shadow_points[3] = {make_float2(0.0f, 1.0f), make_float2(0.34f, 0.292f),
                                     make_float2(0.868f, 0.0f)};
    const float shadow_m[3] = {3.52378488f, 3.52378488f, 3.52378488f};
    const float2 mid_points[5] = {make_float2(0.0f, 0.0f), make_float2(0.156f, 0.144f),
                                  make_float2(0.312f, 0.224f), make_float2(0.699f, 0.079f),
                                  make_float2(1.0f, 0.0f)};
    const float mid_m[5] = {-2.12255025f, -2.12255025f, -5.16633606f, 1.59372878f, 1.59372878f};
    const float2 high_points[3] = {make_float2(0.0f, 0.0f), make_float2(0.472f, 0.156f),
                                   make_float2(0.772f, 0.744f)};
    const float high_m[3] = {4.22148037f, 4.22148037f, 4.22148037f};
    const float l = luma(v);
    const float ws = interpolate_cubic(l, shadow_points, shadow_m, 3);
    const float wm = interpolate_cubic(l, mid_points, mid_m, 5);
    const float wh = interpolate_cubic(l, high_points, high_m, 3);
    write_float4(mix_wheels(v, wheels_data, ws, wm, wh, 0.7f), buffer, position, is_half);
}
