// brellix-ofxhost: renders one image file through an OpenFX plug-in bundle.
//
//   brellix-ofxhost --bundle PATH.ofx.bundle --in IN --out OUT [--param "Name=value"]...
//                   [--plugin IDENTIFIER] [--opencl] [--time T] [--list-params] [--openfx-1.4]
// Without --bundle, the bundle of --plugin is looked for in the folders of OFX_PLUGIN_PATH.
// --openfx-1.4 presents the host as an OpenFX 1.4 host, without GPU-render properties.
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <ofxhost/decoding_service.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/host.h>
#include <ofxhost/param_edits.h>
#include <ofxhost/program.h>

namespace {

constexpr const char* kProgram = "brellix-ofxhost";

constexpr const char* kUsage =
    "usage: brellix-ofxhost --bundle BUNDLE --in INPUT --out OUTPUT [--param NAME=VALUE]...\n"
    "                       [--plugin IDENTIFIER] [--opencl] [--time T] [--list-params]\n"
    "                       [--openfx-1.4]\n"
    "Without --bundle, the bundle of --plugin is looked for in the folders of OFX_PLUGIN_PATH.\n"
    "--openfx-1.4: the host is an OpenFX 1.4 host, without GPU-render properties (host memory only).\n"
    "Input images: .exr, .tif/.tiff, .png, .jpg/.jpeg; output images: .exr, .tif, .tiff, .png.\n"
    "Values: numbers separated by commas, true/false for booleans, an option index or label for\n"
    "choices, text for strings.\n"
    "Exit status: 0 done; 1 failed (no image written, nothing of it left); 2 a bad command line;\n"
    "3 the image was written, but the plug-in posted an error message or did not keep a --param\n"
    "text as given (said on standard error).\n"
    "A file the plug-in writes itself (the effect's .cube export) is the plug-in's: interrupted, it\n"
    "may leave its partial file (.NAME.partial-PID-N) beside it.\n";

struct Options {
    std::string bundle, input, output, plugin;
    std::vector<ofxhost::ParamEdit> params;
    bool opencl = false;
    bool list_params = false;
    bool help = false;
    ofxhost::HostProfile profile = ofxhost::HostProfile::Current;
    double time = 0;
};

// The command line's options; throws BadCommandLine for one that cannot be followed.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] {
            if (i + 1 >= argc) throw ofxhost::BadCommandLine(arg + " needs a value");
            return std::string(argv[++i]);
        };
        if (arg == "--bundle") {
            options.bundle = next();
        } else if (arg == "--in") {
            options.input = next();
        } else if (arg == "--out") {
            options.output = next();
        } else if (arg == "--plugin") {
            options.plugin = next();
        } else if (arg == "--param") {
            options.params.push_back(ofxhost::param_edit(next()));
        } else if (arg == "--time") {
            const std::string text = next();
            const char* last = text.data() + text.size();
            const auto [end, error] = std::from_chars(text.data(), last, options.time);
            if (text.empty() || error != std::errc() || end != last || !std::isfinite(options.time))
                throw ofxhost::BadCommandLine("--time \"" + text + "\" is not a number");
        } else if (arg == "--opencl") {
            options.opencl = true;
        } else if (arg == "--list-params") {
            options.list_params = true;
        } else if (arg == "--openfx-1.4") {
            options.profile = ofxhost::HostProfile::OpenFX14;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else {
            throw ofxhost::BadCommandLine("unknown argument \"" + arg + "\"");
        }
    }
    if ((options.bundle.empty() && options.plugin.empty()) ||
        (!options.list_params && (options.input.empty() || options.output.empty())))
        throw ofxhost::BadCommandLine("--bundle (or --plugin), --in and --out are required");
    return options;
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

// Loads the plug-in, renders the input and writes the output: the texts of --param the plug-in
// did not keep, or nothing when the render failed (said on standard error). Or lists the
// parameters. The plug-in is unloaded when it returns, so that what it posts meanwhile counts too.
std::optional<std::size_t> render(const Options& options)
{
    const std::filesystem::path bundle = options.bundle.empty() ? ofxhost::Plugin::find_bundle(options.plugin)
                                                                : std::filesystem::path(options.bundle);
    ofxhost::HostSettings host;
    host.profile = options.profile;
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(bundle, options.plugin, host);
    if (options.list_params) {
        list_params(*plugin.create_instance());
        return 0;
    }
    const ofxhost::Image source = ofxhost::read_image(options.input);
    ofxhost::InstanceSettings settings;
    settings.project_width = source.width;
    settings.project_height = source.height;
    if (options.opencl) plugin.enable_opencl();
    const auto instance = plugin.create_instance(settings);
    const std::size_t not_kept = ofxhost::make_param_edits(*instance, options.params, kProgram);
    ofxhost::Image output;
    const auto place = options.opencl ? ofxhost::RenderPlace::OpenCL : ofxhost::RenderPlace::HostMemory;
    const OfxStatus status = instance->render_image(source, output, place, options.time);
    if (status != kOfxStatOK) {
        std::cerr << kProgram << ": the render failed with " << ofxhost::status_name(status) << "\n";
        return std::nullopt;
    }
    ofxhost::write_image(options.output, output);
    return not_kept;
}

int run(const Options& options)
{
    if (options.help) {
        std::cout << kUsage << ofxhost::usage_endings;
        return ofxhost::exit_status::rendered;
    }
    // A name in a format not written is refused before the plug-in is loaded.
    if (!options.list_params) ofxhost::check_image_name(options.output);
    const std::optional<std::size_t> not_kept = render(options);
    if (!not_kept) return ofxhost::exit_status::failed;
    return ofxhost::work_done(kProgram, *not_kept);
}

}  // namespace

int main(int argc, char** argv)
{
    ofxhost::start_image_decoding_service();  // while the program runs one thread
    return ofxhost::run_program(kProgram, kUsage, [&] { return run(parse(argc, argv)); });
}
