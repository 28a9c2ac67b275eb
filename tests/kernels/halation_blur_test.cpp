// The halation, blur and transpose kernels on the OpenCL device against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <kernel_library/halation_planes.h>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

constexpr unsigned curve_size = 64;

// Input response (x), blend falloff by luma (y) and output compression (z).
double halation_curves(double u, int c)
{
    switch (c) {
        case 0:
            return u * u;
        case 1:
            return 1.0 - 0.5 * u;
        case 2:
            return 0.9 * (1.0 - std::exp(-3.0 * u));
        default:
            return 1.0;
    }
}

double exposure_curve(double u, int)
{
    return u + 0.15;
}

// Colour channels in [low, high), alpha in [0, 1).
ref::texture2d random_texture(std::size_t width, std::size_t height, double low, double high, unsigned seed)
{
    ref::texture2d t{width, height, {}};
    sequence random(seed);
    for (std::size_t i = 0; i < width * height; ++i)
        t.texels.push_back(
            {random.next(low, high), random.next(low, high), random.next(low, high), random.next(0, 1)});
    return t;
}

void expect_texture_near(const ref::texture2d& actual, const ref::texture2d& expected, double tolerance,
                         const std::string& what)
{
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ref::image a(actual.width, actual.height), e(expected.width, expected.height);
    a.pixels = actual.texels;
    e.pixels = expected.texels;
    expect_image_near(a, e, tolerance, what);
}

// ---------------------------------------------------------------- halation

TEST(Halation, CaptureThroughTheExposureCurve)
{
    const auto input = test_image();
    const auto curve = curve_texture(curve_size, exposure_curve);
    const auto frame = upload(input);
    const auto texture = upload_curve(curve);
    auto out = make_work_image(input.width, input.height);
    launch::buffer_to_hal_texture(cl(), dims_of(input), frame, 7u, 5u, 9, false, i32(curve_size), texture,
                                  out);
    ref::texture2d expected{input.width, input.height, {}};
    for (std::size_t y = 0; y < input.height; ++y)
        for (std::size_t x = 0; x < input.width; ++x)
            expected.texels.push_back(ref::buffer_to_hal_texture(input.at(x, y), curve_size, curve));
    expect_texture_near(download(out), expected, 1e-5, "halation capture");
}

struct resize_case {
    const char* name;
    unsigned dst_width, dst_height;
    float ratio;
};

class Resize : public ::testing::TestWithParam<resize_case> {};

TEST_P(Resize, MatchesTheReference)
{
    const auto& c = GetParam();
    const auto source = random_texture(9, 7, -0.2, 1.2, 3);
    const auto in = upload_work_image(source);
    auto out = make_work_image(c.dst_width, c.dst_height);
    launch::resize_texture_bicubic(cl(), {c.dst_width, c.dst_height}, c.dst_width, c.dst_height, c.ratio, in,
                                   out);
    expect_texture_near(
        download(out), ref::resize_texture_bicubic(c.dst_width, c.dst_height, c.ratio, source), 2e-5, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, Resize,
    ::testing::Values(resize_case{"SameSize", 9, 7, 1.0f}, resize_case{"Double", 18, 14, 2.0f},
                      resize_case{"Half", 4, 3, 0.5f}, resize_case{"ThreeQuarters", 6, 5, 0.75f}),
    [](const ::testing::TestParamInfo<resize_case>& row) { return std::string(row.param.name); });

TEST(Halation, ResizeAtRatioOneReproducesTheSource)
{
    const auto source = random_texture(9, 7, 0.0, 1.0, 4);
    const auto in = upload_work_image(source);
    auto out = make_work_image(9, 7);
    launch::resize_texture_bicubic(cl(), {9, 7}, 9u, 7u, 1.0f, in, out);
    // 0.0005 texel before each texel centre: the cubic's slope times that at most.
    expect_texture_near(download(out), source, 5e-3, "ratio 1");
}

TEST(Halation, AccumulationOverTheDisc)
{
    const auto input = random_texture(12, 10, -0.2, 1.2, 5);
    const auto curves = curve_texture(curve_size, halation_curves);
    const auto in = upload_work_image(input);
    const auto curves_texture = upload_table(curves);
    for (const float radius : {0.017f, 0.05f}) {
        auto out = make_work_image(8, 6);
        launch::hal_accumulate_tex(cl(), {8, 6}, 8u, 6u, radius, 0.4f, 0.8f, curves_texture, in, out);
        expect_texture_near(
            download(out), ref::hal_accumulate_tex(8, 6, radius, to_float(0.4), to_float(0.8), curves, input),
            5e-5, "radius " + std::to_string(radius));
    }
}

// The accumulation from the planes buffer (the form CPU devices run), for proxies of the run's
// width and around it and for the narrowest and widest discs, against the reference and the
// texture form over the same proxy. The planes are laid out as the host lays them out
// (halation_planes_for), padded for the kernel's own disc, and followed by a guard of sentinels
// that the input curve maps to its top: a disc reaching past the padding reads the next plane or
// the guard instead of the proxy's edge, and the sums leave the reference (or, above a plane,
// outside the buffer). After the run every float past the planes still holds its sentinel: a
// write there is a write past the host's work buffer.
struct planes_case {
    const char* name;
    unsigned width, height;
    float radius, rotation, green;
    // Scales the tolerances: the widest disc's million taps are summed in single precision.
    double tolerance_scale = 1.0;
};

class AccumulationFromPlanes : public ::testing::TestWithParam<planes_case> {};

TEST_P(AccumulationFromPlanes, MatchesTheReferenceAndTheTextureForm)
{
    const auto& c = GetParam();
    const auto input = random_texture(c.width, c.height, -0.2, 1.2, 7);
    const auto curves = curve_texture(curve_size, halation_curves);
    const auto in = upload_work_image(input);
    const auto curves_texture = upload_table(curves);
    const auto planes = BrellixCore::kernels::halation_planes_for(c.width, c.height, c.radius, curve_size);
    ASSERT_TRUE(planes);
    ref::image planes_and_guard(planes->float4s() + planes->row * planes->rows, 1);
    for (auto& v : planes_and_guard.pixels) v = {1e6, 1e6, 1e6, 1e6};
    const auto buffer = upload(planes_and_guard);
    launch::hal_input_curve_to_planes(cl(), {planes->curve_texels}, buffer, u32(curve_size), curves_texture);
    launch::hal_proxy_planes(cl(), planes->plane_dims(), buffer, u32(c.width), u32(c.height), u32(curve_size),
                             u32(planes->pad), u32(planes->row), in);
    auto out = make_work_image(c.width, c.height);
    launch::hal_accumulate_planes(cl(),
                                  BrellixCore::kernels::halation_planes::accumulate_dims(c.width, c.height),
                                  u32(c.width), u32(c.height), c.radius, c.rotation, c.green, curves_texture,
                                  buffer, u32(curve_size), u32(planes->pad), u32(planes->row), out);
    const auto from_planes = download(out);
    const ref::image after = download(buffer);
    std::size_t overwritten = 0;
    for (std::size_t f = planes->floats(); f < 4 * after.pixels.size(); ++f) {
        const ref::colour& p = after.pixels[f / 4];
        const double sentinel[] = {p.x, p.y, p.z, p.w};
        if (sentinel[f % 4] != 1e6) ++overwritten;
    }
    EXPECT_EQ(overwritten, 0u) << "floats written past the planes";
    expect_texture_near(
        from_planes, ref::hal_accumulate_tex(c.width, c.height, c.radius, c.rotation, c.green, curves, input),
        5e-5 * c.tolerance_scale, "reference");

    auto texture_form = make_work_image(c.width, c.height);
    launch::hal_accumulate_tex(cl(), {c.width, c.height}, u32(c.width), u32(c.height), c.radius, c.rotation,
                               c.green, curves_texture, in, texture_form);
    expect_texture_near(from_planes, download(texture_form), 1e-5 * c.tolerance_scale, "texture form");
}

// 0.00323 is the default spread, 0.0017 the narrowest (Spread 0), 0.017 the widest (100) and 1
// the widest disc the planes take (a disc of the proxy's larger side).
INSTANTIATE_TEST_SUITE_P(
    Kernels, AccumulationFromPlanes,
    ::testing::Values(planes_case{"DefaultSpread", 37, 21, 0.00323f, 0.0f, 1.0f},
                      planes_case{"NarrowestSpread", 37, 21, 0.0017f, 0.0f, 1.0f},
                      planes_case{"WidestSpread", 37, 21, 0.017f, 0.0f, 1.0f},
                      planes_case{"WidestDiscThePlanesTake", 3, 2, 1.0f, 0.0f, 1.0f, 10.0},
                      planes_case{"OnePixel", 1, 1, 0.017f, 0.0f, 1.0f},
                      planes_case{"TwoByTwo", 2, 2, 0.00323f, 0.0f, 1.0f},
                      planes_case{"OneRun", 16, 3, 0.05f, 0.0f, 1.0f},
                      planes_case{"OddWithRotationAndGreen", 17, 9, 0.017f, 0.4f, 0.8f},
                      planes_case{"TallWithRotationAndGreen", 5, 33, 0.00323f, -1.1f, 1.3f}),
    [](const ::testing::TestParamInfo<planes_case>& row) { return std::string(row.param.name); });

struct blend_settings {
    bool is_log = false, debug = false;
    double strength = 0.7, brightness = 0.6, saturation = 1.3;
    bool view_map = false;
};

pixel_case blend(const char* name, blend_settings s)
{
    const auto halation = random_texture(5, 4, 0.0, 0.8, 6);
    const auto curves = curve_texture(curve_size, halation_curves);
    return {name, 2e-5,
            [=](gpu::cl_buffer& f) {
                const auto hal = upload_work_image(halation);
                const auto curves_texture = upload_table(curves);
                launch::hal_blend_tex(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                      s.is_log, s.debug, static_cast<float>(s.strength),
                                      static_cast<float>(s.brightness), static_cast<float>(s.saturation),
                                      s.view_map, curves_texture, hal);
            },
            [=](const ref::colour& v, std::size_t x, std::size_t y) {
                return ref::hal_blend_tex(v, x, y, 7, 5, s.is_log, s.debug, to_float(s.strength),
                                          to_float(s.brightness), to_float(s.saturation), s.view_map, curves,
                                          halation);
            }};
}

class HalationBlend : public ::testing::TestWithParam<pixel_case> {};

TEST_P(HalationBlend, MatchesTheReference)
{
    check_pixel_case(GetParam(), test_image());
}

INSTANTIATE_TEST_SUITE_P(Kernels, HalationBlend,
                         ::testing::Values(blend("Blended", {}),
                                           blend("NoStrengthFullBrightness",
                                                 {.strength = 0, .brightness = 1}),
                                           blend("DebugShowsTheHalation", {.debug = true}),
                                           blend("ViewMapOverGrey", {.view_map = true}),
                                           blend("ViewMapOverGreyLog", {.is_log = true, .view_map = true})),
                         case_name);

// ---------------------------------------------------------------- recursive Gaussian, transpose

struct float_coefficients {
    float b1, b2, a0, a1, a2, a3, coefp, coefn;
};

float_coefficients coefficients_for(int side, double sigma)
{
    const auto c = ref::make_gaussian_coefficients(side, sigma);
    return {static_cast<float>(c.b1),    static_cast<float>(c.b2),   static_cast<float>(c.a0),
            static_cast<float>(c.a1),    static_cast<float>(c.a2),   static_cast<float>(c.a3),
            static_cast<float>(c.coefp), static_cast<float>(c.coefn)};
}

ref::gaussian_coefficients as_reference(const float_coefficients& c)
{
    return {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn};
}

// Launches the column pass with global size {columns} or {columns, rows}.
template <std::size_t N>
void column_pass(const std::array<std::size_t, N>& global, const gpu::cl_buffer& src,
                 const gpu::cl_buffer& dst, std::uint64_t width, std::uint64_t height, int pitch_in,
                 int pitch_out, const float_coefficients& c)
{
    gpu::execute(cl().cl_queue(), cl().kernel("recursive_gaussian"), global, src, dst, width, height,
                 pitch_in, pitch_out, c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn, false);
    cl().finish();
}

void transpose(const gpu::cl_buffer& in, const gpu::cl_buffer& out, std::uint64_t width, std::uint64_t height,
               int in_pitch, int out_pitch, std::size_t tile)
{
    auto round_up = [tile](std::uint64_t n) {
        return (n + tile - 1) / tile * tile;
    };
    launch::transpose(cl(), gpu::work_groups_2d{{round_up(width), round_up(height)}, {tile, tile}}, in, out,
                      u32(width), u32(height), in_pitch, out_pitch, false,
                      gpu::local_memory{tile * (tile + 1) * 16});
}

// The region width x height of `actual` replaced by the reference; the rest stays as it is.
ref::image with_region(const ref::image& actual, const ref::image& region)
{
    ref::image out = actual;
    for (std::size_t y = 0; y < region.height; ++y)
        for (std::size_t x = 0; x < region.width; ++x) out.at(x, y) = region.at(x, y);
    return out;
}

TEST(RecursiveGaussian, ColumnPassMatchesTheRecursionInOneAndTwoDimensionalLaunches)
{
    const auto input = test_image(13, 9, 16, 7);
    const auto c = coefficients_for(13, 100.0);
    ref::image expected(13, 9, 14);
    ref::recursive_gaussian(input, expected, as_reference(c));
    const auto src = upload(input);
    for (const bool two_dimensional : {false, true}) {
        auto dst = upload(ref::image(13, 9, 14));
        if (two_dimensional)
            column_pass(std::array<std::size_t, 2>{13, 4}, src, dst, 13, 9, 16, 14, c);
        else
            column_pass(std::array<std::size_t, 1>{13}, src, dst, 13, 9, 16, 14, c);
        const auto out = download(dst);
        expect_image_near(out, with_region(out, expected), 1e-5,
                          two_dimensional ? "2-D launch" : "1-D launch");
    }
}

TEST(RecursiveGaussian, ConstantColumnStaysConstantAtBothEnds)
{
    ref::image constant(3, 11);
    for (auto& p : constant.pixels) p = {0.25, 1.5, -0.5, 1.0};
    const auto c = coefficients_for(11, 60.0);
    const auto src = upload(constant);
    auto dst = upload(ref::image(3, 11));
    column_pass(std::array<std::size_t, 1>{3}, src, dst, 3, 11, 3, 3, c);
    const double gain = (c.a0 + c.a1 + c.a2 + c.a3) / (1.0 + c.b1 + c.b2);
    for (const auto& p : download(dst).pixels)
        expect_colour_near(p, ref::colour{0.25 * gain, 1.5 * gain, -0.5 * gain, gain}, 1e-5,
                           "constant column");
}

TEST(Transpose, WritesExactlyTheTransposedElementsAndTwiceRestores)
{
    const auto input = test_image(13, 7, 15, 8);
    const auto src = upload(input);
    for (const std::size_t tile : {1u, 4u, 5u, 16u}) {
        // Output: 7 columns, 13 rows, packed with pitch 7, inside a larger buffer of sentinels.
        ref::image sentinel(7, 14, 7);
        for (auto& p : sentinel.pixels) p = {-9, -9, -9, -9};
        auto transposed = upload(sentinel);
        transpose(src, transposed, 13, 7, 15, 7, tile);
        ref::image expected = sentinel;
        for (std::size_t y = 0; y < 7; ++y)
            for (std::size_t x = 0; x < 13; ++x) expected.at(y, x) = input.at(x, y);
        expect_image_near(download(transposed), expected, 0.0, "tile " + std::to_string(tile));

        auto back = upload(ref::image(13, 7, 15));
        transpose(transposed, back, 7, 13, 7, 15, tile);
        const auto restored = download(back);
        expect_image_near(restored, with_region(restored, input), 0.0, "back, tile " + std::to_string(tile));
    }
}

// The blur as the render pipeline runs it: column pass, transpose, column pass over the
// transposed image, transpose back. The result matches the recursion and does not depend on the
// tile size of the transpose.
TEST(RecursiveGaussian, BufferBlurMatchesTheReferenceForEveryTileSize)
{
    const std::size_t w = 13, h = 9, pitch = 16;
    const auto input = test_image(w, h, pitch, 9);
    const auto c = coefficients_for(static_cast<int>(std::max(w, h)), 100.0);
    const auto expected = ref::gaussian_blur(input, as_reference(c));
    std::vector<cl_float4> first;
    for (const std::size_t tile : {1u, 3u, 8u, 16u}) {
        auto image = upload(input);
        auto scratch = upload(ref::image(16, 16));
        column_pass(std::array<std::size_t, 1>{w}, image, scratch, w, h, pitch, 16, c);
        transpose(scratch, image, w, h, 16, static_cast<int>(h), tile);
        column_pass(std::array<std::size_t, 1>{h}, image, scratch, h, w, static_cast<int>(h),
                    static_cast<int>(h), c);
        transpose(scratch, image, h, w, static_cast<int>(h), pitch, tile);
        const auto out = download(image);
        expect_image_near(out, with_region(out, expected), 1e-5, "tile " + std::to_string(tile));

        std::vector<cl_float4> bits(pitch * h);
        gpu::read(cl().cl_queue(), image, bits.data());
        if (first.empty()) first = bits;
        for (std::size_t y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(&bits[y * pitch], &first[y * pitch], w * sizeof(cl_float4)), 0)
                << "row " << y << " differs with tile " << tile;
    }
}

// The texture passes are started on CUDA only, where they read texel (x, y) exactly; their
// OpenCL form reads at the pixel coordinates (x, y) through the blur samplers (linear, border
// 0). Both share the recursion, which this checks on the OpenCL form.
ref::colour read_through_blur_sampler(const ref::texture2d& texture, long x, long y)
{
    return texture.sample_pixel_linear_border(static_cast<double>(x), static_cast<double>(y));
}

TEST(RecursiveGaussian, TexturePassesRunTheRecursionAlongColumnsAndRows)
{
    const auto input = random_texture(6, 5, -0.2, 1.2, 10);
    const auto c = coefficients_for(6, 200.0);
    const auto rc = as_reference(c);
    const auto in = upload_work_image(input);
    for (const bool vertical : {true, false}) {
        auto causal = make_work_image(6, 5);
        auto sum = make_work_image(6, 5);
        const auto& pass1 = vertical ? launch::recursive_gaussian_vertical_pass1
                                     : launch::recursive_gaussian_horizontal_pass1;
        const auto& pass2 = vertical ? launch::recursive_gaussian_vertical_pass2
                                     : launch::recursive_gaussian_horizontal_pass2;
        const std::array<std::size_t, 1> lines{vertical ? 6u : 5u};
        pass1(cl(), lines, 6u, 5u, c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn, in, in, causal);
        pass2(cl(), lines, 6u, 5u, c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn, in, causal, sum);
        const auto expected_causal =
            ref::recursive_gaussian_tex_causal(input, vertical, rc, read_through_blur_sampler);
        const auto causal_out = download(causal);
        expect_texture_near(causal_out, expected_causal, 1e-5,
                            vertical ? "vertical pass 1" : "horizontal pass 1");
        expect_texture_near(download(sum),
                            ref::recursive_gaussian_tex_anticausal(input, causal_out, vertical, rc,
                                                                   read_through_blur_sampler),
                            1e-5, vertical ? "vertical pass 2" : "horizontal pass 2");
    }
}

}  // namespace
}  // namespace brellix_test
