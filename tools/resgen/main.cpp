// brellix-resgen ROOT [options]: writes a synthetic resource tree below ROOT (used as the
// `ProgramData` folder, so the files land in ROOT/Sebrant).
// Exit statuses: ofxhost/exit_status.h, as the usage text lists them.

#include <resgen/resource_tree.h>

#include <colorscience/catalogue.h>
#include <ofxhost/exit_status.h>
#include <ofxhost/program.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char* const usage =
    "usage: brellix-resgen ROOT [--stocks I,J,...] [--cameras ID,ID,...] [--no-film-luts]\n"
    "       [--no-view-luts] [--no-grain] [--no-overlay-images] [--no-camera-packs]\n"
    "Writes a complete, deterministic resource tree below ROOT/Sebrant.\n"
    "Exit status: 0 done; 1 failed (the file that failed not written, nothing of it left); 2 a\n"
    "bad command line.\n";

// The whole numbers of a comma-separated list given for the option `name`, each from `lowest` to
// `highest`.
std::vector<int> numbers(std::string_view name, std::string_view list, int lowest, int highest)
{
    std::vector<int> out;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        out.push_back(ofxhost::whole_number(name, list.substr(start, comma - start), lowest, highest));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

// The film stocks of the catalogue a --stocks list names by index.
std::vector<std::int32_t> film_stocks(std::string_view list)
{
    std::vector<std::int32_t> stocks;
    for (const int stock : numbers("--stocks", list, 0, static_cast<int>(BrellixCore::film_stock_count) - 1))
        stocks.push_back(stock);
    return stocks;
}

// The cameras of the catalogue a --cameras list names by id.
std::vector<std::uint32_t> cameras(std::string_view list)
{
    const std::vector<BrellixCore::resgen::camera>& catalogue = BrellixCore::resgen::camera_catalogue();
    std::vector<std::uint32_t> ids;
    for (const int id : numbers("--cameras", list, 0, INT_MAX)) {
        const auto known = [id](const BrellixCore::resgen::camera& c) {
            return c.id == static_cast<std::uint32_t>(id);
        };
        if (std::none_of(catalogue.begin(), catalogue.end(), known))
            throw ofxhost::BadCommandLine("--cameras: no camera " + std::to_string(id) + " in the catalogue");
        ids.push_back(static_cast<std::uint32_t>(id));
    }
    return ids;
}

int run(int argc, char** argv)
{
    using namespace BrellixCore::resgen;
    if (argc < 2 || std::string_view(argv[1]).starts_with("-"))
        throw ofxhost::BadCommandLine("ROOT expected first");
    tree_options options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if ((arg == "--stocks" || arg == "--cameras") && !has_value)
            throw ofxhost::BadCommandLine(std::string(arg) + " needs a value");
        if (arg == "--stocks")
            options.film_stocks = film_stocks(argv[++i]);
        else if (arg == "--cameras")
            options.cameras = cameras(argv[++i]);
        else if (arg == "--no-film-luts")
            options.film_luts = false;
        else if (arg == "--no-view-luts")
            options.view_luts = false;
        else if (arg == "--no-grain")
            options.grain_responses = options.raw_grain_maps = false;
        else if (arg == "--no-overlay-images")
            options.overlay_images = false;
        else if (arg == "--no-camera-packs")
            options.camera_packs = false;
        else
            throw ofxhost::BadCommandLine("unknown argument \"" + std::string(arg) + "\"");
    }
    const tree_paths paths = generate_tree(argv[1], options);
    std::printf("%s\n", paths.maker.string().c_str());
    return ofxhost::exit_status::rendered;
}

}  // namespace

int main(int argc, char** argv)
{
    return ofxhost::run_program("brellix-resgen", usage, [&] { return run(argc, argv); });
}
