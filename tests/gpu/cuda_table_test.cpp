// The CUDA form of the kernel library: device code for every built architecture, and every row
// of the kernel table reaches the runtime (which reports the missing driver here).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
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

// The device code linked into this program: (kind, architecture) of every entry of the
// .nv_fatbin section, kind 1 being PTX and kind 2 a device binary.
std::vector<std::pair<unsigned, unsigned>> linked_device_code()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = [&](std::size_t offset, auto value) {
        if (offset + sizeof value > image.size())
            throw std::out_of_range("truncated ELF file");
        std::memcpy(&value, image.data() + offset, sizeof value);
        return value;
    };
    const auto section_table = read(0x28, std::uint64_t{});
    const auto section_size = read(0x3A, std::uint16_t{});
    const auto sections = read(0x3C, std::uint16_t{});
    const auto names_index = read(0x3E, std::uint16_t{});
    const auto names_offset = read(section_table + names_index * section_size + 0x18, std::uint64_t{});
    std::vector<std::pair<unsigned, unsigned>> entries;
    for (std::uint16_t i = 0; i < sections; ++i) {
        const std::uint64_t header = section_table + std::uint64_t{i} * section_size;
        const std::string name(image.c_str() + names_offset + read(header, std::uint32_t{}));
        if (name != ".nv_fatbin")
            continue;
        std::uint64_t at = read(header + 0x18, std::uint64_t{});
        const std::uint64_t end = at + read(header + 0x20, std::uint64_t{});
        while (at + 16 <= end && read(at, std::uint32_t{}) == 0xBA55ED50u) { // one fat binary
            const std::uint64_t entries_end = at + read(at + 6, std::uint16_t{}) + read(at + 8, std::uint64_t{});
            std::uint64_t entry = at + read(at + 6, std::uint16_t{});
            while (entry < entries_end) {
                entries.emplace_back(read(entry, std::uint16_t{}), read(entry + 28, std::uint32_t{}));
                entry += read(entry + 4, std::uint32_t{}) + read(entry + 8, std::uint64_t{});
            }
            at = (entries_end + 7) / 8 * 8;
        }
    }
    return entries;
}

TEST(CudaDeviceCode, IsLinkedAsDeviceBinaryAndPtxForEveryBuiltArchitecture)
{
    const std::vector<std::pair<unsigned, unsigned>> entries = linked_device_code();
    for (unsigned arch : {75u, 80u, 86u}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(2u, arch)), entries.end()) << arch;
        EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(1u, arch)), entries.end()) << arch;
    }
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

TEST(CudaTable, NeedsTheCudaForm) { GTEST_SKIP() << "this build has no CUDA form"; }

#endif

} // namespace
} // namespace BrellixCore::gpu
