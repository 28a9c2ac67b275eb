// The host's conversion of a decoded image file (image_decoders.h) into its float RGBA image.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include <ofxhost/image.h>

namespace ofxhost {

// A decoded file as the host's float RGBA image (read_image's conversion): integers as v / 255 or
// v / 65535, grey spread over R, G and B, alpha 1 where the file has none; `name` names the file
// in a refusal (HostError).
Image host_image(const cv::Mat& file, const std::string& name);

}  // namespace ofxhost
