#include <overlay/process_overlay.h>
#include <render/CoreContext.h>

namespace BrellixCore::overlay {

process_overlay& shared_overlay_state()
{
    // Every overlay instance shares the core context's layout record. Overlay actions and the
    // effect's parameter changes all run on the host's user-interface thread, so it has no lock.
    static process_overlay state = [] {
        CoreContext& context = CoreContext::instance();
        ResourceManager& resources = context.resources();
        return process_overlay{
            context.osc_settings(),
            {},
            resources.resources_path(),
            [&resources](std::int32_t film_stock) { return resources.load_grain_response(film_stock); },
        };
    }();
    return state;
}

}  // namespace BrellixCore::overlay
