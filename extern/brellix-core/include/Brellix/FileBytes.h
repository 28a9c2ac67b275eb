#pragma once

// Whole resource files as bytes: the first step of every resource reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore {

// The bytes of a file or of a part of one, owned.
using byte_buffer = std::vector<std::uint8_t>;

// Reads the whole file at `path`. A path that cannot be opened or is not a regular file throws
// std::invalid_argument, a failed read std::runtime_error; both say path + ": " + the system's
// error text.
byte_buffer read_file(const std::string& path);

// Whether a folder or file base name taken from a resource list names one entry inside its parent
// folder: not empty, not "." or "..", without '/' and without NUL, so that no list can point a
// read elsewhere.
bool is_single_path_component(std::string_view name);

}  // namespace BrellixCore
