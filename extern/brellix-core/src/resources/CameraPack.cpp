/*
 * Reads a camera pack: an 8-byte header of version and stored checksum, then a list of chunks,
 * each an 8-byte header of payload size and type followed by that many payload bytes.
 * loader::parse walks the chunks and hands each type found in readers_ to its reader, which
 * decodes the payload and stores it through a pack setter. Types with no reader are skipped. After
 * the walk, pack::checksum recomputes a CRC over the stored fields, and the load fails unless it
 * equals the header's checksum.
 */
#include <Brellix/CameraPack.h>

#include <Brellix/Crc32.h>
#include <Brellix/FileBytes.h>

#include "LittleEndian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string_view>

namespace BrellixCore::camerapack {

namespace {

constexpr std::size_t file_header_size = 8;   // version, checksum
constexpr std::size_t chunk_header_size = 8;  // payload size, chunk type
// A first transfer function of 0 is the only case in which the two curves enter pack::checksum.
constexpr std::int32_t unknown_transfer_function = 0;

[[noreturn]] void invalid_chunk_size()
{
    throw std::runtime_error("Camera pack chunk has an invalid size.");
}

bool in_second_set(chunk_type type)
{
    // A chunk type belongs to the second set when it shares any bit with the second_set mask;
    // read_into_set uses this to send one decoded value to the first or the second field.
    return (static_cast<std::uint32_t>(type) & second_set) != 0;
}

// Settings chunks hold one signed byte.
std::int32_t decode_settings_byte(std::span<const std::uint8_t> payload)
{
    if (payload.empty()) invalid_chunk_size();
    // The byte is sign-extended, so a stored 0xFF reads as -1, not 255; bytes after the first are
    // ignored.
    return static_cast<std::int8_t>(payload[0]);
}

matrix decode_matrix(std::span<const std::uint8_t> payload)
{
    // The payload must be exactly 16 little-endian floats; they reach matrix in payload order,
    // unchanged.
    if (payload.size() != 16 * 4) invalid_chunk_size();
    std::array<float, 16> elements{};
    for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = little_endian::f32(payload, 4 * i);
    return matrix(elements);
}

// (x, y) float pairs taken as they stand; the range runs from the first x to the last.
math::linear_spline<float> decode_curve(std::span<const std::uint8_t> payload)
{
    // Each point takes 8 bytes, x then y. Refusing an empty payload also keeps points.front() and
    // points.back() valid below. Example: 24 bytes give three points.
    if (payload.empty() || payload.size() % 8 != 0) invalid_chunk_size();
    std::vector<math::vector2<float>> points(payload.size() / 8);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {little_endian::f32(payload, 8 * i), little_endian::f32(payload, 8 * i + 4)};
    math::linear_spline<float> curve;
    curve.set_points(points);
    curve.set_range(points.front().x, points.back().x);
    curve.normalized_input = false;
    return curve;
}

// uint32 channels, uint32 size N, then channels x N^3 floats, which must all be present.
lut3d decode_lut(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 8) invalid_chunk_size();
    lut3d lut;
    lut.channels = little_endian::u32(payload, 0);
    lut.size = little_endian::u32(payload, 4);
    // This counts the whole floats after the channels and size words; one to three stray trailing
    // bytes are dropped by the division.
    const std::uint64_t floats_present = (payload.size() - 8) / 4;
    std::uint64_t count = lut.channels;
    for (int axis = 0; axis < 3; ++axis) {
        // Each factor is checked before the multiply, so count never exceeds the floats present
        // and the product cannot overflow. Example: channels 3, size 2 and 24 floats go 3, 6, 12,
        // 24, each within bounds. A size of 0 skips the check and yields count 0.
        if (lut.size != 0 && count > floats_present / lut.size) invalid_chunk_size();
        count *= lut.size;
    }
    if (count > floats_present) invalid_chunk_size();
    // Floats past channels x size^3 are left unread.
    lut.values.resize(count);
    for (std::size_t i = 0; i < lut.values.size(); ++i)
        lut.values[i] = little_endian::f32(payload, 8 + 4 * i);
    return lut;
}

// Up to 8 bytes, int32 then float; missing bytes read as zero.
std::pair<std::int32_t, float> decode_reference(std::span<const std::uint8_t> payload)
{
    // Longer payloads are refused. Shorter ones, even empty, are zero-padded, so a 4-byte payload
    // gives its int32 and a float built from four zero bytes.
    if (payload.size() > 8) invalid_chunk_size();
    std::array<std::uint8_t, 8> padded{};
    std::copy(payload.begin(), payload.end(), padded.begin());
    return {little_endian::i32(padded, 0), little_endian::f32(padded, 4)};
}

// Any bytes, no terminator.
std::string decode_text(std::span<const std::uint8_t> payload)
{
    // Bytes are copied as they stand, embedded NULs included, with no encoding check.
    return {payload.begin(), payload.end()};
}

// The reader of one field: the payload decoded by `decode`, stored by the pack's setter `store`.
template <auto decode, auto store>
void read_into(chunk_type, std::span<const std::uint8_t> payload, pack& p)
{
    (p.*store)(decode(payload));
}

// The reader of a field that both sets have: the chunk type's second-set bit picks the setter.
template <auto decode, auto store_first, auto store_second>
void read_into_set(chunk_type type, std::span<const std::uint8_t> payload, pack& p)
{
    (p.*(in_second_set(type) ? store_second : store_first))(decode(payload));
}

// The chunk readers: each decodes its chunk's payload layout into the field the chunk fills.
constexpr chunk_reader read_text_a = read_into<decode_text, &pack::set_text_a>;
constexpr chunk_reader read_text_b = read_into<decode_text, &pack::set_text_b>;
constexpr chunk_reader read_text_c = read_into<decode_text, &pack::set_text_c>;
// The transfer function chunks of both sets share this reader; the type's second-set bit decides
// which field is written.
constexpr chunk_reader read_transfer_function =
    read_into_set<decode_settings_byte, &pack::set_transfer_function, &pack::set_transfer_function_2>;
constexpr chunk_reader read_gamut = read_into_set<decode_settings_byte, &pack::set_gamut, &pack::set_gamut_2>;
constexpr chunk_reader read_data_range = read_into<decode_settings_byte, &pack::set_data_range>;
constexpr chunk_reader read_to_xyz = read_into_set<decode_matrix, &pack::set_to_xyz, &pack::set_to_xyz_2>;
constexpr chunk_reader read_from_xyz =
    read_into_set<decode_matrix, &pack::set_from_xyz, &pack::set_from_xyz_2>;
constexpr chunk_reader read_reference = read_into<decode_reference, &pack::set_reference>;
constexpr chunk_reader read_to_linear = read_into<decode_curve, &pack::set_to_linear>;
constexpr chunk_reader read_from_linear = read_into<decode_curve, &pack::set_from_linear>;
constexpr chunk_reader read_lut_a = read_into<decode_lut, &pack::set_lut_a>;
constexpr chunk_reader read_lut_b = read_into<decode_lut, &pack::set_lut_b>;
constexpr chunk_reader read_extra_a = read_into<decode_settings_byte, &pack::set_extra_a>;
constexpr chunk_reader read_extra_b = read_into<decode_settings_byte, &pack::set_extra_b>;
constexpr chunk_reader read_extra_c = read_into<decode_settings_byte, &pack::set_extra_c>;

// Feeds values to the CRC as their little-endian bytes.
class checksum_writer {
public:
    void bytes(std::string_view text)
    {
        // Only the characters are hashed, with no length or terminator, so moving a character from
        // one text to the next leaves the sum unchanged.
        crc_.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    void u32(std::uint32_t value)
    {
        // The lowest byte is fed first, the same order the file uses for its integers.
        const std::array<std::uint8_t, 4> le{
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        crc_.update(le);
    }
    // Signed and float values are hashed as their raw bits, so 0.0f and -0.0f give different sums.
    void i32(std::int32_t value) { u32(std::bit_cast<std::uint32_t>(value)); }
    void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
    void matrix(const camerapack::matrix& m)
    {
        for (const float element : m.elements()) f32(element);
    }
    void lut(const lut3d& l)
    {
        u32(l.channels);
        u32(l.size);
        for (const float value : l.values) f32(value);
    }
    void curve(const math::linear_spline<float>& c)
    {
        // Only the points enter the sum, not the curve's range or normalized_input.
        for (const auto& point : c.points()) {
            f32(point.x);
            f32(point.y);
        }
    }
    std::uint32_t value() const { return crc_.value(); }

private:
    crc32 crc_;
};

}  // namespace

// Fields are hashed in this fixed order, whatever order their chunks had in the file. The
// reference is not hashed at all. Changing this order makes the sum disagree with checksums stored
// by packs written for it.
std::uint32_t pack::checksum() const
{
    checksum_writer crc;
    crc.bytes(text_a_);
    crc.bytes(text_b_);
    crc.bytes(text_c_);
    crc.i32(transfer_function_);
    crc.i32(gamut_);
    crc.i32(data_range_);
    crc.matrix(to_xyz_);
    crc.matrix(from_xyz_);
    crc.i32(transfer_function_2_);
    crc.i32(gamut_2_);
    crc.matrix(to_xyz_2_);
    crc.matrix(from_xyz_2_);
    crc.lut(lut_a_);
    crc.lut(lut_b_);
    // The curves count only when the first-set transfer function is unknown, that is 0.
    if (transfer_function_ == unknown_transfer_function) {
        crc.curve(to_linear_);
        crc.curve(from_linear_);
    }
    // The extra fields count only for versions above these thresholds, so for an older version
    // they are ignored even if chunks set them.
    if (version_ > 0x80000) {
        crc.i32(extra_a_);
        crc.i32(extra_b_);
    }
    if (version_ > 0x88000) crc.i32(extra_c_);
    return crc.value();
}

// The map sends each chunk type to its reader. The second-set types reuse the first-set readers,
// which pick the field from the type bit. Any type absent here is skipped by parse.
loader::loader()
    : readers_{
          {chunk_type::text_b, read_text_b},
          {chunk_type::text_a, read_text_a},
          {chunk_type::transfer_function, read_transfer_function},
          {chunk_type::gamut, read_gamut},
          {chunk_type::data_range, read_data_range},
          {chunk_type::to_xyz, read_to_xyz},
          {chunk_type::from_xyz, read_from_xyz},
          {chunk_type::reference, read_reference},
          {chunk_type::to_linear, read_to_linear},
          {chunk_type::from_linear, read_from_linear},
          {chunk_type::lut_a, read_lut_a},
          {chunk_type::lut_b, read_lut_b},
          {chunk_type::text_c, read_text_c},
          {chunk_type::extra_a, read_extra_a},
          {chunk_type::extra_b, read_extra_b},
          {chunk_type::extra_c, read_extra_c},
          {chunk_type::transfer_function_2, read_transfer_function},
          {chunk_type::gamut_2, read_gamut},
          {chunk_type::to_xyz_2, read_to_xyz},
          {chunk_type::from_xyz_2, read_from_xyz},
      }
{}

pack loader::parse(std::span<const std::uint8_t> file) const
{
    if (file.size() < file_header_size) throw std::runtime_error("Camera pack file is truncated.");
    // The version is stored before any chunk is read, because checksum consults it.
    pack result(little_endian::u32(file, 0));
    const std::uint32_t stored_checksum = little_endian::u32(file, 4);

    // A chunk header cut short by the end of the file ends the list, as does the end chunk.
    std::size_t offset = file_header_size;
    // The subtraction cannot underflow, since offset only moves past a payload after the bounds
    // check below.
    while (file.size() - offset >= chunk_header_size) {
        const std::uint32_t size = little_endian::u32(file, offset);
        const auto type = static_cast<chunk_type>(little_endian::u32(file, offset + 4));
        offset += chunk_header_size;
        // The end chunk's size is ignored, and nothing after it is read.
        if (type == chunk_type::end) break;
        // The size is compared with the bytes left rather than computing offset + size, so a huge
        // size cannot overflow.
        if (size > file.size() - offset) throw std::runtime_error("Camera pack file is truncated.");
        const auto payload = file.subspan(offset, size);
        offset += size;
        // Chunks of unknown type are still length-checked before being skipped.
        if (const auto reader = readers_.find(type); reader != readers_.end())
            reader->second(type, payload, result);
    }

    // The checksum is checked only after every chunk is read, so a pack whose chunks all decode
    // still fails on a mismatch.
    if (result.checksum() != stored_checksum)
        throw std::runtime_error("Checksum does not match the original file.");
    return result;
}

pack loader::load(const std::string& path) const
{
    byte_buffer file;
    try {
        // The read is capped at the camera pack's largest file size. An invalid_argument from
        // read_file is rethrown with this message; other exceptions pass through unchanged.
        file = read_file(path, resource_file::camera_pack);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Failed to load file. Path not found.");
    }
    return parse(file);
}

}  // namespace BrellixCore::camerapack
