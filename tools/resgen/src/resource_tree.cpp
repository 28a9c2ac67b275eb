// Writes the whole tree: which file goes where, from the builders of the other files.

#include "byte_writer.h"

#include <colorscience/catalogue.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, std::span<const std::uint8_t> content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + path.string());
}

void write_text(const fs::path& path, const std::string& text)
{
    write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<camera> selected_cameras(const tree_options& options)
{
    const std::vector<camera>& all = camera_catalogue();
    if (options.cameras.empty()) return all;
    std::vector<camera> chosen;
    for (const std::uint32_t id : options.cameras) {
        const auto found = std::find_if(all.begin(), all.end(), [id](const camera& c) { return c.id == id; });
        if (found == all.end()) throw std::invalid_argument("Unknown camera id: " + std::to_string(id));
        chosen.push_back(*found);
    }
    return chosen;
}

std::vector<std::int32_t> selected_stocks(const tree_options& options)
{
    std::vector<std::int32_t> stocks = options.film_stocks;
    if (stocks.empty())
        for (std::size_t i = 0; i < film_stock_count; ++i) stocks.push_back(static_cast<std::int32_t>(i));
    for (const std::int32_t stock : stocks)
        if (stock < 0 || static_cast<std::size_t>(stock) >= film_stock_count)
            throw std::invalid_argument("Unknown film stock: " + std::to_string(stock));
    return stocks;
}

const FilmStock& stock_row(std::int32_t stock) { return FilmStockTable[static_cast<std::size_t>(stock)]; }

// A LUT file in the container of its extension; the free bytes of version 2 vary with the file.
bytes lut_container(const std::string& extension, const bytes& payload, const std::string& name)
{
    const std::uint32_t seed = detail::text_seed(name);
    return extension == ".tun" ? container_v2(payload, static_cast<std::uint8_t>(seed), seed) : container_v1(payload, seed);
}

}  // namespace

std::string film_lut_extension(std::int32_t film_stock) { return film_stock % 2 == 0 ? ".tun" : ".tin"; }

tree_paths generate_tree(const fs::path& root, const tree_options& options)
{
    const tree_paths paths{root / "Sebrant", root / "Sebrant" / "ResourcesBRELLIX", root / "Sebrant" / "Profiles",
                           root / "Sebrant" / "TYProfiles"};
    const std::vector<camera> cameras = selected_cameras(options);
    const std::vector<std::int32_t> stocks = selected_stocks(options);
    fs::create_directories(paths.resources);
    fs::create_directories(paths.profiles);
    fs::create_directories(paths.ty_profiles);

    if (options.camera_lists) {
        write_text(paths.resources / "pvCamList_v1.xml", pv_camera_list_xml(cameras));
        write_text(paths.resources / "tyCamList_v1.xml", ty_camera_list_xml(cameras));
    }
    if (options.camera_packs)
        for (const camera& c : cameras)
            if (c.log) write_file(paths.ty_profiles / c.pack / (c.pack + ".pack"), camera_pack_file(c));

    if (options.film_luts) {
        std::set<std::string> written_tins;  // profiles that share a LUT name share its files
        for (const camera& c : cameras) {
            if (!written_tins.insert(c.tin).second) continue;
            for (const std::int32_t stock : stocks) {
                const std::string name = c.tin + "_" + stock_row(stock).code + film_lut_extension(stock);
                write_file(paths.profiles / c.tin / name,
                           lut_container(film_lut_extension(stock), film_lut_payload(c, stock), name));
            }
        }
    }

    std::set<std::string> written_grain_maps;  // stocks may share one grain map
    for (const std::int32_t stock : stocks) {
        const FilmStock& row = stock_row(stock);
        if (options.view_luts) {
            const std::string name = row.view_lut + ".tun";
            const bytes payload = row.channels == 1 ? view_lut_1d_payload(stock) : view_lut_3d_payload(stock);
            write_file(paths.resources / name, lut_container(".tun", payload, name));
        }
        if (options.grain_responses) {
            const std::string name = row.grain_name + ".emoGrain";
            write_file(paths.resources / name, container_v1(grain_response_payload(stock), detail::text_seed(name)));
        }
        if (options.raw_grain_maps && written_grain_maps.insert(row.guid).second)
            write_file(paths.resources / (row.guid + ".bin"), raw_grain_map_file(row.guid));
    }

    if (options.overlay_images)
        for (const std::string& name : overlay_image_names())
            write_file(paths.resources / name.substr(1), overlay_image_file(name));
    return paths;
}

}  // namespace BrellixCore::resgen
