// The CUDA form of the kernel library: device code for every built architecture, and every row
// of the kernel table reaches the runtime (which reports the missing driver here).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "kernels/kernel_library.h"

#if BRELLIX_TESTS_HAVE_CUDA
#include <cuda_runtime.h>
#endif

namespace BrellixCore::gpu {
namespace {

#if BRELLIX_TESTS_HAVE_CUDA

// What `cuobjdump --list-elf archive` prints, run from an argument vector (no shell).
std::string elf_listing(const std::string& tool, const std::string& archive)
{
    const std::filesystem::path listing =
        std::filesystem::temp_directory_path() / ("brellix-cuobjdump-" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {tool, "--list-elf", archive};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    std::string text;
    if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        std::ifstream in(listing);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(listing);
    return text;
}

TEST(CudaDeviceCode, HoldsEveryBuiltArchitecture)
{
    const std::string tool = BRELLIX_CUOBJDUMP;
    if (FILE* probe = std::fopen(tool.c_str(), "r"))
        std::fclose(probe);
    else
        GTEST_SKIP() << "cuobjdump is not installed";
    const std::string listing = elf_listing(tool, BRELLIX_KERNELS_ARCHIVE);
    for (const char* arch : {"sm_75", "sm_80", "sm_86"})
        EXPECT_NE(listing.find(arch), std::string::npos) << arch << "\n" << listing;
}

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
            EXPECT_EQ(std::string(e.what()), "Failed execute " + std::string(name) + " kernel:" + driver_text());
        }
        cudaGetLastError();
    }
};

TEST_F(CudaTable, EveryRowCalledWithItsTypesReachesTheRuntime)
{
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

TEST(CudaTable, NeedsTheCudaForm) { GTEST_SKIP() << "this build has no CUDA form"; }

#endif

} // namespace
} // namespace BrellixCore::gpu
