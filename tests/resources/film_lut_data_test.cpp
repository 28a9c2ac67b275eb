// Whole-file reads, the two scrambled containers and the film LUT payloads.

#include <Brellix/FileBytes.h>
#include <Brellix/FilmLutData.h>
#include <Brellix/ScrambledContainer.h>

#include "resource_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace BrellixCore {
namespace {

using namespace resource_bytes;
using testing::StartsWith;

// i × 7 alone would repeat every 256 bytes; adding i / 256 shifts each 256-byte block, so
// misplaced blocks show up.
bytes counting(std::size_t size)
{
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return out;
}

TEST(ReadFile, ReadsWholeFilesAndEmptyOnes)
{
    const temp_folder folder;
    const bytes content = counting(70000);
    // 70000 bytes read back in full and unchanged.
    EXPECT_EQ(read_file(folder.write("lut.tin", content), resource_file::lut), content);
    // An empty file reads as an empty vector, not an error.
    EXPECT_TRUE(read_file(folder.write("empty.tin", {}), resource_file::lut).empty());
}

TEST(ReadFile, UnopenablePathsFailWithPathAndSystemText)
{
    const temp_folder folder;
    const std::string missing = folder.file("missing.tun");
    // The message is the path, ": " and the system text for the error.
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_file(missing, resource_file::lut); }),
              missing + ": " + std::strerror(ENOENT));
    // A folder or a FIFO is no regular file; opening the FIFO must not block.
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_file(folder.file(""), resource_file::lut); }),
              folder.file("") + ": " + std::strerror(EISDIR));
    const std::string fifo = folder.file("fifo");
    // ASSERT stops the test here if the FIFO cannot be created.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Only the prefix is checked, since the system text for a FIFO is not fixed here.
    EXPECT_THAT(failure_text<std::invalid_argument>([&] { read_file(fifo, resource_file::lut); }),
                StartsWith(fifo + ": "));
}

TEST(ReadFile, FilesLargerThanTheirFormatAllowsAreRefusedBeforeReading)
{
    // Sparse files: a refusal from the size alone costs neither the disk nor the memory.
    const temp_folder folder;
    // The temporary ofstream creates the file and closes it at once; resize_file then gives it the
    // requested size.
    const auto sized = [&](const std::string& name, std::uint64_t size) {
        const std::string path = folder.file(name);
        std::ofstream{path};
        std::filesystem::resize_file(path, size);
        return path;
    };
    const struct {
        resource_file kind;
        const char* name;
    } kinds[] = {
        {resource_file::lut, "lut.tun"},
        {resource_file::grain_response, "grain.emoGrain"},
        {resource_file::bitmap, "grain-map.bin"},
        {resource_file::packed_bitmap, "Toolbar.bin"},
        {resource_file::camera_pack, "camera.pack"},
    };
    for (const auto& k : kinds) {
        // One byte over the kind's limit must fail with the system text for EFBIG.
        const std::string path = sized(k.name, largest_file_size(k.kind) + 1);
        EXPECT_EQ(failure_text<std::runtime_error>([&] { read_file(path, k.kind); }),
                  path + ": " + std::strerror(EFBIG))
            << k.name;
    }
    // A 2 GB file in place of a film LUT.
    const std::string huge = sized("huge.tin", 2'000'000'000);
    EXPECT_THROW(read_file(huge, resource_file::lut), std::runtime_error);

    // Each limit leaves room beyond the largest content its readers use (the 3-D LUT table and
    // the grain response's floats, each in the larger container); files at the limit are read.
    EXPECT_GT(largest_file_size(resource_file::lut), lut_3d_texels * 12 + container_v2_overhead + 255);
    EXPECT_GT(largest_file_size(resource_file::grain_response), 3072 + container_v1_overhead);
    for (const resource_file kind : {resource_file::lut, resource_file::grain_response}) {
        const std::string path = sized("at-limit", largest_file_size(kind));
        // A file exactly at the limit is read in full.
        EXPECT_EQ(read_file(path, kind).size(), largest_file_size(kind));
    }
}

TEST(Unscramble, Version1SubstitutesThroughTheTable)
{
    const bytes payload = counting(1000);
    EXPECT_EQ(unscramble(container_v1(payload)), payload);
    EXPECT_TRUE(unscramble(container_v1({})).empty());  // exactly 429 bytes

    // Payload bytes 0 and 255 select the first and the last table entry.
    bytes raw{0, 255, 0};
    for (int b = 0; b < 256; ++b) raw.push_back(static_cast<std::uint8_t>(255 - b));
    raw.resize(raw.size() + 173);
    EXPECT_EQ(unscramble(raw), (bytes{255, 0, 255}));
}

TEST(Unscramble, Version1UnderItsOverheadFails)
{
    // Each size is below the 429 bytes the overhead takes.
    for (const std::size_t size : {0u, 1u, 428u})
        EXPECT_EQ(failure_text<std::runtime_error>([&] { unscramble(bytes(size, 0)); }),
                  "Failed to unscramble file: incorrect file size");
}

TEST(Unscramble, Version2SkipsItsFreeBytes)
{
    const bytes payload = counting(3000);
    for (const int free_bytes : {0, 1, 255}) {
        const bytes file = container_v2(payload, static_cast<std::uint8_t>(free_bytes));
        // The container adds 433 bytes plus the free bytes.
        EXPECT_EQ(file.size(), payload.size() + 433 + static_cast<std::size_t>(free_bytes));
        EXPECT_EQ(unscramble_v2(file), payload) << free_bytes;
    }
    EXPECT_TRUE(unscramble_v2(container_v2({}, 255)).empty());
}

TEST(Unscramble, Version2DamagedContainersFail)
{
    // A valid version-1 container is no version-2 one; neither is anything too short for the tag.
    const std::string bad_header = "Failed to unscramble file (v2): incorrect header";
    // A version-1 container of 600 payload bytes lacks the version-2 header.
    EXPECT_EQ(failure_text<std::runtime_error>([&] { unscramble_v2(container_v1(counting(600))); }),
              bad_header);
    for (const std::size_t size : {0u, 3u, 176u})
        EXPECT_EQ(failure_text<std::runtime_error>([&] { unscramble_v2(bytes(size, 'v')); }), bad_header)
            << size;
    // A tag whose free-byte count claims more than the file holds.
    bytes short_file = container_v2({}, 0);
    // The byte 174 from the end holds the free-byte count; 255 claims more than the 433 bytes
    // hold.
    short_file[short_file.size() - 174] = 255;
    EXPECT_THROW(unscramble_v2(short_file), std::length_error);
    // Dropping one byte leaves 432, under the 433-byte overhead even with a count of 0.
    short_file.erase(short_file.begin());  // 432 bytes with L = 0
    short_file[short_file.size() - 174] = 0;
    EXPECT_THROW(unscramble_v2(short_file), std::length_error);
}

TEST(FilmLutTables, OneDimensionalTakesTheFirst4096Floats)
{
    std::vector<float> values(4097);
    // i / 4095 places 0 at index 0 and exactly 1 at index 4095.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 4095.0f;
    bytes payload = floats(values);  // 16,388 bytes: the extra float is ignored
    const Lut1dTable table = tin_to_1d_table(payload);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[4095], 1.0f);
    payload.resize(16384);
    // Exactly 16384 bytes, 4096 floats, gives the same table.
    EXPECT_EQ(tin_to_1d_table(payload), table);
    payload.resize(16383);
    // One byte short of 4096 floats is refused.
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { tin_to_1d_table(payload); }), "Invalid tin data.");
}

TEST(FilmLutTables, ThreeDimensionalRunsRedFastestWithOpaqueAlpha)
{
    // Texel k holds (red index, green index, blue index) of its lattice point.
    bytes payload;
    payload.reserve(lut_3d_texels * 12);
    for (std::size_t k = 0; k < lut_3d_texels; ++k) {
        put_f32(payload, static_cast<float>(k % 64));
        // Red is k % 64, green k / 64 % 64, blue k / 4096: red runs fastest across 64³ = 262144
        // texels.
        put_f32(payload, static_cast<float>(k / 64 % 64));
        put_f32(payload, static_cast<float>(k / 4096));
    }
    const Lut3dTable table = tin_to_3d_table(payload);
    ASSERT_EQ(table.size(), 262144u);
    EXPECT_EQ(table[1], (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(table[64], (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(table[4096], (std::array<float, 4>{0, 0, 1, 1}));
    // Alpha is always 1, added by the conversion.
    EXPECT_EQ(table.back(), (std::array<float, 4>{63, 63, 63, 1}));

    payload.pop_back();
    // Dropping the last byte leaves the payload one byte short and refuses it.
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { tin_to_3d_table(payload); }), "Invalid tin data.");
}

TEST(FilmLutTables, NonFiniteValuesInTheTableAreRejected)
{
    // One bad value anywhere in a table refuses it; a float after the table is not looked at.
    const struct {
        const char* kind;
        std::size_t floats;
        std::function<void(const bytes&)> convert;
    } tables[] = {
        {"1-D", lut_1d_entries,
         [](const bytes& payload) {
             tin_to_1d_table(payload);
         }},
        {"3-D", lut_3d_texels * 3,
         [](const bytes& payload) {
             tin_to_3d_table(payload);
         }},
    };
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    for (const auto& table : tables) {
        for (const float bad : bad_values) {
            // Checks the first, third and last float inside the table.
            for (const std::size_t index : {std::size_t{0}, std::size_t{2}, table.floats - 1}) {
                // One float more than the table, so a trailing value exists.
                std::vector<float> values(table.floats + 1, 0.5f);
                values[index] = bad;
                EXPECT_EQ(failure_text<std::invalid_argument>([&] { table.convert(floats(values)); }),
                          "Invalid tin data.")
                    << table.kind << ": " << bad << " at " << index;
            }
            // The table holds the most negative finite float, showing finite extremes pass and
            // only the float after the table is bad.
            std::vector<float> trailing(table.floats + 1, -std::numeric_limits<float>::max());
            trailing.back() = bad;
            EXPECT_NO_THROW(table.convert(floats(trailing))) << table.kind << ": " << bad;
        }
    }
}

TEST(FilmLutTables, EmptyPayloadOfA429ByteContainerIsRejected)
{
    // The 429-byte container unscrambles to an empty payload.
    const bytes payload = unscramble(container_v1({}));
    EXPECT_THROW(tin_to_1d_table(payload), std::invalid_argument);
    EXPECT_THROW(tin_to_3d_table(payload), std::invalid_argument);
}

TEST(FilmLutTables, FileToTableThroughBothContainers)
{
    const temp_folder folder;
    std::vector<float> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1.0f - static_cast<float>(i) / 4095.0f;
    const std::string tin = folder.write("view.tin", container_v1(floats(values)));
    // The same floats in a version-2 container with 17 free bytes.
    const std::string tun = folder.write("view.tun", container_v2(floats(values), 17));
    const Lut1dTable from_tin = tin_to_1d_table(unscramble(read_file(tin, resource_file::lut)));
    EXPECT_EQ(from_tin[0], 1.0f);
    EXPECT_EQ(from_tin[4095], 0.0f);
    // Both containers must yield the same table.
    EXPECT_EQ(tin_to_1d_table(unscramble_v2(read_file(tun, resource_file::lut))), from_tin);
}

}  // namespace
}  // namespace BrellixCore
