// The CUDA kernel table: every row, called with its exact types, reaches the runtime (which
// reports the missing driver here); a call with another type is refused.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>

#if BRELLIX_TESTS_HAVE_CUDA
#include <cuda_runtime.h>
#endif

namespace BrellixCore::gpu {
namespace {

#if BRELLIX_TESTS_HAVE_CUDA

class CudaTable : public ::testing::Test {
protected:
    static cu_program make()
    {
        cu_program table;
        kernels::register_cuda_kernels(table);
        return table;
    }
    static std::string driver_text()
    {
        int count = 0;
        const cudaError_t code = cudaGetDeviceCount(&count);
        cudaGetLastError();
        return cudaGetErrorString(code);
    }

    template <std::size_t N, typename... Args>
    static void expect_driver_error(const cu_program& table, const char* name)
    {
        std::array<std::size_t, N> dims;
        dims.fill(32);
        try {
            execute(cu_command_queue(nullptr), table.get_kernel(name), dims, Args{}...);
            ADD_FAILURE() << name << " launched without a driver";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Failed execute " + std::string(name) + " kernel:" + driver_text());
        }
        cudaGetLastError();
    }
};

TEST_F(CudaTable, EveryRowCalledWithItsTypesReachesTheRuntime)
{
    int count = 0;
    if (cudaGetDeviceCount(&count) == cudaSuccess && count > 0)
        GTEST_SKIP() << "this machine has a CUDA device: the rows would launch";
    cudaGetLastError();
    const cu_program table = make();
    std::size_t rows = 0;
#define BRELLIX_CUDA_ROW(name, N, ...) \
    ++rows;                            \
    expect_driver_error<N, __VA_ARGS__>(table, #name);
#include "launchers/table.h"
#undef BRELLIX_CUDA_ROW
    EXPECT_EQ(table.kernel_count(), rows);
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
        EXPECT_NE(std::string(e.what()).find("copy"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("Failed execute"), std::string::npos) << e.what();
    }
}

#else

TEST(CudaTable, NeedsTheCudaForm)
{
    GTEST_SKIP() << "this build has no CUDA form";
}

#endif

}  // namespace
}  // namespace BrellixCore::gpu
