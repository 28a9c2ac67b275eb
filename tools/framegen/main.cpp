// Writes a deterministic float RGBA test chart: a grey ramp, colour patches, grey steps, a soft
// gradient and bright highlights (far above 1) on a dark surround, so halation shows.
//
//   brellix-framegen OUTPUT [WIDTH HEIGHT]     (OUTPUT: .exr, .tif or .png)

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <iterator>
#include <exception>
#include <string>

namespace {

// Display-referred values (0 to 1) except the highlights, which reach far above 1 so that halation
// spreads from them into the dark surround.
cv::Mat make_frame(int width, int height)
{
    cv::Mat frame(height, width, CV_32FC4);
    const cv::Vec4f patches[] = {{0.6f, 0.1f, 0.1f, 1}, {0.1f, 0.6f, 0.1f, 1}, {0.1f, 0.1f, 0.6f, 1},
                                 {0.6f, 0.6f, 0.1f, 1}, {0.1f, 0.6f, 0.6f, 1}, {0.6f, 0.1f, 0.6f, 1},
                                 {0.8f, 0.6f, 0.5f, 1}, {0.4f, 0.3f, 0.25f, 1}};
    constexpr int patch_count = static_cast<int>(std::size(patches));
    const float radius = static_cast<float>(height) / 18.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float ramp = static_cast<float>(x) / static_cast<float>(width - 1);
            cv::Vec4f pixel{0.06f, 0.06f, 0.07f, 1.0f};  // dark surround
            if (y < height / 6) {
                pixel = {ramp, ramp, ramp, 1.0f};  // smooth grey ramp
            } else if (y < height / 3) {
                pixel = patches[(x * patch_count) / width];
            } else if (y >= height * 5 / 6) {
                const float step = static_cast<float>((x * 11) / width) / 10.0f;  // eleven grey steps
                pixel = {step, step, step, 1.0f};
            } else if (x < width / 2) {
                // A soft skin-like gradient, for the film's tone curve.
                const float t = static_cast<float>(y - height / 3) / static_cast<float>(height / 2);
                pixel = {0.75f - 0.4f * t, 0.55f - 0.3f * t, 0.45f - 0.25f * t, 1.0f};
            }
            const float dx = static_cast<float>(x - width * 3 / 4);
            const float dy = static_cast<float>(y - height * 7 / 12);
            if (dx * dx + dy * dy < radius * radius) {
                pixel = {16.0f, 14.0f, 12.0f, 1.0f};  // a lamp
            }
            if (y > height * 3 / 4 - 2 && y < height * 3 / 4 + 2 && x > width * 3 / 5 && x < width * 9 / 10) {
                pixel = {8.0f, 8.0f, 8.0f, 1.0f};  // a thin bright line
            }
            // OpenCV keeps channels in BGRA order.
            frame.at<cv::Vec4f>(y, x) = {pixel[2], pixel[1], pixel[0], pixel[3]};
        }
    }
    return frame;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: brellix-framegen OUTPUT [WIDTH HEIGHT]\n");
        return 2;
    }
    try {
        const int width = argc == 4 ? std::stoi(argv[2]) : 640;
        const int height = argc == 4 ? std::stoi(argv[3]) : 360;
        if (width < 2 || height < 2 || width > 16384 || height > 16384) {
            std::fprintf(stderr, "brellix-framegen: size must be 2 to 16384 pixels a side\n");
            return 2;
        }
        const std::string path = argv[1];
        cv::Mat frame = make_frame(width, height);
        // 8- and 16-bit formats take display values; keep the float data for EXR and TIFF.
        if (path.ends_with(".png")) {
            frame.convertTo(frame, CV_16UC4, 65535.0);
        }
        if (!cv::imwrite(path, frame)) {
            std::fprintf(stderr, "brellix-framegen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s (%dx%d)\n", path.c_str(), width, height);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brellix-framegen: %s\n", e.what());
        return 1;
    }
}
