// brellix-overlay-shots: draws an effect's on-screen panel over a frame, once per tab, into PNGs:
//
//   brellix-overlay-shots --bundle PATH.ofx.bundle --frame IMAGE --out-dir DIR
//                         [--plugin IDENTIFIER] [--param "Name=value"]...
//
// The viewer is the frame's size (at most 3840 x 2160, else scaled down); the files are
// DIR/overlay-grain.png, DIR/overlay-curves.png and DIR/overlay-wheels.png. The panel is where a
// first draw lays it out (the viewer's bottom-right corner, by the overlay's own first layout); the
// tabs are chosen with the pen on the middle of their toolbar buttons, as a user would.
#include <offscreen_gl/osmesa_viewer.h>
#include <ofxhost/host.h>
#include <overlay/controller.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

using BrellixCore::OSCSettings;

constexpr const char* kUsage =
    "usage: brellix-overlay-shots --bundle BUNDLE --frame IMAGE --out-dir DIR [--plugin IDENTIFIER]\n"
    "                             [--param NAME=VALUE]...\n";

struct Options {
    std::string bundle, frame, out_dir, plugin;
    std::vector<std::pair<std::string, std::string>> params;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "brellix-overlay-shots: " << arg << " needs a value\n";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--bundle") {
            options.bundle = value;
        } else if (arg == "--frame") {
            options.frame = value;
        } else if (arg == "--out-dir") {
            options.out_dir = value;
        } else if (arg == "--plugin") {
            options.plugin = value;
        } else if (arg == "--param") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::cerr << "brellix-overlay-shots: --param takes NAME=VALUE\n";
                return false;
            }
            options.params.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            std::cerr << "brellix-overlay-shots: unknown argument \"" << arg << "\"\n";
            return false;
        }
    }
    if (options.bundle.empty() && !options.plugin.empty())
        options.bundle = ofxhost::Plugin::find_bundle(options.plugin);
    if (options.bundle.empty() || options.frame.empty() || options.out_dir.empty()) {
        std::cerr << kUsage;
        return false;
    }
    return true;
}

int run(const Options& options)
{
    const ofxhost::Image frame = ofxhost::read_image(options.frame);
    const double shrink = std::min({1.0, 3840.0 / frame.width, 2160.0 / frame.height});
    offscreen_gl::osmesa_viewer viewer(std::max(1, static_cast<int>(frame.width * shrink)),
                                       std::max(1, static_cast<int>(frame.height * shrink)));
    offscreen_gl::overlay_clock clock;
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(options.bundle, options.plugin);
    const auto instance = plugin.create_instance();
    for (const auto& [name, value] : options.params) instance->user_edit_text(name, value);
    const auto overlay = instance->create_overlay();
    clock.advance(10'000);

    const std::array<float, 3> background{0, 0, 0};
    viewer.begin_frame(background, &frame);
    overlay->draw();  // the first draw lays the panel out in the bottom-right corner
    OSCSettings panel;
    BrellixCore::overlay::first_layout(panel, viewer.width());  // where that draw put it
    const struct {
        const char* file;
        std::int32_t tab;
    } tabs[] = {{"overlay-grain.png", OSCSettings::grain_tab},
                {"overlay-curves.png", OSCSettings::curves_tab},
                {"overlay-wheels.png", OSCSettings::wheels_tab}};
    for (const auto& tab : tabs) {
        const BrellixCore::overlay::point units = BrellixCore::BrellixOSCToolbar::tab_button_centre(tab.tab);
        const OfxPointD button =
            viewer.canonical(panel.x + units.x * panel.scale, panel.y + units.y * panel.scale);
        overlay->pen_down(button.x, button.y);
        clock.advance(50);
        overlay->pen_up(button.x, button.y);
        clock.advance(1000);
        viewer.begin_frame(background, &frame);
        const OfxStatus status = overlay->draw();
        if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
            std::cerr << "brellix-overlay-shots: the overlay's draw failed\n";
            return 1;
        }
        const std::filesystem::path path = std::filesystem::path(options.out_dir) / tab.file;
        viewer.write_png(path);
        std::cout << path.string() << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        if (!parse(argc, argv, options)) return 2;
        return run(options);
    } catch (const std::exception& error) {
        std::cerr << "brellix-overlay-shots: " << error.what() << "\n";
        return 1;
    }
}
