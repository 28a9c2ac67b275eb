// brellix-resgen ROOT [options]: writes a synthetic resource tree below ROOT (used as the
// `ProgramData` folder, so the files land in ROOT/Sebrant).

#include <resgen/resource_tree.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

const char* const usage =
    "usage: brellix-resgen ROOT [--stocks I,J,...] [--cameras ID,ID,...] [--no-film-luts]\n"
    "       [--no-view-luts] [--no-grain] [--no-overlay-images] [--no-camera-packs]\n"
    "Writes a complete, deterministic resource tree below ROOT/Sebrant.\n";

// A comma-separated list of decimal numbers.
template <typename Number>
std::vector<Number> numbers(const std::string_view whole)
{
    std::vector<Number> out;
    std::string_view text = whole;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        Number value{};
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (error != std::errc{} || end != item.data() + item.size() || item.empty())
            throw std::invalid_argument("Not a number list: " + std::string(whole));
        out.push_back(value);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace BrellixCore::resgen;
    try {
        if (argc < 2 || std::string_view(argv[1]).starts_with("-")) {
            std::fputs(usage, stderr);
            return 2;
        }
        tree_options options;
        for (int i = 2; i < argc; ++i) {
            const std::string_view arg = argv[i];
            const bool has_value = i + 1 < argc;
            if (arg == "--stocks" && has_value)
                options.film_stocks = numbers<std::int32_t>(argv[++i]);
            else if (arg == "--cameras" && has_value)
                options.cameras = numbers<std::uint32_t>(argv[++i]);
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
            else {
                std::fputs(usage, stderr);
                return 2;
            }
        }
        const tree_paths paths = generate_tree(argv[1], options);
        std::printf("%s\n", paths.maker.string().c_str());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "brellix-resgen: %s\n", failure.what());
        return 1;
    }
}
