#pragma once

// The reflected CRC-32 of zlib, gzip and PNG (polynomial 0x04C11DB7 bit-reversed, initial value
// 0xFFFFFFFF, final value complemented), computed over one or more byte sequences in turn.

#include <cstdint>
#include <span>

namespace BrellixCore {

class crc32 {
public:
    // Continues the checksum over `bytes`.
    void update(std::span<const std::uint8_t> bytes);

    // The checksum of every byte given so far.
    std::uint32_t value() const { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

// The checksum of one byte sequence.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace BrellixCore
