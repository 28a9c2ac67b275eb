// Camera packs: the chunk readers, the CRC-32 and the checksum over the pack's fields.

#include <Brellix/CameraPack.h>
#include <Brellix/Crc32.h>

#include "resource_bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace BrellixCore::camerapack {
namespace {

using namespace resource_bytes;

// Takes the first vector by value and appends the second to it, so callers can join temporaries
// such as chunks() and end_chunk() without changing either input.
bytes concat(bytes first, const bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Copies the view byte for byte; the view carries its own length, so an embedded NUL, as in
// text_c, is kept rather than ending the text.
bytes text_bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The rows span empty input, whose CRC-32 is 0, one byte, the usual "123456789" check string and a
// longer sentence.
TEST(Crc32, MatchesTheReferenceChecksums)
{
    const std::pair<std::string_view, std::uint32_t> rows[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    // The text is streamed on a failure so the failing row can be identified.
    for (const auto& [text, expected] : rows) EXPECT_EQ(crc32_of(text_bytes(text)), expected) << text;

    // Fed in pieces it is the checksum of the concatenation.
    crc32 pieces;
    // "1234", an empty piece and "56789" join to "123456789", so the streamed value must equal the
    // one-shot check value; the empty update must leave the running state unchanged.
    pieces.update(text_bytes("1234"));
    pieces.update(text_bytes(""));
    pieces.update(text_bytes("56789"));
    EXPECT_EQ(pieces.value(), 0xCBF43926u);
}

// The fields of a pack file and the file that holds them, with the checksum computed from the
// field sequence that the format defines.
struct pack_fixture {
    // Greater than both 0x80000 and 0x88000, so field_sequence includes all three extras in the
    // checksum.
    std::uint32_t version = 0x88001;
    std::string text_a = "Alpha";
    std::string text_b;
    // Built with an explicit length of 3 so the NUL and the 0xFF byte stay in the text; the
    // literal alone would stop at the NUL.
    std::string text_c{"C\0\xFF", 3};
    // Zero makes field_sequence include both curves, which the checksum covers only for this
    // value.
    std::int8_t transfer_function = 0;
    std::int8_t gamut = 12;
    std::int8_t data_range = 1;
    // The four matrices hold 1..16, 17..32, 33..48 and 49..64, so a value read into the wrong
    // matrix shows up as a mismatch.
    std::vector<float> to_xyz = sequence(1, 16);
    std::vector<float> from_xyz = sequence(17, 16);
    std::int8_t transfer_function_2 = 5;
    std::int8_t gamut_2 = -1;
    std::vector<float> to_xyz_2 = sequence(33, 16);
    std::vector<float> from_xyz_2 = sequence(49, 16);
    // A LUT holds channels times size cubed values: 3 × 2³ = 24 for lut_a and 1 × 1³ = 1 for
    // lut_b, matching the vectors below.
    std::uint32_t lut_a_channels = 3, lut_a_size = 2;
    std::vector<float> lut_a = sequence(100, 24);
    std::uint32_t lut_b_channels = 1, lut_b_size = 1;
    std::vector<float> lut_b = {0.5f};
    // Three points (0, 0), (0.5, 0.25), (1, 1); evaluating at 0.75 lies halfway along the second
    // segment, giving 0.25 + 0.5 × 0.75 = 0.625.
    std::vector<float> to_linear = {0.0f, 0.0f, 0.5f, 0.25f, 1.0f, 1.0f};  // x, y pairs
    std::vector<float> from_linear = {0.0f, 0.0f, 1.0f, 1.0f};
    std::int8_t extra_a = 1, extra_b = 2, extra_c = 3;
    // The reference pair appears in no checksum step, so it can change without the stored checksum
    // going stale.
    std::int32_t reference_id = 7;
    float reference_value = 0.18f;

    // Returns count consecutive whole-number floats starting at first, e.g. sequence(2, 3) gives
    // 2, 3, 4.
    static std::vector<float> sequence(float first, std::size_t count)
    {
        std::vector<float> values(count);
        for (std::size_t i = 0; i < count; ++i) values[i] = first + static_cast<float>(i);
        return values;
    }

    // Builds the bytes the stored checksum is taken over, in the format's order rather than the
    // chunk order: the three texts with no separators, the settings and matrices, both LUTs with
    // their headers, then the parts that depend on transfer_function and version.
    bytes field_sequence() const
    {
        bytes out = text_bytes(text_a);
        for (const std::string* text : {&text_b, &text_c}) out.insert(out.end(), text->begin(), text->end());
        // Each settings byte goes in as a 32-bit integer through put_i32, not as the single byte
        // its chunk carries.
        for (const std::int8_t value : {transfer_function, gamut, data_range}) put_i32(out, value);
        for (const auto* m : {&to_xyz, &from_xyz}) append(out, floats(*m));
        put_i32(out, transfer_function_2);
        put_i32(out, gamut_2);
        for (const auto* m : {&to_xyz_2, &from_xyz_2}) append(out, floats(*m));
        append(out, lut_payload(lut_a_channels, lut_a_size, lut_a));
        append(out, lut_payload(lut_b_channels, lut_b_size, lut_b));
        // Curves are covered only while the transfer function is 0; any other value leaves them
        // out of the checksum.
        if (transfer_function == 0) {
            append(out, floats(to_linear));
            append(out, floats(from_linear));
        }
        // Strictly greater: version 0x80000 itself leaves extra_a and extra_b out, and 0x88000
        // likewise leaves extra_c out.
        if (version > 0x80000) {
            put_i32(out, extra_a);
            put_i32(out, extra_b);
        }
        if (version > 0x88000) put_i32(out, extra_c);
        return out;
    }

    // Chunks in an order of their own (not the checksum's), then the end chunk.
    bytes chunks() const
    {
        // Chunk ids with 0x10000000 set belong to the second set of settings and matrices; the
        // order deliberately differs from field_sequence, so the loader must rebuild the checksum
        // order itself.
        bytes out;
        chunk(out, 3, text_bytes(text_a));
        chunk(out, 2, text_bytes(text_b));
        chunk(out, 18, text_bytes(text_c));
        chunk(out, 13, reference_payload());
        // Placed before its own set's other chunks, showing that chunk order does not matter.
        chunk(out, 0x1000000C, floats(from_xyz_2));
        chunk(out, 4, {static_cast<std::uint8_t>(transfer_function)});
        chunk(out, 5, {static_cast<std::uint8_t>(gamut)});
        // The checksum still matches because only the first byte enters field_sequence.
        chunk(out, 6, {static_cast<std::uint8_t>(data_range), 0x55});  // extra bytes are not read
        chunk(out, 7, floats(to_xyz));
        chunk(out, 8, floats(from_xyz));
        // Casting the int8 to uint8 stores -1 (gamut_2) as 0xFF, which the loader must read back
        // as signed.
        chunk(out, 0x10000009, {static_cast<std::uint8_t>(transfer_function_2)});
        chunk(out, 0x1000000A, {static_cast<std::uint8_t>(gamut_2)});
        chunk(out, 0x1000000B, floats(to_xyz_2));
        chunk(out, 14, floats(to_linear));
        chunk(out, 15, floats(from_linear));
        chunk(out, 16, lut_payload(lut_a_channels, lut_a_size, lut_a));
        chunk(out, 17, lut_payload(lut_b_channels, lut_b_size, lut_b));
        chunk(out, 19, {static_cast<std::uint8_t>(extra_a)});
        chunk(out, 20, {static_cast<std::uint8_t>(extra_b)});
        chunk(out, 21, {static_cast<std::uint8_t>(extra_c)});
        return out;
    }

    // Header, the fixture's chunks, then the end chunk.
    bytes file() const { return file_with(concat(chunks(), end_chunk())); }

    // The stored checksum is computed from the fixture's fields, never from chunk_bytes; when
    // chunk_bytes carries a different value for a covered field the file's checksum no longer
    // matches, which the checksum tests rely on.
    bytes file_with(const bytes& chunk_bytes) const
    {
        bytes out;
        put_u32(out, version);
        put_u32(out, crc32_of(field_sequence()));
        append(out, chunk_bytes);
        return out;
    }

    // Eight bytes: the id as a 32-bit integer, then the value as a 32-bit float.
    bytes reference_payload() const
    {
        bytes out;
        put_i32(out, reference_id);
        put_f32(out, reference_value);
        return out;
    }

    // Writes channels and size ahead of the values without checking that their count equals
    // channels × size³, so tests can build mismatching LUTs.
    static bytes lut_payload(std::uint32_t channels, std::uint32_t size, const std::vector<float>& values)
    {
        bytes out;
        put_u32(out, channels);
        put_u32(out, size);
        append(out, floats(values));
        return out;
    }

    // Each chunk header is the payload size, then the type, each a 32-bit value; the size written
    // here always matches the payload, so false sizes are written by hand elsewhere.
    static void chunk(bytes& out, std::uint32_t type, const bytes& payload)
    {
        put_u32(out, static_cast<std::uint32_t>(payload.size()));
        put_u32(out, type);
        append(out, payload);
    }

    // Type 1 with an empty payload ends the chunk list.
    static bytes end_chunk()
    {
        bytes out;
        chunk(out, 1, {});
        return out;
    }

    static void append(bytes& out, const bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
};

// Copies the matrix elements into a vector so they compare directly with the fixture's vectors.
std::vector<float> matrix_elements(const matrix& m)
{
    return {m.elements().begin(), m.elements().end()};
}

// Flattens the curve into x, y pairs, the same layout as the fixture's to_linear and from_linear.
std::vector<float> curve_values(const math::linear_spline<float>& curve)
{
    std::vector<float> out;
    for (const auto& point : curve.points()) {
        out.push_back(point.x);
        out.push_back(point.y);
    }
    return out;
}

// The failure tests compare this text exactly.
const std::string checksum_mismatch = "Checksum does not match the original file.";

TEST(CameraPack, EveryChunkFillsItsField)
{
    const pack_fixture fixture;
    const pack p = loader().parse(fixture.file());
    EXPECT_EQ(p.version(), 0x88001u);
    EXPECT_EQ(p.text_a(), "Alpha");
    // An empty payload yields an empty string.
    EXPECT_EQ(p.text_b(), "");
    EXPECT_EQ(p.text_c(), fixture.text_c);
    EXPECT_EQ(p.transfer_function(), 0);
    EXPECT_EQ(p.gamut(), 12);
    EXPECT_EQ(p.data_range(), 1);
    EXPECT_EQ(p.reference(), (std::pair<std::int32_t, float>{7, 0.18f}));
    EXPECT_EQ(matrix_elements(p.to_xyz()), fixture.to_xyz);
    EXPECT_EQ(matrix_elements(p.from_xyz()), fixture.from_xyz);
    EXPECT_EQ(p.transfer_function_2(), 5);
    EXPECT_EQ(p.gamut_2(), -1);
    EXPECT_EQ(matrix_elements(p.to_xyz_2()), fixture.to_xyz_2);
    EXPECT_EQ(matrix_elements(p.from_xyz_2()), fixture.from_xyz_2);
    EXPECT_EQ(p.lut_a(), (lut3d{3, 2, fixture.lut_a}));
    EXPECT_EQ(p.lut_b(), (lut3d{1, 1, {0.5f}}));
    EXPECT_EQ(curve_values(p.to_linear()), fixture.to_linear);
    EXPECT_EQ(curve_values(p.from_linear()), fixture.from_linear);
    // The range runs from the first point's x to the last point's x as stored: here 0 to 1.
    EXPECT_EQ(p.to_linear().range(), (std::pair<float, float>{0.0f, 1.0f}));
    // A parsed curve reports false here, while a default one reports true.
    EXPECT_FALSE(p.to_linear().normalized_input);
    EXPECT_FLOAT_EQ(p.to_linear()(0.75f).y, 0.625f);
    EXPECT_EQ(p.extra_a(), 1);
    EXPECT_EQ(p.extra_b(), 2);
    EXPECT_EQ(p.extra_c(), 3);

    // The checksum of this pack, worked out once outside this code base (zlib's crc32 over the
    // field sequence).
    EXPECT_EQ(p.checksum(), 0x793D97F7u);
    // The same value must come from this code base's own CRC over field_sequence.
    EXPECT_EQ(p.checksum(), crc32_of(fixture.field_sequence()));
}

TEST(CameraPack, HeaderAndEndChunkLeaveTheDefaults)
{
    // With every field at its default and version 0, the checksum covers 292 zero bytes.
    bytes file;
    put_u32(file, 0);
    put_u32(file, 0x1452EE0Cu);  // zlib's crc32 of 292 zero bytes
    file = concat(file, pack_fixture::end_chunk());
    // Only the header and the end chunk, so every field comes from the pack's defaults.
    const pack p = loader().parse(file);
    EXPECT_EQ(p.text_a(), "");
    EXPECT_EQ(p.text_c(), "");
    EXPECT_EQ(p.transfer_function(), 0);
    EXPECT_EQ(p.gamut(), 0);
    EXPECT_EQ(matrix_elements(p.to_xyz()), std::vector<float>(16, 0.0f));
    // The default reference is (0, 1.0), not all zeros.
    EXPECT_EQ(p.reference(), (std::pair<std::int32_t, float>{0, 1.0f}));
    EXPECT_EQ(p.lut_a(), lut3d{});
    EXPECT_TRUE(p.to_linear().points().empty());
    EXPECT_TRUE(p.from_linear().normalized_input);
    EXPECT_EQ(p.from_linear().range(), (std::pair<float, float>{0.0f, 1.0f}));
    EXPECT_EQ(p.extra_a(), 0);
    // extra_b defaults to 2 rather than 0, which is what the concurrency test checks for.
    EXPECT_EQ(p.extra_b(), 2);
    EXPECT_EQ(p.extra_c(), 0);
}

TEST(CameraPack, ChunkListEndsAtTheEndChunkOrTheLastWholeChunk)
{
    const pack_fixture fixture;
    const bytes chunks = fixture.chunks();
    // No end chunk; a few stray bytes too short for a chunk header.
    EXPECT_EQ(loader().parse(fixture.file_with(chunks)).text_a(), "Alpha");
    // Five bytes cannot hold the 8-byte chunk header, so they are ignored instead of failing.
    EXPECT_EQ(loader().parse(fixture.file_with(concat(chunks, {1, 2, 3, 4, 5}))).text_a(), "Alpha");
    // After the end chunk nothing is read, even a chunk that would overwrite a field; the end
    // chunk's size field is ignored.
    bytes after_end;
    // An end chunk whose size claims 0xFFFFFFFF bytes; no payload is skipped or checked against
    // the file.
    put_u32(after_end, 0xFFFFFFFFu);
    put_u32(after_end, 1);
    // Would replace text_a with "Omega" if anything after the end chunk were read.
    pack_fixture::chunk(after_end, 3, text_bytes("Omega"));
    EXPECT_EQ(loader().parse(fixture.file_with(concat(chunks, after_end))).text_a(), "Alpha");
}

TEST(CameraPack, UnknownChunksAreSkippedAndLaterChunksWin)
{
    const pack_fixture fixture;
    bytes extra;
    pack_fixture::chunk(extra, 9, {0x11});           // second-set id without its bit
    pack_fixture::chunk(extra, 0x10000004, {0x22});  // first-set id with the bit
    pack_fixture::chunk(extra, 0, bytes(20, 0x33));
    pack_fixture::chunk(extra, 0xFFFFFFFEu, bytes(3, 0x44));
    // Placed ahead of the real chunks: unknown ids are skipped by their size and never raise an
    // error.
    EXPECT_NO_THROW(loader().parse(fixture.file_with(concat(extra, fixture.chunks()))));

    // A later chunk overwrites an earlier one: the fixture's text_a after another.
    bytes first;
    pack_fixture::chunk(first, 3, text_bytes("Beta"));
    // Because the checksum is taken from the fixture, the file parses only if the later "Alpha"
    // replaced "Beta".
    EXPECT_EQ(loader().parse(fixture.file_with(concat(first, fixture.chunks()))).text_a(), "Alpha");

    // The second set's matrix chunk leaves the first set's matrix alone.
    pack_fixture swapped = fixture;
    // file() recomputes the checksum from the changed field, so this file is valid.
    swapped.to_xyz_2 = pack_fixture::sequence(-5, 16);
    EXPECT_EQ(matrix_elements(loader().parse(swapped.file()).to_xyz()), fixture.to_xyz);
}

TEST(CameraPack, SettingsBytesAreSigned)
{
    pack_fixture fixture;
    fixture.gamut = -1;  // stored as 0xFF
    // 127 is the largest positive int8, read back unchanged.
    fixture.data_range = 127;
    const pack p = loader().parse(fixture.file());
    EXPECT_EQ(p.gamut(), -1);
    EXPECT_EQ(p.data_range(), 127);
}

// A valid file with the chunk of `type` replaced by `payload` (appended after the others).
bytes with_chunk(const pack_fixture& fixture, std::uint32_t type, const bytes& payload)
{
    // The file has no end chunk, so the appended chunk is the last whole one read and wins; the
    // checksum still reflects the fixture's own values.
    bytes extra;
    pack_fixture::chunk(extra, type, payload);
    return fixture.file_with(concat(fixture.chunks(), extra));
}

TEST(CameraPack, ChecksumCoversTheDescribedFieldsOnly)
{
    const pack_fixture fixture;
    // Not covered: the reference pair.
    EXPECT_EQ(loader().parse(with_chunk(fixture, 13, {1, 0, 0, 0})).reference().first, 1);

    // Covered: a text byte, a matrix value, a LUT value, the curves while the transfer function
    // is 0 (unknown), the extras from their versions on.
    std::vector<float> lut = fixture.lut_a;
    // Changes only the last of the 24 values.
    lut[23] += 1.0f;
    // Each row puts a different value into a covered field: a same-length text, a text that was
    // empty, a shifted matrix in each set, the LUT, both curves and extras a and c at version
    // 0x88001.
    const std::pair<std::uint32_t, bytes> covered[] = {
        {3, text_bytes("Alphb")},
        {2, text_bytes("x")},
        {7, floats(pack_fixture::sequence(2, 16))},
        {0x1000000C, floats(pack_fixture::sequence(2, 16))},
        {16, pack_fixture::lut_payload(3, 2, lut)},
        {14, floats({0.0f, 0.0f, 1.0f, 1.0f})},
        {15, floats({0.0f, 0.0f, 1.0f, 2.0f})},
        {19, {9}},
        {21, {9}},
    };
    // Each change must fail with the exact mismatch message.
    for (const auto& change : covered)
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { loader().parse(with_chunk(fixture, change.first, change.second)); }),
                  checksum_mismatch)
            << "chunk " << change.first;
}

TEST(CameraPack, CurvesAreCoveredOnlyForTheUnknownTransferFunction)
{
    pack_fixture fixture;
    // A nonzero transfer function takes the curves out of the checksum, so the falling curve below
    // passes.
    fixture.transfer_function = 3;
    const bytes falling = floats({1.0f, 0.0f, 0.25f, 0.5f});
    const pack p = loader().parse(with_chunk(fixture, 14, falling));
    // The points are kept in stored order, not sorted, so the range runs from 1.0 down to 0.25.
    EXPECT_EQ(p.to_linear().range(), (std::pair<float, float>{1.0f, 0.25f}));  // as stored
    EXPECT_EQ(curve_values(p.to_linear()), (std::vector<float>{1.0f, 0.0f, 0.25f, 0.5f}));
}

TEST(CameraPack, VersionDecidesWhichExtrasAreCovered)
{
    struct row {
        std::uint32_t version;
        std::uint32_t changed_chunk;
        bool covered;
    };
    // The thresholds compare strictly: 0x80000 leaves extras a and b uncovered and 0x80001 covers
    // them; 0x88000 leaves extra_c uncovered and 0x88001 covers it.
    const row rows[] = {
        {0x80000, 19, false}, {0x80000, 20, false}, {0x80001, 19, true},
        {0x80001, 20, true},  {0x88000, 21, false}, {0x88001, 21, true},
    };
    for (const row& r : rows) {
        pack_fixture fixture;
        fixture.version = r.version;
        // 0x40 differs from the fixture's extras 1, 2 and 3.
        const bytes file = with_chunk(fixture, r.changed_chunk, {0x40});
        if (r.covered)
            EXPECT_THROW(loader().parse(file), std::runtime_error) << r.version << " " << r.changed_chunk;
        else
            EXPECT_NO_THROW(loader().parse(file)) << r.version << " " << r.changed_chunk;
    }
}

TEST(CameraPack, DamagedFilesFailCleanly)
{
    const pack_fixture fixture;
    const bytes good = fixture.file();

    // Shorter than the header, a stored checksum that does not match, a payload running past the
    // end of the file (cut short, or a size field far beyond it).
    for (const std::size_t size : {0u, 4u, 7u})
        EXPECT_THROW(loader().parse(bytes(good.begin(), good.begin() + size)), std::runtime_error);
    bytes bad_crc = good;
    // Byte 4 is inside the stored checksum field; flipping one bit gives the mismatch message, not
    // a generic error.
    bad_crc[4] ^= 1;
    EXPECT_EQ(failure_text<std::runtime_error>([&] { loader().parse(bad_crc); }), checksum_mismatch);
    // 8 header bytes, the first chunk's 8-byte header, then just 2 of text_a's 5 payload bytes.
    bytes cut_in_payload(good.begin(), good.begin() + 8 + 8 + 2);
    EXPECT_THROW(loader().parse(cut_in_payload), std::runtime_error);
    bytes huge_size = good;
    // Bytes 8 to 11 are the first chunk's size field, set to 0xFFFFFFFF.
    huge_size[8] = 0xFF, huge_size[9] = 0xFF, huge_size[10] = 0xFF, huge_size[11] = 0xFF;
    EXPECT_THROW(loader().parse(huge_size), std::runtime_error);

    // Payloads that do not fit their chunk's layout.
    const std::pair<std::uint32_t, bytes> misfits[] = {
        {4, {}},
        {0x1000000A, {}},
        {21, {}},
        {7, bytes(63, 0)},
        {0x1000000B, bytes(65, 0)},
        {13, bytes(9, 0)},
        {14, {}},
        {15, bytes(12, 0)},
        {16, bytes(7, 0)},
        {16, pack_fixture::lut_payload(3, 2, std::vector<float>(23))},
        {17, pack_fixture::lut_payload(0xFFFFFFFFu, 0xFFFFFFFFu, {1.0f})},
        {17, pack_fixture::lut_payload(1, 0x00200000u, {1.0f})},  // 2^63 values
    };
    // Misfits: empty settings bytes, matrices of 63 and 65 bytes instead of 64, a reference longer
    // than 8 bytes, an empty curve, 3 floats that are no whole x, y pairs, a LUT header cut short,
    // 23 values where 24 are due, and dimensions whose value counts overflow.
    for (const auto& [type, payload] : misfits)
        EXPECT_THROW(loader().parse(with_chunk(fixture, type, payload)), std::runtime_error)
            << "chunk " << type << " of " << payload.size() << " bytes";
}

TEST(CameraPack, ShortPayloadsThatFitTheirLayoutAreRead)
{
    pack_fixture fixture;
    // An empty text_a gives a zero-length chunk payload, which is accepted.
    fixture.text_a.clear();
    // A reference of fewer than 8 bytes reads the rest as zero; a LUT of no values is empty.
    const pack p = loader().parse(with_chunk(fixture, 13, {5, 0, 0}));
    // Three bytes fill part of the id and the float stays zero.
    EXPECT_EQ(p.reference(), (std::pair<std::int32_t, float>{5, 0.0f}));
    EXPECT_EQ(p.text_a(), "");
    fixture.lut_b_channels = 4;
    // Four channels of size 0 mean 4 × 0³ = 0 values, an empty LUT.
    fixture.lut_b_size = 0;
    fixture.lut_b.clear();
    EXPECT_EQ(loader().parse(fixture.file()).lut_b(), (lut3d{4, 0, {}}));
}

TEST(CameraPack, LoadsFromAPath)
{
    const temp_folder folder;
    const pack_fixture fixture;
    // write returns the path of the file it wrote.
    EXPECT_EQ(loader().load(folder.write("Cam.pack", fixture.file())).text_a(), "Alpha");
    // Both a missing file and the folder itself give invalid_argument with the same fixed message.
    for (const std::string& path : {folder.file("missing.pack"), folder.file("")})
        EXPECT_EQ(failure_text<std::invalid_argument>([&] { loader().load(path); }),
                  "Failed to load file. Path not found.");
}

}  // namespace
}  // namespace BrellixCore::camerapack
