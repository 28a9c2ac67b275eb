#pragma once

// The names a shared object exports, read from its ELF64 dynamic symbol table, for tests that check
// what a plug-in bundle shows its hosts.

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

namespace detail {
template <class T>
T read_elf_at(const std::vector<char>& bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) throw std::out_of_range("ELF read");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
}  // namespace detail

// Names of the defined global and weak symbols of an ELF64 file's dynamic symbol table.
inline std::set<std::string> exported_symbols(const std::filesystem::path& path)
{
    using detail::read_elf_at;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto header = read_elf_at<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        throw std::runtime_error("not an ELF64 file");
    }
    std::set<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = read_elf_at<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr));
        if (section.sh_type != SHT_DYNSYM) continue;
        const auto strings =
            read_elf_at<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * sizeof(Elf64_Shdr));
        for (std::size_t s = 0; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
            const auto symbol = read_elf_at<Elf64_Sym>(bytes, section.sh_offset + s * sizeof(Elf64_Sym));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)) {
                continue;
            }
            if (symbol.st_name >= strings.sh_size) throw std::out_of_range("ELF symbol name");
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

}  // namespace test_support
