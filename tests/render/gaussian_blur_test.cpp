// The recursive Gaussian blur and its transpose: the coefficients, the buffer blur on PoCL
// against the recursion for every transpose tile the device allows, and the texture blur's
// launches (CUDA only) on the recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <gpu/detail/calls.h>
#include <test_support/failure_text.h>

#include <render/gaussian_blur.h>
#include <render/recording_backend.h>

#include "kernel_harness.h"
#include "opencl_fixture.h"

namespace BrellixCore {
namespace {

namespace ref = brellix_test::reference;
using brellix_test::download;
using brellix_test::expect_image_near;
using brellix_test::test_image;
using brellix_test::upload;

TEST(GaussianCoefficients, MatchTheStatedValuesAndKeepAConstantConstant)
{
    const GaussianCoefficients c = gaussian_coefficients(8192, 0.1f);
    const float expected[] = {-0.367198f, 0.033709f,  0.419534f, 0.053533f,
                              0.207585f,  -0.014142f, 0.709767f, 0.290233f};
    const float actual[] = {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "coefficient " << i;
    // In single precision 1 + b1 + b2 shrinks like alpha squared, so a wide blur (small alpha)
    // keeps the sum within 1e-4 only.
    for (const auto& [side, sigma] : {std::pair{1, 0.3f}, {1080, 0.5f}, {3840, 9.4f}}) {
        const GaussianCoefficients k = gaussian_coefficients(side, sigma);
        EXPECT_NEAR(k.coefp + k.coefn, 1.0f, 1e-4) << side << " " << sigma;
    }
}

ref::gaussian_coefficients as_reference(const GaussianCoefficients& c)
{
    return {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn};
}

// Only the width x height region of a blurred padded image is the picture.
ref::image region(const ref::image& image)
{
    ref::image out(image.width, image.height);
    for (std::size_t y = 0; y < image.height; ++y)
        for (std::size_t x = 0; x < image.width; ++x) out.at(x, y) = image.at(x, y);
    return out;
}

class GaussianBlurOnDevice : public gpu::testing::OpenCLTest {
protected:
    static const gpu::cl_program& program() { return gpu::testing::opencl_env().cl_prog(); }
    static std::size_t largest_tile() { return opencl_backend(queue(), program()).transpose_tile(); }

    // Blurs `input` with a scratch of `scratch_pitch` and the given tile; the picture region.
    static ref::image blur(const ref::image& input, std::size_t scratch_pitch, float sigma, std::size_t tile)
    {
        auto image = upload(input);
        auto scratch = upload(ref::image(input.width, std::max(input.width, input.height), scratch_pitch));
        opencl_backend backend(queue(), program(), tile);
        gaussian_blur(backend, image, scratch, sigma);
        return region(download(image));
    }
};

// A non-square padded image with a scratch of another pitch matches the column recursion run
// down the columns and along the rows, whatever the tile side of the transpose.
TEST_F(GaussianBlurOnDevice, MatchesTheRecursionForEveryTileTheDeviceAllows)
{
    const auto input = test_image(13, 7, 16, 3);
    const float sigma = 40.0f;
    const auto expected = ref::gaussian_blur(region(input), as_reference(gaussian_coefficients(13, sigma)));
    const std::size_t tiles = largest_tile();
    ASSERT_GE(tiles, 1u);
    for (std::size_t tile = 1; tile <= tiles; ++tile)
        expect_image_near(blur(input, 15, sigma, tile), expected, 1e-5, "tile " + std::to_string(tile));
    // The entry point without a tile takes the largest.
    auto image = upload(input);
    auto scratch = upload(ref::image(13, 13, 15));
    gaussian_blur_cl(queue(), program(), image, scratch, sigma);
    expect_image_near(region(download(image)), expected, 1e-5, "largest tile");
}

TEST_F(GaussianBlurOnDevice, KeepsAConstantImageAndASinglePixel)
{
    ref::image constant(9, 5, 11);
    for (auto& p : constant.pixels) p = {0.25, 1.5, -0.5, 1.0};
    expect_image_near(blur(constant, 9, 0.7f, largest_tile()), region(constant), 1e-5, "constant");

    ref::image one(1, 1);
    one.pixels[0] = {0.3, -0.2, 2.0, 0.5};
    expect_image_near(blur(one, 1, 0.7f, largest_tile()), one, 1e-6, "1 x 1");
}

// A failed work-group query names the transpose.
TEST_F(GaussianBlurOnDevice, TransposeNamesAFailedWorkGroupQuery)
{
    const gpu::detail::scoped_call_override failing(
        gpu::detail::opencl_api().get_kernel_work_group_info,
        +[](cl_kernel, cl_device_id, cl_kernel_work_group_info, size_t, void*, size_t*) -> cl_int {
            return CL_INVALID_DEVICE;
        });
    auto in = upload(test_image(4, 3, 4, 1));
    auto out = upload(ref::image(4, 3));
    EXPECT_EQ(test_support::failure_text<std::runtime_error>(
                  [&] { transpose_cl(queue(), program(), in, out, false); }),
              "Renderer::transpose_cl: Failed to get kernel WG size [transpose]: CL_INVALID_DEVICE");
}

// Refused arguments and a refused launch name the transpose too, with the runtime's error.
TEST_F(GaussianBlurOnDevice, TransposeNamesRefusedArgumentsAndLaunch)
{
    auto in = upload(test_image(4, 3, 4, 1));
    auto out = upload(ref::image(4, 3));
    const auto transpose_failure = [&] {
        return test_support::failure_text<std::runtime_error>(
            [&] { transpose_cl(queue(), program(), in, out, false); });
    };
    {
        const gpu::detail::scoped_call_override refused(
            gpu::detail::opencl_api().set_kernel_arg,
            +[](cl_kernel, cl_uint, size_t, const void*) -> cl_int { return CL_INVALID_ARG_SIZE; });
        EXPECT_EQ(transpose_failure(),
                  "Renderer::transpose_cl: Failed to set kernel args [transpose]: CL_INVALID_ARG_SIZE");
    }
    const gpu::detail::scoped_call_override refused(
        gpu::detail::opencl_api().enqueue_nd_range_kernel,
        +[](cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*, const size_t*, cl_uint,
            const cl_event*, cl_event*) -> cl_int { return CL_OUT_OF_RESOURCES; });
    EXPECT_EQ(transpose_failure(),
              "Renderer::transpose_cl: Failed to exec kernel [transpose]: CL_OUT_OF_RESOURCES");
}

// A kernel work-group size of 512 gives 22 x 22 tiles (the integer square root).
TEST_F(GaussianBlurOnDevice, TileSideIsTheSquareRootOfTheWorkGroupSize)
{
    const gpu::detail::scoped_call_override work_group(
        gpu::detail::opencl_api().get_kernel_work_group_info,
        +[](cl_kernel, cl_device_id, cl_kernel_work_group_info, size_t, void* value, size_t*) -> cl_int {
            *static_cast<std::size_t*>(value) = 512;
            return CL_SUCCESS;
        });
    EXPECT_EQ(opencl_backend(queue(), program()).transpose_tile(), 22u);
}

// The buffer blur's and the texture blur's launches, in order with their sizes.
TEST(GaussianBlurLaunches, BufferAndTextureFormsQueueTheirPasses)
{
    recording_backend backend;
    recorded_buffer image;
    image.name = "image";
    image.width = 20;
    image.height = 10;
    image.pitch = 24;
    recorded_buffer scratch;
    scratch.name = "scratch";
    scratch.width = 20;
    scratch.height = 10;
    scratch.pitch = 32;
    gaussian_blur(backend, image, scratch, 0.5f);
    ASSERT_EQ(backend.launches.size(), 4u);
    const auto expect = [&](std::size_t i, const char* kernel, std::vector<std::size_t> dims,
                            std::vector<std::string> leading) {
        const auto& l = backend.launches[i];
        EXPECT_EQ(l.kernel, kernel) << i;
        EXPECT_EQ(l.dims, dims) << i;
        ASSERT_GE(l.arguments.size(), leading.size()) << i;
        EXPECT_EQ(std::vector<std::string>(l.arguments.begin(), l.arguments.begin() + leading.size()),
                  leading)
            << i;
    };
    expect(0, "recursive_gaussian", {20}, {"image", "scratch", "20", "10", "24", "32"});
    expect(1, "transpose", {20, 10}, {"scratch", "image", "20", "10", "32", "10", "false"});
    expect(2, "recursive_gaussian", {10}, {"image", "scratch", "10", "20", "10", "10"});
    expect(3, "transpose", {10, 20}, {"scratch", "image", "10", "20", "10", "24", "false"});

    recording_cuda_backend textures;
    recorded_texture<2> map;
    map.name = "map";
    map.width = 30;
    map.height = 12;
    recorded_texture<2> temp;
    temp.name = "temp";
    temp.width = 30;
    temp.height = 12;
    gaussian_blur_tex(textures, map, temp, 0.5f);
    ASSERT_EQ(textures.launches.size(), 4u);
    const auto c = gaussian_coefficients(30, 0.5f);
    const std::vector<std::string> coefficients = {
        recording_backend::text(c.b1),    recording_backend::text(c.b2),   recording_backend::text(c.a0),
        recording_backend::text(c.a1),    recording_backend::text(c.a2),   recording_backend::text(c.a3),
        recording_backend::text(c.coefp), recording_backend::text(c.coefn)};
    const char* kernels[] = {"recursive_gaussian_vertical_pass1", "recursive_gaussian_vertical_pass2",
                             "recursive_gaussian_horizontal_pass1", "recursive_gaussian_horizontal_pass2"};
    for (std::size_t i = 0; i < 4; ++i) {
        const bool vertical = i < 2;
        std::vector<std::string> args = {"30", "12"};
        args.insert(args.end(), coefficients.begin(), coefficients.end());
        for (const char* t :
             vertical ? std::vector{"map", "temp", "temp"} : std::vector{"temp", "map", "map"})
            args.push_back(t);
        EXPECT_EQ(textures.launches[i].kernel, kernels[i]);
        EXPECT_EQ(textures.launches[i].dims, (std::vector<std::size_t>{vertical ? 30u : 12u}));
        EXPECT_EQ(textures.launches[i].arguments, args) << kernels[i];
    }
}

}  // namespace
}  // namespace BrellixCore
