#pragma once

// Camera packs (".pack"): the colour science of one log camera profile.
//
// File format, little-endian throughout: uint32 version, uint32 checksum (the CRC-32 of the pack's
// fields, see pack::checksum), then chunks until an end chunk or the end of the file. A chunk is
// uint32 payload size S, uint32 chunk type, S payload bytes; the end chunk's size is ignored.

#include <math/linear_spline.h>
#include <math/matrix.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace BrellixCore::camerapack {

// Chunk ids of the file format. The second set carries the bit `second_set`.
enum class chunk_type : std::uint32_t {
    end = 1,
    text_b = 2,
    text_a = 3,
    transfer_function = 4,
    gamut = 5,
    data_range = 6,
    to_xyz = 7,
    from_xyz = 8,
    reference = 13,
    to_linear = 14,
    from_linear = 15,
    lut_a = 16,
    lut_b = 17,
    text_c = 18,
    extra_a = 19,
    extra_b = 20,
    extra_c = 21,
    transfer_function_2 = 0x10000009,
    gamut_2 = 0x1000000A,
    to_xyz_2 = 0x1000000B,
    from_xyz_2 = 0x1000000C,
};
inline constexpr std::uint32_t second_set = 0x10000000;

// A lattice of `size` points per side with `channels` floats a point, in file order.
struct lut3d {
    std::uint32_t channels = 0;
    std::uint32_t size = 0;
    std::vector<float> values;

    friend bool operator==(const lut3d&, const lut3d&) = default;
};

using matrix = math::matrix4<float>;

// A loaded camera pack. Fields a file leaves out keep their defaults: zero, except `reference`
// {0, 1.0}, `extra_b` 2 and the curves (no points, range 0 to 1, normalised input on).
class pack {
public:
    explicit pack(std::uint32_t version) : version_(version) {}

    std::uint32_t version() const { return version_; }
    const std::string& text_a() const { return text_a_; }
    const std::string& text_b() const { return text_b_; }
    const std::string& text_c() const { return text_c_; }
    std::int32_t transfer_function() const { return transfer_function_; }
    std::int32_t gamut() const { return gamut_; }
    std::int32_t data_range() const { return data_range_; }
    std::pair<std::int32_t, float> reference() const { return reference_; }
    const matrix& to_xyz() const { return to_xyz_; }
    const matrix& from_xyz() const { return from_xyz_; }
    std::int32_t transfer_function_2() const { return transfer_function_2_; }
    std::int32_t gamut_2() const { return gamut_2_; }
    const matrix& to_xyz_2() const { return to_xyz_2_; }
    const matrix& from_xyz_2() const { return from_xyz_2_; }
    const lut3d& lut_a() const { return lut_a_; }
    const lut3d& lut_b() const { return lut_b_; }
    const math::linear_spline<float>& to_linear() const { return to_linear_; }
    const math::linear_spline<float>& from_linear() const { return from_linear_; }
    std::int32_t extra_a() const { return extra_a_; }
    std::int32_t extra_b() const { return extra_b_; }
    std::int32_t extra_c() const { return extra_c_; }

    void set_text_a(std::string text) { text_a_ = std::move(text); }
    void set_text_b(std::string text) { text_b_ = std::move(text); }
    void set_text_c(std::string text) { text_c_ = std::move(text); }
    void set_transfer_function(std::int32_t id) { transfer_function_ = id; }
    void set_gamut(std::int32_t id) { gamut_ = id; }
    void set_data_range(std::int32_t range) { data_range_ = range; }
    void set_reference(std::pair<std::int32_t, float> reference) { reference_ = reference; }
    void set_to_xyz(const matrix& m) { to_xyz_ = m; }
    void set_from_xyz(const matrix& m) { from_xyz_ = m; }
    void set_transfer_function_2(std::int32_t id) { transfer_function_2_ = id; }
    void set_gamut_2(std::int32_t id) { gamut_2_ = id; }
    void set_to_xyz_2(const matrix& m) { to_xyz_2_ = m; }
    void set_from_xyz_2(const matrix& m) { from_xyz_2_ = m; }
    void set_lut_a(lut3d lut) { lut_a_ = std::move(lut); }
    void set_lut_b(lut3d lut) { lut_b_ = std::move(lut); }
    void set_to_linear(const math::linear_spline<float>& curve) { to_linear_ = curve; }
    void set_from_linear(const math::linear_spline<float>& curve) { from_linear_ = curve; }
    void set_extra_a(std::int32_t value) { extra_a_ = value; }
    void set_extra_b(std::int32_t value) { extra_b_ = value; }
    void set_extra_c(std::int32_t value) { extra_c_ = value; }

    // One CRC-32 over, in order: the three texts; transfer function, gamut, data range; to_xyz,
    // from_xyz; the second set's transfer function, gamut and matrices; both LUTs (channels,
    // size, values); the curves' points (x, y) when the transfer function is 0 (unknown);
    // extra_a and extra_b when the version is above 0x80000; extra_c above 0x88000. Each value as
    // its little-endian bytes.
    std::uint32_t checksum() const;

private:
    std::uint32_t version_;
    std::string text_a_;
    std::string text_b_;
    std::string text_c_;
    std::int32_t transfer_function_ = 0;
    std::int32_t gamut_ = 0;
    std::int32_t data_range_ = 0;
    std::pair<std::int32_t, float> reference_{0, 1.0f};
    matrix to_xyz_;
    matrix from_xyz_;
    std::int32_t transfer_function_2_ = 0;
    std::int32_t gamut_2_ = 0;
    matrix to_xyz_2_;
    matrix from_xyz_2_;
    lut3d lut_a_;
    lut3d lut_b_;
    math::linear_spline<float> to_linear_;
    math::linear_spline<float> from_linear_;
    std::int32_t extra_a_ = 0;
    std::int32_t extra_b_ = 2;
    std::int32_t extra_c_ = 0;
};

// A chunk reader: stores what the payload of one chunk holds in the pack's field of that chunk.
// The chunk type tells the readers that serve both sets which set the chunk belongs to.
using chunk_reader = void (*)(chunk_type, std::span<const std::uint8_t> payload, pack&);

// Reads camera packs through one table of chunk readers; chunk types outside it are skipped.
class loader {
public:
    loader();

    // The pack held in the bytes of a pack file. Damaged content throws std::runtime_error: a file
    // shorter than its header, a chunk longer than the bytes left, a payload that does not fit
    // its chunk's layout, and "Checksum does not match the original file.".
    pack parse(std::span<const std::uint8_t> file) const;

    // The pack file at `path`. A path that cannot be opened or is no regular file throws
    // std::invalid_argument "Failed to load file. Path not found."; then as parse.
    pack load(const std::string& path) const;

private:
    std::map<chunk_type, chunk_reader> readers_;
};

}  // namespace BrellixCore::camerapack
