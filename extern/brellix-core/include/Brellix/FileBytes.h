#pragma once

// Whole resource files as bytes: the first step of every resource reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore {

// The bytes of a file or of a part of one, owned.
using byte_buffer = std::vector<std::uint8_t>;

// The kinds of resource file that are read whole; each has a largest size its format allows.
enum class resource_file {
    lut,             // ".tin" and ".tun" film and view LUTs
    grain_response,  // ".emoGrain"
    bitmap,          // plain bitmap files (raw grain maps)
    packed_bitmap,   // packed bitmap files (the on-screen controls' images)
    camera_pack,     // ".pack"
    camera_list,     // "pvCamList_v*.xml", "tyCamList_v*.xml"
};

// The largest file of `kind` that read_file reads: generous, but far below what would exhaust
// memory when a damaged or foreign file takes the place of a resource file.
std::uint64_t largest_file_size(resource_file kind);

// Reads the whole file of `kind` at `path`. A path that cannot be opened or is not a regular file
// throws std::invalid_argument, a file larger than largest_file_size(kind) (refused from its size,
// before anything is read) or a failed read std::runtime_error; both say path + ": " + the
// system's error text.
byte_buffer read_file(const std::string& path, resource_file kind);

// Whether a folder or file base name taken from a resource list names one entry inside its parent
// folder: not empty, not "." or "..", without '/' and without NUL, so that no list can point a
// read elsewhere.
bool is_single_path_component(std::string_view name);

}  // namespace BrellixCore
