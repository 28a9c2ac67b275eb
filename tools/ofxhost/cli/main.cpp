// brellix-ofxhost: renders one image file through an OpenFX plug-in bundle.
//
//   brellix-ofxhost --bundle PATH.ofx.bundle --in IN --out OUT [--param "Name=value"]...
//                   [--plugin IDENTIFIER] [--opencl] [--time T] [--list-params] [--openfx-1.4]
// Without --bundle, the bundle of --plugin is looked for in the folders of OFX_PLUGIN_PATH.
// --openfx-1.4 presents the host as an OpenFX 1.4 host, without GPU-render properties.
// Exit status: 0 done; 1 failed, no image written; 2 a bad command line; 3 done and the image
// written, but the plug-in posted an error message during the run (printed on standard error).
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <ofxhost/exit_status.h>
#include <ofxhost/host.h>

namespace {

constexpr const char* kUsage =
    "usage: brellix-ofxhost --bundle BUNDLE --in INPUT --out OUTPUT [--param NAME=VALUE]...\n"
    "                       [--plugin IDENTIFIER] [--opencl] [--time T] [--list-params]\n"
    "                       [--openfx-1.4]\n"
    "Without --bundle, the bundle of --plugin is looked for in the folders of OFX_PLUGIN_PATH.\n"
    "--openfx-1.4: the host is an OpenFX 1.4 host, without GPU-render properties (host memory only).\n"
    "Images: .exr, .tif, .tiff, .png. Values: numbers separated by commas, true/false for\n"
    "booleans, an option index or label for choices, text for strings.\n"
    "Exit status: 0 done; 1 failed (no image written); 2 a bad command line; 3 the image was\n"
    "written, but the plug-in posted an error message (on standard error) during the run.\n";

// rendered, or posted_an_error (said on standard error) when the plug-in posted an error message.
int finished()
{
    const std::size_t errors = ofxhost::error_messages_posted();
    if (errors == 0) return ofxhost::exit_status::rendered;
    std::cerr << "brellix-ofxhost: the plug-in posted " << errors << " error message"
              << (errors == 1 ? "" : "s") << " during the run; exit status "
              << ofxhost::exit_status::posted_an_error << "\n";
    return ofxhost::exit_status::posted_an_error;
}

struct Options {
    std::string bundle, input, output, plugin;
    std::vector<std::pair<std::string, std::string>> params;
    bool opencl = false;
    bool list_params = false;
    ofxhost::HostProfile profile = ofxhost::HostProfile::Current;
    double time = 0;
};

// Returns false (after printing why) for a command line that cannot be followed.
bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "brellix-ofxhost: " << arg << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--bundle") {
            if (!next(options.bundle)) return false;
        } else if (arg == "--in") {
            if (!next(options.input)) return false;
        } else if (arg == "--out") {
            if (!next(options.output)) return false;
        } else if (arg == "--plugin") {
            if (!next(options.plugin)) return false;
        } else if (arg == "--param") {
            std::string assignment;
            if (!next(assignment)) return false;
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::cerr << "brellix-ofxhost: --param takes NAME=VALUE, got \"" << assignment << "\"\n";
                return false;
            }
            options.params.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        } else if (arg == "--time") {
            std::string text;
            if (!next(text)) return false;
            const char* last = text.data() + text.size();
            const auto [end, error] = std::from_chars(text.data(), last, options.time);
            if (text.empty() || error != std::errc() || end != last) {
                std::cerr << "brellix-ofxhost: bad time \"" << text << "\"\n";
                return false;
            }
        } else if (arg == "--opencl") {
            options.opencl = true;
        } else if (arg == "--list-params") {
            options.list_params = true;
        } else if (arg == "--openfx-1.4") {
            options.profile = ofxhost::HostProfile::OpenFX14;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            std::cerr << "brellix-ofxhost: unknown argument \"" << arg << "\"\n";
            return false;
        }
    }
    if ((options.bundle.empty() && options.plugin.empty()) ||
        (!options.list_params && (options.input.empty() || options.output.empty()))) {
        std::cerr << "brellix-ofxhost: --bundle (or --plugin), --in and --out are required\n";
        return false;
    }
    return true;
}

void list_params(const ofxhost::Instance& instance)
{
    for (const std::string& name : instance.param_names()) {
        const ofxhost::ParamInfo info = instance.param(name);
        std::cout << name << "\t" << info.type;
        if (!info.options.empty()) {
            std::cout << "\t";
            for (std::size_t i = 0; i < info.options.size(); ++i)
                std::cout << (i ? "|" : "") << info.options[i];
        }
        std::cout << "\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << kUsage;
        return ofxhost::exit_status::bad_command_line;
    }
    try {
        const std::filesystem::path bundle = options.bundle.empty()
                                                 ? ofxhost::Plugin::find_bundle(options.plugin)
                                                 : std::filesystem::path(options.bundle);
        ofxhost::HostSettings host;
        host.profile = options.profile;
        const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle, options.plugin, host);
        if (options.list_params) {
            list_params(*plugin.create_instance());
            return finished();
        }
        const ofxhost::Image source = ofxhost::read_image(options.input);
        ofxhost::InstanceSettings settings;
        settings.project_width = source.width;
        settings.project_height = source.height;
        if (options.opencl) plugin.enable_opencl();
        const auto instance = plugin.create_instance(settings);
        for (const auto& [name, value] : options.params) instance->user_edit_text(name, value);
        ofxhost::Image output;
        const auto place = options.opencl ? ofxhost::RenderPlace::OpenCL : ofxhost::RenderPlace::HostMemory;
        const OfxStatus status = instance->render_image(source, output, place, options.time);
        if (status != kOfxStatOK) {
            std::cerr << "brellix-ofxhost: the render failed with " << ofxhost::status_name(status) << "\n";
            return ofxhost::exit_status::failed;
        }
        ofxhost::write_image(options.output, output);
    } catch (const std::exception& error) {
        std::cerr << "brellix-ofxhost: " << error.what() << "\n";
        return ofxhost::exit_status::failed;
    }
    return finished();
}
