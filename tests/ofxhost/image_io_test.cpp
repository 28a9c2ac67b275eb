// Image files: float round trips, orientation (files top row first, images bottom row first),
// channel expansion and the refusals.
#include <gtest/gtest.h>
#include <test_support/temp_folder.h>

#include <filesystem>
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

}  // namespace
