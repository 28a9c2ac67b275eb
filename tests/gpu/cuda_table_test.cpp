// The CUDA kernel table: every row that CUDA starts, launched through its typed entry point and
// the CUDA launcher, reaches the runtime (which reports the missing driver here); an untyped
// call with another type is refused.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <stdexcept>
#include <string>

#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>
#include <kernel_library/launchers.h>

#if BRELLIX_TESTS_HAVE_CUDA
#include <cuda_runtime.h>
#endif

namespace BrellixCore::gpu {
namespace {

#if BRELLIX_TESTS_HAVE_CUDA

class CudaTable : public ::testing::Test {
protected:
    // Each test builds its own table, filled by register_cuda_kernels, so no registration state is
    // shared between tests.
    static cu_program make()
    {
        cu_program table;
        kernels::register_cuda_kernels(table);
        return table;
    }
    static std::string driver_text()
    {
        // The device count query is made only for its return code: with no driver present, this is
        // the error the runtime gives, and its text is what every launch is expected to report.
        int count = 0;
        const cudaError_t code = cudaGetDeviceCount(&count);
        // Clears the runtime's last error, so this query does not leave an error behind for the
        // next call to pick up.
        cudaGetLastError();
        return cudaGetErrorString(code);
    }

    // Launches a row that CUDA starts through its typed entry point, with default arguments of
    // its types, and expects the driver's error; returns whether CUDA starts the row.
    template <class Kernel>
    static bool expect_driver_error(const cu_program& table, const Kernel& row)
    {
        // Rows marked opencl_only are dropped at compile time and add 0 to the count; every other
        // row is launched and adds 1.
        if constexpr (Kernel::where == kernels::params::opencl_only) {
            return false;
        } else {
            // A default kind_list object is passed only so that the overload below can deduce the
            // row's parameter kinds as a pack.
            expect_driver_error(table, row, typename Kernel::kinds{});
            return true;
        }
    }
    template <class Kernel, class... Kinds>
    static void expect_driver_error(const cu_program& table, const Kernel& row,
                                    kernels::params::kind_list<Kinds...>)
    {
        namespace kinds = kernels::params;
        // Wraps a null stream instead of creating one, so building the queue needs no device.
        const cu_command_queue queue(nullptr);
        const kernels::cuda_launcher backend{queue, table};
        // groups_2d rows get a 32x32 global size and 16x16 groups. Every other shape gets 32 in
        // each entry.
        kernels::launch::dims_type<typename Kernel::dims> dims{};
        if constexpr (std::is_same_v<typename Kernel::dims, kinds::groups_2d>)
            dims = {{32, 32}, {16, 16}};
        else
            dims.fill(32);
        // These objects must outlive the call on the row, because value returns references to them
        // rather than copies.
        const cu_buffer device_buffer;
        const cu_texture<1> texture1;
        const cu_texture<2> texture2;
        const cu_texture<3> texture3;
        // Maps a kind tag to one argument of that kind. With decltype(auto), the parenthesised
        // returns yield lvalue references to the objects above, and the other branches return
        // values. The kinds left after the checked tags are textures, picked by Kind::dimensions:
        // 1, 2, or anything else for the 3D one.
        const auto value = [&]<class Kind>(Kind) -> decltype(auto) {
            if constexpr (std::is_same_v<Kind, kinds::buffer>)
                return (device_buffer);
            else if constexpr (std::is_same_v<Kind, kinds::u32>)
                return std::uint32_t{0};
            else if constexpr (std::is_same_v<Kind, kinds::i32>)
                return std::int32_t{0};
            else if constexpr (std::is_same_v<Kind, kinds::f32>)
                return 0.0f;
            else if constexpr (std::is_same_v<Kind, kinds::flag>)
                return false;
            else if constexpr (std::is_same_v<Kind, kinds::vec4>)
                return kernels::float4_argument{};
            else if constexpr (std::is_same_v<Kind, kinds::local_tile>)
                return local_memory{};
            else if constexpr (Kind::dimensions == 1)
                return (texture1);
            else if constexpr (Kind::dimensions == 2)
                return (texture2);
            else
                return (texture3);
        };
        try {
            // The pack expands in order, so the arguments match the row's parameter list one for
            // one.
            row(backend, dims, value(Kinds{})...);
            // With no driver, a launch that returns normally means the row never reached the
            // runtime.
            ADD_FAILURE() << row.name << " launched without a driver";
        } catch (const std::runtime_error& e) {
            // Builds the expected text from the same runtime call, so the test holds for whichever
            // driver error this machine gives.
            EXPECT_EQ(std::string(e.what()),
                      "Failed execute " + std::string(row.name) + " kernel:" + driver_text());
        }
        // Clears the launch's error, so the next row's driver_text and launch start from a clean
        // state.
        cudaGetLastError();
    }
};

TEST_F(CudaTable, EveryRowCalledWithItsTypesReachesTheRuntime)
{
    int count = 0;
    // On a machine with a device, the launches would succeed and the expected error would never
    // appear.
    if (cudaGetDeviceCount(&count) == cudaSuccess && count > 0)
        GTEST_SKIP() << "this machine has a CUDA device: the rows would launch";
    // The check above can leave a sticky error; it is cleared before any row compares messages.
    cudaGetLastError();
    const cu_program table = make();
    std::size_t rows = 0;
// kernel_table.h expands BRELLIX_KERNEL once per row, so each row becomes one expect_driver_error
// call that adds 1 to rows when CUDA starts it.
#define BRELLIX_KERNEL(name, ...) rows += expect_driver_error(table, kernels::launch::name) ? 1 : 0;
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL
    // Equal counts mean the table holds exactly as many kernels as the rows that CUDA starts.
    EXPECT_EQ(table.kernel_count(), rows);
    EXPECT_EQ(rows, 36u);
    // This row is OpenCL only, so the CUDA table must not hold it.
    EXPECT_THROW(table.get_kernel("texture_to_buffer"), std::runtime_error);
}

TEST_F(CudaTable, AWrongArgumentTypeIsRefused)
{
    const cu_program table = make();
    try {
        // The row takes unsigned int sizes; int is refused before anything is launched.
        execute(cu_command_queue(nullptr), table.get_kernel("copy"), std::array<std::size_t, 2>{1, 1},
                static_cast<float4*>(nullptr), static_cast<float4*>(nullptr), 1, 1, 1, 1, false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The error names the kernel but lacks the "Failed execute" prefix of launch failures,
        // which shows the call was refused by type before any launch.
        EXPECT_NE(std::string(e.what()).find("copy"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("Failed execute"), std::string::npos) << e.what();
    }
}

#else

// Builds without CUDA still list this case, as a skip.
TEST(CudaTable, NeedsTheCudaForm)
{
    GTEST_SKIP() << "this build has no CUDA form";
}

#endif

}  // namespace
}  // namespace BrellixCore::gpu
