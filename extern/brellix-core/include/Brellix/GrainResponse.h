#pragma once

// Grain response files (".emoGrain"): a version-1 scrambled container whose payload holds
// little-endian floats, five of which are the film stock's grain response.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace BrellixCore {

// The payload bytes the response is read from: 768 floats, the last zone's at index 766.
inline constexpr std::size_t grain_response_payload_size = 3072;

// The grain amounts of the shadows, mid shadows, midtones, mid highlights and highlights, which
// the callers place at the curve positions 0, 0.25, 0.5, 0.75 and 1.
using GrainResponse = std::array<float, 5>;

// The response held in the bytes of a grain response file. A file under 429 bytes throws
// std::runtime_error "Failed to unscramble file: incorrect file size", a payload under 3,072 bytes
// "Grain response curve was not read correctly!".
GrainResponse parse_grain_response(std::span<const std::uint8_t> file);

// The response of the grain response file at `path`; read_file's failures (as a grain response
// file), then the above.
GrainResponse read_grain_response(const std::string& path);

}  // namespace BrellixCore
