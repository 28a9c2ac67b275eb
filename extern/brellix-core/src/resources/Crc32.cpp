/*
 * Computes a reflected CRC-32 using a 256-entry lookup table. crc32::update folds each input byte
 * into the running state with one table lookup, and crc32_of runs one update on a fresh crc32 and
 * returns its value.
 */
#include <Brellix/Crc32.h>

#include <array>

namespace BrellixCore {

namespace {

using crc_table = std::array<std::uint32_t, 256>;

// Built once on first use; a function-local static is initialised safely when threads race.
const crc_table& table()
{
    static const crc_table entries = [] {
        constexpr std::uint32_t reflected_polynomial = 0xEDB88320u;  // 0x04C11DB7 bit-reversed
        crc_table built{};
        for (std::uint32_t byte = 0; byte < built.size(); ++byte) {
            std::uint32_t crc = byte;
            // Entry n is byte n shifted through the polynomial for eight bits, lowest bit first.
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ reflected_polynomial : crc >> 1;
            built[byte] = crc;
        }
        return built;
    }();
    return entries;
}

}  // namespace

void crc32::update(std::span<const std::uint8_t> bytes)
{
    const crc_table& entries = table();
    // The low byte of the state, XORed with the input byte, selects the entry; the state shifts
    // right by 8, so bits leave least significant first.
    for (const std::uint8_t byte : bytes) state_ = (state_ >> 8) ^ entries[(state_ ^ byte) & 0xFFu];
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes)
{
    crc32 crc;
    crc.update(bytes);
    return crc.value();
}

}  // namespace BrellixCore
