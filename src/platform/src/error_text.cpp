#include <platform/error_text.h>

#include <system_error>

namespace BrellixCore::platform {

std::string error_text(int error_number)
{
    // The generic category words errno values exactly like strerror, without its shared buffer.
    return std::generic_category().message(error_number);
}

}  // namespace BrellixCore::platform
