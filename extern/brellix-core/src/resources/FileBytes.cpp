#include <Brellix/FileBytes.h>

#include <platform/file.h>

#include <limits>

namespace BrellixCore {

byte_buffer read_file(const std::string& path)
{
    // A regular file's size is what it holds, so any size is accepted.
    return platform::read_file_bytes(path, std::numeric_limits<std::size_t>::max());
}

bool is_single_path_component(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace BrellixCore
