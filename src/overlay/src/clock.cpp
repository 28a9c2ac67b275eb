/*
 * Returns the overlay's millisecond clock, taking a value from the environment first when one is
 * set.
 */
#include <overlay/panel_services.h>

#include <chrono>
#include <cstdlib>

namespace BrellixCore::overlay {

std::int64_t steady_milliseconds()
{
    if (const char* driven = std::getenv("BRELLIX_OVERLAY_CLOCK_MS")) {
        char* end = nullptr;
        const long long value = std::strtoll(driven, &end, 10);
        // Only a value that is a decimal number up to its last character is used; anything else
        // falls back to the steady clock.
        if (end != driven && *end == '\0') return value;
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace BrellixCore::overlay
