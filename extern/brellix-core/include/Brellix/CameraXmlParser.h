#pragma once

// Finds and reads the two XML camera lists: the PV list ("pvCamList_v*.xml"), whose profiles the
// user picks from, and the TY list ("tyCamList_v*.xml"), which names each TY profile's camera pack.
//
//   <manufacturers>
//     <manufacturer name="..."><models><model name="..."><profiles>
//       <profile id="..." ty_id="..." name="..." tin="..." log="..." gamma="..."/>   (PV)
//       <profile id="..." pack="..." name="..."/>                                     (TY)
//     </profiles></model></models></manufacturer>
//   </manufacturers>

#include <Brellix/CameraProfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore {

// The two kinds of camera list.
enum class camera_list_kind { pv, ty };

class CameraXmlParser {
public:
    // The deepest element nesting a camera list may have; its own structure needs six levels.
    // Deeper lists are refused before they are parsed, so that no list can exhaust the stack of
    // the recursive XML parser.
    static constexpr std::size_t max_list_depth = 16;

    // The camera list files in `folders` whose names begin with `prefix` (case matters) and end in
    // exactly ".xml", regular files only (links followed), in descending path order: the newest
    // version first when versions have equally many digits. Throws std::invalid_argument
    // "Could not find camera xml" when there is none; file-system errors pass through.
    static std::vector<std::filesystem::path> find_camera_xmls(
        const std::vector<std::filesystem::path>& folders, const std::string& prefix);

    // The profiles of the first PV list that reads completely, in document order. A list that
    // fails (unreadable, larger than read_file allows, nested deeper than max_list_depth, not
    // well-formed or incomplete) is logged as a warning and skipped; when none reads, throws
    // std::runtime_error "Could not parse any pv camera xmls".
    static std::vector<CameraProfile> parse_pv_camera_list(const std::vector<std::filesystem::path>& folders);

    // The records of the first TY list that reads completely (`ty_id` = the TY profile's id,
    // `manufacturer`, `model`, `name`, `pack`); when none reads, throws std::runtime_error
    // "Could not parse ty any camera xmls".
    static std::vector<CameraProfile> parse_ty_camera_list(const std::vector<std::filesystem::path>& folders);

    // The profiles or records of one camera list of `kind` held in `text`, in document order. Any
    // failure (nested deeper than max_list_depth, not well-formed, a missing element or attribute,
    // an invalid id) throws an exception derived from std::exception.
    static std::vector<CameraProfile> read_camera_list(std::string_view text, camera_list_kind kind);

    // The log-curve id of a "gamma" text, compared case-insensitively; 13 (sRGB) for any other text.
    static std::int32_t gamma_from_name(std::string_view name);

    // Case-insensitive equality of two texts.
    static bool iequals(std::string_view a, std::string_view b);

    // A strict unsigned 32-bit decimal number: digits only, no sign, no blanks, no overflow.
    // Anything else throws std::invalid_argument "Invalid camera id: '" + text + "'".
    static std::uint32_t parse_id(const std::string& text);
};

}  // namespace BrellixCore
