// The lookup and look-adjustment kernels on the OpenCL device against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <numbers>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// Edge length of the 3-D LUT, so film_lut holds 5³ = 125 texels.
constexpr unsigned lut_size = 5;
// Texel count of the 1-D and per-channel curve textures.
constexpr unsigned curve_size = 32;
// Texel count of the hue and weight textures read by the look kernels.
constexpr unsigned look_size = 64;

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

// A lattice that bends every channel and mixes a little of the others in.
ref::texture3d film_lut()
{
    // Texels go red fastest, then green, then blue: (i, j, k) sits at i + 5j + 25k.
    ref::texture3d lut{lut_size, {}};
    for (unsigned k = 0; k < lut_size; ++k)
        for (unsigned j = 0; j < lut_size; ++j)
            for (unsigned i = 0; i < lut_size; ++i) {
                // Lattice coordinates step by a quarter: 0, 0.25, 0.5, 0.75, 1.
                const double r = i / (lut_size - 1.0), g = j / (lut_size - 1.0), b = k / (lut_size - 1.0);
                lut.texels.push_back(to_float(ref::colour{r * r + 0.1 * g, 0.8 * g + 0.1 * std::sin(3 * b),
                                                          0.9 * std::sqrt(b) + 0.05 * r, 1.0}));
            }
    return lut;
}

double per_channel_curves(double u, int c)
{
    // Each channel reads its own curve (red squared, green square-rooted, blue a sine), so
    // channels swapped on the device show up; alpha reads a constant 1.
    switch (c) {
        case 0:
            return u * u;
        case 1:
            return std::sqrt(u);
        case 2:
            return 0.5 + 0.5 * std::sin(3 * u);
        default:
            return 1.0;
    }
}

double single_curve(double u, int)
{
    // Runs from -0.05 at u = 0 to 1.05 at u = 1, so results can leave [0, 1].
    return std::pow(u, 0.6) * 1.1 - 0.05;
}

// Curves read by hue are periodic, so hues either side of red read alike.
double look_weights(double u, int c)
{
    switch (c) {
        case 0:
            return 0.4 + 0.6 * u;  // by luma
        case 1:
            return 1.0 - 0.5 * u;  // by saturation
        case 2:
            return 0.3 + 0.2 * std::sin(two_pi * u);  // skin, by hue
        default:
            return 0.8 * u;  // saturation curve
    }
}

double hue_curves(double u, int c)
{
    switch (c) {
        case 0:
            return 0.3 * std::sin(two_pi * u);  // hue rotation in units of pi/2
        case 1:
            return 0.2 * std::cos(two_pi * u);  // saturation change
        case 2:
            return 0.5 + 0.4 * std::sin(two_pi * u);  // skin
        default:
            return 0.0;
    }
}

int pitch_of(const gpu::cl_buffer& f)
{
    // The kernels take the pitch as a signed int, so the buffer's pitch is narrowed here.
    return static_cast<int>(f.pitch);
}

pixel_case lut_3d(const char* name, double y_blend, double uv_blend, double blend)
{
    // Built once per case and captured by value, so the upload and the reference read the same
    // lattice.
    const auto lut = film_lut();
    return {name, 2e-5,
            [=](gpu::cl_buffer& f) {
                // Uploaded inside run; the typed launch runs to completion, so the texture
                // outlives its use.
                const auto texture = upload_lut(lut);
                launch::apply_3d_lut(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                     lut_size, static_cast<float>(y_blend), static_cast<float>(uv_blend),
                                     static_cast<float>(blend), texture);
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                // The blends go through to_float to match the float arguments the kernel receives.
                return ref::apply_3d_lut(v, lut_size, to_float(y_blend), to_float(uv_blend), to_float(blend),
                                         lut);
            }};
}

pixel_case saturation(const char* name, double s)
{
    return {name, 1e-5,
            [=](gpu::cl_buffer& f) {
                launch::apply_saturation(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                         static_cast<float>(s));
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                // The reference takes s rounded to float, as the kernel gets it; s = 0 is the row
                // that expects grey.
                return ref::apply_saturation(v, to_float(s));
            }};
}

std::vector<pixel_case> cases()
{
    // The textures are built once here and copied into each lambda that captures them by value.
    const auto rgb_curves = curve_texture(curve_size, per_channel_curves);
    const auto curve = curve_texture(curve_size, single_curve);
    const auto weights = curve_texture(look_size, look_weights);
    const auto hues = curve_texture(look_size, hue_curves);
    // A second image (seed 2) for the cases that read two buffers.
    const auto other = test_image(7, 5, 9, 2);
    // The 3-D rows vary y_blend, uv_blend and blend, from all 1 down to a blend of 0.
    return {
        lut_3d("Lut3dApplied", 1, 1, 1),
        lut_3d("Lut3dLumaOnly", 1, 0, 1),
        lut_3d("Lut3dBlended", 0.3, 0.7, 0.6),
        lut_3d("Lut3dBlendZeroKeepsThePixel", 1, 1, 0),
        {"Lut2dOneCurvePerChannel", 1e-5,
         [=](gpu::cl_buffer& f) {
             const auto texture = upload_table(rgb_curves);
             launch::apply_2d_lut(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                  curve_size, texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_2d_lut(v, curve_size, rgb_curves);
         }},
        {"Lut1dBlended", 1e-5,
         [=](gpu::cl_buffer& f) {
             const auto texture = upload_curve(curve);
             launch::apply_1d_lut(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                  curve_size, 0.4f, texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             // to_float(0.4) is the value the kernel receives as 0.4f.
             return ref::apply_1d_lut(v, curve_size, to_float(0.4), curve);
         }},
        {"RgbOffsetClampsToUnit", 1e-6,
         [](gpu::cl_buffer& f) {
             // On the test image's range [-0.3, 1.4], these offsets take many channels past 0 and
             // past 1, so the reference decides what happens there.
             launch::apply_rgb_offset(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                      0.1f, -0.2f, 0.3f);
         },
         [](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_rgb_offset(v, to_float(0.1), to_float(-0.2), to_float(0.3));
         }},
        {"RgbOffsetWithCurve", 2e-5,
         [=](gpu::cl_buffer& f) {
             const auto skin = upload_table(hues);
             const auto weight = upload_table(weights);
             launch::apply_rgb_offset_with_curve(cl(), dims_of(f), f, u32(f.width), u32(f.height),
                                                 pitch_of(f), false, 0.1f, 0.2f, -0.1f, look_size, skin,
                                                 weight);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_rgb_offset_with_curve(v, to_float(0.1), to_float(0.2), to_float(-0.1),
                                                     look_size, hues, weights);
         }},
        {"HueSaturationCurvesMeasureTheInputAndChangeTheOutput", 5e-5,
         [=](gpu::cl_buffer& f) {
             const auto input = upload(other);
             const auto curves = upload_table(hues);
             const auto weight = upload_table(weights);
             // The kernel measures other through input and writes f; the reference mirrors this,
             // measuring other.at(x, y) and changing q, the frame's pixel.
             launch::apply_hs_curves(cl(), dims_of(f), input, f, u32(f.width), u32(f.height), pitch_of(f),
                                     false, look_size, curves, weight);
         },
         [=](const ref::colour& q, std::size_t x, std::size_t y) {
             return ref::apply_hs_curves(other.at(x, y), q, look_size, hues, weights);
         }},
        {"Vibrance", 3e-5,
         [=](gpu::cl_buffer& f) {
             const auto weight = upload_table(weights);
             launch::apply_vibrance(cl(), dims_of(f), f, u32(f.width), u32(f.height), pitch_of(f), false,
                                    0.8f, look_size, weight);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_vibrance(v, to_float(0.8), look_size, weights);
         }},
        {"ImageBlendMixesAllFourChannels", 1e-6,
         [=](gpu::cl_buffer& f) {
             // b holds the second image; f is both the first input and the output.
             const auto b = upload(other);
             launch::apply_image_blend(cl(), dims_of(f), f, b, u32(f.width), u32(f.height), pitch_of(f),
                                       false, 0.3f);
         },
         [=](const ref::colour& a, std::size_t x, std::size_t y) {
             return ref::apply_image_blend(a, other.at(x, y), to_float(0.3));
         }},
        saturation("SaturationZeroGivesGrey", 0.0),
        saturation("SaturationRaised", 1.4),
    };
}

class LutLook : public ::testing::TestWithParam<pixel_case> {};

TEST_P(LutLook, MatchesTheReference)
{
    // Every row runs on the default test image: 7 × 5, pitch 9, seed 1.
    check_pixel_case(GetParam(), test_image());
}

// case_name names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Kernels, LutLook, ::testing::ValuesIn(cases()), case_name);

// Colours whose saturation denominator is negative have a negative saturation, which reads the
// first texel of the saturation curve (0): vibrance leaves them as they are. A denominator taken
// as +epsilon would read the last texel and change them.
TEST(LutLookVibrance, NegativeSaturationLeavesTheColour)
{
    const auto weights = curve_texture(look_size, look_weights);
    ref::image input(2, 1);
    // The two edge colours of test_image whose saturation denominator is negative, rounded to
    // float below.
    input.at(0, 0) = {-0.2, 0.1, -0.1, 1};
    input.at(1, 0) = {1.3, 0.9, 1.2, 1};
    for (ref::colour& c : input.pixels) c = to_float(c);
    auto frame = upload(input);
    const auto weight = upload_table(weights);
    launch::apply_vibrance(cl(), dims_of(frame), frame, u32(frame.width), u32(frame.height), pitch_of(frame),
                           false, 0.8f, look_size, weight);
    const ref::image output = download(frame);
    for (std::size_t x = 0; x < 2; ++x) {
        // The reference must give them back to within 1e-12, and the kernel to within float
        // rounding (1e-6).
        expect_colour_near(ref::apply_vibrance(input.at(x, 0), to_float(0.8), look_size, weights),
                           input.at(x, 0), 1e-12, "reference");
        expect_colour_near(output.at(x, 0), input.at(x, 0), 1e-6, "kernel");
    }
}

// Samplers turn a coordinate times the image's size into an int texel index. Overbright values
// (3e7 times a 64-texel LUT still fits an int, 1e8 does not) read the last texel and very
// negative ones the first, as the reference does; NaN reads as 0 does, never outside the image.
TEST(LutLookEdges, OverbrightNegativeAndNaNValuesReadTheEdgeTexels)
{
    const float largest = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ref::colour> finite = {
        {3e7, 1e8, 1e10, 1}, {1e10, largest, 3e7, 1}, {-1e10, -largest, -3e7, 1}, {0.5, 1e8, -1e8, 1}};
    // One pixel more than finite holds the NaN, which only the curves launch reads.
    ref::image input(finite.size() + 1, 1);
    for (std::size_t x = 0; x < finite.size(); ++x) input.at(x, 0) = finite[x];
    input.at(finite.size(), 0) = {nan, nan, nan, 1};
    const auto rgb_curves = curve_texture(curve_size, per_channel_curves);
    const auto lut = film_lut();
    // Both textures are uploaded once and serve the two launches below.
    const auto curves_texture = upload_table(rgb_curves);
    const auto lut_texture = upload_lut(lut);

    auto curved = upload(input);
    launch::apply_2d_lut(cl(), dims_of(curved), curved, u32(curved.width), u32(curved.height),
                         pitch_of(curved), false, curve_size, curves_texture);
    const ref::image curved_out = download(curved);
    // Film LUT colours alone (blend 1): the input's own part is 0 x the input.
    ref::image lut_input(finite.size(), 1);
    for (std::size_t x = 0; x < finite.size(); ++x)
        lut_input.at(x, 0) = {finite[x].x, finite[x].x, finite[x].x, 1};
    auto looked = upload(lut_input);
    launch::apply_3d_lut(cl(), dims_of(looked), looked, u32(looked.width), u32(looked.height),
                         pitch_of(looked), false, lut_size, 1.0f, 1.0f, 1.0f, lut_texture);
    const ref::image looked_out = download(looked);

    for (std::size_t x = 0; x < finite.size(); ++x) {
        const std::string at = "pixel " + std::to_string(x);
        // Each finite pixel is compared with the reference fed the same extremes.
        expect_colour_near(curved_out.at(x, 0), ref::apply_2d_lut(finite[x], curve_size, rgb_curves), 1e-5,
                           "curves, " + at);
        expect_colour_near(looked_out.at(x, 0), ref::apply_3d_lut(lut_input.at(x, 0), lut_size, 1, 1, 1, lut),
                           2e-5, "film LUT, " + at);
    }
    // The NaN pixel must match the reference for black (0, 0, 0) with alpha 1.
    expect_colour_near(curved_out.at(finite.size(), 0),
                       ref::apply_2d_lut({0, 0, 0, 1}, curve_size, rgb_curves), 1e-5, "curves, NaN");
}

}  // namespace
}  // namespace brellix_test
