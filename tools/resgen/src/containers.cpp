/*
 * Wraps a payload in the version-1 and version-2 containers. Each payload byte is replaced through
 * a random permutation of 0..255 drawn from the seed, and the inverse table follows the scrambled
 * bytes. Random trailer bytes close the file. Version 2 puts `free_bytes` random bytes, the tag
 * "vii" and that count between the table and the trailer. Each call owns one random source and
 * consumes it in a fixed order (shuffle, free bytes, trailer), so the same payload and seed always
 * give the same bytes.
 */
#include "byte_writer.h"

#include <array>
#include <numeric>
#include <utility>

namespace BrellixCore::resgen {

namespace {

// Every container, of either version, ends with this many random bytes.
constexpr std::size_t trailer_size = 173;

// Payload bytes replaced by their scrambled stand-ins, then the table that maps them back: entry b
// of the table is the plain value of the scrambled byte b.
bytes scrambled_payload_and_table(std::span<const std::uint8_t> payload, detail::random_source& random)
{
    // Fisher–Yates shuffle of the identity: it takes exactly 255 values from `random`, so the
    // trailer bytes drawn afterwards depend only on the seed, never on the payload.
    std::array<std::uint8_t, 256> plain_of_scrambled{};
    std::iota(plain_of_scrambled.begin(), plain_of_scrambled.end(), std::uint8_t{0});
    for (std::size_t i = plain_of_scrambled.size() - 1; i > 0; --i)
        std::swap(plain_of_scrambled[i], plain_of_scrambled[random.next() % (i + 1)]);
    // The inverse permutation, used to scramble; e.g. if plain_of_scrambled[7] is 42, a plain 42
    // is written as 7.
    std::array<std::uint8_t, 256> scrambled_of_plain{};
    for (std::size_t b = 0; b < 256; ++b)
        scrambled_of_plain[plain_of_scrambled[b]] = static_cast<std::uint8_t>(b);

    bytes out;
    // Room for the worst case: payload, the 256-byte table, up to 255 free bytes, the 4 bytes of
    // tag and count, and the trailer.
    out.reserve(payload.size() + 256 + 255 + 4 + trailer_size);
    for (const std::uint8_t plain : payload) out.push_back(scrambled_of_plain[plain]);
    out.insert(out.end(), plain_of_scrambled.begin(), plain_of_scrambled.end());
    return out;
}

void put_random_bytes(bytes& out, std::size_t count, detail::random_source& random)
{
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(random.next()));
}

}  // namespace

bytes container_v1(std::span<const std::uint8_t> payload, std::uint32_t seed)
{
    detail::random_source random(seed);
    bytes out = scrambled_payload_and_table(payload, random);
    put_random_bytes(out, trailer_size, random);
    return out;
}

bytes container_v2(std::span<const std::uint8_t> payload, std::uint8_t free_bytes, std::uint32_t seed)
{
    detail::random_source random(seed);
    bytes out = scrambled_payload_and_table(payload, random);
    put_random_bytes(out, free_bytes, random);
    out.push_back('v');
    out.push_back('i');
    out.push_back('i');
    out.push_back(free_bytes);
    put_random_bytes(out, trailer_size, random);
    return out;
}

}  // namespace BrellixCore::resgen
