#include <Brellix/ScrambledContainer.h>

#include <stdexcept>

namespace BrellixCore {

namespace {

constexpr std::size_t trailer_size = 173;
constexpr std::size_t tag_size = 3;

// Every payload byte b is replaced by table entry b; the table starts right after the payload,
// so each lookup stays inside its 256 bytes.
byte_buffer substitute(std::span<const std::uint8_t> data, std::size_t payload_size)
{
    const std::span<const std::uint8_t> table = data.subspan(payload_size, 256);
    byte_buffer plain(payload_size);
    for (std::size_t i = 0; i < payload_size; ++i) plain[i] = table[data[i]];
    return plain;
}

}  // namespace

byte_buffer unscramble(std::span<const std::uint8_t> data)
{
    if (data.size() < container_v1_overhead)
        throw std::runtime_error("Failed to unscramble file: incorrect file size");
    return substitute(data, data.size() - container_v1_overhead);
}

byte_buffer unscramble_v2(std::span<const std::uint8_t> data)
{
    // The tag and the free-byte count L sit right before the trailer.
    const std::size_t size = data.size();
    if (size < tag_size + 1 + trailer_size)
        throw std::runtime_error("Failed to unscramble file (v2): incorrect header");
    const std::size_t tag = size - trailer_size - 1 - tag_size;
    if (data[tag] != 'v' || data[tag + 1] != 'i' || data[tag + 2] != 'i')
        throw std::runtime_error("Failed to unscramble file (v2): incorrect header");
    const std::size_t free_bytes = data[tag + tag_size];
    if (size < container_v2_overhead + free_bytes)
        throw std::length_error("Failed to unscramble file (v2): incorrect file size");
    return substitute(data, size - container_v2_overhead - free_bytes);
}

}  // namespace BrellixCore
