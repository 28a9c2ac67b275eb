// The TestInvert bundle exports the two OpenFX entry points and nothing else, so that hosts see
// only the standard's interface and plug-ins built on the library cannot clash with each other.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kBinary =
    std::filesystem::path(TEST_INVERT_BUNDLE) / "Contents" / "Linux-x86-64" / "TestInvert.ofx";

template <class T>
T readAt(const std::vector<char>& bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) throw std::out_of_range("ELF read");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Names of the defined global and weak symbols of an ELF64 file's dynamic symbol table.
std::set<std::string> exportedSymbols(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto header = readAt<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        throw std::runtime_error("not an ELF64 file");
    }
    std::set<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = readAt<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr));
        if (section.sh_type != SHT_DYNSYM) continue;
        const auto strings = readAt<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * sizeof(Elf64_Shdr));
        for (std::size_t s = 0; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
            const auto symbol = readAt<Elf64_Sym>(bytes, section.sh_offset + s * sizeof(Elf64_Sym));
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

TEST(BundleExports, OnlyTheTwoEntryPoints)
{
    ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary;
    EXPECT_EQ(exportedSymbols(kBinary), (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
}

}  // namespace
