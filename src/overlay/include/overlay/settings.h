#pragma once
// The overlay's shared layout record and the services a panel draws and edits with.

#include <Brellix/GrainResponse.h>
#include <overlay/gl_api.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace BrellixCore {

// The one layout of the on-screen panel for the whole process: every overlay instance of every
// effect instance holds the same record, so all viewers show the panel at one place and size.
// It has no lock: every user runs on the host's user-interface thread (the overlay actions and
// the effect's parameter changes), as OpenFX hosts call them.
struct OSCSettings {
    bool initialised = false;  // the first layout from a real viewport has been made
    float scale = 0.7f;        // pixels per panel unit; the panel is 769 x 672 units
    double x = 1920 - static_cast<double>(769 * 0.7f);
    double y = 0;
    double width = static_cast<double>(769 * 0.7f);
    double height = static_cast<double>(672 * 0.7f);
    double viewport_width = 1920;
    double viewport_height = 1080;
    std::int32_t expanded = 1;     // 0: only the toolbar, in the bottom-right corner
    std::int32_t current_tab = 1;  // 1 grain curve, 2 curves, 3 wheels, 4 none (minimized)
    bool translucent = false;
    std::array<std::int32_t, 24> textures = filled_slots();  // GL texture names, -1 not loaded

private:
    static constexpr std::array<std::int32_t, 24> filled_slots()
    {
        std::array<std::int32_t, 24> slots{};
        slots.fill(-1);
        return slots;
    }
};

namespace overlay {

// Steady milliseconds; the overlay's clicks and double clicks are measured with it.
using clock_function = std::function<std::int64_t()>;

// The production clock: a steady clock in milliseconds. A test host may drive it through the
// environment variable BRELLIX_OVERLAY_CLOCK_MS (a decimal count of milliseconds), read at every
// call, since a host cannot reach into the plug-in binary otherwise.
std::int64_t steady_milliseconds();

// The parameters the overlay reads and writes, by role.
enum class overlay_text { grain_curve, luma_curve, red_curve, green_curve, blue_curve, wheels };
enum class overlay_switch { grain, curves, wheels };

class overlay_params {
public:
    virtual ~overlay_params() = default;
    virtual std::string text(overlay_text which) = 0;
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
