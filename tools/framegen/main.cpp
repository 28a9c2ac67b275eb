// Writes a deterministic float RGBA test frame: a horizontal ramp of scene-linear grey from 0 to
// 4 (so highlights reach past 1 and show halation), with six saturated patches and a bright spot.
//
//   brellix-framegen OUTPUT [WIDTH HEIGHT]     (OUTPUT: .exr, .tif or .png)

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <exception>
#include <string>

namespace {

cv::Mat make_frame(int width, int height)
{
    cv::Mat frame(height, width, CV_32FC4);
    const cv::Vec4f patches[] = {{0.6f, 0.1f, 0.1f, 1}, {0.1f, 0.6f, 0.1f, 1}, {0.1f, 0.1f, 0.6f, 1},
                                 {0.6f, 0.6f, 0.1f, 1}, {0.1f, 0.6f, 0.6f, 1}, {0.6f, 0.1f, 0.6f, 1}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float grey = 4.0f * static_cast<float>(x) / static_cast<float>(width - 1);
            cv::Vec4f pixel{grey, grey, grey, 1.0f};
            if (y > height / 8 && y < height / 3) {
                pixel = patches[(x * 6) / width];
            }
            const float dx = static_cast<float>(x - width * 3 / 4);
            const float dy = static_cast<float>(y - height * 2 / 3);
            if (dx * dx + dy * dy < static_cast<float>(height * height) / 400.0f) {
                pixel = {16.0f, 14.0f, 12.0f, 1.0f};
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
            frame.convertTo(frame, CV_16UC4, 65535.0 / 4.0);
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
