#pragma once

// A synthetic, deterministic tree of resource files in the installed layout:
//
//   <root>/Sebrant/ResourcesBRELLIX/  pvCamList_v1.xml, tyCamList_v1.xml, <grain name>.emoGrain,
//                                     <guid>.bin (raw grain maps), <code>vLUT.tun (view LUTs),
//                                     the overlay images ("Toggle on.bin", "Check.bin", ...)
//   <root>/Sebrant/Profiles/<tin>/<tin>_<code>.tin or .tun   film LUTs
//   <root>/Sebrant/TYProfiles/<pack>/<pack>.pack             camera packs
//
// <root> plays the part of the `ProgramData` folder. The content is plausible, not real: camera
// packs carry the transfer curves and gamut matrices of the colour-science tables, film LUTs a
// smooth film-like response per stock (grey for monochrome stocks), grain maps procedural grain.
// The same options always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace BrellixCore::resgen {

using bytes = std::vector<std::uint8_t>;

// One camera profile of the generated lists, with the colour science of its pack.
struct camera {
    std::uint32_t id;
    std::string manufacturer;
    std::string model;
    std::string name;
    std::string tin;
    bool log;
    std::string gamma;                    // the list's "gamma" text
    std::int32_t transfer_function;       // the curve of that text (a transfer_function_id)
    std::uint32_t ty_id;                  // 0: no camera pack
    std::string pack;                     // empty for profiles without pack
    std::int32_t gamut;                   // gamut id of the pack
    std::int32_t data_range;              // 0 limited, 1 full
    std::int32_t pack_transfer_function;  // stored in the pack; 0 makes the checksum cover the curves
    std::uint32_t pack_version;
};

// Every camera the generator knows, in list order; id 1 is a plain display profile.
const std::vector<camera>& camera_catalogue();

struct tree_options {
    std::vector<std::int32_t> film_stocks;  // stocks to write files for; empty: all 19
    std::vector<std::uint32_t> cameras;     // camera ids to list and write; empty: all
    bool camera_lists = true;
    bool camera_packs = true;
    bool film_luts = true;
    bool view_luts = true;
    bool grain_responses = true;
    bool raw_grain_maps = true;
    bool overlay_images = true;
};

struct tree_paths {
    std::filesystem::path maker;        // <root>/Sebrant
    std::filesystem::path resources;    // .../ResourcesBRELLIX
    std::filesystem::path profiles;     // .../Profiles
    std::filesystem::path ty_profiles;  // .../TYProfiles
};

// Writes the tree below `root` (folders created as needed, files replaced). Throws
// std::invalid_argument for an unknown camera id or film stock, std::runtime_error when a file
// cannot be written.
tree_paths generate_tree(const std::filesystem::path& root, const tree_options& options = {});

// The building blocks, for tests that need one file or a damaged variant of it.

// Film LUT files: ".tun" (version-2 container) for even stock indexes, ".tin" for odd ones.
std::string film_lut_extension(std::int32_t film_stock);

// Version-1 container: payload scrambled through a substitution table, the table, 173 trailer bytes.
bytes container_v1(std::span<const std::uint8_t> payload, std::uint32_t seed);
// Version-2 container: as version 1 with `free_bytes` bytes, the tag "vii" and their count
// inserted before the trailer.
bytes container_v2(std::span<const std::uint8_t> payload, std::uint8_t free_bytes, std::uint32_t seed);

// 64 x 64 x 64 RGB floats (red fastest): the film response of a stock for a camera's footage.
bytes film_lut_payload(const camera& source, std::int32_t film_stock);
// 4096 floats: the print response of a monochrome stock's view LUT.
bytes view_lut_1d_payload(std::int32_t film_stock);
// 64 x 64 x 64 RGB floats: the print response of a colour stock's view LUT.
bytes view_lut_3d_payload(std::int32_t film_stock);
// 768 floats, the five zone values at indexes 0, 191, 383, 574 and 766.
bytes grain_response_payload(std::int32_t film_stock);
// The five zone values a stock's grain response file carries.
std::vector<float> grain_response_values(std::int32_t film_stock);

// A camera pack file of a log camera.
bytes camera_pack_file(const camera& source);

// A plain bitmap file: "SBIF", format, width, height, header up to 1024 bytes, then the pixels.
bytes bitmap_file(std::int32_t width, std::int32_t height, std::int32_t pixel_format,
                  std::span<const std::uint8_t> pixels);
// A packed bitmap file: the plain file gzip-compressed inside a version-1 container.
bytes packed_bitmap_file(std::span<const std::uint8_t> plain_bitmap_file, std::uint32_t seed);
// The raw grain map file of a grain map GUID: procedural grain of `size` x `size` pixels.
bytes raw_grain_map_file(const std::string& guid, std::int32_t size = 512);

// The overlay images' file names (each with its leading "/"), and the packed file of one of them
// (four channels, red, green, blue, alpha).
const std::vector<std::string>& overlay_image_names();
bytes overlay_image_file(const std::string& name);

// The camera lists of the given cameras.
std::string pv_camera_list_xml(const std::vector<camera>& cameras);
std::string ty_camera_list_xml(const std::vector<camera>& cameras);

}  // namespace BrellixCore::resgen
