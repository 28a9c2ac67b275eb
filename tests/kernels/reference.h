// Plain C++ reference of the image-processing kernels, in double precision.
//
// Each function computes what one kernel does to one pixel (or to one image for the kernels that
// look at more than their own pixel), including the texture reads: the lattice mapping,
// clamp-to-edge or clamp-to-border addressing and linear or nearest filtering as the OpenCL
// samplers define them. Tests compare the kernels on the OpenCL device against these functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brellix_test::reference {

// One pixel or texel: (x, y, z, w) = (red, green, blue, alpha).
struct colour {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

colour operator+(colour a, colour b);
colour operator-(colour a, colour b);
colour operator*(colour a, double s);
colour operator*(double s, colour a);

struct point {
    double x = 0.0, y = 0.0;
};

// An image of pixels with a row pitch in pixels; pixel (x, y) is element y * pitch + x.
struct image {
    std::size_t width = 0, height = 0, pitch = 0;
    std::vector<colour> pixels;

    image() = default;
    image(std::size_t w, std::size_t h, std::size_t row_pitch = 0);
    colour& at(std::size_t x, std::size_t y) { return pixels[y * pitch + x]; }
    const colour& at(std::size_t x, std::size_t y) const { return pixels[y * pitch + x]; }
};

// u = v * (size - 1) / size + 1 / (2 * size): v = 0 and v = 1 land on the first and last texel
// centres of a lookup texture of `size` texels.
double lattice(double v, double size);

// Textures as the samplers see them. Normalised reads use linear filtering with clamp-to-edge
// addressing; texel reads at pixel coordinates use clamp-to-border (border colour 0).
struct texture1d {
    std::vector<colour> texels;
    colour sample(double u) const;
};

struct texture2d {
    std::size_t width = 0, height = 0;
    std::vector<colour> texels;

    colour texel(std::size_t x, std::size_t y) const { return texels[y * width + x]; }
    // Linear filtering at normalised coordinates, clamp to edge.
    colour sample(double u, double v) const;
    // Nearest filtering at pixel coordinates, clamp to border: outside reads 0.
    colour texel_or_border(double x, double y) const;
    // Linear filtering at pixel coordinates, clamp to border.
    colour sample_pixel_linear_border(double x, double y) const;
};

struct texture3d {
    std::size_t size = 0;        // texels per axis
    std::vector<colour> texels;  // x fastest, then y, then z
    colour sample(double u, double v, double w) const;
};

// An 8-bit RGBA integer image (the grain map), texels x fastest.
struct grain_map {
    std::size_t width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 4>> texels;
};

using matrix_rows = std::array<colour, 3>;

// ---- colour management -------------------------------------------------------------------
constexpr int limited = 0;
constexpr int full = 1;
constexpr double cineon_black_offset = 0.010797751623294;

double remap(double value, double low1, double high1, double low2, double high2);
std::size_t binary_search_local(double value, std::span<const point> points);
double interpolate_linear_spline(double v, std::span<const point> points, bool extrapolate);
double apply_transfer_function_tex(double v, double min, double mid, double max, unsigned size,
                                   const texture1d& tex);
double linear_to_cineon(double v);
double cineon_to_linear(double v);

colour convert_data_range(colour v, unsigned src, unsigned tgt);
colour apply_transfer_function(colour v, colour left_bounds, double mid, colour right_bounds,
                               unsigned texture_size, const texture1d& tex);
colour apply_matrix(colour v, const matrix_rows& m);
colour apply_chromatic_adaptation(colour v, const matrix_rows& m);
colour lin_to_cin(colour v);
colour cin_to_lin(colour v);
colour apply_exposure(colour v, double lin_exposure, double max_linear);

// ---- lookups and look adjustments --------------------------------------------------------
constexpr double luma_r = 0.2126, luma_g = 0.7152, luma_b = 0.0722;

double luma(colour v);
colour saturate(colour v, double s);
colour rgb_to_yuv(colour v);
colour yuv_to_rgb(colour v);
colour rgb_to_hsl(colour v);
colour rotate_hue(colour v, double angle);

colour apply_3d_lut(colour v, unsigned size, double y_blend, double uv_blend, double blend,
                    const texture3d& lut);
colour apply_2d_lut(colour v, unsigned size, const texture1d& tex);
colour apply_1d_lut(colour v, unsigned size, double blend, const texture1d& tex);
colour apply_rgb_offset(colour v, double red, double green, double blue);
colour apply_rgb_offset_with_curve(colour v, double red, double green, double blue, unsigned size,
                                   const texture1d& skin, const texture1d& weights);
colour apply_hs_curves(colour in, colour out, unsigned size, const texture1d& curves,
                       const texture1d& weights);
colour apply_vibrance(colour v, double vibrance_inc, unsigned size, const texture1d& weights);
colour apply_image_blend(colour a, colour b, double blend);
colour apply_saturation(colour v, double saturation);

// ---- grain -----------------------------------------------------------------------------
colour apply_grain(colour p, std::size_t x, std::size_t y, double grain_amount, double sat_amount,
                   unsigned g_col_offset, unsigned g_row_offset, const grain_map& map,
                   const texture1d& grain_curve);

// ---- halation, blur, transpose -----------------------------------------------------------
colour buffer_to_hal_texture(colour v, int size, const texture1d& curve);
texture2d resize_texture_bicubic(unsigned dst_width, unsigned dst_height, float ratio,
                                 const texture2d& source);
texture2d hal_accumulate_tex(unsigned width, unsigned height, double radius_norm, double rotation,
                             double green, const texture1d& curves, const texture2d& input);
colour hal_blend_tex(colour img, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                     bool is_log, bool debug, double strength, double brightness, double saturation,
                     bool view_map, const texture1d& curves, const texture2d& halation);

struct gaussian_coefficients {
    double b1, b2, a0, a1, a2, a3, coefp, coefn;
};
// The coefficients the render pipeline passes for an image side and a sigma.
gaussian_coefficients make_gaussian_coefficients(int side, double sigma);
// One column pass over every column of src (pitch_in) into dst (pitch_out).
void recursive_gaussian(const image& src, image& dst, const gaussian_coefficients& c);
// The whole buffer blur: column pass, transpose, column pass, transpose back.
image gaussian_blur(const image& src, const gaussian_coefficients& c);
image transpose(const image& src);

// The recursive Gaussian texture passes over the columns (vertical) or rows of `in`, reading
// each input texel (x, y) through `read`. The causal pass writes its result; the anti-causal
// pass adds its result to `out` read at the same texel.
using texel_reader = colour (*)(const texture2d& texture, long x, long y);
texture2d recursive_gaussian_tex_causal(const texture2d& in, bool vertical, const gaussian_coefficients& c,
                                        texel_reader read);
texture2d recursive_gaussian_tex_anticausal(const texture2d& in, const texture2d& out, bool vertical,
                                            const gaussian_coefficients& c, texel_reader read);

// ---- grading ---------------------------------------------------------------------------
double curve_with_end_lines(double v, unsigned size, const texture1d& tex, int channel);
double evaluate_slope(std::size_t i, std::span<const point> p);
double interpolate_constrained_cubic(double x, std::span<const point> p, bool extrapolate);
double interpolate_cubic(double v, std::span<const point> p, std::span<const double> second);

colour apply_yrgb_curve(colour v, unsigned size, const texture1d& tex);
colour apply_rgb_curves(colour v, unsigned size, const texture1d& tex);
colour apply_levels(colour v, double black, double mid, double white);
colour apply_lift_gamma_gain(colour v, double black_point, double white_point, double lift, double gamma,
                             double gain);
colour apply_color_wheels(colour v, const matrix_rows& wheels);
colour apply_color_wheels_log(colour v, const matrix_rows& wheels);

}  // namespace brellix_test::reference
