#include <render/CacheName.h>

#include <charconv>
#include <system_error>

namespace BrellixCore {

std::string cache_name_float(double value)
{
    // std::to_chars never consults the locale, so a host with a decimal comma still gets "0.250000".
    char text[400];  // "%f" of the largest double has 309 digits before the point
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (error != std::errc()) return "nan";  // unreachable: the buffer holds every double
    return std::string(text, end);
}

}  // namespace BrellixCore
