// Kernels on buffers of half-float pixels: every buffer of a launch is read and written as halves
// at the same positions as float pixels, and the results match the reference within half
// precision. The OpenCL form stores halves rounded toward zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

// The shared test environment, so every helper here uses one context, one queue and one program.
const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

// Rebiases the 5-bit exponent from 15 to 127 (adding 112) and shifts the 10-bit mantissa to the
// top of the float's mantissa; e.g. 0x3C00, with exponent 15 and mantissa 0, gives float bits 127
// << 23, which is 1.0.
float half_to_float(std::uint16_t h)
{
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    // There is no implicit leading one here, so the value is mantissa × 2^-24, and mantissa 0
    // gives a signed zero.
    if (exponent == 0)  // zero or subnormal
        return (sign ? -1.0f : 1.0f) * std::ldexp(static_cast<float>(mantissa), -24);
    const std::uint32_t bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Rounds toward zero; the test values lie in the normal range of halves.
std::uint16_t float_to_half(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    // Zero would otherwise rebias to a negative exponent; -0.0f keeps its sign as 0x8000.
    if (f == 0.0f) return sign;
    // Dropping the low 13 mantissa bits truncates the magnitude; e.g. 1.0f, with exponent field
    // 127 and mantissa 0, becomes 15 << 10 = 0x3C00.
    const int exponent = static_cast<int>((bits >> 23) & 0xffu) - 127 + 15;
    return static_cast<std::uint16_t>(sign | (exponent << 10) | ((bits >> 13) & 0x3ffu));
}

// The image as halves, in a buffer of 8-byte pixels with the image's pitch.
gpu::cl_buffer upload_half(const ref::image& image)
{
    std::vector<std::uint16_t> halves;
    for (const auto& p : image.pixels)
        for (const double v : {p.x, p.y, p.z, p.w}) halves.push_back(float_to_half(static_cast<float>(v)));
    // Four halves per pixel, padding pixels included, so each row is pitch × 8 bytes, half the 16
    // bytes per element of a float4 row.
    gpu::cl_buffer buffer(cl().cl_context(), image.width, image.height, image.pitch * 8,
                          gpu::pixel_format::half4);
    gpu::write(cl().cl_queue(), buffer, halves.data());
    return buffer;
}

ref::image download_half(const gpu::cl_buffer& buffer)
{
    // Reads whole rows with their padding and widens each group of four halves into one colour.
    std::vector<std::uint16_t> halves(buffer.pitch * buffer.height * 4);
    gpu::read(cl().cl_queue(), buffer, halves.data());
    ref::image out(buffer.width, buffer.height, buffer.pitch);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = {half_to_float(halves[4 * i]), half_to_float(halves[4 * i + 1]),
                         half_to_float(halves[4 * i + 2]), half_to_float(halves[4 * i + 3])};
    return out;
}

// The test image with every value held as a half.
ref::image half_image(unsigned seed)
{
    // The round trip makes each input value exactly a half, so the upload loses nothing and the
    // reference starts from the same numbers.
    ref::image image = test_image(7, 5, 9, seed);
    for (auto& p : image.pixels)
        p = {half_to_float(float_to_half(float(p.x))), half_to_float(float_to_half(float(p.y))),
             half_to_float(float_to_half(float(p.z))), half_to_float(float_to_half(float(p.w)))};
    return image;
}

// About two half steps near 1: 2 × 2^-10 ≈ 1.95e-3, applied relatively above magnitude 1.
constexpr double half_tolerance = 2e-3;

TEST(HalfStorage, SingleBufferKernel)
{
    const auto input = half_image(1);
    auto frame = upload_half(input);
    // The flag after the pitch is true here, where the float-buffer tests pass false.
    launch::apply_saturation(cl(), {7, 5}, frame, 7u, 5u, 9, true, 1.3f);
    // A copy of the input keeps the padding columns expected unchanged.
    ref::image expected = input;
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x)
            expected.at(x, y) = ref::apply_saturation(input.at(x, y), to_float(1.3));
    expect_image_near(download_half(frame), expected, half_tolerance, "apply_saturation");
}

TEST(HalfStorage, BothBuffersOfABlend)
{
    const auto a = half_image(1), b = half_image(2);
    auto frame = upload_half(a);
    const auto other = upload_half(b);
    launch::apply_image_blend(cl(), {7, 5}, frame, other, 7u, 5u, 9, true, 0.25f);
    ref::image expected = a;
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x)
            expected.at(x, y) = ref::apply_image_blend(a.at(x, y), b.at(x, y), 0.25);
    expect_image_near(download_half(frame), expected, half_tolerance, "apply_image_blend");
}

TEST(HalfStorage, ColumnPassAndTranspose)
{
    const auto input = half_image(3);
    const auto c = ref::make_gaussian_coefficients(7, 150.0);
    const auto f = [](double v) {
        return static_cast<float>(v);
    };
    const auto src = upload_half(input);
    auto dst = upload_half(ref::image(7, 5, 9));
    // A direct 1-D launch of 7 work items, the image width, with width 7, height 5, pitches 9 and
    // 9, and the coefficients narrowed to float as the reference gets them.
    gpu::execute(cl().cl_queue(), cl().kernel("recursive_gaussian"), std::array<std::size_t, 1>{7}, src, dst,
                 7u, 5u, 9, 9, f(c.b1), f(c.b2), f(c.a0), f(c.a1), f(c.a2), f(c.a3), f(c.coefp), f(c.coefn),
                 true);
    // Waits for the kernel, as the launch wrappers do after each launch, before dst is read back.
    cl().finish();
    ref::image expected(7, 5, 9);
    ref::recursive_gaussian(input, expected,
                            {f(c.b1), f(c.b2), f(c.a0), f(c.a1), f(c.a2), f(c.a3), f(c.coefp), f(c.coefn)});
    const auto blurred = download_half(dst);
    expect_image_near(blurred, expected, 3e-3, "recursive_gaussian");

    auto transposed = upload_half(ref::image(5, 7, 5));
    // Groups of 4 × 4 over an 8 × 8 range cover the 7 × 5 image. The source pitch is 9, the
    // destination pitch is 5, and the local memory is 4 × 5 × 16 = 320 bytes.
    launch::transpose(cl(), gpu::work_groups_2d{{8, 8}, {4, 4}}, dst, transposed, 7u, 5u, 9, 5, true,
                      gpu::local_memory{4 * 5 * 16});
    const auto out = download_half(transposed);
    // Tolerance 0, because transposing only moves stored halves: pixel (x, y) of the blurred image
    // must reappear exactly at (y, x).
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x)
            expect_colour_near(out.at(y, x), blurred.at(x, y), 0.0, "transpose");
}

}  // namespace
}  // namespace brellix_test
