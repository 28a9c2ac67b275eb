// The contact sheet's thumbnails: 480 wide in the image's aspect ratio, a tall image made narrower
// rather than taller than 1920 (no input's shape sets the size allocated), and any channel layout
// the reader gives shown as 8-bit BGR.
#include <gtest/gtest.h>

#include <vector>
#include <opencv2/core.hpp>

#include "thumbnail.h"

namespace {

TEST(Thumbnail, KeepsTheAspectRatioWithinItsBounds)
{
    struct Case {
        int width, height;
        cv::Size thumb;
    };
    for (const Case& c : std::vector<Case>{
             {1920, 1080, {480, 270}},
             {8, 4, {480, 240}},
             {480, 1920, {480, 1920}},
             {481, 1924, {480, 1920}},  // 1921.99 tall: made narrower
             {1, 2048, {1, 1920}},
             {1, 32768, {1, 1920}},
             {32768, 1, {480, 1}},
             {100, 32768, {5, 1920}},
         }) {
        EXPECT_EQ(contactsheet::thumbnail_size(c.width, c.height), c.thumb) << c.width << "x" << c.height;
    }
}

TEST(Thumbnail, ShowsEveryChannelLayoutAsEightBitColour)
{
    const cv::Mat grey_alpha(4, 8, CV_32FC2, cv::Scalar(0.5, 1.0));
    const cv::Mat bgra(4, 8, CV_16UC4, cv::Scalar(0, 65535, 0, 65535));
    const cv::Mat grey(4, 8, CV_8UC1, cv::Scalar(200));
    for (const auto& [image, colour] : std::vector<std::pair<cv::Mat, cv::Vec3b>>{
             {grey_alpha, {128, 128, 128}}, {bgra, {0, 255, 0}}, {grey, {200, 200, 200}}}) {
        const cv::Mat thumb = contactsheet::thumbnail(image);
        ASSERT_EQ(thumb.type(), CV_8UC3);
        EXPECT_EQ(thumb.size(), cv::Size(480, 240));
        EXPECT_EQ(thumb.at<cv::Vec3b>(120, 240), colour);
    }
}

}  // namespace
