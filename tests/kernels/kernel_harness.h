// Runs kernels of the kernel library on the OpenCL device (PoCL here) and moves test images and
// textures between the reference's double-precision form and the device.
#pragma once

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gpu/gpu.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>
#include "opencl_fixture.h"
#include "reference.h"

namespace brellix_test {

namespace gpu = BrellixCore::gpu;
namespace ref = reference;

// The kernels of the shared OpenCL test environment (one device, context, queue and built
// program per test binary, since compiling the kernel source is slow). A backend of the typed
// launches that runs each launch to completion:
//     launch::apply_exposure(cl(), dims_of(frame), frame, u32(frame.width), ...);
// It names no device API, so the CUDA-only kernels' OpenCL forms can be checked too.
struct opencl_kernels {
    using buffer_type = gpu::cl_buffer;
    template <int N>
    using texture_type = gpu::cl_texture<N>;

    static const opencl_kernels& instance();

    const gpu::cl_context& cl_context() const;
    const gpu::cl_command_queue& cl_queue() const;
    const gpu::cl_device& cl_device() const;
    const gpu::cl_kernel& kernel(std::string_view name) const;

    template <class Dims, class... Args>
    void launch(std::string_view name, const Dims& dims, const Args&... args) const
    {
        BrellixCore::kernels::opencl_launcher{cl_queue(), program()}.launch(name, dims, args...);
        finish();
    }

    void finish() const;

private:
    const gpu::cl_program& program() const;
};

namespace launch = BrellixCore::kernels::launch;

using gpu::testing::i32;
using gpu::testing::u32;
// The 2-D launch over a buffer's or texture's width x height.
template <class Image>
std::array<std::size_t, 2> dims_of(const Image& image)
{
    return {image.width, image.height};
}

// float4 pixels as the device stores them.
std::vector<cl_float4> to_device_pixels(const ref::image& image);

// A float4 buffer of the image's width, height and pitch holding its pixels.
gpu::cl_buffer upload(const ref::image& image);
// The buffer's pixels (width, height and pitch of the buffer).
ref::image download(const gpu::cl_buffer& buffer);

// A buffer of rows float4 values in one row (matrices, the colour wheels).
gpu::cl_buffer upload_rows(const std::vector<ref::colour>& rows);

// Textures of the five kinds. A single-channel curve takes the x channel of each texel.
gpu::cl_texture<1> upload_curve(const ref::texture1d& texture);
gpu::cl_texture<1> upload_table(const ref::texture1d& texture);
gpu::cl_texture<2> upload_work_image(const ref::texture2d& texture);
gpu::cl_texture<2> make_work_image(std::size_t width, std::size_t height);
gpu::cl_texture<2> upload_grain_map(const ref::grain_map& map);
gpu::cl_texture<3> upload_lut(const ref::texture3d& texture);
ref::texture2d download(const gpu::cl_texture<2>& texture);

// Rounds every value to single precision, as it is once on the device.
double to_float(double v);
ref::colour to_float(ref::colour c);

// A small test image whose first pixels hold the edge values 0, 1, negative and above 1 (alpha
// included), primaries, greys and colours outside [0, 1] whose HSL saturation divides by a
// negative number; the other pixels are spread over [-0.3, 1.4]; every value is a float. The
// pitch exceeds the width, so kernels that write beyond a row show up.
ref::image test_image(std::size_t width = 7, std::size_t height = 5, std::size_t pitch = 9,
                      unsigned seed = 1);

// Deterministic pseudo-random float in [low, high).
class sequence {
public:
    explicit sequence(unsigned seed) : state_(seed * 2654435761u + 1u) {}
    double next(double low, double high);

private:
    unsigned long long state_;
};

// Texture contents: smooth curves sampled at n texels, every value a float.
ref::texture1d curve_texture(std::size_t n, double (*f)(double, int));

// Checks every element of the two images, the pitch beyond the width included, within
// |actual - expected| <= tolerance * max(1, |expected|).
void expect_image_near(const ref::image& actual, const ref::image& expected, double tolerance,
                       const std::string& what);
void expect_colour_near(const ref::colour& actual, const ref::colour& expected, double tolerance,
                        const std::string& what);

// One row of a family's table: a kernel launched on the test image in a buffer, and the
// reference for each of its pixels.
struct pixel_case {
    std::string name;
    double tolerance = 1e-5;
    std::function<void(gpu::cl_buffer& frame)> run;
    std::function<ref::colour(const ref::colour& in, std::size_t x, std::size_t y)> expected;
};

inline std::ostream& operator<<(std::ostream& out, const pixel_case& c)
{
    return out << c.name;
}

// Names the instances of a table of cases after their rows.
inline std::string case_name(const ::testing::TestParamInfo<pixel_case>& row)
{
    return row.param.name;
}

// Uploads the input, runs the case, and compares every pixel with the reference; the elements
// of the pitch beyond the width must keep their values.
void check_pixel_case(const pixel_case& c, const ref::image& input);

}  // namespace brellix_test
