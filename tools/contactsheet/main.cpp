// Lays images side by side in a grid of thumbnails, each with its label above it, and writes the
// sheet as 8-bit colour in the format of OUTPUT's extension, in any case: .png, .jpg/.jpeg, .tif/.tiff
// or .exr; any other is refused before an image is read.
//
//   brellix-contactsheet OUTPUT COLUMNS IMAGE=LABEL...
//
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <ofxhost/exit_status.h>
#include <ofxhost/image_file.h>
#include <ofxhost/program.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: brellix-contactsheet OUTPUT COLUMNS IMAGE=LABEL...\n"
    "OUTPUT: .png, .jpg, .jpeg, .tif, .tiff or .exr; COLUMNS 1 to 16.\n"
    "Exit status: 0 done; 1 failed (no sheet written), also when standard output could not be\n"
    "written; 2 a bad command line.\n";

constexpr int thumb_width = 480;
constexpr int label_height = 36;
constexpr int gap = 8;

struct Entry {
    std::string path;
    std::string label;
};

// An image as 8-bit BGR, whatever depth and channel count it was stored with.
cv::Mat as_display(const cv::Mat& image)
{
    cv::Mat bgr;
    if (image.channels() == 4) {
        cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    } else if (image.channels() == 1) {
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    } else {
        bgr = image;
    }
    const double scale = bgr.depth() == CV_16U ? 255.0 / 65535.0 : bgr.depth() == CV_32F ? 255.0 : 1.0;
    cv::Mat display;
    bgr.convertTo(display, CV_8UC3, scale);
    return display;
}

}  // namespace

int main(int argc, char** argv)
{
    return ofxhost::run_program("brellix-contactsheet", usage, [&] {
        if (argc < 4) throw ofxhost::BadCommandLine("OUTPUT COLUMNS IMAGE=LABEL... expected");
        const std::string output = argv[1];
        ofxhost::image_file_format(output);  // a format not written is refused before reading
        const int columns = ofxhost::whole_number("COLUMNS", argv[2], 1, 16);
        std::vector<Entry> entries;
        for (int i = 3; i < argc; ++i) {
            const std::string argument = argv[i];
            const std::size_t equals = argument.find('=');
            entries.push_back(equals == std::string::npos
                                  ? Entry{argument, argument}
                                  : Entry{argument.substr(0, equals), argument.substr(equals + 1)});
        }
        std::vector<cv::Mat> thumbs;
        int thumb_height = 0;
        for (const Entry& entry : entries) {
            // The host's reader checks the file's header before anything is decoded.
            const cv::Mat image = ofxhost::read_image_file(entry.path);
            const int height = std::max(1, image.rows * thumb_width / std::max(1, image.cols));
            cv::Mat thumb;
            cv::resize(as_display(image), thumb, cv::Size(thumb_width, height), 0, 0, cv::INTER_AREA);
            thumb_height = std::max(thumb_height, height);
            thumbs.push_back(thumb);
        }
        const int rows = (static_cast<int>(thumbs.size()) + columns - 1) / columns;
        const int cell_width = thumb_width + gap;
        const int cell_height = thumb_height + label_height + gap;
        cv::Mat sheet(rows * cell_height + gap, columns * cell_width + gap, CV_8UC3, cv::Scalar(32, 32, 32));
        for (std::size_t i = 0; i < thumbs.size(); ++i) {
            const int x = gap + static_cast<int>(i % columns) * cell_width;
            const int y = gap + static_cast<int>(i / columns) * cell_height;
            cv::putText(sheet, entries[i].label, cv::Point(x + 4, y + label_height - 12),
                        cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(230, 230, 230), 1, cv::LINE_AA);
            thumbs[i].copyTo(sheet(cv::Rect(x, y + label_height, thumbs[i].cols, thumbs[i].rows)));
        }
        ofxhost::write_image_file(output, sheet);
        std::printf("wrote %s (%d images)\n", output.c_str(), static_cast<int>(thumbs.size()));
        return ofxhost::exit_status::rendered;
    });
}
