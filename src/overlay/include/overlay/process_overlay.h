#pragma once
// What every overlay instance of the process shares: the layout record, the image loader and
// where the images and grain responses come from.

#include <overlay/overlay_images.h>
#include <overlay/panel_services.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace BrellixCore::overlay {

struct process_overlay {
    std::shared_ptr<OSCSettings> settings;
    image_loader images;
    std::filesystem::path images_folder;
    std::function<GrainResponse(std::int32_t film_stock)> grain_response;
};

// Built on first use. The resource folders' failures propagate (and fail the overlay's creation).
process_overlay& shared_overlay_state();

}  // namespace BrellixCore::overlay
