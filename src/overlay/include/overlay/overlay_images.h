#pragma once
// The overlay's images: fourteen packed bitmap files of the resources folder, each uploaded once
// into an OpenGL texture whose name goes into a slot of OSCSettings::textures.

#include <Brellix/Bitmap.h>
#include <overlay/panel_services.h>

#include <array>
#include <filesystem>
#include <span>

namespace BrellixCore::overlay {

// The image files of the resources folder (the resource-tree generator paints one for each). A
// tab's background comes twice: translucent ("35") and opaque ("100").
enum class image_file : std::uint8_t {
    toggle_on,
    toggle_off,
    check,
    toolbar_default,
    toolbar_minimized,
    toolbar_selected,
    grain_translucent,
    grain_opaque,
    curves_translucent,
    curves_opaque,
    wheels_translucent,
    wheels_opaque,
    wheels_labels,
    saturation_label,  // the last
};
inline constexpr std::size_t image_file_count = static_cast<std::size_t>(image_file::saturation_label) + 1;

// The files' names, each with its leading "/" (appended to the folder path), indexed by image_file.
std::span<const char* const, image_file_count> image_file_names();
const char* image_file_name(image_file file);

struct image_slot {
    std::int32_t slot;
    image_file file;
    float alpha_factor;
};

// The slots in load order; slots 3 and 9 to 15 stay empty. Slot 5 shows the minimized toolbar's
// picture at a low alpha for the translucent expanded toolbar, on purpose.
std::span<const image_slot> image_slots();

// The pixels of an RGBA bitmap with every alpha scaled by `factor` (single precision, truncated).
// Throws std::runtime_error "Overlay image is not RGBA" for any other layout and for pixels that
// do not cover width x height.
std::vector<std::uint8_t> overlay_pixels(const Bitmap& bitmap, float factor);

// Uploads every image once per process: a slot whose file is missing, damaged or not RGBA is
// logged once (tag "BrellixOSC") and stays -1, which the panels draw as a red rectangle. The
// pixel-unpack states are set for the upload and put back on every path.
class image_loader {
public:
    void load(gl_api& gl, OSCSettings& settings, const std::filesystem::path& folder);
    bool done() const { return done_; }

private:
    bool done_ = false;
};

}  // namespace BrellixCore::overlay
