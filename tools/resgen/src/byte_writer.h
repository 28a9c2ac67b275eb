#pragma once

// Little-endian byte output and a small deterministic random source, shared by the file builders.

#include <resgen/resource_tree.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace BrellixCore::resgen::detail {

inline void put_u32(bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
inline void put_i32(bytes& out, std::int32_t value)
{
    put_u32(out, static_cast<std::uint32_t>(value));
}
inline void put_f32(bytes& out, float value)
{
    put_u32(out, std::bit_cast<std::uint32_t>(value));
}
inline void put_bytes(bytes& out, std::span<const std::uint8_t> data)
{
    out.insert(out.end(), data.begin(), data.end());
}

// SplitMix64: a fixed sequence per seed, the same on every platform.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

// A stable number for a text (FNV-1a), to seed per-file content.
inline std::uint32_t text_seed(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

}  // namespace BrellixCore::resgen::detail
