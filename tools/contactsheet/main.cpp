// Lays images side by side in a grid of thumbnails, each with its label above it, and writes the
// sheet as 8-bit colour in the format of OUTPUT's extension, in any case: .png, .jpg/.jpeg, .tif/.tiff
// or .exr; any other is refused before an image is read, as is a sheet that could pass the host's
// image limits with every thumbnail at its largest.
//
//   brellix-contactsheet OUTPUT COLUMNS IMAGE=LABEL...
//
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <ofxhost/decoding_service.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/image.h>
#include <ofxhost/image_file.h>
#include <ofxhost/program.h>

#include "thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: brellix-contactsheet OUTPUT COLUMNS IMAGE=LABEL...\n"
    "OUTPUT: .png, .jpg, .jpeg, .tif, .tiff or .exr; COLUMNS 1 to 16. The sheet, every thumbnail\n"
    "taken at its largest (480x1920), must be within 32768 pixels a side and 2^27 pixels in all.\n"
    "Exit status: 0 done; 1 failed (no sheet written, nothing of it left); 2 a bad command line\n"
    "(also a sheet beyond that size).\n";

constexpr int label_height = 36;
constexpr int gap = 8;

struct Entry {
    std::string path;
    std::string label;
};

}  // namespace

int main(int argc, char** argv)
{
    ofxhost::start_image_decoding_service();  // while the program runs one thread
    return ofxhost::run_program("brellix-contactsheet", usage, [&] {
        // OpenCV's resizing and colour conversion run serially: its thread pool, started on
        // demand, ends the process (std::terminate) when a thread cannot be started (a caller's
        // process limit), and a sheet of thumbnails gains little from it.
        cv::setNumThreads(1);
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
        // The sheet is bounded before any image is read, as if every thumbnail were at its largest:
        // the number of images sets what is kept, not what the files hold.
        const long long count = static_cast<long long>(entries.size());
        const long long rows = (count + columns - 1) / columns;
        const int cell_width = contactsheet::kThumbWidth + gap;
        const long long sheet_width = static_cast<long long>(columns) * cell_width + gap;
        const long long largest_height = rows * (contactsheet::kMaxThumbHeight + label_height + gap) + gap;
        if (!ofxhost::Image::size_allowed(sheet_width, largest_height))
            throw ofxhost::BadCommandLine(
                "a sheet of " + std::to_string(count) + " images in " + std::to_string(columns) +
                " columns may be " + std::to_string(sheet_width) + "x" + std::to_string(largest_height) +
                " pixels, beyond the host's limit of " + std::to_string(ofxhost::Image::kMaxSide) +
                " per side and " + std::to_string(ofxhost::Image::kMaxPixels) + " pixels");
        std::vector<cv::Mat> thumbs;
        int thumb_height = 0;
        for (const Entry& entry : entries) {
            // The host's reader checks what the file costs before it is decoded; the thumbnail's
            // size is bounded whatever the image's shape.
            const cv::Mat thumb = contactsheet::thumbnail(ofxhost::read_image_file(entry.path));
            thumb_height = std::max(thumb_height, thumb.rows);
            thumbs.push_back(thumb);
        }
        const int cell_height = thumb_height + label_height + gap;
        const long long sheet_height = rows * cell_height + gap;  // within largest_height
        cv::Mat sheet(static_cast<int>(sheet_height), static_cast<int>(sheet_width), CV_8UC3,
                      cv::Scalar(32, 32, 32));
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
