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
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.

#include <framegen/test_chart.h>
#include <ofxhost/decoding_service.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/image_file.h>
#include <ofxhost/program.h>
#include <resgen/resource_tree.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: brellix-framegen OUTPUT [WIDTH HEIGHT] [--camera ID]\n"
    "OUTPUT: .exr, .tif, .tiff, .png, .jpg or .jpeg; WIDTH and HEIGHT 2 to 16384 (640 x 360).\n"
    "Exit status: 0 done; 1 failed (no chart written, nothing of it left); 2 a bad command line.\n";

constexpr std::uint32_t default_profile_id = 1;  // the generic display profile (sRGB) the effect starts with

const BrellixCore::resgen::camera* catalogue_camera(std::uint32_t camera_id)
{
    for (const BrellixCore::resgen::camera& c : BrellixCore::resgen::camera_catalogue())
        if (c.id == camera_id) return &c;
    return nullptr;
}

// The catalogue's camera of the command line's ID, which must record log footage with a camera pack.
const BrellixCore::resgen::camera& footage_camera(const std::string& id_text)
{
    const int id = ofxhost::whole_number("--camera ID", id_text, 0, INT_MAX);
    const BrellixCore::resgen::camera* c = catalogue_camera(static_cast<std::uint32_t>(id));
    if (c == nullptr) throw ofxhost::BadCommandLine("no camera " + id_text + " in the generator's catalogue");
    if (!c->log || c->pack.empty())
        throw ofxhost::BadCommandLine("camera " + id_text + " has no camera pack");
    return *c;
}

// The chart as the footage camera `c` records of the scene the default profile shows.
void record_with(const BrellixCore::resgen::camera& c, cv::Mat& chart)
{
    const auto pack = BrellixCore::camerapack::loader().parse(BrellixCore::resgen::camera_pack_file(c));
    BrellixCore::framegen::decode_display(chart, catalogue_camera(default_profile_id)->transfer_function);
    BrellixCore::framegen::camera_encoding(pack, c.transfer_function).encode(chart);
}

int run(std::vector<std::string> args)
{
    const BrellixCore::resgen::camera* camera = nullptr;
    if (args.size() >= 2 && args[args.size() - 2] == "--camera") {
        camera = &footage_camera(args.back());
        args.resize(args.size() - 2);
    }
    if (args.size() != 1 && args.size() != 3) throw ofxhost::BadCommandLine("OUTPUT [WIDTH HEIGHT] expected");
    const int width = args.size() == 3 ? ofxhost::whole_number("WIDTH", args[1], 2, 16384) : 640;
    const int height = args.size() == 3 ? ofxhost::whole_number("HEIGHT", args[2], 2, 16384) : 360;
    const std::string& path = args[0];
    ofxhost::image_file_format(path);  // a name in a format not written is refused before rendering
    cv::Mat frame = BrellixCore::framegen::make_test_chart(width, height);
    if (camera != nullptr) record_with(*camera, frame);
    // The writer stores the float chart as the format takes it (display values in 8 and 16 bits).
    ofxhost::write_image_file(path, frame);
    std::cout << "wrote " << path << " (" << width << "x" << height << ")\n";
    return ofxhost::exit_status::rendered;
}

}  // namespace

int main(int argc, char** argv)
{
    // The chart written is read back, checked, through the decoding service.
    ofxhost::start_image_decoding_service();  // while the program runs one thread
    return ofxhost::run_program("brellix-framegen", usage,
                                [&] { return run(std::vector<std::string>(argv + 1, argv + argc)); });
}
