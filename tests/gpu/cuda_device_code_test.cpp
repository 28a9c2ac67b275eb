// The CUDA form of the kernel library as linked into a program: a device binary and PTX for
// every architecture the build names, and the code of every kernel of the CUDA kernel table in
// every device binary.

#include <gtest/gtest.h>

#if BRELLIX_TESTS_HAVE_CUDA

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cuda_device_code.h"
#include <gpu/program.h>
#include <kernel_library/kernel_library.h>
#include <kernel_library/kernel_params.h>

namespace BrellixCore::gpu::testing {
namespace {

using code_id = std::pair<device_code_kind, unsigned>;  // (kind, architecture)

// The build's architecture list ("75-real,75-virtual,..."): "-real" is a device binary,
// "-virtual" PTX, a plain number both.
std::set<code_id> built_device_code()
{
    std::set<code_id> ids;
    std::istringstream list(BRELLIX_CUDA_ARCHITECTURES);
    for (std::string item; std::getline(list, item, ',');) {
        const unsigned architecture = static_cast<unsigned>(std::stoul(item));
        if (!item.ends_with("-virtual")) ids.emplace(device_code_kind::binary, architecture);
        if (!item.ends_with("-real")) ids.emplace(device_code_kind::ptx, architecture);
    }
    return ids;
}

// The kernel names of the CUDA kernel table: the rows that CUDA starts.
std::vector<std::string> table_names()
{
    std::vector<std::string> names;
    using namespace kernels::params;
#define BRELLIX_KERNEL(name, where, ...) \
    if (where != opencl_only) names.push_back(#name);
#include <kernel_library/kernel_table.h>
#undef BRELLIX_KERNEL
    return names;
}

class CudaDeviceCode : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registering the table links the kernel library's device code into this program.
        cu_program table;
        kernels::register_cuda_kernels(table);
        ASSERT_EQ(table.kernel_count(), table_names().size());
        program_path = std::filesystem::read_symlink("/proc/self/exe");
        program_image = file_bytes(program_path);
    }
    static inline std::filesystem::path program_path;
    static inline std::string program_image;
};

TEST_F(CudaDeviceCode, EveryBuiltArchitectureIsLinkedAsDeviceBinaryAndPtx)
{
    std::set<code_id> linked;
    for (const device_code_entry& entry : linked_device_code(program_image))
        linked.emplace(entry.kind, entry.architecture);
    const std::set<code_id> expected = built_device_code();
    EXPECT_EQ(expected.size(), 6u) << "7.5, 8.0 and 8.6, each as device binary and PTX";
    EXPECT_EQ(linked, expected);
}

TEST_F(CudaDeviceCode, EveryDeviceBinaryHoldsEveryKernelOfTheTable)
{
    const std::vector<std::string> names = table_names();
    EXPECT_EQ(names.size(), 36u);
    std::size_t binaries = 0;
    for (const device_code_entry& entry : linked_device_code(program_image)) {
        if (entry.kind != device_code_kind::binary) continue;
        ++binaries;
        const std::vector<std::string> symbols = kernel_symbols(entry.payload);
        for (const std::string& name : names) {
            const std::string prefix = mangled_prefix(name);
            EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(),
                                    [&](const std::string& symbol) { return symbol.starts_with(prefix); }))
                << name << " is missing from the device binary for " << entry.architecture;
        }
    }
    EXPECT_GT(binaries, 0u);
}

// What `cuobjdump --list-elf --list-ptx program` prints, run from an argument vector (no shell).
std::string cuobjdump_listing(const std::string& tool, const std::string& program)
{
    const std::filesystem::path listing =
        std::filesystem::temp_directory_path() / ("brellix-cuobjdump-" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words = {tool, "--list-elf", "--list-ptx", program};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    std::string text;
    if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        text = file_bytes(listing);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(listing);
    return text;
}

// NVIDIA's own tool, where installed, lists the same device code as the reader above.
TEST_F(CudaDeviceCode, CuobjdumpListsTheSameArchitectures)
{
    const std::string tool = BRELLIX_CUOBJDUMP;
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "cuobjdump is not installed";
    const std::string listing = cuobjdump_listing(tool, program_path.string());
    for (const auto& [kind, architecture] : built_device_code()) {
        const std::string line_start = kind == device_code_kind::ptx ? "PTX file" : "ELF file";
        const std::string file_tag = ".sm_" + std::to_string(architecture) + ".";
        bool listed = false;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            listed = listed || (line.starts_with(line_start) && line.find(file_tag) != std::string::npos);
        EXPECT_TRUE(listed) << line_start << " " << file_tag << "\n" << listing;
    }
}

}  // namespace
}  // namespace BrellixCore::gpu::testing

#else

TEST(CudaDeviceCode, NeedsTheCudaForm)
{
    GTEST_SKIP() << "this build has no CUDA form";
}

#endif
