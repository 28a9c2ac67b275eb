#pragma once
// Reads the CUDA device code that nvcc links into a host program: the entries of the fat
// binaries in its ".nv_fatbin" section and, inside each device binary, the kernels' code
// sections. Needs no CUDA tool, so the checks run wherever the CUDA form is built.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore::gpu::testing {

// One section of a 64-bit little-endian ELF image.
struct elf_section {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The sections of an ELF image. Throws std::out_of_range when a header or a section lies
// outside the image.
std::vector<elf_section> elf_sections(std::string_view image);

enum class device_code_kind : std::uint16_t { ptx = 1, binary = 2 };

// One entry of a fat binary: PTX (possibly compressed) or a device binary (an ELF image).
struct device_code_entry {
    device_code_kind kind = device_code_kind::ptx;
    unsigned architecture = 0;  // compute capability as major * 10 + minor
    std::string_view payload;   // a view into the host image
};

// Every entry of every fat binary in the host image's ".nv_fatbin" section.
std::vector<device_code_entry> linked_device_code(std::string_view host_image);

// The names of the kernels whose code a device binary holds (from its ".text.<mangled name>"
// sections), mangled.
std::vector<std::string> kernel_symbols(std::string_view device_binary);

// The mangled-name prefix of a kernel with that plain name: "_Z" + length + name.
std::string mangled_prefix(std::string_view kernel_name);

// The whole file, as bytes.
std::string file_bytes(const std::filesystem::path& path);

}  // namespace BrellixCore::gpu::testing
