/*
 * Backs the kernel tests. A single opencl_kernels object forwards every query to the shared OpenCL
 * environment, and free functions move reference images, rows and 1-, 2- and 3-D textures to and
 * from the device as float4, float or uchar4 data. Images travel with their padding, so an upload,
 * a kernel launch and a download give back pitch × height colours, which expect_image_near then
 * compares element by element. test_image and curve_texture build inputs from a seeded sequence
 * and fixed edge colours, with every value rounded to float so the reference starts from what the
 * device holds.
 */
#include "kernel_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace brellix_test {

const opencl_kernels& opencl_kernels::instance()
{
    // A function-local static, built once on first use. It holds no state of its own; every
    // accessor forwards to opencl_env.
    static const opencl_kernels kernels;
    return kernels;
}

const gpu::cl_context& opencl_kernels::cl_context() const
{
    return gpu::testing::opencl_env().cl_ctx();
}

const gpu::cl_command_queue& opencl_kernels::cl_queue() const
{
    return gpu::testing::opencl_env().cl_queue();
}

const gpu::cl_device& opencl_kernels::cl_device() const
{
    return gpu::testing::opencl_env().cl_dev();
}

const gpu::cl_kernel& opencl_kernels::kernel(std::string_view name) const
{
    return gpu::testing::opencl_env().cl_prog().get_kernel(name);
}

const gpu::cl_program& opencl_kernels::program() const
{
    return gpu::testing::opencl_env().cl_prog();
}

void opencl_kernels::finish() const
{
    // Blocks until every queued command has finished; launch calls it after each kernel so the
    // results can be read at once.
    if (clFinish(cl_queue().handle) != CL_SUCCESS) throw std::runtime_error("clFinish failed");
}

namespace {

cl_float4 device_pixel(const ref::colour& c)
{
    cl_float4 p;
    p.s[0] = static_cast<float>(c.x);
    p.s[1] = static_cast<float>(c.y);
    p.s[2] = static_cast<float>(c.z);
    p.s[3] = static_cast<float>(c.w);
    return p;
}

ref::colour host_colour(const cl_float4& p)
{
    return {p.s[0], p.s[1], p.s[2], p.s[3]};
}

std::vector<cl_float4> device_texels(const std::vector<ref::colour>& texels)
{
    std::vector<cl_float4> out;
    out.reserve(texels.size());
    for (const auto& t : texels) out.push_back(device_pixel(t));
    return out;
}

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

}  // namespace

std::vector<cl_float4> to_device_pixels(const ref::image& image)
{
    return device_texels(image.pixels);
}

gpu::cl_buffer upload(const ref::image& image)
{
    // Rows are pitch × 16 bytes, one cl_float4 per element; e.g. pitch 9 gives 144-byte rows.
    gpu::cl_buffer buffer(cl().cl_context(), image.width, image.height, image.pitch * 16,
                          gpu::pixel_format::float4);
    // All pitch × height pixels are converted, so the padding past the width is uploaded too, and
    // a kernel that writes there changes what download returns.
    const auto pixels = to_device_pixels(image);
    gpu::write(cl().cl_queue(), buffer, pixels.data());
    return buffer;
}

ref::image download(const gpu::cl_buffer& buffer)
{
    // One cl_float4 per element over whole rows; the image built below takes the buffer's width,
    // height and pitch.
    std::vector<cl_float4> pixels(buffer.pitch * buffer.height);
    gpu::read(cl().cl_queue(), buffer, pixels.data());
    ref::image out(buffer.width, buffer.height, buffer.pitch);
    std::transform(pixels.begin(), pixels.end(), out.pixels.begin(), host_colour);
    return out;
}

gpu::cl_buffer upload_rows(const std::vector<ref::colour>& rows)
{
    gpu::cl_buffer buffer(cl().cl_context(), rows.size());
    const auto values = device_texels(rows);
    gpu::write(cl().cl_queue(), buffer, values.data());
    return buffer;
}

gpu::cl_texture<1> upload_curve(const ref::texture1d& texture)
{
    std::vector<float> values;
    // Only the x channel of each texel goes into the single-channel texture.
    for (const auto& t : texture.texels) values.push_back(static_cast<float>(t.x));
    return gpu::cl_texture<1>(cl().cl_context(), values.size(), gpu::texture_format::float1, values.data());
}

gpu::cl_texture<1> upload_table(const ref::texture1d& texture)
{
    const auto values = device_texels(texture.texels);
    return gpu::cl_texture<1>(cl().cl_context(), values.size(), gpu::texture_format::float4, values.data());
}

gpu::cl_texture<2> make_work_image(std::size_t width, std::size_t height)
{
    return gpu::cl_texture<2>(cl().cl_context(), width, height, gpu::texture_format::float4);
}

gpu::cl_texture<2> upload_work_image(const ref::texture2d& texture)
{
    auto image = make_work_image(texture.width, texture.height);
    const auto values = device_texels(texture.texels);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {texture.width, texture.height, 1};
    // A blocking write (CL_TRUE) of the whole width × height × 1 region from the origin. Row pitch
    // 0 tells OpenCL the rows are packed at width × element size, which matches device_texels, and
    // the blocking write lets values go out of scope afterwards.
    if (clEnqueueWriteImage(cl().cl_queue().handle, image.handle, CL_TRUE, origin, region, 0, 0,
                            values.data(), 0, nullptr, nullptr) != CL_SUCCESS)
        throw std::runtime_error("clEnqueueWriteImage failed");
    return image;
}

gpu::cl_texture<2> upload_grain_map(const ref::grain_map& map)
{
    return gpu::cl_texture<2>(cl().cl_context(), map.width, map.height, gpu::texture_format::uchar4,
                              map.texels.data());
}

gpu::cl_texture<3> upload_lut(const ref::texture3d& texture)
{
    const auto values = device_texels(texture.texels);
    return gpu::cl_texture<3>(cl().cl_context(), texture.size, values.data());
}

ref::texture2d download(const gpu::cl_texture<2>& texture)
{
    std::vector<cl_float4> values(texture.width * texture.height);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {texture.width, texture.height, 1};
    // A blocking read, so values is filled before the conversion below, with packed rows of width
    // texels each.
    if (clEnqueueReadImage(cl().cl_queue().handle, texture.handle, CL_TRUE, origin, region, 0, 0,
                           values.data(), 0, nullptr, nullptr) != CL_SUCCESS)
        throw std::runtime_error("clEnqueueReadImage failed");
    ref::texture2d out{texture.width, texture.height, {}};
    std::transform(values.begin(), values.end(), std::back_inserter(out.texels), host_colour);
    return out;
}

double to_float(double v)
{
    // A round trip through float; e.g. 0.1 becomes 0.100000001490116…, the value a float kernel
    // argument holds.
    return static_cast<double>(static_cast<float>(v));
}

ref::colour to_float(ref::colour c)
{
    return {to_float(c.x), to_float(c.y), to_float(c.z), to_float(c.w)};
}

double sequence::next(double low, double high)
{
    // A 64-bit linear congruential step; the multiply and the add wrap modulo 2^64 through
    // unsigned overflow.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits divided by 2^53 give a double in [0, 1), which is scaled to the range and
    // then rounded to float.
    const double unit = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    return to_float(low + unit * (high - low));
}

ref::image test_image(std::size_t width, std::size_t height, std::size_t pitch, unsigned seed)
{
    ref::image image(width, height, pitch);
    sequence random(seed);
    // Four draws per pixel in x, y, z, w order, padding pixels included, so a given seed always
    // gives the same image.
    for (auto& p : image.pixels)
        p = {random.next(-0.3, 1.4), random.next(-0.3, 1.4), random.next(-0.3, 1.4), random.next(-0.3, 1.4)};
    const ref::colour edges[] = {
        {0, 0, 0, 0},
        {1, 1, 1, 1},
        {-0.25, 0.5, 1.5, -0.2},
        {1.5, -0.25, 0, 1.5},
        {0.18, 0.18, 0.18, 1},
        {1, 0, 0, 1},
        {0, 1, 0, 0.5},
        {0, 0, 1, 1},
        {2, 0.25, -1, 1},
        {0.6, 0.6, 0.6, 0.25},
        // Colours whose HSL saturation has a negative denominator, below and above grey 0.5.
        {-0.2, 0.1, -0.1, 1},
        {1.3, 0.9, 1.2, 1},
    };
    // The edge colours overwrite the first pixels in row order. With width 7 the eighth lands at
    // (0, 1), and an image of fewer than 12 pixels, such as 2 × 1, takes only the first ones.
    for (std::size_t i = 0; i < std::size(edges) && i < width * height; ++i)
        image.at(i % width, i / width) = to_float(edges[i]);
    return image;
}

ref::texture1d curve_texture(std::size_t n, double (*f)(double, int))
{
    ref::texture1d t;
    for (std::size_t i = 0; i < n; ++i) {
        // u runs from 0 at the first texel to 1 at the last; e.g. n = 32 steps by 1/31.
        const double u = static_cast<double>(i) / static_cast<double>(n - 1);
        t.texels.push_back(to_float(ref::colour{f(u, 0), f(u, 1), f(u, 2), f(u, 3)}));
    }
    return t;
}

namespace {

bool near(double actual, double expected, double tolerance)
{
    // The bound is absolute for |expected| up to 1 and relative beyond that: with tolerance 1e-5,
    // expected 4 allows an error of 4e-5. A NaN on either side makes the comparison false, so the
    // check fails.
    return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

std::string describe(const ref::colour& c)
{
    std::ostringstream s;
    s.precision(9);
    s << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")";
    return s.str();
}

}  // namespace

void expect_colour_near(const ref::colour& actual, const ref::colour& expected, double tolerance,
                        const std::string& what)
{
    EXPECT_TRUE(near(actual.x, expected.x, tolerance) && near(actual.y, expected.y, tolerance) &&
                near(actual.z, expected.z, tolerance) && near(actual.w, expected.w, tolerance))
        << what << ": " << describe(actual) << " expected " << describe(expected);
}

void expect_image_near(const ref::image& actual, const ref::image& expected, double tolerance,
                       const std::string& what)
{
    // ASSERT returns from this function on a mismatch, so the loop never indexes past either
    // image.
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size()) << what;
    ASSERT_EQ(actual.pitch, expected.pitch) << what;
    int failures = 0;
    // Stops after the eighth mismatching pixel so a broken kernel gives a short report.
    for (std::size_t i = 0; i < actual.pixels.size() && failures < 8; ++i) {
        const auto& a = actual.pixels[i];
        const auto& e = expected.pixels[i];
        if (!(near(a.x, e.x, tolerance) && near(a.y, e.y, tolerance) && near(a.z, e.z, tolerance) &&
              near(a.w, e.w, tolerance))) {
            ++failures;
            // Positions come from the pitch, so a padding element is reported with x at or beyond
            // the width.
            ADD_FAILURE() << what << " at (" << i % actual.pitch << ", " << i / actual.pitch
                          << "): " << describe(a) << " expected " << describe(e);
        }
    }
}

void check_pixel_case(const pixel_case& c, const ref::image& input)
{
    auto frame = upload(input);
    c.run(frame);
    // Starting from the input keeps the padding expected unchanged; only the width × height pixels
    // take the case's reference.
    ref::image expected = input;
    for (std::size_t y = 0; y < input.height; ++y)
        for (std::size_t x = 0; x < input.width; ++x) expected.at(x, y) = c.expected(input.at(x, y), x, y);
    expect_image_near(download(frame), expected, c.tolerance, c.name);
}

}  // namespace brellix_test
