// The contact sheet's thumbnail of an image, as read by the host's checked reader.
#pragma once

#include <opencv2/core/mat.hpp>

namespace contactsheet {

constexpr int kThumbWidth = 480;
// A thumbnail keeps its image's aspect ratio within kThumbWidth x kMaxThumbHeight: a tall image is
// made narrower rather than taller, so that no input's shape sets the size of what is allocated.
constexpr int kMaxThumbHeight = 4 * kThumbWidth;

// The thumbnail's size for an image of `width` x `height` pixels (each at least 1).
cv::Size thumbnail_size(int width, int height);

// The image (grey, grey and alpha, BGR or BGRA in any depth) as 8-bit BGR at thumbnail_size.
cv::Mat thumbnail(const cv::Mat& image);

}  // namespace contactsheet
