/*
 * Builds the chart pixel by pixel in horizontal bands, then may rework it in place in two passes:
 * decode_display turns display codes into linear light, and camera_encoding turns linear Rec.709
 * into camera codes through the pack's matrix, the profile's curve, a clip to 0..1 and, for a
 * limited-range pack, the legal squeeze. Both throw std::bad_function_call when the curve lookup
 * yields an empty function, before any pixel changes. The pixels stay in OpenCV's BGRA order, so
 * encode reorders each one to RGB for the conversion and back.
 */
#include <framegen/test_chart.h>

#include <render/camera_matrices.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace BrellixCore::framegen {

cv::Mat make_test_chart(int width, int height)
{
    cv::Mat frame(height, width, CV_32FC4);
    const cv::Vec4f patches[] = {{0.6f, 0.1f, 0.1f, 1}, {0.1f, 0.6f, 0.1f, 1}, {0.1f, 0.1f, 0.6f, 1},
                                 {0.6f, 0.6f, 0.1f, 1}, {0.1f, 0.6f, 0.6f, 1}, {0.6f, 0.1f, 0.6f, 1},
                                 {0.8f, 0.6f, 0.5f, 1}, {0.4f, 0.3f, 0.25f, 1}};
    constexpr int patch_count = static_cast<int>(std::size(patches));
    const float radius = static_cast<float>(height) / 18.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Reaches exactly 1 at the last column; a width of 1 would divide by zero.
            const float ramp = static_cast<float>(x) / static_cast<float>(width - 1);
            cv::Vec4f pixel{0.06f, 0.06f, 0.07f, 1.0f};  // dark surround
            if (y < height / 6) {
                pixel = {ramp, ramp, ramp, 1.0f};  // smooth grey ramp
            } else if (y < height / 3) {
                // The index runs 0 to 7 across the width: at width 640, x 639 gives 5112/640 = 7.
                pixel = patches[(x * patch_count) / width];
            } else if (y >= height * 5 / 6) {
                // (x*11)/width runs 0 to 10, so the steps go from 0.0 to 1.0: at width 640, x 0 to
                // 58 gives 0 and x 639 gives 10.
                const float step = static_cast<float>((x * 11) / width) / 10.0f;  // eleven grey steps
                pixel = {step, step, step, 1.0f};
            } else if (x < width / 2) {
                // A soft skin-like gradient, for the film's tone curve.
                const float t = static_cast<float>(y - height / 3) / static_cast<float>(height / 2);
                // t is 0 at a third of the height and just under 1 where the steps begin (at
                // height 360, y 120 to 299 gives t 0 to 0.994), so red falls from 0.75 to about
                // 0.35. The right half keeps the surround.
                pixel = {0.75f - 0.4f * t, 0.55f - 0.3f * t, 0.45f - 0.25f * t, 1.0f};
            }
            const float dx = static_cast<float>(x - width * 3 / 4);
            const float dy = static_cast<float>(y - height * 7 / 12);
            // Tested after the bands so the lamp overrides them; at height 360 it is centred at
            // (480, 210) for width 640, with a radius of 20.
            if (dx * dx + dy * dy < radius * radius) {
                pixel = {16.0f, 14.0f, 12.0f, 1.0f};  // a lamp
            }
            // Three rows, from height*3/4-1 to height*3/4+1, drawn over everything else.
            if (y > height * 3 / 4 - 2 && y < height * 3 / 4 + 2 && x > width * 3 / 5 && x < width * 9 / 10) {
                pixel = {8.0f, 8.0f, 8.0f, 1.0f};  // a thin bright line
            }
            // OpenCV keeps channels in BGRA order.
            frame.at<cv::Vec4f>(y, x) = {pixel[2], pixel[1], pixel[0], pixel[3]};
        }
    }
    return frame;
}

void decode_display(cv::Mat& bgra, std::int32_t display_transfer_function)
{
    const colorscience::scalar_function decode =
        colorscience::to_linear_scalar_map.lookup(display_transfer_function);
    if (!decode) throw std::bad_function_call();
    bgra.forEach<cv::Vec4f>([&decode](cv::Vec4f& pixel, const int*) {
        for (int i = 0; i < 3; ++i) pixel[i] = static_cast<float>(decode(pixel[i]));
    });
}

camera_encoding::camera_encoding(const camerapack::pack& pack, std::int32_t transfer_function)
    : from_rec709_(from_rec709_matrix(pack)),
      encode_(colorscience::from_linear_scalar_map.lookup(transfer_function)),
      legal_range_(pack.data_range() == colorscience::data_range::limited)
{
    if (!encode_) throw std::bad_function_call();
}

math::vector3<float> camera_encoding::operator()(const math::vector3<float>& linear_rec709) const
{
    const math::vector3<float> camera = from_rec709_ * linear_rec709;
    auto code = [this](float linear) {
        // Clipping before the legal-range step keeps every code within the range that step maps
        // to.
        const double v = std::clamp(encode_(linear), 0.0, 1.0);  // a camera clips at its brightest code
        return static_cast<float>(legal_range_ ? colorscience::full_to_legal(v) : v);
    };
    return {code(camera.x), code(camera.y), code(camera.z)};
}

void camera_encoding::encode(cv::Mat& bgra) const
{
    bgra.forEach<cv::Vec4f>([this](cv::Vec4f& pixel, const int*) {
        // From BGRA to RGB for the conversion.
        const math::vector3<float> code = (*this)({pixel[2], pixel[1], pixel[0]});
        pixel = {code.z, code.y, code.x, pixel[3]};
    });
}

}  // namespace BrellixCore::framegen
