/*
 * Turns an image of any channel count and depth into an 8-bit BGR thumbnail: as_display first
 * reduces the channels to three and scales the depth to 8 bits, then thumbnail resizes the result
 * to thumbnail_size with area averaging.
 */
#include "thumbnail.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace contactsheet {

namespace {

// An image as 8-bit BGR, whatever depth and channel count it was stored with.
cv::Mat as_display(const cv::Mat& image)
{
    cv::Mat bgr;
    if (image.channels() == 4) {
        cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    } else if (image.channels() == 2) {  // grey and alpha: the grey
        cv::Mat grey;
        cv::extractChannel(image, grey, 0);
        cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    } else if (image.channels() == 1) {
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    } else {
        bgr = image;
    }
    // 16-bit values are scaled so 65535 becomes 255, and float values are read as 0 to 1 and
    // multiplied by 255, with convertTo saturating anything beyond; any other depth is converted
    // unscaled.
    const double scale = bgr.depth() == CV_16U ? 255.0 / 65535.0 : bgr.depth() == CV_32F ? 255.0 : 1.0;
    cv::Mat display;
    bgr.convertTo(display, CV_8UC3, scale);
    return display;
}

}  // namespace

cv::Size thumbnail_size(int width, int height)
{
    const std::int64_t w = std::max(1, width), h = std::max(1, height);
    // 64-bit arithmetic keeps h*480 from overflowing. For example, 1000x3000 gives tall 1440, so
    // 480x1440; 1000x5000 gives 2400, over 1920, so the width becomes 1000*1920/5000 = 384, giving
    // 384x1920.
    const std::int64_t tall = h * kThumbWidth / w;
    if (tall <= kMaxThumbHeight) return {kThumbWidth, static_cast<int>(std::max<std::int64_t>(1, tall))};
    return {static_cast<int>(std::max<std::int64_t>(1, w * kMaxThumbHeight / h)), kMaxThumbHeight};
}

cv::Mat thumbnail(const cv::Mat& image)
{
    cv::Mat thumb;
    cv::resize(as_display(image), thumb, thumbnail_size(image.cols, image.rows), 0, 0, cv::INTER_AREA);
    return thumb;
}

}  // namespace contactsheet
