#pragma once

// Film LUT payloads (the plain payload of a ".tin" or ".tun" container) as float tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Brellix/HostFloat4.h>

namespace BrellixCore {

inline constexpr std::size_t lut_1d_entries = 4096;
inline constexpr std::size_t lut_3d_edge = 64;
inline constexpr std::size_t lut_3d_texels = lut_3d_edge * lut_3d_edge * lut_3d_edge;

// Entry i is the output for the input i / 4095.
using Lut1dTable = std::array<float, lut_1d_entries>;

// 64 x 64 x 64 RGBA texels, red index fastest, then green, then blue; alpha is 1.
using Lut3dTable = std::vector<host_float4>;

// The first 4096 little-endian floats of the payload. Under 16,384 bytes, or a value among them
// that is not finite, throws std::invalid_argument "Invalid tin data.".
Lut1dTable tin_to_1d_table(std::span<const std::uint8_t> payload);

// The first 262,144 RGB float triples of the payload, widened to RGBA. Under 3,145,728 bytes, or
// a value among them that is not finite, throws std::invalid_argument "Invalid tin data.".
Lut3dTable tin_to_3d_table(std::span<const std::uint8_t> payload);

}  // namespace BrellixCore
