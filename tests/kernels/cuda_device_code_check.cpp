// Every kernel of the CUDA kernel table is compiled into the device code of every built
// architecture. The kernel library's archive carries one CUDA ELF image per real architecture;
// each must hold the kernel's code section. Built only with the CUDA form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t elf_machine_cuda = 190;

std::string read_archive()
{
    std::ifstream in(BRELLIX_KERNELS_ARCHIVE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CUDA ELF images inside the archive, each up to the next ELF header.
std::vector<std::string> cuda_images(const std::string& archive)
{
    const std::string magic = "\x7f" "ELF";
    std::vector<std::size_t> starts;
    for (std::size_t at = archive.find(magic); at != std::string::npos; at = archive.find(magic, at + 1))
        starts.push_back(at);
    std::vector<std::string> images;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t at = starts[i];
        if (at + 20 > archive.size())
            continue;
        const auto machine = static_cast<std::uint16_t>(static_cast<unsigned char>(archive[at + 18]) |
                                                        static_cast<unsigned char>(archive[at + 19]) << 8);
        if (machine != elf_machine_cuda)
            continue;
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : archive.size();
        images.push_back(archive.substr(at, end - at));
    }
    return images;
}

// The kernel names of the CUDA kernel table.
std::vector<std::string> table_names()
{
    std::vector<std::string> names;
#define BRELLIX_CUDA_ROW(name, N, ...) names.push_back(#name);
#include "launchers/table.h"
#undef BRELLIX_CUDA_ROW
    return names;
}

TEST(CudaDeviceCode, EveryKernelIsCompiledForEveryArchitecture)
{
    const auto images = cuda_images(read_archive());
    ASSERT_EQ(images.size(), static_cast<std::size_t>(BRELLIX_REAL_ARCHITECTURES));
    const auto names = table_names();
    EXPECT_EQ(names.size(), 35u);
    for (const auto& name : names) {
        // The code section of a global function is named after its mangled name, "_Z<length><name>".
        const std::string section = ".text._Z" + std::to_string(name.size()) + name;
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_NE(images[i].find(section), std::string::npos) << name << " is missing from CUDA image " << i;
    }
}

} // namespace
