// JPEG inside TIFF reads as the same JPEG data read alone: each form of it (image_samples::
// jpeg_tiff_forms: YCbCr subsampled, RGB, grey; strips and tiles partly past the picture) decodes
// to its twin, libjpeg's plain decoding of each block's data after the file's tables, within 1/255;
// damaged or costly JPEG data, in a JPEG file or a TIFF, is refused as it is decoded.
#include <gtest/gtest.h>
#include <test_support/image_samples.h>
#include <test_support/temp_folder.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "image_decoders.h"

namespace {

TEST(JpegInTiff, EveryFormDecodesToItsTwin)
{
    const test_support::temp_folder folder("jpeg-in-tiff");
    for (const image_samples::Form& form : image_samples::jpeg_tiff_forms()) {
        SCOPED_TRACE(form.sample.name);
        const auto path = folder.path() / form.sample.name;
        form.sample.write(path);
        const image_samples::Twin twin = form.twin(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        const cv::Mat decoded = ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
        ASSERT_EQ(decoded.depth(), CV_8U);
        ASSERT_EQ(decoded.cols, twin.width);
        ASSERT_EQ(decoded.rows, twin.height);
        double largest = 0;
        for (int y = 0; y < decoded.rows; ++y)
            for (int x = 0; x < decoded.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The frame's B, G, R (or grey) against the twin's R, G, B.
                    const int channel = decoded.channels() == 1 ? 0 : 2 - c;
                    const double value =
                        decoded.ptr<std::uint8_t>(y)[x * decoded.channels() + channel] / 255.0;
                    const double off = std::fabs(
                        value - twin.rgba[(std::size_t(y) * std::size_t(twin.width) + std::size_t(x)) * 4 +
                                          std::size_t(c)]);
                    largest = std::max(largest, off);
                }
        EXPECT_LE(largest, twin.tolerance + 1e-6);
    }
}

// The crafted JPEG files and JPEG-compressed TIFFs, at a quarter of their sides, decoded in this
// process (where a sanitizer sees what libjpeg's long jumps leave): each refused naming why, or read.
TEST(JpegInTiff, CraftedJpegDataIsRefusedInProcessNamingWhy)
{
    const test_support::temp_folder folder("jpeg-crafted");
    int decoded = 0;
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples({0.25})) {
        const std::string& name = crafted.sample.name;
        if (name.find(".jpg") == std::string::npos && name.rfind("jpeg-tiff-", 0) != 0) continue;
        SCOPED_TRACE(name);
        ++decoded;
        const auto path = folder.path() / name;
        crafted.sample.write(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        try {
            ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
            EXPECT_EQ(crafted.reason, "") << "read";
        } catch (const ofxhost::UnreadableImage& refused) {
            EXPECT_NE(crafted.reason, "") << refused.what();
            EXPECT_NE(std::string(refused.what()).find(crafted.reason), std::string::npos) << refused.what();
        }
    }
    EXPECT_EQ(decoded, 14);
}

}  // namespace
