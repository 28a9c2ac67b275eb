#pragma once
// The services a panel draws and edits with, beside the shared layout record (OSCSettings).

#include <Brellix/GrainResponse.h>
#include <overlay/gl_api.h>
#include <render/OSCSettings.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace BrellixCore {

namespace overlay {

// Steady milliseconds; the overlay's clicks and double clicks are measured with it.
using clock_function = std::function<std::int64_t()>;

// The production clock: a steady clock in milliseconds. A test host may drive it through the
// environment variable BRELLIX_OVERLAY_CLOCK_MS (a decimal count of milliseconds), read at every
// call, since a host cannot reach into the plug-in binary otherwise.
std::int64_t steady_milliseconds();

// The parameters the overlay reads and writes, by role; `count`, last, is the number of roles.
enum class overlay_text { grain_curve, luma_curve, red_curve, green_curve, blue_curve, wheels, count };
enum class overlay_switch { grain, curves, wheels, count };

class overlay_params {
public:
    virtual ~overlay_params() = default;
    virtual std::string text(overlay_text which) = 0;
    virtual std::string name(overlay_text which) = 0;  // the parameter's name, as the host shows it
    virtual void set_text(overlay_text which, const std::string& value) = 0;
    virtual bool switch_on(overlay_switch which) = 0;
    virtual void set_switch(overlay_switch which, bool on) = 0;
    virtual std::int32_t film_stock() = 0;
    virtual double saturation() = 0;
    virtual void set_saturation(double value) = 0;
    virtual double saturation_default() = 0;
    virtual double saturation_max() = 0;
};

// What a panel needs beyond its own state. The overlay instance owns what the pointers name.
struct panel_services {
    overlay_params* params = nullptr;
    gl_api* gl = nullptr;
    clock_function clock;
    std::function<GrainResponse(std::int32_t film_stock)> grain_response;
};

}  // namespace overlay
}  // namespace BrellixCore
