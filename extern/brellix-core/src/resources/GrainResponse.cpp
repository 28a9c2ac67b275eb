/*
 * Reads a grain response by unscrambling the file, checking the payload against
 * grain_response_payload_size, and taking one little-endian float per zone from fixed float
 * positions of the sampled curve.
 */
#include <Brellix/GrainResponse.h>

#include <Brellix/FileBytes.h>
#include <Brellix/ScrambledContainer.h>

#include "LittleEndian.h"

#include <stdexcept>

namespace BrellixCore {

namespace {

// The payload is a sampled curve; the five zones are these of its floats.
constexpr std::array<std::size_t, 5> zone_float_indexes{0, 191, 383, 574, 766};

}  // namespace

GrainResponse parse_grain_response(std::span<const std::uint8_t> file)
{
    const byte_buffer payload = unscramble(file);
    if (payload.size() < grain_response_payload_size)
        throw std::runtime_error("Grain response curve was not read correctly!");
    GrainResponse response{};
    for (std::size_t zone = 0; zone < response.size(); ++zone)
        response[zone] = little_endian::f32(payload, 4 * zone_float_indexes[zone]);
    return response;
}

GrainResponse read_grain_response(const std::string& path)
{
    return parse_grain_response(read_file(path, resource_file::grain_response));
}

}  // namespace BrellixCore
