// Typed launches: each entry hands its backend the kernel's name, the dims and every argument
// with the row's exact type; the table names every kernel of the source; the OpenCL launcher
// runs them on PoCL. (Wrongly typed launches are refused at compile time: see
// typed_launch_refusals.cpp.)

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include <kernel_library/kernel_library.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using testing::OpenCLTest;
namespace launch = kernels::launch;

// Records what a typed launch hands to the backend.
struct recording_backend {
    // Empty types that give the launches the buffer_type and texture_type<N> names they expect of
    // a backend.
    struct buffer_type {};
    template <int N>
    struct texture_type {};

    std::string name;
    std::vector<std::size_t> dims;
    std::vector<std::type_index> types;

    // Records instead of launching; typeid ignores the const and reference of each parameter, so
    // types holds the plain argument types in call order.
    template <std::size_t N, class... Args>
    void launch(std::string_view kernel_name, const std::array<std::size_t, N>& launch_dims, const Args&...)
    {
        name = kernel_name;
        dims.assign(launch_dims.begin(), launch_dims.end());
        types = {std::type_index(typeid(Args))...};
    }
};

TEST(TypedLaunch, HandsTheBackendTheNameDimsAndExactArgumentTypes)
{
    recording_backend backend;
    const recording_backend::buffer_type frame;
    const recording_backend::texture_type<1> curve;
    // The arguments mix literals such as 9, 7u and braced lists; the expected types show what the
    // launch hands on after converting to each row's type, for example 9 as std::int32_t and each
    // braced list as float4_argument.
    launch::apply_transfer_function(backend, {7, 5}, frame, 7u, 5u, 9, true, {0.f, 0.1f, 0.f, 0.2f}, 0.5f,
                                    {1.f, 1.3f, 1.f, 1.4f}, 64u, curve);
    EXPECT_EQ(backend.name, "apply_transfer_function");
    EXPECT_EQ(backend.dims, (std::vector<std::size_t>{7, 5}));
    const std::vector<std::type_index> expected{typeid(recording_backend::buffer_type),
                                                typeid(std::uint32_t),
                                                typeid(std::uint32_t),
                                                typeid(std::int32_t),
                                                typeid(bool),
                                                typeid(kernels::float4_argument),
                                                typeid(float),
                                                typeid(kernels::float4_argument),
                                                typeid(std::uint32_t),
                                                typeid(recording_backend::texture_type<1>)};
    EXPECT_EQ(backend.types, expected);

    // Each launch overwrites the record, so the checks below see only this second launch; its
    // argument types are not checked.
    launch::recursive_gaussian_vertical_pass1(
        backend, {6}, 6u, 5u, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, recording_backend::texture_type<2>{},
        recording_backend::texture_type<2>{}, recording_backend::texture_type<2>{});
    EXPECT_EQ(backend.name, "recursive_gaussian_vertical_pass1");
    EXPECT_EQ(backend.dims, (std::vector<std::size_t>{6}));
}

TEST_F(OpenCLTest, TheTableNamesEveryKernelOfTheSourceOnce)
{
    const std::vector<std::string> source_names = kernel_names(std::string(kernels::opencl_source()));
    std::multiset<std::string> table_names;
// Defined just before the include so each row of the kernel table expands to one insert of that
// row's name, and undefined after so nothing later expands it.
#define BRELLIX_KERNEL(row, ...) table_names.insert(std::string(launch::row.name));
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL
    // Multisets ignore order but keep counts, so a kernel listed twice or missing on either side
    // fails.
    EXPECT_EQ(table_names, std::multiset<std::string>(source_names.begin(), source_names.end()));
}

TEST_F(OpenCLTest, TheOpenCLLauncherRunsTypedLaunches)
{
    const kernels::opencl_launcher backend{queue(), testing::opencl_env().cl_prog()};
    // 3 x 2 pixels, rows 4 pixels apart; the gain reaches the kernel as a float.
    std::vector<cl_float4> pixels(4 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const float v = static_cast<float>(i);
        pixels[i] = testing::pixel(v, v + 0.5f, -v, 0.25f);
    }
    const cl_buffer frame = testing::upload(pixels, 3, 2, 4);
    // The expectation below doubles r, g and b and keeps alpha, so a max_linear of -2.0 sets no
    // limit here.
    launch::apply_exposure(backend, {3, 2}, frame, 3u, 2u, 4, false, 2.0f, -2.0f);
    // Transposed into 2 x 3 through 2 x 2 work-groups and a 2 x 3 float4 tile.
    const cl_buffer transposed = testing::upload(std::vector<cl_float4>(2 * 3), 2, 3, 2);
    // Global size 4 x 2 rounds the width of 3 up to a multiple of the work-group width 2; 2 * 3 *
    // 16 is 96 bytes.
    launch::transpose(backend, work_groups_2d{{4, 2}, {2, 2}}, frame, transposed, 3u, 2u, 4, 2, false,
                      local_memory{2 * 3 * 16});
    const std::vector<cl_float4> out = testing::download(transposed);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 3; ++x) {
            const cl_float4& in = pixels[y * 4 + x];
            const cl_float4 expected = testing::pixel(2 * in.s[0], 2 * in.s[1], 2 * in.s[2], in.s[3]);
            // Source pixel (x, y) lands at row x, column y of the pitch-2 output: (2, 1) reads
            // pixels[6] and out[5]. Doubling is exact in float, so bits are compared.
            EXPECT_TRUE(testing::same_bits(out[x * 2 + y], expected)) << x << "," << y;
        }
}

}  // namespace
}  // namespace BrellixCore::gpu
