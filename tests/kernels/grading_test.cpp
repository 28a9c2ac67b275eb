// The grading kernels on the OpenCL device against the reference.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

constexpr unsigned curve_size = 64;

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

double luma_curve(double u, int)
{
    return 0.1 + 0.8 * std::pow(u, 1.4);
}

double rgb_curves(double u, int c)
{
    switch (c) {
        case 0:
            return u * u;
        case 1:
            return 0.05 + 0.9 * std::sqrt(u);
        case 2:
            return u + 0.1 * std::sin(6 * u);
        default:
            return 0.0;
    }
}

pixel_case levels(const char* name, double black, double mid, double white)
{
    return {name, 5e-5,
            [=](gpu::cl_buffer& f) {
                launch::apply_levels(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                     static_cast<float>(black), static_cast<float>(mid),
                                     static_cast<float>(white));
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return ref::apply_levels(v, to_float(black), to_float(mid), to_float(white));
            }};
}

pixel_case lift_gamma_gain(const char* name, double black, double white, double lift, double gamma,
                           double gain)
{
    return {name, 1e-4,
            [=](gpu::cl_buffer& f) {
                launch::apply_lift_gamma_gain(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch),
                                              false, static_cast<float>(black), static_cast<float>(white),
                                              static_cast<float>(lift), static_cast<float>(gamma),
                                              static_cast<float>(gain));
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return ref::apply_lift_gamma_gain(v, to_float(black), to_float(white), to_float(lift),
                                                  to_float(gamma), to_float(gain));
            }};
}

const std::vector<ref::colour> neutral_wheels = {{1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}};
const std::vector<ref::colour> graded_wheels = {
    {1.1, 0.9, 1.0, 5}, {0.02, -0.03, 0.0, 5}, {0.95, 1.05, 1.1, 5}};

template <class Kernel>
pixel_case wheels(const char* name, const Kernel& kernel, const std::vector<ref::colour>& data,
                  ref::colour (*expected)(ref::colour, const ref::matrix_rows&))
{
    return {name, 2e-5,
            [=](gpu::cl_buffer& f) {
                const auto buffer = upload_rows(data);
                kernel(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false, buffer);
            },
            [=](const ref::colour& v, std::size_t, std::size_t) {
                return expected(v, {to_float(data[0]), to_float(data[1]), to_float(data[2])});
            }};
}

std::vector<pixel_case> cases()
{
    const auto luma = curve_texture(curve_size, luma_curve);
    const auto rgb = curve_texture(curve_size, rgb_curves);
    return {
        {"LumaCurveWithEndLines", 2e-5,
         [=](gpu::cl_buffer& f) {
             const auto texture = upload_curve(luma);
             launch::apply_yrgb_curve(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                      i32(curve_size), texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_yrgb_curve(v, curve_size, luma);
         }},
        {"RgbCurvesWithEndLines", 2e-5,
         [=](gpu::cl_buffer& f) {
             const auto texture = upload_table(rgb);
             launch::apply_rgb_curves(cl(), dims_of(f), f, u32(f.width), u32(f.height), i32(f.pitch), false,
                                      i32(curve_size), texture);
         },
         [=](const ref::colour& v, std::size_t, std::size_t) {
             return ref::apply_rgb_curves(v, curve_size, rgb);
         }},
        levels("LevelsIdentity", 0.0, 0.5, 1.0),
        levels("LevelsBlackMidWhite", 0.1, 0.4, 0.9),
        levels("LevelsUnorderedGiveNeighbouringValues", 0.6, 0.4, 0.9),
        levels("LevelsEqualPointsGiveNeighbouringValues", 0.5, 0.5, 0.5),
        lift_gamma_gain("LiftGammaGainNeutral", 0.05, 0.95, 0, 0, 0),
        lift_gamma_gain("LiftGammaGainRaised", 0.08, 0.73, 0.1, 0.05, 0.2),
        lift_gamma_gain("LiftGammaGainLowered", 0.05, 0.95, -0.1, -0.04, -0.15),
        lift_gamma_gain("LiftGammaGainGammaPastTheBlackPoint", 0.05, 0.95, 0.0, 0.6, 0.0),
        wheels("ColourWheelsNeutral", launch::apply_color_wheels, neutral_wheels, ref::apply_color_wheels),
        wheels("ColourWheelsGraded", launch::apply_color_wheels, graded_wheels, ref::apply_color_wheels),
        wheels("LogColourWheelsNeutral", launch::apply_color_wheels_log, neutral_wheels,
               ref::apply_color_wheels_log),
        wheels("LogColourWheelsGraded", launch::apply_color_wheels_log, graded_wheels,
               ref::apply_color_wheels_log),
    };
}

class Grading : public ::testing::TestWithParam<pixel_case> {};

TEST_P(Grading, MatchesTheReference)
{
    check_pixel_case(GetParam(), test_image());
}

INSTANTIATE_TEST_SUITE_P(Kernels, Grading, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace brellix_test
