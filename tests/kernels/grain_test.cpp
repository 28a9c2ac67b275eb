// The grain kernel on the OpenCL device against the reference.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

// A 5 x 3 map, so the repetition differs along the two axes.
ref::grain_map grain()
{
    ref::grain_map map{5, 3, {}};
    sequence random(11);
    for (std::size_t i = 0; i < map.width * map.height; ++i)
        map.texels.push_back({static_cast<std::uint8_t>(random.next(0, 256)),
                              static_cast<std::uint8_t>(random.next(0, 256)),
                              static_cast<std::uint8_t>(random.next(0, 256)), 255});
    return map;
}

// A response rising to a peak in the mid-tones, as the render pipeline's 256 samples.
double response(double u, int)
{
    return 0.2 + 0.8 * std::sin(3.0 * u) * std::exp(-u);
}

double zero_response(double, int)
{
    return 0.0;
}

struct grain_settings {
    double amount, saturation;
    unsigned col_offset, row_offset;
    double (*curve)(double, int) = response;
};

pixel_case grain_case(const char* name, grain_settings s)
{
    const auto map = grain();
    const auto curve = curve_texture(256, s.curve);
    return {name, 2e-5,
            [=](gpu::cl_buffer& f) {
                const auto map_image = upload_grain_map(map);
                const auto curve_image = upload_curve(curve);
                launch::apply_grain(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                    static_cast<float>(s.amount), static_cast<float>(s.saturation),
                                    u32(map.width), u32(map.height), s.col_offset, s.row_offset, map_image,
                                    curve_image);
            },
            [=](const ref::colour& v, std::size_t x, std::size_t y) {
                return ref::apply_grain(v, x, y, to_float(s.amount), to_float(s.saturation), s.col_offset,
                                        s.row_offset, map, curve);
            }};
}

std::vector<pixel_case> cases()
{
    return {
        grain_case("ColouredGrain", {0.5, 1.0, 0, 0}),
        grain_case("ColourlessGrainWithOffsets", {1.0, 0.0, 3, 1}),
        grain_case("OffsetsWrapInUnsignedArithmetic", {0.7, 0.6, 4294967294u, 4294967295u}),
        grain_case("NoAmountLeavesThePixel", {0.0, 1.0, 2, 2}),
        grain_case("NoResponseLeavesThePixel", {0.8, 1.0, 1, 0, zero_response}),
    };
}

class Grain : public ::testing::TestWithParam<pixel_case> {};

TEST_P(Grain, MatchesTheReference)
{
    check_pixel_case(GetParam(), test_image());
}

INSTANTIATE_TEST_SUITE_P(Kernels, Grain, ::testing::ValuesIn(cases()), case_name);

// A grain map without texels is never divided by: the frame stays as it was.
TEST(GrainEdges, EmptyGrainMapLeavesTheFrame)
{
    const auto input = test_image();
    auto frame = upload(input);
    const auto map = upload_grain_map(grain());
    const auto curve = upload_curve(curve_texture(256, response));
    for (const auto& [w, h] : {std::pair{0u, 3u}, std::pair{5u, 0u}}) {
        launch::apply_grain(cl(), dims_of(frame), frame, u32(frame.width), u32(frame.height),
                            i32(frame.pitch), false, 1.0f, 1.0f, w, h, 0u, 0u, map, curve);
        expect_image_near(download(frame), input, 0.0, "empty grain map");
    }
}

}  // namespace
}  // namespace brellix_test
