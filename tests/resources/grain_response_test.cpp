// Grain response files: a version-1 container of floats of which five are the response.

#include <Brellix/GrainResponse.h>

#include "resource_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace BrellixCore {
namespace {

using namespace resource_bytes;

// Float i of the payload is i / 1000, so each zone shows which index it came from.
bytes response_payload(std::size_t float_count)
{
    std::vector<float> values(float_count);
    for (std::size_t i = 0; i < float_count; ++i) values[i] = static_cast<float>(i) / 1000.0f;
    return floats(values);
}

TEST(GrainResponse, FiveZonesFromTheirFloatIndexes)
{
    // 3,072 bytes is the smallest payload; its float 766 is the last one read.
    const GrainResponse response = parse_grain_response(container_v1(response_payload(768)));
    EXPECT_EQ(response, (GrainResponse{0.0f, 0.191f, 0.383f, 0.574f, 0.766f}));
    EXPECT_EQ(parse_grain_response(container_v1(response_payload(5000))), response);
}

TEST(GrainResponse, ShortFilesFail)
{
    bytes payload = response_payload(768);
    payload.pop_back();  // 3,071 bytes
    EXPECT_EQ(failure_text<std::runtime_error>([&] { parse_grain_response(container_v1(payload)); }),
              "Grain response curve was not read correctly!");
    EXPECT_EQ(failure_text<std::runtime_error>([] { parse_grain_response(bytes(428, 0)); }),
              "Failed to unscramble file: incorrect file size");
}

TEST(GrainResponse, ReadsTheFileAtAPath)
{
    const temp_folder folder;
    const std::string path = folder.write("Stock.emoGrain", container_v1(response_payload(800)));
    EXPECT_FLOAT_EQ(read_grain_response(path)[2], 0.383f);
    const std::string missing = folder.file("Other.emoGrain");
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { read_grain_response(missing); }),
              missing + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace BrellixCore
