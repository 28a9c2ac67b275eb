#pragma once

// The two scrambled containers of the resource files. Both end in a 256-byte substitution table
// (entry b is the plain value of the scrambled byte b) followed by trailer bytes:
//   version 1 (".tin", ".emoGrain", packed bitmaps): payload, table, 173 trailer bytes;
//   version 2 (".tun"): payload, table, L free bytes, the tag "vii", the byte L, 173 trailer bytes.

#include <Brellix/FileBytes.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace BrellixCore {

inline constexpr std::size_t container_v1_overhead = 429;  // table 256 + trailer 173
inline constexpr std::size_t container_v2_overhead = 433;  // plus tag 3 and length byte 1, before L

// The plain payload of a version-1 container. Under 429 bytes throws std::runtime_error
// "Failed to unscramble file: incorrect file size".
byte_buffer unscramble(std::span<const std::uint8_t> data);

// The plain payload of a version-2 container. Without the tag "vii" (or too short to hold it)
// throws std::runtime_error "Failed to unscramble file (v2): incorrect header"; shorter than its
// overhead of 433 + L bytes throws std::length_error.
byte_buffer unscramble_v2(std::span<const std::uint8_t> data);

}  // namespace BrellixCore
