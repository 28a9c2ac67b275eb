// brellix-overlay-shots: draws an effect's on-screen panel over a frame, once per tab, into PNGs:
//
//   brellix-overlay-shots --bundle PATH.ofx.bundle --frame IMAGE --out-dir DIR
//                         [--plugin IDENTIFIER] [--param "Name=value"]...
//
// The viewer is the frame's size (at most 3840 x 2160, else scaled down); the files are
// DIR/overlay-grain.png, DIR/overlay-curves.png and DIR/overlay-wheels.png. The panel is where a
// first draw lays it out (the viewer's bottom-right corner, by the overlay's own first layout); the
// tabs are chosen with the pen on the middle of their toolbar buttons, as a user would.
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.
#include <offscreen_gl/osmesa_viewer.h>
#include <ofxhost/decoding_service.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/host.h>
#include <ofxhost/param_edits.h>
#include <ofxhost/program.h>
#include <overlay/controller.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using BrellixCore::OSCSettings;

constexpr const char* kProgram = "brellix-overlay-shots";

constexpr const char* kUsage =
    "usage: brellix-overlay-shots --bundle BUNDLE --frame IMAGE --out-dir DIR [--plugin IDENTIFIER]\n"
    "                             [--param NAME=VALUE]...\n"
    "Writes DIR/overlay-grain.png, DIR/overlay-curves.png and DIR/overlay-wheels.png.\n"
    "Exit status: 0 done; 1 failed (the shot that failed not written, nothing of it left); 2 a\n"
    "bad command line; 3 the shots were written, but the plug-in posted an error message or did\n"
    "not keep a --param text as given (said on standard error).\n";

struct Options {
    std::string bundle, frame, out_dir, plugin;
    std::vector<ofxhost::ParamEdit> params;
    bool help = false;
};

// The command line's options; throws BadCommandLine for one that cannot be followed.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (i + 1 >= argc) throw ofxhost::BadCommandLine(arg + " needs a value");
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
            options.params.push_back(ofxhost::param_edit(value));
        } else {
            throw ofxhost::BadCommandLine("unknown argument \"" + arg + "\"");
        }
    }
    if ((options.bundle.empty() && options.plugin.empty()) || options.frame.empty() ||
        options.out_dir.empty())
        throw ofxhost::BadCommandLine("--bundle (or --plugin), --frame and --out-dir are required");
    return options;
}

// Draws the shots: the texts of --param the plug-in did not keep, or nothing when a draw failed
// (said on standard error). The plug-in is unloaded when it returns, so that what it posts
// meanwhile counts too.
std::optional<std::size_t> draw_shots(const Options& options)
{
    const std::filesystem::path bundle = options.bundle.empty() ? ofxhost::Plugin::find_bundle(options.plugin)
                                                                : std::filesystem::path(options.bundle);
    const ofxhost::Image frame = ofxhost::read_image(options.frame);
    const double shrink = std::min({1.0, 3840.0 / frame.width, 2160.0 / frame.height});
    offscreen_gl::osmesa_viewer viewer(std::max(1, static_cast<int>(frame.width * shrink)),
                                       std::max(1, static_cast<int>(frame.height * shrink)));
    offscreen_gl::overlay_clock clock;
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle, options.plugin);
    const auto instance = plugin.create_instance();
    const std::size_t not_kept = ofxhost::make_param_edits(*instance, options.params, kProgram);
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
            std::cerr << kProgram << ": the overlay's draw failed\n";
            return std::nullopt;
        }
        const std::filesystem::path path = std::filesystem::path(options.out_dir) / tab.file;
        viewer.write_png(path);
        std::cout << path.string() << "\n";
    }
    return not_kept;
}

int run(const Options& options)
{
    if (options.help) {
        std::cout << kUsage << ofxhost::usage_endings;
        return ofxhost::exit_status::rendered;
    }
    const std::optional<std::size_t> not_kept = draw_shots(options);
    if (!not_kept) return ofxhost::exit_status::failed;
    return ofxhost::work_done(kProgram, *not_kept);
}

}  // namespace

int main(int argc, char** argv)
{
    ofxhost::start_image_decoding_service();  // while the program runs one thread
    return ofxhost::run_program(kProgram, kUsage, [&] { return run(parse(argc, argv)); });
}
