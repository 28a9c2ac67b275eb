/*
 * Reads the section table of a 64-bit little-endian ELF image, finds the fat binaries in a host
 * image's ".nv_fatbin" section, and lists the entries inside them and the code sections of device
 * binaries. Every read goes through value_at or slice, which check offset and size against their
 * bytes and throw std::out_of_range rather than read outside. Each payload linked_device_code
 * returns is a view into the host image, so that string must outlive the entries; kernel_symbols
 * runs elf_sections again on one such device-binary payload.
 */
#include "cuda_device_code.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace BrellixCore::gpu::testing {
namespace {

// A little-endian value at `offset`, refused when it does not lie inside the bytes.
template <typename T>
T value_at(std::string_view bytes, std::uint64_t offset)
{
    // The check subtracts instead of adding, so a huge offset cannot wrap around: size - offset is
    // only computed once offset <= size is known.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        throw std::out_of_range("device code: read past the end of the image");
    T value;
    // memcpy avoids alignment and aliasing problems; the bytes are taken in host order, so the
    // little-endian reading holds on little-endian hosts.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::string_view slice(std::string_view bytes, std::uint64_t offset, std::uint64_t size)
{
    // A zero size right at the end (offset == bytes.size()) passes and yields an empty view.
    if (offset > bytes.size() || bytes.size() - offset < size)
        throw std::out_of_range("device code: a part lies outside the image");
    return bytes.substr(offset, size);
}

// Fat binary container: magic, version, header size, size of the entries that follow.
constexpr std::uint32_t fat_binary_magic = 0xBA55ED50u;
// Entry: kind at 0, header size at 4, payload size at 8, architecture at 28.
constexpr std::uint64_t entry_header_min = 32;

}  // namespace

std::vector<elf_section> elf_sections(std::string_view image)
{
    // Bytes 4 and 5 of the ELF identification select the 64-bit class and little-endian data, the
    // only layout the offsets below read.
    if (slice(image, 0, 6) != std::string_view("\x7f"
                                               "ELF\x02\x01",
                                               6))
        throw std::out_of_range("device code: not a 64-bit little-endian ELF image");
    // ELF64 header: section header table offset at 0x28, size of one section header at 0x3A,
    // header count at 0x3C, index of the section-name table at 0x3E.
    const auto table = value_at<std::uint64_t>(image, 0x28);
    const auto entry_size = value_at<std::uint16_t>(image, 0x3A);
    const auto count = value_at<std::uint16_t>(image, 0x3C);
    const auto names_index = value_at<std::uint16_t>(image, 0x3E);
    auto header = [&](std::uint16_t i) {
        // Computed in 64-bit unsigned arithmetic: index 3 with 64-byte headers and a table at
        // 0x1000 gives 0x10C0.
        return table + std::uint64_t{i} * entry_size;
    };
    // Each section header holds its file offset at 0x18 and its size at 0x20; the name table is
    // sliced once and every name is looked up in it.
    const std::string_view names = slice(image, value_at<std::uint64_t>(image, header(names_index) + 0x18),
                                         value_at<std::uint64_t>(image, header(names_index) + 0x20));
    std::vector<elf_section> sections;
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto name_offset = value_at<std::uint32_t>(image, header(i));
        if (name_offset >= names.size())
            throw std::out_of_range("device code: section name outside the name table");
        const std::string_view rest = names.substr(name_offset);
        elf_section section;
        // A name with no terminating zero runs to the end of the table, because find returns npos
        // and substr clamps.
        section.name = std::string(rest.substr(0, rest.find('\0')));
        section.offset = value_at<std::uint64_t>(image, header(i) + 0x18);
        section.size = value_at<std::uint64_t>(image, header(i) + 0x20);
        sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<device_code_entry> linked_device_code(std::string_view host_image)
{
    std::vector<device_code_entry> entries;
    for (const elf_section& section : elf_sections(host_image)) {
        if (section.name != ".nv_fatbin") continue;
        const std::string_view fat = slice(host_image, section.offset, section.size);
        std::uint64_t at = 0;
        // Another fat binary is read only while a 16-byte header fits and starts with the magic
        // value; anything else, such as trailing padding, ends the scan of this section.
        while (at + 16 <= fat.size() && value_at<std::uint32_t>(fat, at) == fat_binary_magic) {
            const auto fat_header_size = value_at<std::uint16_t>(fat, at + 6);
            // The header size at offset 6 must cover the 16 bytes just read; the body size is the
            // 64-bit value at offset 8.
            if (fat_header_size < 16) throw std::out_of_range("device code: fat binary header too short");
            const std::string_view body =
                slice(fat, at + fat_header_size, value_at<std::uint64_t>(fat, at + 8));
            // Each entry states its own header size, so the next one starts header size plus
            // payload size later; fields falling outside the body throw.
            for (std::uint64_t entry = 0; entry < body.size();) {
                const auto entry_header_size = value_at<std::uint32_t>(body, entry + 4);
                const auto payload_size = value_at<std::uint64_t>(body, entry + 8);
                if (entry_header_size < entry_header_min)
                    throw std::out_of_range("device code: fat binary entry header too short");
                device_code_entry made;
                made.kind = static_cast<device_code_kind>(value_at<std::uint16_t>(body, entry));
                made.architecture = value_at<std::uint32_t>(body, entry + 28);
                made.payload = slice(body, entry + entry_header_size, payload_size);
                entries.push_back(made);
                entry += entry_header_size + payload_size;
            }
            // Fat binaries follow each other 8-byte aligned.
            at = (static_cast<std::uint64_t>(body.data() - fat.data()) + body.size() + 7) / 8 * 8;
        }
    }
    return entries;
}

std::vector<std::string> kernel_symbols(std::string_view device_binary)
{
    static constexpr std::string_view code_prefix = ".text.";
    std::vector<std::string> symbols;
    for (const elf_section& section : elf_sections(device_binary))
        if (section.name.starts_with(code_prefix)) symbols.push_back(section.name.substr(code_prefix.size()));
    return symbols;
}

std::string mangled_prefix(std::string_view kernel_name)
{
    // "copy" gives "_Z4copy", the start of the mangled name of any kernel named copy, whatever its
    // parameters.
    return "_Z" + std::to_string(kernel_name.size()) + std::string(kernel_name);
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Binary mode keeps newline translation from altering the bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace BrellixCore::gpu::testing
