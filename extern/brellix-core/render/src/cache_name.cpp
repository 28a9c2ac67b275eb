/*
 * Formats a double for cache names using platform::fixed_text with precision 6.
 */
#include <render/cache_name.h>

#include <platform/c_locale_numbers.h>

namespace BrellixCore {

std::string cache_name_float(double value)
{
    return platform::fixed_text(value, 6);
}

}  // namespace BrellixCore
