// Image files: float round trips, orientation (files top row first, images bottom row first),
// channel expansion and the refusals, among them files whose header declares a size beyond the
// host's limit, refused from the header alone (the files here hold nothing to decode).
#include <gtest/gtest.h>
#include <test_support/temp_folder.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A TIFF whose first directory holds the width as a LONG and the height as a SHORT.
std::string tiff_header(bool big_endian, std::uint32_t width, std::uint16_t height)
{
    const auto entry = [&](int tag, int type, std::uint32_t value, int value_bytes) {
        return bytes(tag, 2, big_endian) + bytes(type, 2, big_endian) + bytes(1, 4, big_endian) +
               bytes(value, value_bytes, big_endian) + std::string(4 - value_bytes, '\0');
    };
    return std::string(big_endian ? "MM" : "II") + bytes(42, 2, big_endian) + bytes(8, 4, big_endian) +
           bytes(2, 2, big_endian) + entry(256, 4, width, 4) + entry(257, 3, height, 2) +
           bytes(0, 4, big_endian);
}

std::string big_tiff_header(std::uint64_t width, std::uint64_t height)
{
    const auto entry = [](int tag, std::uint64_t value) {
        return bytes(tag, 2) + bytes(16, 2) + bytes(1, 8) + bytes(value, 8);  // one LONG8
    };
    return std::string("II") + bytes(43, 2) + bytes(8, 2) + bytes(0, 2) + bytes(16, 8) + bytes(2, 8) +
           entry(256, width) + entry(257, height) + bytes(0, 8);
}

std::string exr_header(std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max)
{
    const auto attribute = [](const std::string& name, const std::string& type, const std::string& value) {
        return name + '\0' + type + '\0' + bytes(value.size(), 4) + value;
    };
    return std::string("\x76\x2f\x31\x01", 4) + bytes(2, 4) +
           attribute("compression", "compression", "\x03") +
           attribute("dataWindow", "box2i",
                     bytes(static_cast<std::uint32_t>(x_min), 4) +
                         bytes(static_cast<std::uint32_t>(y_min), 4) +
                         bytes(static_cast<std::uint32_t>(x_max), 4) +
                         bytes(static_cast<std::uint32_t>(y_max), 4)) +
           '\0';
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

TEST_F(ImageIoTest, RefusesFilesWithoutAReadableHeader)
{
    const std::vector<std::pair<const char*, std::string>> files = {
        {"cut.png", png_header(4, 4).substr(0, 20)},
        {"no-directory.tif", tiff_header(false, 4, 4).substr(0, 12)},
        {"no-window.exr", std::string("\x76\x2f\x31\x01", 4) + bytes(2, 4) + '\0'},
        {"picture.bmp", "BM" + std::string(60, '\0')},
    };
    for (const auto& [name, content] : files) {
        std::ofstream(folder_ / name, std::ios::binary) << content;
        try {
            ofxhost::read_image(folder_ / name);
            ADD_FAILURE() << name << " was read";
        } catch (const ofxhost::HostError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot read image"), std::string::npos)
                << name << ": " << e.what();
        }
    }
}

}  // namespace
