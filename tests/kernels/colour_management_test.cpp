// The colour-management kernels on the OpenCL device against the reference.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

// Number of curve samples, given both to curve_texture and to the kernel's size argument.
constexpr std::size_t curve_size = 64;

// The int parameter is ignored, so every channel gets the same curve; u = 1 gives 1.3, above [0,
// 1].
double transfer_curve(double u, int)
{
    return 1.3 * std::pow(u, 1.7);
}

// Rows sum to (1.1, 1.0, 0.9); the fourth row is never read.
const std::vector<ref::colour> matrix_rows = {
    {1.2, -0.1, 0.0, 7.0}, {0.05, 0.9, 0.05, 7.0}, {-0.1, 0.1, 0.9, 7.0}, {0.5, 0.5, 0.5, 0.5}};

// Only the first three rows reach the reference, while the kernel is given all four through
// upload_rows.
ref::matrix_rows reference_matrix()
{
    return {to_float(matrix_rows[0]), to_float(matrix_rows[1]), to_float(matrix_rows[2])};
}

// Narrows each double to float for the kernel's float4 argument.
BrellixCore::kernels::float4_argument float4_of(double x, double y, double z, double w)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

// Pairs the kernel launch on a buffer with the per-pixel reference value, compared within 1e-6;
// the lambdas copy src and tgt because the case outlives this call. Unlike the other kernels here,
// this one is given its pitch through u32.
pixel_case data_range(const char* name, unsigned src, unsigned tgt)
{
    return {name, 1e-6,
            [=](gpu::cl_buffer& f) {
                launch::convert_data_range(cl(), dims_of(f), f, u32(f.width), u32(f.height), u32(f.pitch),
                                           false, src, tgt);
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return ref::convert_data_range(v, src, tgt);
            }};
}

pixel_case exposure(const char* name, double gain, double max_linear)
{
    return {name, 1e-6,
            [=](gpu::cl_buffer& f) {
                launch::apply_exposure(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                       static_cast<float>(gain), static_cast<float>(max_linear));
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return ref::apply_exposure(v, gain, max_linear);
            }};
}

// Kernel is a launch entry such as launch::apply_matrix, called like a function with the row's
// arguments and the uploaded matrix last.
template <class Kernel>
pixel_case with_matrix(const char* name, const Kernel& kernel,
                       ref::colour (*expected)(ref::colour, const ref::matrix_rows&))
{
    return {name, 1e-6,
            [=](gpu::cl_buffer& f) {
                // Uploaded anew on every run of the case and kept in scope until the launch call
                // returns.
                const auto matrix = upload_rows(matrix_rows);
                kernel(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false, matrix);
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return expected(v, reference_matrix());
            }};
}

std::vector<pixel_case> cases()
{
    // Built once and copied into each transfer-function lambda, so kernel and reference sample the
    // same curve.
    const auto curve = curve_texture(curve_size, transfer_curve);
    // The curve's first and last two points; the texture covers [0, 1] with its middle at 0.4.
    const ref::colour left{0.0, 0.0, 0.02, 0.003}, right{0.98, 1.25, 1.0, 1.3};
    const double mid = 0.4;
    return {
        data_range("FullToLimited", ref::full, ref::limited),
        data_range("LimitedToFull", ref::limited, ref::full),
        data_range("FullToFullLeavesThePixel", ref::full, ref::full),
        data_range("UnknownIdLeavesThePixel", 7, ref::limited),
        {"TransferFunctionReadsTheSplitTextureAndExtendsItsEnds", 2e-5,
         [=](gpu::cl_buffer& f) {
             // Uploaded inside the launch lambda, so each run gets its own texture.
             const auto texture = upload_curve(curve);
             launch::apply_transfer_function(
                 cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                 float4_of(left.x, left.y, left.z, left.w), static_cast<float>(mid),
                 float4_of(right.x, right.y, right.z, right.w), u32(curve_size), texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             // The reference takes the endpoints and the middle through to_float, while the kernel
             // is given float values.
             return ref::apply_transfer_function(v, to_float(left), to_float(mid), to_float(right),
                                                 curve_size, curve);
         }},
        {"TransferFunctionWithEqualEndPointsTakesTheNeighbouringValue", 2e-5,
         [=](gpu::cl_buffer& f) {
             const auto texture = upload_curve(curve);
             launch::apply_transfer_function(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch),
                                             false, float4_of(0.0, 0.1, 0.0, 0.2), static_cast<float>(mid),
                                             float4_of(1.0, 1.3, 1.0, 1.4), u32(curve_size), texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             // Here the reference takes the endpoint values as written, and the kernel the same
             // values as float.
             return ref::apply_transfer_function(v, {0.0, 0.1, 0.0, 0.2}, to_float(mid), {1.0, 1.3, 1.0, 1.4},
                                                 curve_size, curve);
         }},
        with_matrix("MatrixMixesTheChannels", launch::apply_matrix, ref::apply_matrix),
        with_matrix("ChromaticAdaptationScalesByRowSums", launch::apply_chromatic_adaptation,
                    ref::apply_chromatic_adaptation),
        {"LinearToCineon", 1e-5,
         [](gpu::cl_buffer& f) {
             launch::lin_to_cin(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false);
         },
         [](const ref::colour& v, std::size_t, std::size_t) {
             return ref::lin_to_cin(v);
         }},
        {"CineonToLinear", 2e-5,
         [](gpu::cl_buffer& f) {
             launch::cin_to_lin(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false);
         },
         [](const ref::colour& v, std::size_t, std::size_t) {
             return ref::cin_to_lin(v);
         }},
        exposure("ExposureWithoutLimit", 2.0, -100.0),
        exposure("ExposureNeverLimitsAtMinusOne", 0.75, -1.0),
        exposure("ExposureLimitedToMaxLinear", 1.5, 0.5),
    };
}

// Each pixel_case from cases() becomes one instance of MatchesTheReference.
class ColourManagement : public ::testing::TestWithParam<pixel_case> {};

TEST_P(ColourManagement, MatchesTheReference)
{
    check_pixel_case(GetParam(), test_image());
}

// ValuesIn takes the vector that cases() returns when the suite is registered; case_name supplies
// each instance's name.
INSTANTIATE_TEST_SUITE_P(Kernels, ColourManagement, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace brellix_test
