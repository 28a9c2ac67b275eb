#pragma once

// The system's text for an error number.

#include <string>

namespace BrellixCore::platform {

// The system's text for an error number, as strerror gives it, safe to call from any thread.
std::string error_text(int error_number);

}  // namespace BrellixCore::platform
