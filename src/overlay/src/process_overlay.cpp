#include <Brellix/ResourceManager.h>
#include <overlay/process_overlay.h>

namespace BrellixCore::overlay {

process_overlay& shared_overlay_state()
{
    static ResourceManager resources;
    static process_overlay state{
        std::make_shared<OSCSettings>(),
        {},
        resources.resources_path(),
        [](std::int32_t film_stock) { return resources.load_grain_response(film_stock); },
    };
    return state;
}

}  // namespace BrellixCore::overlay
