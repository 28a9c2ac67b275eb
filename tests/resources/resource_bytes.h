#pragma once

// Resource files built byte by byte for the reader tests, written from the file formats.

#include <Brellix/Crc32.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace resource_bytes {

using test_support::failure_text;
using test_support::temp_folder;

using bytes = std::vector<std::uint8_t>;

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

inline bytes floats(const std::vector<float>& values)
{
    bytes out;
    for (const float value : values) put_f32(out, value);
    return out;
}

// A substitution table that is a real permutation: scrambled byte b stands for 167 b + 13.
inline std::array<std::uint8_t, 256> plain_of_scrambled()
{
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b * 167 + 13);
    return table;
}

inline bytes scrambled_payload_and_table(const bytes& payload)
{
    const auto table = plain_of_scrambled();
    std::array<std::uint8_t, 256> scrambled_of_plain{};
    for (int b = 0; b < 256; ++b)
        scrambled_of_plain[table[static_cast<std::size_t>(b)]] = static_cast<std::uint8_t>(b);
    bytes out;
    for (const std::uint8_t plain : payload) out.push_back(scrambled_of_plain[plain]);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

inline constexpr std::size_t trailer_size = 173;

// Version 1: payload, table, 173 trailer bytes.
inline bytes container_v1(const bytes& payload)
{
    bytes out = scrambled_payload_and_table(payload);
    out.insert(out.end(), trailer_size, 0xA5);
    return out;
}

// Version 2: payload, table, L free bytes, "vii", L, 173 trailer bytes.
inline bytes container_v2(const bytes& payload, std::uint8_t free_bytes)
{
    bytes out = scrambled_payload_and_table(payload);
    out.insert(out.end(), free_bytes, 0x5A);
    out.insert(out.end(), {'v', 'i', 'i', free_bytes});
    out.insert(out.end(), trailer_size, 0xA5);
    return out;
}

// A bitmap file: "SBIF", format, width, height, header padding to 1024 bytes, then `pixels`.
inline bytes bitmap_file(std::int32_t format, std::int32_t width, std::int32_t height, const bytes& pixels)
{
    bytes out{'S', 'B', 'I', 'F'};
    put_i32(out, format);
    put_i32(out, width);
    put_i32(out, height);
    out.resize(1024, 0x11);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A gzip stream (RFC 1952) of one deflate block with the fixed Huffman codes (RFC 1951): the
// literal bytes of `data`, then `zero_run` zero bytes coded as back-references of length 258
// (and literals for the rest), so long runs stay small.
class gzip_writer {
public:
    bytes finish(const bytes& data, std::uint64_t zero_run = 0)
    {
        out_ = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
        BrellixCore::crc32 crc;
        crc.update(data);
        bits(1, 1);  // final block
        bits(1, 2);  // fixed Huffman codes
        for (const std::uint8_t byte : data) literal(byte);
        std::uint64_t left = zero_run;
        if (left > 0) {
            literal(0);
            --left;
        }
        while (left >= 258) {
            code(0b11000101, 8);  // length symbol 285: 258 bytes
            code(0, 5);           // distance symbol 0: 1 byte back
            left -= 258;
        }
        for (; left > 0; --left) literal(0);
        const bytes zeros(4096, 0);
        for (std::uint64_t done = 0; done < zero_run; done += zeros.size())
            crc.update(std::span(zeros).first(std::min<std::uint64_t>(zeros.size(), zero_run - done)));
        code(0, 7);  // end of block
        if (bit_count_ > 0) out_.push_back(static_cast<std::uint8_t>(pending_));
        put_u32(out_, crc.value());
        put_u32(out_, static_cast<std::uint32_t>(data.size() + zero_run));
        return out_;
    }

private:
    void bits(std::uint32_t value, int count)  // least significant bit first
    {
        for (int i = 0; i < count; ++i) {
            pending_ |= ((value >> i) & 1u) << bit_count_;
            if (++bit_count_ == 8) {
                out_.push_back(static_cast<std::uint8_t>(pending_));
                pending_ = 0;
                bit_count_ = 0;
            }
        }
    }
    void code(std::uint32_t value, int length)  // Huffman codes go most significant bit first
    {
        for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
    }
    void literal(std::uint8_t byte)
    {
        if (byte < 144)
            code(0x30u + byte, 8);
        else
            code(0x190u + (byte - 144u), 9);
    }

    bytes out_;
    std::uint32_t pending_ = 0;
    int bit_count_ = 0;
};

inline bytes gzip(const bytes& data, std::uint64_t zero_run = 0)
{
    return gzip_writer{}.finish(data, zero_run);
}

}  // namespace resource_bytes
