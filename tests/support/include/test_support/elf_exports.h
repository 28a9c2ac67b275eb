#pragma once

// What a shared object shows its hosts, read from its ELF64 file: the names it exports (its
// dynamic symbol table), the libraries it needs (the DT_NEEDED entries of its dynamic section) and
// the symbol versions it needs of them (its .gnu.version_r section).

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// An ELF64 file's bytes, with its sections of one type and the text at an offset into the string
// table that such a section links to.
class ElfFile {
public:
    explicit ElfFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), {});
        header_ = read_elf_at<Elf64_Ehdr>(bytes_, 0);
        if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0 || header_.e_ident[EI_CLASS] != ELFCLASS64) {
            throw std::runtime_error("not an ELF64 file");
        }
    }

    std::vector<Elf64_Shdr> sections(Elf64_Word type) const
    {
        std::vector<Elf64_Shdr> found;
        for (unsigned i = 0; i < header_.e_shnum; ++i) {
            const auto section = read_elf_at<Elf64_Shdr>(bytes_, header_.e_shoff + i * sizeof(Elf64_Shdr));
            if (section.sh_type == type) found.push_back(section);
        }
        return found;
    }

    // The entries of a section, as records of type T.
    template <class T>
    std::vector<T> entries(const Elf64_Shdr& section) const
    {
        std::vector<T> all;
        for (std::size_t e = 0; e < section.sh_size / sizeof(T); ++e)
            all.push_back(read_elf_at<T>(bytes_, section.sh_offset + e * sizeof(T)));
        return all;
    }

    // The record of type T at `offset` into a section, which must hold all of it.
    template <class T>
    T record(const Elf64_Shdr& section, std::uint64_t offset) const
    {
        if (offset > section.sh_size || section.sh_size - offset < sizeof(T))
            throw std::out_of_range("ELF record");
        return read_elf_at<T>(bytes_, section.sh_offset + offset);
    }

    // The zero-ended text at `offset` in the string table `section` links to.
    std::string linked_text(const Elf64_Shdr& section, std::uint64_t offset) const
    {
        const auto strings =
            read_elf_at<Elf64_Shdr>(bytes_, header_.e_shoff + section.sh_link * sizeof(Elf64_Shdr));
        if (offset >= strings.sh_size || strings.sh_offset > bytes_.size() ||
            bytes_.size() - strings.sh_offset < strings.sh_size) {
            throw std::out_of_range("ELF string");
        }
        const char* text = bytes_.data() + strings.sh_offset + offset;
        return std::string(text, strnlen(text, strings.sh_size - offset));
    }

private:
    std::vector<char> bytes_;
    Elf64_Ehdr header_{};
};
}  // namespace detail

// Names of the defined global and weak symbols of an ELF64 file's dynamic symbol table.
inline std::set<std::string> exported_symbols(const std::filesystem::path& path)
{
    const detail::ElfFile file(path);
    std::set<std::string> names;
    for (const Elf64_Shdr& section : file.sections(SHT_DYNSYM)) {
        for (const Elf64_Sym& symbol : file.entries<Elf64_Sym>(section)) {
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)) {
                continue;
            }
            names.insert(file.linked_text(section, symbol.st_name));
        }
    }
    return names;
}

// The libraries an ELF64 file needs the loader to find (its DT_NEEDED entries), by file name.
inline std::set<std::string> needed_libraries(const std::filesystem::path& path)
{
    const detail::ElfFile file(path);
    std::set<std::string> names;
    for (const Elf64_Shdr& section : file.sections(SHT_DYNAMIC)) {
        for (const Elf64_Dyn& entry : file.entries<Elf64_Dyn>(section)) {
            if (entry.d_tag == DT_NEEDED) names.insert(file.linked_text(section, entry.d_un.d_val));
        }
    }
    return names;
}

// The symbol versions an ELF64 file needs, by library (its version-needed entries), for example
// "libc.so.6" -> {"GLIBC_2.2.5", "GLIBC_2.34"}.
inline std::map<std::string, std::set<std::string>> needed_versions(const std::filesystem::path& path)
{
    const detail::ElfFile file(path);
    std::map<std::string, std::set<std::string>> needed;
    for (const Elf64_Shdr& section : file.sections(SHT_GNU_verneed)) {
        // sh_info entries, each with its vn_cnt names, chained by offsets relative to themselves.
        std::uint64_t library_at = 0;
        for (Elf64_Word library = 0; library < section.sh_info; ++library) {
            const auto need = file.record<Elf64_Verneed>(section, library_at);
            std::set<std::string>& versions = needed[file.linked_text(section, need.vn_file)];
            std::uint64_t version_at = library_at + need.vn_aux;
            for (Elf64_Half version = 0; version < need.vn_cnt; ++version) {
                const auto name = file.record<Elf64_Vernaux>(section, version_at);
                versions.insert(file.linked_text(section, name.vna_name));
                if (name.vna_next == 0) break;
                version_at += name.vna_next;
            }
            if (need.vn_next == 0) break;
            library_at += need.vn_next;
        }
    }
    return needed;
}

}  // namespace test_support
