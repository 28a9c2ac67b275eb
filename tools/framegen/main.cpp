// Writes a deterministic float RGBA test chart (framegen/test_chart.h): footage of the effect's
// default display profile (sRGB), or with --camera the footage a generated camera-pack profile
// records of the same scene.
//
//   brellix-framegen OUTPUT [WIDTH HEIGHT] [--camera ID]
//
// OUTPUT's extension, in any case, picks the format: .exr or .tif/.tiff (float), .png (16-bit) or
// .jpg/.jpeg (8-bit, lossy); any other is refused before the chart is made.
//
// ID is a log profile of the resource-tree generator's camera catalogue (2 is Sony FX6 S-Log3).

#include <framegen/test_chart.h>
#include <ofxhost/image_file.h>
#include <resgen/resource_tree.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const std::string default_profile_id = "1";  // the generic display profile (sRGB) the effect starts with

const BrellixCore::resgen::camera& catalogue_camera(const std::string& camera_id)
{
    for (const BrellixCore::resgen::camera& c : BrellixCore::resgen::camera_catalogue())
        if (std::to_string(c.id) == camera_id) return c;
    throw std::invalid_argument("no camera " + camera_id + " in the generator's catalogue");
}

// The chart as the footage camera `camera_id` records of the scene the default profile shows.
void record_with(const std::string& camera_id, cv::Mat& chart)
{
    const BrellixCore::resgen::camera& c = catalogue_camera(camera_id);
    if (!c.log || c.pack.empty()) throw std::invalid_argument("camera " + camera_id + " has no camera pack");
    const auto pack = BrellixCore::camerapack::loader().parse(BrellixCore::resgen::camera_pack_file(c));
    BrellixCore::framegen::decode_display(chart, catalogue_camera(default_profile_id).transfer_function);
    BrellixCore::framegen::camera_encoding(pack, c.transfer_function).encode(chart);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string camera_id;
    if (args.size() >= 2 && args[args.size() - 2] == "--camera") {
        camera_id = args.back();
        args.resize(args.size() - 2);
    }
    if (args.size() != 1 && args.size() != 3) {
        std::fprintf(stderr, "usage: brellix-framegen OUTPUT [WIDTH HEIGHT] [--camera ID]\n");
        return 2;
    }
    try {
        const int width = args.size() == 3 ? std::stoi(args[1]) : 640;
        const int height = args.size() == 3 ? std::stoi(args[2]) : 360;
        if (width < 2 || height < 2 || width > 16384 || height > 16384) {
            std::fprintf(stderr, "brellix-framegen: size must be 2 to 16384 pixels a side\n");
            return 2;
        }
        const std::string& path = args[0];
        ofxhost::image_file_format(path);  // a name in a format not written is refused before rendering
        cv::Mat frame = BrellixCore::framegen::make_test_chart(width, height);
        if (!camera_id.empty()) record_with(camera_id, frame);
        // The writer stores the float chart as the format takes it (display values in 8 and 16 bits).
        ofxhost::write_image_file(path, frame);
        std::printf("wrote %s (%dx%d)\n", path.c_str(), width, height);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brellix-framegen: %s\n", e.what());
        return 1;
    }
}
