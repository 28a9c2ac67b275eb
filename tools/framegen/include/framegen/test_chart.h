#pragma once
// The main job's test chart and its log-footage form.
//
// The chart holds the code values of a display profile (the effect's default profile, sRGB): a grey
// ramp, colour patches, grey steps, a soft gradient, and highlights far above 1 on a dark surround,
// so halation shows. A camera-pack profile expects footage in its own encoding instead: the
// chart's light (`decode_display`) turned by `camera_encoding` into what such a camera records of
// the same scene, the inverse of the effect's camera stage for that profile, which decodes its
// input through the data range (legal to full), the pack's transfer curve and the camera-to-Rec.709
// matrix.

#include <Brellix/CameraPack.h>
#include <colorscience/transfer_functions.h>
#include <math/matrix.h>
#include <math/vector.h>

#include <opencv2/core.hpp>

#include <cstdint>

namespace BrellixCore::framegen {

// width x height float pixels in OpenCV's BGRA order; alpha 1.
cv::Mat make_test_chart(int width, int height);

// Display code values to linear Rec.709 light through a display curve (a transfer_function_id
// registered in the colour science's decodings), every channel of a BGRA float image, alpha kept.
void decode_display(cv::Mat& bgra, std::int32_t display_transfer_function);

class camera_encoding {
public:
    // `transfer_function`: the profile's curve, a transfer_function_id registered in the colour
    // science's encodings (std::bad_function_call otherwise); the pack gives the gamut and the
    // data range.
    camera_encoding(const camerapack::pack& pack, std::int32_t transfer_function);

    // Linear Rec.709 light to the camera's code values; light beyond the curve's brightest code
    // clips there.
    math::vector3<float> operator()(const math::vector3<float>& linear_rec709) const;
    // Every pixel of a BGRA float image, alpha kept.
    void encode(cv::Mat& bgra) const;

private:
    math::matrix4<float> from_rec709_;
    colorscience::scalar_function encode_;
    bool legal_range_;
};

}  // namespace BrellixCore::framegen
