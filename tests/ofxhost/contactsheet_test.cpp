// brellix-contactsheet reads its inputs through the host's checked reader: a file whose header
// the host refuses (a tile bomb: tiles far larger than its image) is refused, before anything is
// decoded, with the host's reason, and no sheet is written; ordinary inputs (JPEG too, and an
// image far taller than wide) make the sheet.
#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/run_program.h>
#include <test_support/child_sanitizers.h>
#include <test_support/temp_folder.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/image.h>
#include <ofxhost/image_file.h>

namespace {

namespace fs = std::filesystem;

// Runs the contact sheet with the arguments, its standard error going to `errors`; its exit code.
int run(const std::vector<std::string>& args, const fs::path& errors)
{
    return test_support::run_program(CONTACTSHEET_PROGRAM, args, errors);
}

// Bytes of an integer, least significant first.
std::string bytes(std::uint64_t value, int count)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

// A little-endian TIFF header of an 8x8 image in tiles of 16384x16000 pixels (SHORT entries), its
// one tile's offset and byte count pointing at the file's last byte.
std::string tile_bomb()
{
    std::string out = "II" + bytes(42, 2) + bytes(8, 4) + bytes(6, 2);
    const int data = 8 + 2 + 6 * 12 + 4;
    for (const auto& [tag, value] :
         {std::pair{256, 8}, {257, 8}, {322, 16384}, {323, 16000}, {324, data}, {325, 1}})
        out += bytes(tag, 2) + bytes(3, 2) + bytes(1, 4) + bytes(value, 2) + bytes(0, 2);
    return out + bytes(0, 4) + '\0';
}

TEST(ContactSheet, ReadsItsInputsThroughTheHostsCheckedReader)
{
    const test_support::temp_folder folder("contactsheet");
    const test_support::child_sanitizers sanitizers;  // a report in the program is never taken for 1
    const fs::path& dir = folder.path();
    ofxhost::write_image(dir / "float.exr", ofxhost::Image(8, 4, 0.25f, 0.5f, 0.75f, 1.0f));
    ofxhost::write_image(dir / "deep.png", ofxhost::Image(8, 4, 1.0f, 0.0f, 0.5f, 1.0f));
    std::ofstream(dir / "bomb.tif", std::ios::binary) << tile_bomb();
    const fs::path errors = dir / "errors.txt";

    EXPECT_EQ(run({(dir / "bomb-sheet.png").string(), "2", (dir / "float.exr").string() + "=float",
                   (dir / "bomb.tif").string() + "=bomb"},
                  errors),
              1);
    EXPECT_EQ(test_support::read_text(errors),
              "brellix-contactsheet: cannot read image " + (dir / "bomb.tif").string() +
                  ": its TIFF tiles are 16384x16000 pixels, more than its 8x8 image needs (a tile's pixels may take "
                  "67108864 bytes of its frame, or be the image's own with each side rounded up to 16)\n");
    EXPECT_FALSE(fs::exists(dir / "bomb-sheet.png"));

    // JPEG, as the test chart writes it, and an image 2048 times as tall as wide (its thumbnail 1920
    // tall, not 983040), in the sheet's second row.
    ASSERT_TRUE(cv::imwrite((dir / "photo.jpg").string(), cv::Mat(30, 40, CV_8UC3, cv::Scalar(0, 200, 0))));
    ASSERT_TRUE(cv::imwrite((dir / "tall.png").string(), cv::Mat::zeros(2048, 1, CV_8UC1)));
    ASSERT_EQ(run({(dir / "sheet.png").string(), "2", (dir / "float.exr").string() + "=float",
                   (dir / "deep.png").string() + "=deep", (dir / "photo.jpg").string() + "=photo",
                   (dir / "tall.png").string() + "=tall"},
                  errors),
              0)
        << test_support::read_text(errors);
    const cv::Mat sheet = ofxhost::read_image_file(dir / "sheet.png");
    EXPECT_EQ(sheet.type(), CV_8UC3);
    EXPECT_EQ(sheet.size(), cv::Size(2 * 488 + 8, 2 * (1920 + 36 + 8) + 8));
    // Each thumbnail's middle, below its label: the inputs' colours in 8 bits (OpenCV's BGR).
    const cv::Vec3b float_middle = sheet.at<cv::Vec3b>(8 + 36 + 120, 8 + 240);
    const cv::Vec3b deep_middle = sheet.at<cv::Vec3b>(8 + 36 + 120, 8 + 488 + 240);
    EXPECT_EQ(float_middle, cv::Vec3b(191, 128, 64));
    EXPECT_EQ(deep_middle, cv::Vec3b(128, 0, 255));
}

}  // namespace
