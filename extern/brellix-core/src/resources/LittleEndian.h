#pragma once

// Little-endian values out of resource-file bytes. The caller has checked that the four bytes at
// `offset` exist.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace BrellixCore::little_endian {

inline std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::int32_t i32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<std::int32_t>(u32(bytes, offset));
}

inline float f32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<float>(u32(bytes, offset));
}

}  // namespace BrellixCore::little_endian
