// The kernels that move pixels (copy, copy_source, buffer_to_texture, texture_to_buffer), launched typed,
// and the OpenCL forms of execute, on PoCL.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gpu_test_helpers.h"
#include <gpu/gpu.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using detail::opencl_api;
using testing::i32;
using testing::OpenCLTest;
using testing::runtime_error_of;
using testing::scoped_call_override;
using testing::u32;
namespace launch = kernels::launch;

// A pitch x height image whose every element is distinct, padding included.
std::vector<cl_float4> numbered(std::uint64_t pitch, std::uint64_t height, float offset)
{
    std::vector<cl_float4> pixels(pitch * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const float v = offset + static_cast<float>(i);
        pixels[i] = testing::pixel(v, -v, v * 0.5f, 1.5f - v);  // alpha outside [0, 1] too
    }
    return pixels;
}

TEST_F(OpenCLTest, CopyBetweenPitchesIsExactAndWritesNothingElse)
{
    struct shape {
        std::uint64_t width, height, src_pitch, dst_pitch;
    };
    for (const shape& s : {shape{37, 23, 41, 64}, shape{1, 1, 1, 3}, shape{17, 5, 17, 16 + 3}}) {
        const std::vector<cl_float4> src_pixels = numbered(s.src_pitch, s.height, 0.0f);
        const std::vector<cl_float4> dst_pixels = numbered(s.dst_pitch, s.height, 1e6f);
        const cl_buffer src = testing::upload(src_pixels, s.width, s.height, s.src_pitch);
        const cl_buffer dst = testing::upload(dst_pixels, s.width, s.height, s.dst_pitch);
        launch::copy(launcher(), {s.width, s.height}, src, dst, u32(s.width), u32(s.height), i32(src.pitch),
                     i32(dst.pitch), false);
        const std::vector<cl_float4> out = testing::download(dst);
        for (std::uint64_t y = 0; y < s.height; ++y)
            for (std::uint64_t x = 0; x < s.dst_pitch; ++x) {
                const cl_float4& expected =
                    x < s.width ? src_pixels[y * s.src_pitch + x] : dst_pixels[y * s.dst_pitch + x];
                ASSERT_TRUE(testing::same_bits(out[y * s.dst_pitch + x], expected))
                    << s.width << "x" << s.height << " at " << x << "," << y;
            }
    }
}

// The Source enters the working buffer through copy_source: NaN and infinite samples, alpha
// included, become 0 in float and half buffers; finite values keep their bits up to 1e12 in
// magnitude and are held there beyond.
TEST_F(OpenCLTest, CopySourceMakesNonFiniteSamplesZeroAndHoldsEnormousOnes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<cl_float4> in = {
        testing::pixel(nan, 0.5f, -inf, inf), testing::pixel(largest, -largest, tiny, -0.0f),
        testing::pixel(-nan, 2.0f, 1e30f, nan), testing::pixel(1e12f, -9.9e11f, 3e7f, 1.0f)};
    const std::vector<cl_float4> expected = {
        testing::pixel(0, 0.5f, 0, 0), testing::pixel(1e12f, -1e12f, tiny, -0.0f),
        testing::pixel(0, 2.0f, 1e12f, 0), testing::pixel(1e12f, -9.9e11f, 3e7f, 1.0f)};
    const cl_buffer src = testing::upload(in, 4, 1, 4);
    const cl_buffer dst = testing::upload(numbered(4, 1, 0.0f), 4, 1, 4);
    launch::copy_source(launcher(), {4, 1}, src, dst, 4u, 1u, 4, 4, false);
    const std::vector<cl_float4> out = testing::download(dst);
    for (std::size_t x = 0; x < 4; ++x) EXPECT_TRUE(testing::same_bits(out[x], expected[x])) << "pixel " << x;

    // Halves: +inf, NaN, -inf and the largest half (kept).
    std::vector<std::uint16_t> halves = {0x7C00, 0x7E00, 0xFC00, 0x7BFF};
    cl_buffer half_src(context(), 1, 1, 8, pixel_format::half4);
    cl_buffer half_dst(context(), 1, 1, 8, pixel_format::half4);
    write(queue(), half_src, halves.data());
    launch::copy_source(launcher(), {1, 1}, half_src, half_dst, 1u, 1u, 1, 1, true);
    std::vector<std::uint16_t> half_out(4);
    read(queue(), half_dst, half_out.data());
    EXPECT_EQ(half_out, (std::vector<std::uint16_t>{0, 0, 0, 0x7BFF}));
}

TEST_F(OpenCLTest, HalfStoresRoundTowardZero)
{
    // Four halves per pixel: 0.3 stored as half through copy of a half buffer reads back rounded.
    const std::uint16_t h_0_3_rtz = 0x34CC;  // 0.2998046875
    const std::uint16_t h_1 = 0x3C00;
    std::vector<std::uint16_t> halves = {h_0_3_rtz, h_1, 0xBC00, 0x4200};
    cl_buffer src(context(), 1, 1, 8, pixel_format::half4);
    cl_buffer dst(context(), 1, 1, 8, pixel_format::half4);
    write(queue(), src, halves.data());
    launch::copy(launcher(), {1, 1}, src, dst, 1u, 1u, 1, 1, true);
    std::vector<std::uint16_t> out(4);
    read(queue(), dst, out.data());
    EXPECT_EQ(out, halves);

    // A float pixel through a texture and back into a half buffer: 0.3 becomes 0.2998046875.
    const cl_buffer floats = testing::upload({testing::pixel(0.3f, 1.0f, -1.0f, 3.0f)}, 1, 1, 1);
    const cl_texture<2> image(context(), 1, 1, texture_format::float4);
    launch::buffer_to_texture(launcher(), {1, 1}, floats, 1u, 1u, 1, false, image);
    launch::texture_to_buffer(launcher(), {1, 1}, dst, 1u, 1u, 1, true, image);
    read(queue(), dst, out.data());
    EXPECT_EQ(out, halves);
}

TEST_F(OpenCLTest, SizeArgumentsReachTheKernelAsTheirLow32Bits)
{
    const std::uint64_t pitch = 8, height = 2;
    const std::vector<cl_float4> src_pixels = numbered(pitch, height, 0.0f);
    const std::vector<cl_float4> dst_pixels = numbered(pitch, height, 100.0f);
    const cl_buffer src = testing::upload(src_pixels, pitch, height, pitch);
    const cl_buffer dst = testing::upload(dst_pixels, pitch, height, pitch);
    const std::uint64_t width = (1ull << 32) + 5;  // reaches the kernel as 5
    execute(queue(), kernel("copy"), pitch, height, src, dst, width, height, pitch, pitch, false);
    const std::vector<cl_float4> out = testing::download(dst);
    for (std::uint64_t x = 0; x < pitch; ++x)
        EXPECT_TRUE(testing::same_bits(out[x], x < 5 ? src_pixels[x] : dst_pixels[x])) << x;
}

TEST_F(OpenCLTest, TextureToBufferReadsTexelsAtPixelCoordinates)
{
    const std::uint32_t w = 3, h = 2;
    const std::vector<cl_float4> pixels = numbered(w, h, 1.0f);
    const cl_buffer src = testing::upload(pixels, w, h, w);
    const cl_texture<2> image(context(), w, h, texture_format::float4);
    launch::buffer_to_texture(launcher(), {w, h}, src, w, h, i32(src.pitch), false, image);
    // A larger buffer reads outside the image: the border colour is 0 in every channel.
    const cl_buffer wide = testing::upload(numbered(w + 2, h + 1, 50.0f), w + 2, h + 1, w + 2);
    launch::texture_to_buffer(launcher(), {w + 2, h + 1}, wide, w + 2, h + 1, i32(wide.pitch), false, image);
    const std::vector<cl_float4> out = testing::download(wide);
    for (std::uint64_t y = 0; y < h + 1; ++y)
        for (std::uint64_t x = 0; x < w + 2; ++x) {
            const cl_float4 expected = x < w && y < h ? pixels[y * w + x] : testing::pixel(0, 0, 0, 0);
            EXPECT_TRUE(testing::same_bits(out[y * (w + 2) + x], expected)) << x << "," << y;
        }
}

struct failing_arg {
    static inline int enqueues = 0;
    static cl_int set(::cl_kernel k, cl_uint index, std::size_t size, const void* value)
    {
        return index == 3 ? CL_INVALID_ARG_SIZE : clSetKernelArg(k, index, size, value);
    }
    static cl_int enqueue(::cl_command_queue, ::cl_kernel, cl_uint, const std::size_t*, const std::size_t*,
                          const std::size_t*, cl_uint, const cl_event*, cl_event*)
    {
        ++enqueues;
        return CL_INVALID_WORK_GROUP_SIZE;
    }
};

TEST_F(OpenCLTest, ArgumentAndEnqueueFailuresNameTheKernel)
{
    const cl_buffer a(context(), 4), b(context(), 4);
    failing_arg::enqueues = 0;
    {
        scoped_call_override<decltype(detail::opencl_calls::set_kernel_arg)> arg(opencl_api().set_kernel_arg,
                                                                                 &failing_arg::set);
        scoped_call_override<decltype(detail::opencl_calls::enqueue_nd_range_kernel)> enqueue(
            opencl_api().enqueue_nd_range_kernel, &failing_arg::enqueue);
        EXPECT_EQ(
            runtime_error_of([&] { execute(queue(), kernel("copy"), 4, 1, a, b, 4u, 1u, 4, 4, false); }),
            "Failed to set kernel [copy] parameter 3");
        EXPECT_EQ(failing_arg::enqueues, 0);
    }
    scoped_call_override<decltype(detail::opencl_calls::enqueue_nd_range_kernel)> enqueue(
        opencl_api().enqueue_nd_range_kernel, &failing_arg::enqueue);
    EXPECT_EQ(runtime_error_of([&] { execute(queue(), kernel("copy"), 4, 1, a, b, 4u, 1u, 4, 4, false); }),
              "Failed execute copy kernel:CL_INVALID_WORK_GROUP_SIZE");
}

TEST_F(OpenCLTest, AKernelWithoutAHandleIsRefused)
{
    const cl_kernel empty;
    const cl_buffer a(context(), 4);
    EXPECT_THROW(execute(queue(), empty, 4, 1, a), std::runtime_error);
}

struct enqueue_spy {
    static inline cl_uint dimensions = 0;
    static inline std::vector<std::size_t> global, local;
    static cl_int enqueue(::cl_command_queue q, ::cl_kernel k, cl_uint dims, const std::size_t* offset,
                          const std::size_t* g, const std::size_t* l, cl_uint n, const cl_event* wait,
                          cl_event* e)
    {
        dimensions = dims;
        global.assign(g, g + dims);
        local = l ? std::vector<std::size_t>(l, l + dims) : std::vector<std::size_t>();
        return clEnqueueNDRangeKernel(q, k, dims, offset, g, l, n, wait, e);
    }
};

TEST_F(OpenCLTest, LaunchFormsEnqueueTheirRanges)
{
    scoped_call_override<decltype(detail::opencl_calls::enqueue_nd_range_kernel)> spy(
        opencl_api().enqueue_nd_range_kernel, &enqueue_spy::enqueue);
    const cl_buffer a(context(), 64, 4), b(context(), 64, 4);
    execute(queue(), kernel("copy"), 37, 3, a, b, 37u, 3u, 64, 64, false);
    EXPECT_EQ(enqueue_spy::global, (std::vector<std::size_t>{37, 3}));
    EXPECT_TRUE(enqueue_spy::local.empty());
    execute(queue(), kernel("copy"), std::array<std::size_t, 1>{64}, a, b, 64u, 1u, 64, 64, false);
    EXPECT_EQ(enqueue_spy::dimensions, 1u);
    execute(queue(), kernel("copy"), work_groups_2d{{64, 4}, {4, 4}}, a, b, 64u, 4u, 64, 64, false);
    EXPECT_EQ(enqueue_spy::global, (std::vector<std::size_t>{64, 4}));
    EXPECT_EQ(enqueue_spy::local, (std::vector<std::size_t>{4, 4}));
    finish();
    EXPECT_GT(kernel("copy").work_group_size(testing::opencl_env().cl_dev()), 0u);
}

}  // namespace
}  // namespace BrellixCore::gpu

namespace BrellixCore::gpu {
namespace {

TEST(SquareTileSide, IsTheRootOfTheWorkGroupHeldByDeviceLimits)
{
    EXPECT_EQ(square_tile_side(256, 1024, 1024, 1 << 20), 16u);
    EXPECT_EQ(square_tile_side(1024, 1024, 1024, 1 << 20), 32u);
    EXPECT_EQ(square_tile_side(4096, 1024, 1024, 1 << 20), 64u);
    EXPECT_EQ(square_tile_side(255, 1024, 1024, 1 << 20), 15u);
    EXPECT_EQ(square_tile_side(1024, 8, 1024, 1 << 20), 8u);
    EXPECT_EQ(square_tile_side(4096, 1024, 1024, 16 * 32 * 33), 32u);  // the tile must fit
    EXPECT_EQ(square_tile_side(4096, 1024, 1024, 16 * 32 * 33 - 1), 31u);
    EXPECT_EQ(square_tile_side(0, 0, 0, 0), 1u);
}

TEST_F(OpenCLTest, SquareTileSideOfARealKernelFitsTheDevice)
{
    const std::size_t side = square_tile_side(kernel("copy"), testing::opencl_env().cl_dev());
    EXPECT_GE(side, 1u);
    EXPECT_LE(side * side, kernel("copy").work_group_size(testing::opencl_env().cl_dev()));
}

// A device of four work-item dimensions answers its size query only with room for all four.
struct four_dimensional_device {
    static cl_int info(cl_device_id id, cl_device_info what, std::size_t size, void* value,
                       std::size_t* size_out)
    {
        if (what != CL_DEVICE_MAX_WORK_ITEM_SIZES) return clGetDeviceInfo(id, what, size, value, size_out);
        const std::size_t items[4] = {3, 5, 1, 1};
        if (size_out) *size_out = sizeof items;
        if (value && size < sizeof items) return CL_INVALID_VALUE;
        if (value) std::memcpy(value, items, sizeof items);
        return CL_SUCCESS;
    }
};

TEST_F(OpenCLTest, SquareTileSideReadsEveryWorkItemDimension)
{
    scoped_call_override<decltype(detail::opencl_calls::get_device_info)> four(
        opencl_api().get_device_info, &four_dimensional_device::info);
    EXPECT_EQ(square_tile_side(kernel("copy"), testing::opencl_env().cl_dev()), 3u);
}

// A device whose local memory holds one 32 x 33 float4 tile exactly.
struct small_local_memory_device {
    static cl_int info(cl_device_id id, cl_device_info what, std::size_t size, void* value,
                       std::size_t* size_out)
    {
        if (what != CL_DEVICE_LOCAL_MEM_SIZE) return clGetDeviceInfo(id, what, size, value, size_out);
        const cl_ulong bytes = 32 * 33 * 16;
        std::memcpy(value, &bytes, sizeof bytes);
        return CL_SUCCESS;
    }
};

TEST_F(OpenCLTest, SquareTileSideDoesNotDependOnThePreviousLaunchesScratch)
{
    const cl_kernel& transpose = kernel("transpose");
    const cl_device& dev = testing::opencl_env().cl_dev();
    ASSERT_GE(transpose.work_group_size(dev), 32u * 32u) << "the device cannot hold a 32 x 32 work-group";
    scoped_call_override<decltype(detail::opencl_calls::get_device_info)> small(
        opencl_api().get_device_info, &small_local_memory_device::info);
    EXPECT_EQ(square_tile_side(transpose, dev), 32u);
    const cl_buffer in(context(), 32, 32), out(context(), 32, 32);
    execute(queue(), transpose, work_groups_2d{{32, 32}, {32, 32}}, in, out, 32u, 32u, 32, 32, false,
            local_memory{32 * 33 * 16});
    finish();
    EXPECT_EQ(square_tile_side(transpose, dev), 32u);
}

}  // namespace
}  // namespace BrellixCore::gpu
