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

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore {

class CameraXmlParser {
public:
    // The camera list files in `folders` whose names begin with `prefix` (case matters) and end in
    // exactly ".xml", regular files only (links followed), in descending path order: the newest
    // version first when versions have equally many digits. Throws std::invalid_argument
    // "Could not find camera xml" when there is none; file-system errors pass through.
    static std::vector<std::filesystem::path> find_camera_xmls(
        const std::vector<std::filesystem::path>& folders, const std::string& prefix);

    // The profiles of the first PV list that reads completely, in document order. A list that
    // fails is logged as a warning and skipped; when none reads, throws std::runtime_error
    // "Could not parse any pv camera xmls".
    static std::vector<CameraProfile> parse_pv_camera_list(const std::vector<std::filesystem::path>& folders);

    // The records of the first TY list that reads completely (`ty_id` = the TY profile's id,
    // `manufacturer`, `model`, `name`, `pack`); when none reads, throws std::runtime_error
    // "Could not parse ty any camera xmls".
    static std::vector<CameraProfile> parse_ty_camera_list(const std::vector<std::filesystem::path>& folders);

    // The log-curve id of a "gamma" text, compared case-insensitively; 13 (sRGB) for any other text.
    static std::int32_t gamma_from_name(std::string_view name);

    // Case-insensitive equality of two texts.
    static bool iequals(std::string_view a, std::string_view b);

    // A strict unsigned 32-bit decimal number: digits only, no sign, no blanks, no overflow.
    // Anything else throws std::invalid_argument "Invalid camera id: '" + text + "'".
    static std::uint32_t parse_id(const std::string& text);
};

}  // namespace BrellixCore
