// Image files: float round trips, orientation (files top row first, images bottom row first),
// channel expansion and the refusals, among them files whose header declares a size beyond the
// host's limit, refused from the header alone (the files here hold nothing to decode).
#include <gtest/gtest.h>
#include <test_support/temp_folder.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>

namespace {

namespace fs = std::filesystem;
using ofxhost::Image;

class ImageIoTest : public testing::Test {
protected:
    const test_support::temp_folder temp_folder_{"ofxhost-image-io"};
    const fs::path& folder_ = temp_folder_.path();
};

Image sample()
{
    Image image(5, 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.1f * float(x);
            p[1] = 0.25f * float(y);
            p[2] = 0.75f;
            p[3] = 0.5f;
        }
    return image;
}

TEST_F(ImageIoTest, FloatFilesRoundTripExactly)
{
    const Image image = sample();
    for (const char* name : {"a.exr", "a.tif", "a.TIFF"}) {
        ofxhost::write_image(folder_ / name, image);
        const Image back = ofxhost::read_image(folder_ / name);
        EXPECT_EQ(back.width, 5) << name;
        EXPECT_EQ(back.height, 3) << name;
        EXPECT_EQ(back.rgba, image.rgba) << name;
    }
}

TEST_F(ImageIoTest, PngKeepsSixteenBitsAndClamps)
{
    Image image = sample();
    image.pixel(0, 0)[0] = 1.5f;
    image.pixel(1, 0)[0] = -0.5f;
    ofxhost::write_image(folder_ / "a.png", image);
    const Image back = ofxhost::read_image(folder_ / "a.png");
    EXPECT_FLOAT_EQ(back.pixel(0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(back.pixel(1, 0)[0], 0.0f);
    EXPECT_NEAR(back.pixel(2, 1)[1], 0.25f, 1.0 / 65535);
}

TEST_F(ImageIoTest, FileRowsRunTopDownAndChannelsAreExpanded)
{
    // An 8-bit grey file, 1 wide and 2 high: top row 255, bottom row 0.
    cv::Mat grey(2, 1, CV_8UC1);
    grey.at<unsigned char>(0, 0) = 255;
    grey.at<unsigned char>(1, 0) = 0;
    ASSERT_TRUE(cv::imwrite((folder_ / "grey.png").string(), grey));
    const Image image = ofxhost::read_image(folder_ / "grey.png");
    EXPECT_EQ(image.pixel(0, 0)[0], 0.0f);  // the bottom row comes first
    EXPECT_EQ(image.pixel(0, 1)[2], 1.0f);
    EXPECT_EQ(image.pixel(0, 1)[3], 1.0f);  // no alpha: opaque
    // A BGR file becomes RGB.
    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(255, 0, 0));
    ASSERT_TRUE(cv::imwrite((folder_ / "blue.png").string(), colour));
    const Image blue = ofxhost::read_image(folder_ / "blue.png");
    EXPECT_EQ(blue.pixel(0, 0)[0], 0.0f);
    EXPECT_EQ(blue.pixel(0, 0)[2], 1.0f);
}

TEST_F(ImageIoTest, RefusesWhatItCannotReadOrWrite)
{
    EXPECT_THROW(ofxhost::read_image(folder_ / "missing.exr"), ofxhost::HostError);
    EXPECT_THROW(ofxhost::write_image(folder_ / "a.jpg", sample()), ofxhost::HostError);
    EXPECT_THROW(ofxhost::write_image(folder_ / "no-folder" / "a.exr", sample()), ofxhost::HostError);
    EXPECT_THROW(Image(0, 4), ofxhost::HostError);
    EXPECT_THROW(Image(4, Image::kMaxSide + 1), ofxhost::HostError);
    EXPECT_THROW(Image(Image::kMaxSide, Image::kMaxSide), ofxhost::HostError);  // too many pixels
}

// Bytes of an integer, least significant first or, with big_endian, most significant first.
std::string bytes(std::uint64_t value, int count, bool big_endian = false)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(big_endian ? count - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string png_header(std::uint32_t width, std::uint32_t height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + bytes(13, 4, true) + "IHDR" + bytes(width, 4, true) +
           bytes(height, 4, true) + std::string("\x08\x06\0\0\0", 5) + bytes(0, 4);
}

// One directory entry of a TIFF file: its tag, field type (3 SHORT, 4 LONG, 16 LONG8) and value.
struct TiffEntry {
    int tag;
    int type;
    std::uint64_t value;
};
constexpr int kWidth = 256, kLength = 257, kShort = 3, kLong = 4, kLong8 = 16;

// A classic TIFF whose first directory holds the entries, each value left-aligned in its field.
std::string tiff_file(bool big_endian, const std::vector<TiffEntry>& entries)
{
    std::string out = std::string(big_endian ? "MM" : "II") + bytes(42, 2, big_endian) +
                      bytes(8, 4, big_endian) + bytes(entries.size(), 2, big_endian);
    for (const TiffEntry& e : entries) {
        const int value_bytes = e.type == kShort ? 2 : 4;
        out += bytes(e.tag, 2, big_endian) + bytes(e.type, 2, big_endian) + bytes(1, 4, big_endian) +
               bytes(e.value, value_bytes, big_endian) + std::string(4 - value_bytes, '\0');
    }
    return out + bytes(0, 4, big_endian);
}

// A TIFF whose first directory holds the width as a LONG and the height as a SHORT.
std::string tiff_header(bool big_endian, std::uint32_t width, std::uint16_t height)
{
    return tiff_file(big_endian, {{kWidth, kLong, width}, {kLength, kShort, height}});
}

// A little-endian BigTIFF whose first directory holds the entries, each in an 8-byte value field.
std::string big_tiff_file(const std::vector<TiffEntry>& entries)
{
    std::string out = std::string("II") + bytes(43, 2) + bytes(8, 2) + bytes(0, 2) + bytes(16, 8) +
                      bytes(entries.size(), 8);
    for (const TiffEntry& e : entries)
        out += bytes(e.tag, 2) + bytes(e.type, 2) + bytes(1, 8) + bytes(e.value, 8);
    return out + bytes(0, 8);
}

std::string big_tiff_header(std::uint64_t width, std::uint64_t height)
{
    return big_tiff_file({{kWidth, kLong8, width}, {kLength, kLong8, height}});
}

// An OpenEXR data window attribute: xMin, yMin, xMax, yMax, the maxima inclusive.
std::string data_window(std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max)
{
    const auto coordinate = [](std::int32_t v) {
        return bytes(static_cast<std::uint32_t>(v), 4);
    };
    return std::string("dataWindow\0box2i\0", 17) + bytes(16, 4) + coordinate(x_min) + coordinate(y_min) +
           coordinate(x_max) + coordinate(y_max);
}

// A single-part OpenEXR header holding a compression attribute, then the given attributes.
std::string exr_file(const std::string& attributes)
{
    return std::string("\x76\x2f\x31\x01", 4) + bytes(2, 4) + std::string("compression\0compression\0", 24) +
           bytes(1, 4) + "\x03" + attributes + '\0';
}

std::string exr_header(std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max)
{
    return exr_file(data_window(x_min, y_min, x_max, y_max));
}

// The CRC of a PNG chunk's type and data.
std::uint32_t png_crc(const std::string& type_and_data)
{
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char c : type_and_data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(ImageIoTest, RefusesAnOversizedImageFromItsHeaderAlone)
{
    struct Case {
        const char* name;
        std::string content;
        const char* declared;  // the size the refusal names
    };
    const std::vector<Case> cases = {
        {"huge.png", png_header(30000, 30000), "30000x30000"},
        {"wide.png", png_header(Image::kMaxSide + 1, 1), "32769x1"},
        {"little.tif", tiff_header(false, 40000, 8), "40000x8"},
        {"big-endian.tif", tiff_header(true, 20000, 20000), "20000x20000"},
        {"big.tif", big_tiff_header(1, 5000000000ULL), "1x5000000000"},
        {"huge.exr", exr_header(-10, 0, 29989, 29999), "30000x30000"},
        {"inverted.exr", exr_header(5, 5, 0, 9), "-4x5"},
    };
    for (const Case& c : cases) {
        std::ofstream(folder_ / c.name, std::ios::binary) << c.content;
        try {
            ofxhost::read_image(folder_ / c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ofxhost::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(" is ") + c.declared + ","), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// Refused from the header, before anything is decoded. Decoders differ on which of two size
// fields they take (libtiff the first width, OpenEXR the last data window), so a header that
// repeats one has no size, whichever of its sizes is small.
TEST_F(ImageIoTest, RefusesFilesWithoutAReadableHeader)
{
    const std::vector<std::pair<const char*, std::string>> files = {
        {"cut.png", png_header(4, 4).substr(0, 20)},
        {"no-directory.tif", tiff_header(false, 4, 4).substr(0, 12)},
        {"no-window.exr", std::string("\x76\x2f\x31\x01", 4) + bytes(2, 4) + '\0'},
        {"picture.bmp", "BM" + std::string(60, '\0')},
        {"width-twice.tif",
         tiff_file(false, {{kWidth, kLong, 30000}, {kWidth, kShort, 8}, {kLength, kShort, 8}})},
        {"height-twice.tif",
         tiff_file(true, {{kWidth, kShort, 8}, {kLength, kLong, 8}, {kLength, kLong, 30000}})},
        {"height-twice-big.tif",
         big_tiff_file({{kWidth, kLong8, 8}, {kLength, kLong8, 30000}, {kLength, kLong8, 8}})},
        {"window-twice.exr", exr_file(data_window(0, 0, 7, 7) + data_window(0, 0, 29999, 29999))},
    };
    for (const auto& [name, content] : files) {
        std::ofstream(folder_ / name, std::ios::binary) << content;
        try {
            ofxhost::read_image(folder_ / name);
            ADD_FAILURE() << name << " was read";
        } catch (const ofxhost::HostError& e) {
            EXPECT_NE(std::string(e.what()).find("(an EXR, TIFF or PNG file is read)"), std::string::npos)
                << name << ": " << e.what();
        }
    }
}

// A PNG's size is its first chunk, IHDR; the decoder refuses a second one before it allocates,
// so the size checked is the size decoded.
TEST_F(ImageIoTest, APngWithASecondHeaderChunkIsRefusedByTheDecoder)
{
    ASSERT_TRUE(cv::imwrite((folder_ / "small.png").string(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))));
    std::ifstream in(folder_ / "small.png", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string huge =
        "IHDR" + bytes(30000, 4, true) + bytes(30000, 4, true) + std::string("\x08\x06\0\0\0", 5);
    constexpr std::size_t kAfterFirstHeader = 8 + 4 + 4 + 13 + 4;
    file.insert(kAfterFirstHeader, bytes(13, 4, true) + huge + bytes(png_crc(huge), 4, true));
    std::ofstream(folder_ / "twice.png", std::ios::binary) << file;
    EXPECT_THROW(ofxhost::read_image(folder_ / "twice.png"), ofxhost::HostError);
}

}  // namespace
