/*
 * Double-precision reference implementations of image kernels, used by the tests to compute
 * expected pixel values. They cover linear texture sampling, colour-management transfers, LUT and
 * look adjustments, grain, halation, bicubic resizing, recursive Gaussian blur and grading curves.
 * Most colour functions map one colour to one colour and carry alpha (w) through. Table lookups
 * usually pass a [0, 1] value through lattice() first, then sample a texture1d, texture2d or
 * texture3d that clamps to its edges and interpolates between texel centres. The spline helpers
 * share binary_search_local to pick a knot segment, and the blurs run a causal pass and then an
 * anticausal pass whose output is added onto the causal one.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace brellix_test::reference {

// Works on all four channels including w, so lerp, blends and blur sums mix alpha as well.
colour operator+(colour a, colour b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
colour operator-(colour a, colour b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
colour operator*(colour a, double s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
colour operator*(double s, colour a)
{
    return a * s;
}

namespace {

// Indices 0, 1 and 2 select x, y and z; any other index, negative ones included, returns w.
double channel(colour c, int index)
{
    switch (index) {
        case 0:
            return c.x;
        case 1:
            return c.y;
        case 2:
            return c.z;
        default:
            return c.w;
    }
}

// t = 0 gives a and t = 1 gives b; a t outside [0, 1] extrapolates along the same line.
colour lerp(colour a, colour b, double t)
{
    return a * (1.0 - t) + b * t;
}

// Texel index and weight of a linear filter at a texel-space coordinate (texel i centred at
// i + 0.5), as the OpenCL image functions define it.
struct linear_tap {
    // Left texel of the pair; it can be negative or past the last texel, so callers clamp it or
    // read border there.
    long i0;
    // Share of texel i0 + 1, always in [0, 1); texel i0 gets 1 - weight.
    double weight;
};

linear_tap tap(double coordinate)
{
    const double shifted = coordinate - 0.5;
    const double base = std::floor(shifted);
    return {static_cast<long>(base), shifted - base};
}

// With size 4, -1 becomes 0 and 5 becomes 3, so taps past an edge repeat the edge texel.
long clamp_index(long i, std::size_t size)
{
    return std::clamp<long>(i, 0, static_cast<long>(size) - 1);
}

// The tap of a sampler that clamps to the edge of a texture of `size` texels: any coordinate
// beyond a texel outside the edges reads the edge texel alone, so it is held there and its index
// stays a long whatever the value. NaN reads at 0.
linear_tap edge_tap(double coordinate, std::size_t size)
{
    if (std::isnan(coordinate)) return tap(0.0);
    // Example with size 4: coordinate -1 gives i0 -2 and weight 0.5, and both indices clamp to 0;
    // coordinate 5 gives i0 4, and both clamp to 3.
    return tap(std::clamp(coordinate, -1.0, static_cast<double>(size) + 1.0));
}

}  // namespace

// A pitch of 0 means rows are packed at the width; the buffer holds pitch * h elements, so a
// larger pitch leaves room after each row.
image::image(std::size_t w, std::size_t h, std::size_t row_pitch)
    : width(w), height(h), pitch(row_pitch == 0 ? w : row_pitch), pixels(pitch * h)
{}

// Maps [0, 1] onto the span between the first and last texel centres of a size-texel table.
// Example with size 4: 0 goes to 0.125 (centre of texel 0) and 1 goes to 0.875 (centre of texel
// 3).
double lattice(double v, double size)
{
    return v * (size - 1.0) / size + 1.0 / (2.0 * size);
}

colour texture1d::sample(double u) const
{
    const auto t = edge_tap(u * static_cast<double>(texels.size()), texels.size());
    return lerp(texels[clamp_index(t.i0, texels.size())], texels[clamp_index(t.i0 + 1, texels.size())],
                t.weight);
}

// Bilinear: each of rows y0 and y1 is interpolated along x, then the two results are interpolated
// along y.
colour texture2d::sample(double u, double v) const
{
    const auto tx = edge_tap(u * static_cast<double>(width), width);
    const auto ty = edge_tap(v * static_cast<double>(height), height);
    const long x0 = clamp_index(tx.i0, width), x1 = clamp_index(tx.i0 + 1, width);
    const long y0 = clamp_index(ty.i0, height), y1 = clamp_index(ty.i0 + 1, height);
    return lerp(lerp(texel(x0, y0), texel(x1, y0), tx.weight), lerp(texel(x0, y1), texel(x1, y1), tx.weight),
                ty.weight);
}

// Takes texel-space coordinates and floors them. Anything outside the grid returns colour{} as the
// border instead of clamping.
colour texture2d::texel_or_border(double x, double y) const
{
    const double fx = std::floor(x), fy = std::floor(y);
    if (fx < 0 || fy < 0 || fx >= static_cast<double>(width) || fy >= static_cast<double>(height)) {
        return {};
    }
    return texel(static_cast<std::size_t>(fx), static_cast<std::size_t>(fy));
}

// Takes unnormalised texel-space coordinates and never clamps, so taps off the grid blend toward
// the border. Example: x = 0.2 gives i0 -1 and weight 0.7, which is 0.3 of border plus 0.7 of
// texel 0.
colour texture2d::sample_pixel_linear_border(double x, double y) const
{
    const auto tx = tap(x);
    const auto ty = tap(y);
    auto at = [&](long i, long j) {
        // Adding 0.5 puts the read at the centre of texel (i, j), so the floor in texel_or_border
        // returns exactly i and j.
        return texel_or_border(i + 0.5, j + 0.5);
    };
    return lerp(lerp(at(tx.i0, ty.i0), at(tx.i0 + 1, ty.i0), tx.weight),
                lerp(at(tx.i0, ty.i0 + 1), at(tx.i0 + 1, ty.i0 + 1), tx.weight), ty.weight);
}

// Trilinear sampling of a size-cubed grid: one bilinear plane at slice tz.i0, another at tz.i0 +
// 1, then a blend along z.
colour texture3d::sample(double u, double v, double w) const
{
    const auto tx = edge_tap(u * static_cast<double>(size), size);
    const auto ty = edge_tap(v * static_cast<double>(size), size);
    const auto tz = edge_tap(w * static_cast<double>(size), size);
    auto at = [&](long i, long j, long k) {
        // x varies fastest, then y, then z; each index is clamped on its own to the cube's edge.
        return texels[(clamp_index(k, size) * size + clamp_index(j, size)) * size + clamp_index(i, size)];
    };
    auto plane = [&](long k) {
        return lerp(lerp(at(tx.i0, ty.i0, k), at(tx.i0 + 1, ty.i0, k), tx.weight),
                    lerp(at(tx.i0, ty.i0 + 1, k), at(tx.i0 + 1, ty.i0 + 1, k), tx.weight), ty.weight);
    };
    return lerp(plane(tz.i0), plane(tz.i0 + 1), tz.weight);
}

// ---- colour management -------------------------------------------------------------------

double remap(double value, double low1, double high1, double low2, double high2)
{
    // Linear and unclamped: values outside [low1, high1] extrapolate. Example: remap(0.25, 0, 0.5,
    // 0, 1) is 0.5.
    return low2 + (value - low1) * (high2 - low2) / (high1 - low1);
}

// Expects knots in ascending x and returns index i of the upper end of segment [i-1, i]. Values at
// or above the last knot give len - 1 and values at or below the first give 1, so the end segments
// also cover extrapolation. Example with knots at 0, 1, 2, 3 and value 1.5: the search narrows to
// low 1 and high 2, then returns 2.
std::size_t binary_search_local(double value, std::span<const point> a)
{
    const std::size_t len = a.size();
    if (value >= a[len - 1].x) return len - 1;
    if (value <= a[0].x) return 1;
    std::size_t low = 0, high = len - 1;
    while (high > low) {
        const std::size_t index = (high + low) / 2;
        if (a[index].x > value) {
            if (high == index) return index;
            high = index;
        } else {
            if (low == index) return std::min(index + 1, len - 1);
            low = index;
        }
    }
    return high;
}

// Without extrapolation the end values are held. With it, the end segments continue as straight
// lines. Example with knots (0, 0) and (1, 2): v = 2 gives 4.
double interpolate_linear_spline(double v, std::span<const point> p, bool extrapolate)
{
    if (!extrapolate) {
        if (v < p.front().x) return p.front().y;
        if (v > p.back().x) return p.back().y;
    }
    const std::size_t i = binary_search_local(v, p);
    // Equal or unordered knots give the neighbouring value.
    if (!(p[i].x > p[i - 1].x)) return p[i - 1].y;
    return p[i - 1].y + (v - p[i - 1].x) * (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
}

// The table is split at its middle. [min, mid) maps into the first half and [mid, max] into the
// second, each inset by offset. The result then passes through the same scale-and-offset mapping
// as lattice(), and only channel x is read. Example with size 4: v = min gives u 0.125 and samples
// at 0.21875.
double apply_transfer_function_tex(double v, double min, double mid, double max, unsigned size,
                                   const texture1d& tex)
{
    const double s = size;
    const double scale = (s - 1.0) / s;
    const double offset = 1.0 / (2.0 * s);
    const double u =
        v < mid ? remap(v, min, mid, offset, 0.5 - offset) : remap(v, mid, max, 0.5 + offset, 1.0 - offset);
    return tex.sample(scale * u + offset).x;
}

// cineon_black_offset comes from the header. Used through lin_to_cin, the input is clamped to be
// non-negative before the log.
double linear_to_cineon(double v)
{
    const double b = cineon_black_offset;
    return (685.0 + 300.0 * std::log10(v * (1.0 - b) + b)) / 1023.0;
}

// Inverse of linear_to_cineon, found by solving its log10 expression for v.
double cineon_to_linear(double v)
{
    const double b = cineon_black_offset;
    return (std::pow(10.0, (1023.0 * v - 685.0) / 300.0) - b) / (1.0 - b);
}

// Only full-to-limited and limited-to-full change the values; any other pair, a pair with src
// equal to tgt included, returns v unchanged. Example: full 0 becomes 64/1023 and full 1 becomes
// 940/1023; alpha is not touched.
colour convert_data_range(colour v, unsigned src, unsigned tgt)
{
    const double low = 64.0 / 1023.0, high = 940.0 / 1023.0;
    auto each = [&](auto f) {
        return colour{f(v.x), f(v.y), f(v.z), v.w};
    };
    if (src == full && tgt == limited) return each([&](double c) { return low + c * (high - low); });
    if (src == limited && tgt == full) return each([&](double c) { return (c - low) / (high - low); });
    return v;
}

// left and right each pack two knots, (x, y) and (z, w), into a four-knot linear spline. That
// spline extrapolates values outside [left.x, right.z]; values inside go through the split table.
// Every channel is floored at 0, alpha included.
colour apply_transfer_function(colour v, colour left, double mid, colour right, unsigned texture_size,
                               const texture1d& tex)
{
    const point points[] = {{left.x, left.y}, {left.z, left.w}, {right.x, right.y}, {right.z, right.w}};
    auto convert = [&](double c) {
        if (c < left.x || c > right.z) return interpolate_linear_spline(c, points, true);
        return apply_transfer_function_tex(c, left.x, mid, right.z, texture_size, tex);
    };
    return {std::max(0.0, convert(v.x)), std::max(0.0, convert(v.y)), std::max(0.0, convert(v.z)),
            std::max(0.0, v.w)};
}

// Each row's x, y and z give a dot product with the colour's rgb; row w is ignored and alpha
// passes through.
colour apply_matrix(colour v, const matrix_rows& m)
{
    auto row = [&](colour r) {
        return r.x * v.x + r.y * v.y + r.z * v.z;
    };
    return {row(m[0]), row(m[1]), row(m[2]), v.w};
}

// Each channel is scaled by the sum of its row, which is the matrix applied to white (1, 1, 1).
// The result has no mixing between channels.
colour apply_chromatic_adaptation(colour v, const matrix_rows& m)
{
    auto gain = [](colour r) {
        return r.x + r.y + r.z;
    };
    return {v.x * gain(m[0]), v.y * gain(m[1]), v.z * gain(m[2]), v.w};
}

colour lin_to_cin(colour v)
{
    return {linear_to_cineon(std::max(0.0, v.x)), linear_to_cineon(std::max(0.0, v.y)),
            linear_to_cineon(std::max(0.0, v.z)), std::max(0.0, v.w)};
}

colour cin_to_lin(colour v)
{
    return {std::max(0.0, cineon_to_linear(v.x)), std::max(0.0, cineon_to_linear(v.y)),
            std::max(0.0, cineon_to_linear(v.z)), std::max(0.0, v.w)};
}

// Any max_linear at or below -1 turns off the cap; otherwise only rgb is capped at max_linear
// after scaling.
colour apply_exposure(colour v, double lin_exposure, double max_linear)
{
    colour out{v.x * lin_exposure, v.y * lin_exposure, v.z * lin_exposure, v.w};
    if (max_linear > -1.0) {
        out.x = std::min(out.x, max_linear);
        out.y = std::min(out.y, max_linear);
        out.z = std::min(out.z, max_linear);
    }
    return out;
}

// ---- lookups and look adjustments --------------------------------------------------------

double luma(colour v)
{
    // luma_r, luma_g and luma_b come from the header; luma, saturate and hue_rotation all use
    // these weights.
    return luma_r * v.x + luma_g * v.y + luma_b * v.z;
}

// s = 0 gives grey at the colour's luma, s = 1 returns the colour unchanged, and s > 1 pushes the
// channels further from luma.
colour saturate(colour v, double s)
{
    const double y = luma(v);
    return {(1.0 - s) * y + s * v.x, (1.0 - s) * y + s * v.y, (1.0 - s) * y + s * v.z, v.w};
}

// Alpha comes back as 1 here and as 0 from yuv_to_rgb, so callers that keep alpha restore it
// afterwards, as apply_3d_lut and apply_grain do.
colour rgb_to_yuv(colour p)
{
    return {0.29900 * p.x + 0.58700 * p.y + 0.11400 * p.z, -0.14713 * p.x - 0.28886 * p.y + 0.43600 * p.z,
            0.61500 * p.x - 0.51499 * p.y - 0.10001 * p.z, 1.0};
}

colour yuv_to_rgb(colour p)
{
    return {p.x + 1.13983 * p.z, p.x - 0.39465 * p.y - 0.58060 * p.z, p.x + 2.03211 * p.y, 0.0};
}

// Returns hue as a fraction of a turn in x, saturation in y and lightness in z. Greys (delta below
// epsilon) get hue and saturation 0. Example: (1, 0, 0) gives s 1, l 0.5 and dr 0.5, dg = db =
// 2/3, so h = db - dg = 0; (0, 1, 0) gives h = 1/3.
colour rgb_to_hsl(colour v)
{
    constexpr double epsilon = 1e-6;
    const double fmin = std::min({v.x, v.y, v.z});
    const double fmax = std::max({v.x, v.y, v.z});
    const double delta = fmax - fmin;
    const double l = (fmax + fmin) / 2.0;
    double h = 0.0, s = 0.0;
    if (std::abs(delta) >= epsilon) {
        // Colours outside [0, 1] can make the denominator negative (a negative saturation) or
        // zero; only a denominator within epsilon of zero is moved to epsilon, keeping its sign.
        const double denominator = l < 0.5 ? fmax + fmin : 2.0 - fmax - fmin;
        s = delta / (std::abs(denominator) < epsilon ? std::copysign(epsilon, denominator) : denominator);
        const double dr = ((fmax - v.x) / 6.0 + delta / 2.0) / delta;
        const double dg = ((fmax - v.y) / 6.0 + delta / 2.0) / delta;
        const double db = ((fmax - v.z) / 6.0 + delta / 2.0) / delta;
        if (v.x == fmax) {
            h = db - dg;
        } else if (v.y == fmax) {
            h = 1.0 / 3.0 + dr - db;
        } else {
            h = 2.0 / 3.0 + dg - dr;
        }
        // Wraps the hue back into [0, 1].
        if (h < 0.0) h += 1.0;
        if (h > 1.0) h -= 1.0;
    }
    return {h, s, l, v.w};
}

namespace {

using matrix3 = std::array<std::array<double, 3>, 3>;

// Ordinary 3x3 product a * b. Used with transform's row-vector convention, so h = product(h, m)
// applies m after h.
matrix3 product(const matrix3& a, const matrix3& b)
{
    matrix3 c{};
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j) c[r][j] = a[r][0] * b[0][j] + a[r][1] * b[1][j] + a[r][2] * b[2][j];
    return c;
}

// Rotations given as sine and cosine, laid out for row vectors.
matrix3 xrotate(double s, double c)
{
    return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
matrix3 yrotate(double s, double c)
{
    return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
matrix3 zrotate(double s, double c)
{
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
matrix3 zshear(double dx, double dy)
{
    return {{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}};
}

// Row vector times matrix.
std::array<double, 3> transform(const matrix3& m, double x, double y, double z)
{
    return {x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
            x * m[0][2] + y * m[1][2] + z * m[2][2]};
}

// Rotates rgb about the grey axis. The two leading rotations and the trailing two are inverses,
// and so are the two shears built from the transformed luma weights. This leaves only the z
// rotation by rot in between, so rot = 0 gives the identity up to rounding.
matrix3 hue_rotation(double rot)
{
    const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0);
    matrix3 h{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    h = product(h, xrotate(1.0 / r2, 1.0 / r2));
    h = product(h, yrotate(-1.0 / r3, r2 / r3));
    const auto l = transform(h, luma_r, luma_g, luma_b);
    const double zsx = l[0] / l[2], zsy = l[1] / l[2];
    h = product(h, zshear(zsx, zsy));
    h = product(h, zrotate(std::sin(rot), std::cos(rot)));
    h = product(h, zshear(-zsx, -zsy));
    h = product(h, yrotate(1.0 / r3, r2 / r3));
    h = product(h, xrotate(-1.0 / r2, 1.0 / r2));
    return h;
}

}  // namespace

// angle is in radians.
colour rotate_hue(colour v, double angle)
{
    const auto out = transform(hue_rotation(angle), v.x, v.y, v.z);
    return {out[0], out[1], out[2], v.w};
}

// The LUT is sampled at the lattice-mapped rgb. Luma and chroma are then blended in YUV with
// separate weights, and the result is blended with the source in RGB. Example: y_blend 1 with
// uv_blend 0 keeps the source's chroma under the LUT's luma; blend 0 returns the source.
colour apply_3d_lut(colour v, unsigned size, double y_blend, double uv_blend, double blend,
                    const texture3d& lut)
{
    const colour looked = lut.sample(lattice(v.x, size), lattice(v.y, size), lattice(v.z, size));
    const colour a = rgb_to_yuv(v), b = rgb_to_yuv(looked);
    const colour c{b.x * y_blend + a.x * (1.0 - y_blend), b.y * uv_blend + a.y * (1.0 - uv_blend),
                   b.z * uv_blend + a.z * (1.0 - uv_blend), 0.0};
    colour out = yuv_to_rgb(c) * blend + v * (1.0 - blend);
    out.w = v.w;
    return out;
}

// Each channel samples the same table at its own value and reads its own component: red reads x,
// green reads y, blue reads z.
colour apply_2d_lut(colour v, unsigned size, const texture1d& tex)
{
    return {tex.sample(lattice(v.x, size)).x, tex.sample(lattice(v.y, size)).y,
            tex.sample(lattice(v.z, size)).z, v.w};
}

// blend 0 leaves a channel unchanged and blend 1 takes the table's x value.
colour apply_1d_lut(colour v, unsigned size, double blend, const texture1d& tex)
{
    auto look = [&](double c) {
        return tex.sample(lattice(c, size)).x * blend + c * (1.0 - blend);
    };
    return {look(v.x), look(v.y), look(v.z), v.w};
}

// Each rgb channel is clamped to [0, 1] after its offset.
colour apply_rgb_offset(colour v, double red, double green, double blue)
{
    return {std::clamp(v.x + red, 0.0, 1.0), std::clamp(v.y + green, 0.0, 1.0),
            std::clamp(v.z + blue, 0.0, 1.0), v.w};
}

namespace {

// Weight by luma (x) times weight by HSL saturation (y).
double look_weight(colour v, const colour& hsl, unsigned size, const texture1d& weights)
{
    return weights.sample(lattice(luma(v), size)).x * weights.sample(lattice(hsl.y, size)).y;
}

}  // namespace

// The offsets are scaled by the look weight times (1 - skin), where skin is skin_tex's z channel
// sampled at the hue. Hues where that z is 1 get no offset.
colour apply_rgb_offset_with_curve(colour v, double red, double green, double blue, unsigned size,
                                   const texture1d& skin_tex, const texture1d& weights)
{
    const colour hsl = rgb_to_hsl(v);
    const double weight = look_weight(v, hsl, size, weights);
    const double skin = 1.0 - skin_tex.sample(lattice(hsl.x, size)).z;
    const double k = weight * skin;
    return apply_rgb_offset(v, k * red, k * green, k * blue);
}

// The weight and hue come from p, but the change is applied to q. The curves at the hue give a
// rotation of up to c.x * pi/2 radians, faded in by weight, and a saturation factor of 1 + 2 *
// weight * c.y. Alpha is taken from p.
colour apply_hs_curves(colour p, colour q, unsigned size, const texture1d& curves, const texture1d& weights)
{
    const colour hsl = rgb_to_hsl(p);
    const double weight = look_weight(p, hsl, size, weights);
    const colour c = curves.sample(lattice(hsl.x, size));
    colour r = rotate_hue(q, c.x * std::numbers::pi / 2.0);
    r = (1.0 - weight) * q + weight * r;
    colour out = saturate(r, 1.0 + weight * c.y * 2.0);
    out.w = p.w;
    return out;
}

// The saturation increase is (satcurve - skin) * vibrance_inc, floored at 0, so vibrance never
// lowers saturation. The weight then mixes it back toward v; since t keeps v's alpha, alpha stays
// v.w.
colour apply_vibrance(colour v, double vibrance_inc, unsigned size, const texture1d& weights)
{
    const colour hsl = rgb_to_hsl(v);
    const double skin = weights.sample(lattice(hsl.x, size)).z;
    const double weight = look_weight(v, hsl, size, weights);
    const double satcurve = weights.sample(lattice(hsl.y, size)).w;
    const double inc = std::max(0.0, (satcurve - skin) * vibrance_inc);
    const colour t = saturate(v, 1.0 + inc);
    return (1.0 - weight) * v + weight * t;
}

// blend 1 gives a and blend 0 gives b, on all four channels.
colour apply_image_blend(colour a, colour b, double blend)
{
    return blend * a + (1.0 - blend) * b;
}

colour apply_saturation(colour v, double saturation)
{
    return saturate(v, saturation);
}

// ---- grain -----------------------------------------------------------------------------

colour apply_grain(colour p, std::size_t x, std::size_t y, double grain_amount, double sat_amount,
                   unsigned g_col_offset, unsigned g_row_offset, const grain_map& map,
                   const texture1d& grain_curve)
{
    // The offsets shift the grain pattern, and the modulo tiles it, so it repeats every map.width
    // columns and every map.height rows.
    const std::uint32_t gx = (static_cast<std::uint32_t>(x) + g_col_offset) % map.width;
    const std::uint32_t gy = (static_cast<std::uint32_t>(y) + g_row_offset) % map.height;
    const auto& t = map.texels[gy * map.width + gx];
    // Grain texel channels are scaled by 1/255 into roughly [0, 1].
    colour grain{t[0] / 255.0, t[1] / 255.0, t[2] / 255.0, 0.0};

    // The curve is sampled with the raw channel value, without lattice().
    colour s{grain_curve.sample(p.x).x, grain_curve.sample(p.y).x, grain_curve.sample(p.z).x, 0.0};
    // sy is 0.6 of the smallest curve response; subtracting it leaves each channel's remaining
    // share. Example: s = (0.5, 0.4, 0.3) gives sy 0.18 and s becomes (0.32, 0.22, 0.12).
    const double sy = std::min({s.x, s.y, s.z}) * 0.6;
    s = {s.x - sy, s.y - sy, s.z - sy, 0.0};

    grain = saturate(grain, sat_amount);
    // Centres the grain so 0.5 becomes 0, then scales it by grain_amount.
    grain = {(grain.x - 0.5) * grain_amount, (grain.y - 0.5) * grain_amount, (grain.z - 0.5) * grain_amount,
             0.0};
    // Uses the same weights as the Y row of rgb_to_yuv.
    const double g_luma = 0.29900 * grain.x + 0.58700 * grain.y + 0.11400 * grain.z;

    colour yuv = rgb_to_yuv(p);
    // Luma grain, scaled by sy, is added in YUV. Per-channel colour grain, scaled by the leftover
    // s, is added in RGB afterwards. Alpha is restored from p.
    yuv.x = g_luma * sy + yuv.x;
    colour out = yuv_to_rgb(yuv);
    out = {out.x + s.x * grain.x, out.y + s.y * grain.y, out.z + s.z * grain.z, p.w};
    return out;
}

// ---- halation, blur, transpose -----------------------------------------------------------

colour buffer_to_hal_texture(colour v, int size, const texture1d& curve)
{
    // Every channel reads the curve's x component at its own lattice-mapped value.
    return {curve.sample(lattice(v.x, size)).x, curve.sample(lattice(v.y, size)).x,
            curve.sample(lattice(v.z, size)).x, v.w};
}

namespace {

// Cubic that passes exactly through all four samples taken at t = -1, 0, 1, 2. t = 0 returns s0, t
// = 1 returns s1 and t = 2 returns s2.
colour cubic_step(colour sm1, colour s0, colour s1, colour s2, double t)
{
    const colour d0 = sm1 - s0, d2 = s1 - s0, d3 = s2 - s0;
    const colour a1 = -1.0 / 3.0 * d0 + d2 - 1.0 / 6.0 * d3;
    const colour a2 = 0.5 * d0 + 0.5 * d2;
    const colour a3 = -1.0 / 6.0 * d0 - 0.5 * d2 + 1.0 / 6.0 * d3;
    return s0 + a1 * t + a2 * (t * t) + a3 * (t * t * t);
}

// Reads integer texel (x, y) at its centre; positions outside the texture give the border colour.
colour source_texel(const texture2d& source, long x, long y)
{
    return source.texel_or_border(x + 0.5, y + 0.5);
}

// Edge-case path for the resize. sx and sy are the source extents the caller derives from the
// output size. Points outside [0, sx) x [0, sy) return colour{}. Rows are clamped to the extent,
// and a missing column copies its neighbour: the left one copies the centre, right1 copies the
// centre, and right2 copies right1.
colour sample_bicubic_border(const texture2d& source, double px, double py, long sx, long sy)
{
    const long ix = static_cast<long>(std::trunc(px)), iy = static_cast<long>(std::trunc(py));
    const double dx = px - ix, dy = py - iy;
    if (ix < 0 || ix >= sx || iy < 0 || iy >= sy) return {};
    colour q[4];
    for (long k = 0; k < 4; ++k) {
        const long row = std::clamp(iy - 1 + k, 0L, sy - 1);
        const colour centre = source_texel(source, std::clamp(ix, 0L, sx - 1), row);
        const colour left = ix - 1 >= 0 ? source_texel(source, ix - 1, row) : centre;
        const colour right1 = ix + 1 < sx ? source_texel(source, ix + 1, row) : centre;
        const colour right2 = ix + 2 < sx ? source_texel(source, ix + 2, row) : right1;
        q[k] = cubic_step(left, centre, right1, right2, dx);
    }
    return cubic_step(q[0], q[1], q[2], q[3], dy);
}

}  // namespace

texture2d resize_texture_bicubic(unsigned dst_width, unsigned dst_height, float ratio,
                                 const texture2d& source)
{
    texture2d out{dst_width, dst_height, std::vector<colour>(std::size_t{dst_width} * dst_height)};
    // The source extent is computed in single precision from the output size and ratio, not read
    // from source.
    const long sx = static_cast<long>(static_cast<float>(dst_width) / ratio);
    const long sy = static_cast<long>(static_cast<float>(dst_height) / ratio);
    for (unsigned y = 0; y < dst_height; ++y) {
        for (unsigned x = 0; x < dst_width; ++x) {
            // trunc rounds toward zero, so a px in (-1, 0) gives ix 0 and a negative dx. Example:
            // ratio 2 and x = 0 give px about -0.25, which takes the border path.
            const double px = (x + 0.4995) / ratio - 0.5, py = (y + 0.4995) / ratio - 0.5;
            const long ix = static_cast<long>(std::trunc(px)), iy = static_cast<long>(std::trunc(py));
            const double dx = px - ix, dy = py - iy;
            colour value;
            // Pixels whose 4x4 footprint would reach the first column or row, or the last two, go
            // through the border path; the rest read all sixteen texels directly.
            if (ix <= 0 || ix >= sx - 2 || iy <= 0 || iy >= sy - 2) {
                value = sample_bicubic_border(source, px, py, sx, sy);
            } else {
                colour q[4];
                for (long k = 0; k < 4; ++k) {
                    const long row = iy - 1 + k;
                    q[k] =
                        cubic_step(source_texel(source, ix - 1, row), source_texel(source, ix, row),
                                   source_texel(source, ix + 1, row), source_texel(source, ix + 2, row), dx);
                }
                value = cubic_step(q[0], q[1], q[2], q[3], dy);
            }
            out.texels[std::size_t{y} * dst_width + x] = value;
        }
    }
    return out;
}

texture2d hal_accumulate_tex(unsigned width, unsigned height, double radius_norm, double rotation,
                             double green, const texture1d& curves, const texture2d& input)
{
    constexpr double blue = 2.5, gain = 50.0, max_gain = blue * gain;
    // The step count is an integer part, taken from the single-precision value as the kernel
    // computes it.
    const int steps = static_cast<int>(6.0f + 18.0f * (static_cast<float>(radius_norm) / 0.017f));
    // The radius in pixels is relative to the larger image dimension. Example: radius_norm 0.017
    // gives steps 24 and 576 ring samples.
    const double radius = radius_norm * std::max(width, height);
    const int total = steps * steps;
    const double angle_step = 2.0 * std::numbers::pi / steps;
    const double dist_step = radius / steps;

    auto shaped = [&](colour p) {
        return colour{curves.sample(p.x).x, curves.sample(p.y).x, curves.sample(p.z).x, p.w};
    };
    texture2d out{width, height, std::vector<colour>(std::size_t{width} * height)};
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const double cx = (x + 0.5) / width, cy = (y + 0.5) / height;
            // The centre sample is shaped through the curves' x, scaled by gain, and weighted per
            // channel by 1, green and blue.
            colour p = shaped(input.sample(cx, cy)) * gain;
            colour acc{p.x, green * p.y, blue * p.z, 0.0};
            double angle = 0.0;
            // k cycles through the distances 1..steps along each direction. The angle advances
            // when k is 0, so the first direction is angle_step and the last is 2 pi.
            for (int i = 0; i < total; ++i) {
                const int k = i % steps;
                const double dist = dist_step * (k + 1);
                if (k == 0) angle += angle_step;
                p = shaped(input.sample(cx + std::cos(angle) * dist / width,
                                        cy + std::sin(angle) * dist / height)) *
                    (gain * (1.0 - dist / radius));
                acc = acc + colour{p.x, green * p.y, blue * p.z, 0.0};
            }
            // Divides by total and max_gain; the centre sample is in acc but is not counted in
            // total.
            colour o = acc * (1.0 / total / max_gain);
            // Reshapes through the curves' z component, scales green by 0.67 and blue by 0.03,
            // sets alpha to 1, and finally rotates the hue.
            o = {curves.sample(o.x).z, curves.sample(o.y).z * 0.67, curves.sample(o.z).z * 0.03, 1.0};
            out.texels[std::size_t{y} * width + x] = rotate_hue(o, rotation);
        }
    }
    return out;
}

// The halation is sampled at the pixel centre. A falloff read from the curves' y at the image's
// luma scales both strength and halation saturation. view_map swaps the image for a dark grey and
// raises the gain. brightness mixes only luma: 1 keeps the boosted luma and 0 keeps the image's
// luma while still taking the added chroma. debug returns the raw halation sample with the image's
// alpha.
colour hal_blend_tex(colour img, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                     bool is_log, bool debug, double strength, double brightness, double saturation,
                     bool view_map, const texture1d& curves, const texture2d& halation)
{
    const double cx = (x + 0.5) / width, cy = (y + 0.5) / height;
    colour hal = halation.sample(cx, cy);
    const double falloff = curves.sample(luma(img)).y;
    double g = falloff * strength;
    hal = saturate(hal, saturation * falloff);
    if (view_map) {
        img = {0.1, 0.1, 0.1, 1.0};
        g *= 2.5;
        if (is_log) g *= 2.0;
    }
    const colour yi = rgb_to_yuv(img);
    colour m = rgb_to_yuv(g * hal + img);
    m.x = m.x * brightness + yi.x * (1.0 - brightness);
    colour out = yuv_to_rgb(m);
    if (debug) out = halation.sample(cx, cy);
    out.w = img.w;
    return out;
}

// Coefficients of a second-order recursive filter; a larger side or sigma gives a smaller alpha
// and a wider blur. coefp and coefn are the steady outputs of each pass for a constant input of 1.
// From (a0 + a1)x - (b1 + b2)y = y, this gives y = x(a0 + a1)/(1 + b1 + b2), so the edges act as
// if the edge value extended forever.
gaussian_coefficients make_gaussian_coefficients(int side, double sigma)
{
    const double alpha = 1.695 / ((side * std::pow(2.0, -13.0)) * (sigma * 10.0));
    const double e1 = std::exp(-alpha), e2 = std::exp(-2.0 * alpha);
    gaussian_coefficients c{};
    c.b1 = -2.0 * e1;
    c.b2 = e2;
    const double k = (1.0 - e1) * (1.0 - e1) / (1.0 + 2.0 * alpha * e1 - e2);
    c.a0 = k;
    c.a1 = k * (alpha - 1.0) * e1;
    c.a2 = k * (alpha + 1.0) * e1;
    c.a3 = -k * e2;
    c.coefp = (c.a0 + c.a1) / (1.0 + c.b1 + c.b2);
    c.coefn = (c.a2 + c.a3) / (1.0 + c.b1 + c.b2);
    return c;
}

// Filters every column of src downward, then upward. dst holds the causal result and then gains
// the anticausal sum, so dst must be at least as large as src.
void recursive_gaussian(const image& src, image& dst, const gaussian_coefficients& c)
{
    const std::size_t height = src.height;
    for (std::size_t x = 0; x < src.width; ++x) {
        colour xp = src.at(x, 0);
        colour yp = c.coefp * xp, yb = yp;
        for (std::size_t row = 0; row < height; ++row) {
            const colour xc = src.at(x, row);
            const colour yc = c.a0 * xc + c.a1 * xp - c.b1 * yp - c.b2 * yb;
            dst.at(x, row) = yc;
            xp = xc;
            yb = yp;
            yp = yc;
        }
        colour xn = src.at(x, height - 1), xa = xn;
        colour yn = c.coefn * xn, ya = yn;
        // Counts down from height - 1 to 0 without wrapping the unsigned index.
        for (std::size_t row = height; row-- > 0;) {
            const colour xc = src.at(x, row);
            // yc uses only the two samples below this row. xn is updated after yc is computed, so
            // reordering these steps would change the filter.
            const colour yc = c.a2 * xn + c.a3 * xa - c.b1 * yn - c.b2 * ya;
            xa = xn;
            xn = xc;
            ya = yn;
            yn = yc;
            dst.at(x, row) = dst.at(x, row) + yc;
        }
    }
}

// The output is height by width, and src (x, y) lands at (y, x).
image transpose(const image& src)
{
    image out(src.height, src.width);
    for (std::size_t y = 0; y < src.height; ++y)
        for (std::size_t x = 0; x < src.width; ++x) out.at(y, x) = src.at(x, y);
    return out;
}

namespace {

// Texel i of line `line`: of a column when vertical, else of a row.
std::pair<long, long> line_texel(std::size_t line, long i, bool vertical)
{
    return vertical ? std::pair<long, long>{static_cast<long>(line), i}
                    : std::pair<long, long>{i, static_cast<long>(line)};
}

}  // namespace

// Filters each column when vertical, otherwise each row, from the start of the line. Results go
// into a copy of in, so the layout is unchanged. read decides how each texel is fetched, and the
// history is seeded from the line's first texel.
texture2d recursive_gaussian_tex_causal(const texture2d& in, bool vertical, const gaussian_coefficients& c,
                                        texel_reader read)
{
    texture2d out = in;
    const std::size_t lines = vertical ? in.width : in.height;
    const long length = static_cast<long>(vertical ? in.height : in.width);
    for (std::size_t line = 0; line < lines; ++line) {
        const auto [fx, fy] = line_texel(line, 0, vertical);
        colour xp = read(in, fx, fy);
        colour yp = c.coefp * xp, yb = yp;
        for (long i = 0; i < length; ++i) {
            const auto [x, y] = line_texel(line, i, vertical);
            const colour xc = read(in, x, y);
            const colour yc = c.a0 * xc + c.a1 * xp - c.b1 * yp - c.b2 * yb;
            out.texels[y * in.width + x] = yc;
            xp = xc;
            yb = yp;
            yp = yc;
        }
    }
    return out;
}

// The anticausal pass adds its output onto previous, read through the same reader. previous is
// meant to be the causal pass's result for the same direction.
texture2d recursive_gaussian_tex_anticausal(const texture2d& in, const texture2d& previous, bool vertical,
                                            const gaussian_coefficients& c, texel_reader read)
{
    texture2d out = in;
    const std::size_t lines = vertical ? in.width : in.height;
    const long length = static_cast<long>(vertical ? in.height : in.width);
    for (std::size_t line = 0; line < lines; ++line) {
        const auto [lx, ly] = line_texel(line, length - 1, vertical);
        colour xn = read(in, lx, ly), xa = xn;
        colour yn = c.coefn * xn, ya = yn;
        for (long i = length - 1; i >= 0; --i) {
            const auto [x, y] = line_texel(line, i, vertical);
            const colour xc = read(in, x, y);
            const colour yc = c.a2 * xn + c.a3 * xa - c.b1 * yn - c.b2 * ya;
            xa = xn;
            xn = xc;
            ya = yn;
            yn = yc;
            out.texels[y * in.width + x] = read(previous, x, y) + yc;
        }
    }
    return out;
}

// Separable blur: the column pass runs on src, then again on the transpose (which filters the
// rows), and the final transpose restores src's orientation.
image gaussian_blur(const image& src, const gaussian_coefficients& c)
{
    image columns(src.width, src.height);
    recursive_gaussian(src, columns, c);
    const image transposed = transpose(columns);
    image rows(transposed.width, transposed.height);
    recursive_gaussian(transposed, rows, c);
    return transpose(rows);
}

// ---- grading ---------------------------------------------------------------------------

double curve_with_end_lines(double v, unsigned size, const texture1d& tex, int c)
{
    auto read = [&](double at) {
        return channel(tex.sample(lattice(at, size)), c);
    };
    if (v >= 0.0 && v <= 1.0) return read(v);
    const point ends[] = {{0.0, read(0.0)}, {0.01, read(0.01)}, {0.99, read(0.99)}, {1.0, read(1.0)}};
    return interpolate_linear_spline(v, ends, true);
}

namespace {

// Secant slope of segment [a, b]; a segment of no positive width counts as flat.
double secant(point a, point b)
{
    return b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0.0;
}

// Harmonic mean of the two secants around point i when they have the same sign, else 0.
double interior_slope(std::size_t i, std::span<const point> p)
{
    const double left = secant(p[i - 1], p[i]), right = secant(p[i], p[i + 1]);
    if (!(left * right > 0.0)) return 0.0;
    // Example: secants 1 and 3 give 2 / (1/3 + 1) = 1.5.
    return 2.0 / (1.0 / right + 1.0 / left);
}

}  // namespace

// Each end slope is 1.5 times the end secant minus half its neighbour's slope; interior knots use
// interior_slope.
double evaluate_slope(std::size_t i, std::span<const point> p)
{
    const std::size_t n = p.size() - 1;
    if (i == 0) return 1.5 * secant(p[0], p[1]) - interior_slope(1, p) / 2.0;
    if (i == n) return 1.5 * secant(p[n - 1], p[n]) - interior_slope(n - 1, p) / 2.0;
    return interior_slope(i, p);
}

// No knots give 0 and one knot gives its y. Outside the knots, the end y is held, or with
// extrapolation the end secant is continued. Inside, the segment's end slopes set the second
// derivatives f0 and f1, which become power-basis coefficients in absolute x. A knot where the
// secants change sign or one is zero gets slope 0, so the curve is flat there.
double interpolate_constrained_cubic(double x, std::span<const point> p, bool extrapolate)
{
    const std::size_t len = p.size();
    if (len < 1) return 0.0;
    if (len < 2) return p[0].y;
    if (x < p[0].x) {
        if (!extrapolate || !(p[1].x > p[0].x)) return p[0].y;
        return p[0].y + (x - p[0].x) * secant(p[0], p[1]);
    }
    if (x > p[len - 1].x) {
        if (!extrapolate || !(p[len - 1].x > p[len - 2].x)) return p[len - 1].y;
        return p[len - 1].y + (x - p[len - 1].x) * secant(p[len - 2], p[len - 1]);
    }
    const std::size_t i = binary_search_local(x, p);
    const double h = p[i].x - p[i - 1].x;
    if (!(h > 0.0)) return p[i - 1].y;
    const double s1 = evaluate_slope(i, p), s0 = evaluate_slope(i - 1, p);
    const double dy = p[i].y - p[i - 1].y;
    const double f0 = -2.0 * (s1 + 2.0 * s0) / h + 6.0 * dy / (h * h);
    const double f1 = 2.0 * (2.0 * s1 + s0) / h - 6.0 * dy / (h * h);
    const double x0 = p[i - 1].x, x1 = p[i].x;
    const double d = (f1 - f0) / (6.0 * h);
    const double c = (x1 * f0 - x0 * f1) / (2.0 * h);
    const double b = (dy - c * (x1 * x1 - x0 * x0) - d * (x1 * x1 * x1 - x0 * x0 * x0)) / h;
    const double a = p[i - 1].y - b * x0 - c * x0 * x0 - d * x0 * x0 * x0;
    return ((d * x + c) * x + b) * x + a;
}

// m holds the second derivative at each knot and must have at least as many entries as p. Values
// outside the knots evaluate the end segment's cubic past its ends.
double interpolate_cubic(double v, std::span<const point> p, std::span<const double> m)
{
    const std::size_t i = binary_search_local(v, p);
    const point b = p[i - 1], a = p[i];
    const double dt = v - b.x, h = a.x - b.x;
    if (!(h > 0.0)) return b.y;
    return b.y + dt * ((a.y - b.y) / h - (m[i] / 6.0 + m[i - 1] / 3.0) * h +
                       dt * (0.5 * m[i - 1] + dt * (m[i] - m[i - 1]) / (6.0 * h)));
}

// All three channels go through channel 0 (x) of the table, a single master curve.
colour apply_yrgb_curve(colour v, unsigned size, const texture1d& tex)
{
    return {curve_with_end_lines(v.x, size, tex, 0), curve_with_end_lines(v.y, size, tex, 0),
            curve_with_end_lines(v.z, size, tex, 0), v.w};
}

// Red, green and blue each use their own table channel, x, y and z.
colour apply_rgb_curves(colour v, unsigned size, const texture1d& tex)
{
    return {curve_with_end_lines(v.x, size, tex, 0), curve_with_end_lines(v.y, size, tex, 1),
            curve_with_end_lines(v.z, size, tex, 2), v.w};
}

// Maps black to 0, mid to 0.5 and white to 1 through a constrained cubic, with linear continuation
// outside [black, white].
colour apply_levels(colour v, double black, double mid, double white)
{
    const point points[] = {{black, 0.0}, {mid, 0.5}, {white, 1.0}};
    auto level = [&](double c) {
        return interpolate_constrained_cubic(c, points, true);
    };
    return {level(v.x), level(v.y), level(v.z), v.w};
}

// Applied in order: lift, then gain, then gamma. A negative lift moves the zero-output knot right
// to |lift|, and a positive lift raises the output at 0. A negative gain lowers the output at 1 to
// 1 + gain, and a positive gain moves the full-output knot left to 1 - gain. Example: bp 0, wp 1,
// gamma 0.1 put a knot at (0.4, 0.5).
colour apply_lift_gamma_gain(colour v, double bp, double wp, double lift, double gamma, double gain)
{
    const point lift_point = lift < 0.0 ? point{std::abs(lift), 0.0} : point{0.0, lift};
    const point gain_point = gain < 0.0 ? point{1.0, 1.0 + gain} : point{1.0 - gain, 1.0};
    const double mid = (wp - bp) / 2.0 + bp;
    const point lift_spline[] = {lift_point, {wp, wp}, {1.0, 1.0}};
    const point gain_spline[] = {{0.0, 0.0}, {bp, bp}, gain_point};
    const point gamma_spline[] = {{0.0, 0.0}, {bp, bp}, {mid - gamma, mid}, {wp, wp}, {1.0, 1.0}};
    auto grade = [&](double c) {
        c = interpolate_constrained_cubic(c, lift_spline, true);
        c = interpolate_constrained_cubic(c, gain_spline, true);
        return interpolate_constrained_cubic(c, gamma_spline, true);
    };
    return {grade(v.x), grade(v.y), grade(v.z), v.w};
}

namespace {

// The weights are normalised to sum to 1. Row 0 holds each channel's lift, row 1 its offset and
// row 2 its gain. With lift 1, offset 0 and gain 1, every term equals c, so the colour is
// unchanged for any pivot.
colour mix_wheels(colour v, const matrix_rows& wheels, double ws, double wm, double wh, double pivot)
{
    const double sum = ws + wm + wh;
    ws /= sum;
    wm /= sum;
    wh /= sum;
    auto grade = [&](double c, double lift, double offset, double gain) {
        const double shadow = lift * (c + (1.0 - pivot)) + (pivot - lift);
        return shadow * ws + (c + offset) * wm + c * gain * wh;
    };
    return {grade(v.x, wheels[0].x, wheels[1].x, wheels[2].x),
            grade(v.y, wheels[0].y, wheels[1].y, wheels[2].y),
            grade(v.z, wheels[0].z, wheels[1].z, wheels[2].z), v.w};
}

}  // namespace

// Shadows get (l - 1)^2 and highlights l^2, both capped at 1; midtones get 1 - (2l - 1)^2, floored
// at 0. Example: l = 0.5 gives 0.25, 1 and 0.25, which normalise to 1/6, 2/3 and 1/6; l = 0 uses
// the shadow wheel alone.
colour apply_color_wheels(colour v, const matrix_rows& wheels)
{
    const double l = luma(v);
    const double ws = std::min(1.0, (l - 1.0) * (l - 1.0));
    const double wm = std::max(0.0, 1.0 - (2.0 * l - 1.0) * (2.0 * l - 1.0));
    const double wh = std::min(1.0, l * l);
    return mix_wheels(v, wheels, ws, wm, wh, 1.0);
}

// The weights come from fixed cubic splines over luma, and the pivot is 0.7. At luma 0 the knots
// give weights 1, 0 and 0, so only the shadow wheel acts there.
colour apply_color_wheels_log(colour v, const matrix_rows& wheels)
{
    static constexpr point shadow[] = {{0.0, 1.0}, {0.34, 0.292}, {0.868, 0.0}};
    static constexpr double shadow_m[] = {3.52378488, 3.52378488, 3.52378488};
    static constexpr point mid[] = {{0.0, 0.0}, {0.156, 0.144}, {0.312, 0.224}, {0.699, 0.079}, {1.0, 0.0}};
    static constexpr double mid_m[] = {-2.12255025, -2.12255025, -5.16633606, 1.59372878, 1.59372878};
    static constexpr point high[] = {{0.0, 0.0}, {0.472, 0.156}, {0.772, 0.744}};
    static constexpr double high_m[] = {4.22148037, 4.22148037, 4.22148037};
    const double l = luma(v);
    return mix_wheels(v, wheels, interpolate_cubic(l, shadow, shadow_m), interpolate_cubic(l, mid, mid_m),
                      interpolate_cubic(l, high, high_m), 0.7);
}

}  // namespace brellix_test::reference
