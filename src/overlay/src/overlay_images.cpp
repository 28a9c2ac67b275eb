/*
 * Loads the overlay's images into GL textures. Each texture slot of OSCSettings is paired with an
 * image file and an alpha factor, and file_names maps every image_file to its file name at compile
 * time. image_loader::load works through the slots once. For each slot it reads the file from the
 * given folder, checks it is RGBA with overlay_pixels, scales its alpha, uploads it with upload
 * and stores the texture name in settings.textures. The unpack state is set for tightly packed
 * bytes and restored to the host's afterwards.
 */
#include <colorscience/logger.h>
#include <overlay/overlay_images.h>

#include <algorithm>
#include <stdexcept>

namespace BrellixCore::overlay {

namespace {

// The file names are those of the installed resources, spaces and all: kept as they are.
constexpr const char* name_of(image_file file)
{
    // Each name starts with a slash, so it can be appended straight to the folder path.
    switch (file) {
        case image_file::toggle_on:
            return "/Toggle on.bin";
        case image_file::toggle_off:
            return "/Toggle off.bin";
        case image_file::check:
            return "/Check.bin";
        case image_file::toolbar_default:
            return "/ToolbarDefault.bin";
        case image_file::toolbar_minimized:
            return "/ToolbarMinimized.bin";
        case image_file::toolbar_selected:
            return "/ToolbarSelected.bin";
        case image_file::grain_translucent:
            return "/Grain35.bin";
        case image_file::grain_opaque:
            return "/Grain100.bin";
        case image_file::curves_translucent:
            return "/Curves35.bin";
        case image_file::curves_opaque:
            return "/Curves100.bin";
        case image_file::wheels_translucent:
            return "/Wheels35.bin";
        case image_file::wheels_opaque:
            return "/Wheels100.bin";
        case image_file::wheels_labels:
            return "/WheelsLabels.bin";
        case image_file::saturation_label:
            return "/SaturationLabel.bin";
    }
    // Reached only for a value outside the enumeration; the static_assert below checks that no
    // index up to image_file_count gets this null.
    return nullptr;
}

constexpr auto file_names = [] {
    std::array<const char*, image_file_count> names{};
    // Index i holds the name of the image_file whose value is i.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = name_of(static_cast<image_file>(i));
    return names;
}();
static_assert(std::find(file_names.begin(), file_names.end(), nullptr) == file_names.end(),
              "every image file has a name");

using S = OSCSettings;
using F = image_file;
// A file may feed more than one slot with different alpha factors. toolbar_selected, for example,
// is uploaded at 0.85 and again at 0.35.
constexpr image_slot slots[] = {
    {S::toggle_on_texture, F::toggle_on, 0.8f},
    {S::toggle_off_texture, F::toggle_off, 0.8f},
    {S::check_texture, F::check, 0.85f},
    {S::toolbar_texture, F::toolbar_default, 0.85f},
    {S::toolbar_translucent_texture, F::toolbar_minimized, 0.35f},
    {S::toolbar_selected_texture, F::toolbar_selected, 0.85f},
    {S::toolbar_selected_translucent_texture, F::toolbar_selected, 0.35f},
    {S::minimized_toolbar_texture, F::toolbar_minimized, 0.85f},
    {S::background_texture(S::grain_tab, true), F::grain_translucent, 0.85f},
    {S::background_texture(S::grain_tab, false), F::grain_opaque, 0.85f},
    {S::background_texture(S::curves_tab, true), F::curves_translucent, 0.85f},
    {S::background_texture(S::curves_tab, false), F::curves_opaque, 0.85f},
    {S::background_texture(S::wheels_tab, true), F::wheels_translucent, 0.85f},
    {S::background_texture(S::wheels_tab, false), F::wheels_opaque, 0.85f},
    {S::wheels_labels_texture, F::wheels_labels, 0.85f},
    {S::saturation_label_texture, F::saturation_label, 0.85f},
};

constexpr GLenum unpack_states[] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,   GL_UNPACK_ROW_LENGTH,
                                    GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};

// Sets the unpack states for tightly packed bytes and puts the host's back when it goes.
class unpack_scope {
public:
    explicit unpack_scope(gl_api& gl) : gl_(gl)
    {
        // All six states are saved before any is changed, so the destructor can restore them
        // exactly.
        for (std::size_t i = 0; i < std::size(unpack_states); ++i)
            gl_.get_integers(unpack_states[i], &saved_[i]);
        for (std::size_t i = 0; i < std::size(unpack_states); ++i)
            gl_.pixel_store(unpack_states[i], unpack_states[i] == GL_UNPACK_ALIGNMENT ? 1 : 0);
    }
    ~unpack_scope()
    {
        for (std::size_t i = 0; i < std::size(unpack_states); ++i)
            gl_.pixel_store(unpack_states[i], saved_[i]);
    }
    // Copying is deleted, so the host's state is restored once, by the single scope that saved it.
    unpack_scope(const unpack_scope&) = delete;
    unpack_scope& operator=(const unpack_scope&) = delete;

private:
    gl_api& gl_;
    std::array<GLint, std::size(unpack_states)> saved_{};
};

GLuint upload(gl_api& gl, const Bitmap& bitmap, std::span<const std::uint8_t> pixels)
{
    const GLuint name = gl.gen_texture();
    gl.enable(GL_TEXTURE_2D);
    gl.bind_texture(name);
    // GL_REPLACE makes the texture's own colours and alpha show, whatever the current colour is.
    gl.tex_env_mode(GL_REPLACE);
    gl.tex_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.tex_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeat wrapping lets draw_image_part use texture coordinates outside 0..1.
    gl.tex_parameter(GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.tex_parameter(GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.tex_image_rgba(bitmap.width(), bitmap.height(), pixels);
    // Texturing is turned off again, but the new texture is left bound.
    gl.disable(GL_TEXTURE_2D);
    return name;
}

}  // namespace

std::span<const char* const, image_file_count> image_file_names()
{
    return file_names;
}

const char* image_file_name(image_file file)
{
    // at() throws out_of_range for a value outside the table instead of reading past it.
    return file_names.at(static_cast<std::size_t>(file));
}

std::span<const image_slot> image_slots()
{
    return slots;
}

std::vector<std::uint8_t> overlay_pixels(const Bitmap& bitmap, float factor)
{
    const std::span<const std::uint8_t> source = bitmap.pixels();
    // The product is taken in 64 bits so large sizes do not overflow. For example, 100 × 20 pixels
    // need 8000 bytes.
    const std::uint64_t expected =
        static_cast<std::uint64_t>(bitmap.width()) * static_cast<std::uint64_t>(bitmap.height()) * 4;
    if (bitmap.channels() != 4 || bitmap.pixel_format() != PixelFormat::rgba || bitmap.width() <= 0 ||
        bitmap.height() <= 0 || source.size() < expected)
        throw std::runtime_error("Overlay image is not RGBA");
    // Only the first width × height × 4 bytes are copied; any bytes after them are dropped.
    std::vector<std::uint8_t> pixels(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(expected));
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = static_cast<std::uint8_t>(static_cast<float>(pixels[i]) * factor);
    return pixels;
}

void image_loader::load(gl_api& gl, OSCSettings& settings, const std::filesystem::path& folder)
{
    if (done_) return;
    // done_ is set before any image loads, so a later call does nothing even if every image
    // failed.
    done_ = true;
    // One scope covers every upload and restores the unpack state when load returns.
    const unpack_scope unpack(gl);
    const std::string base = folder.string();
    for (const image_slot& slot : slots) {
        const std::string path = base + image_file_name(slot.file);
        try {
            const Bitmap bitmap(path, true, true);
            const std::vector<std::uint8_t> pixels = overlay_pixels(bitmap, slot.alpha_factor);
            // A GL texture name is stored as int32, in the same array where -1 means no texture
            // for draw_image.
            settings.textures[slot.slot] = static_cast<std::int32_t>(upload(gl, bitmap, pixels));
        } catch (const std::exception& error) {
            // A failed image is logged and skipped, and its slot keeps whatever value it had. The
            // +1 drops the name's leading slash from the message.
            log_message(log_error, "BrellixOSC", __FILE__, __LINE__, "Overlay image \"%s\" not loaded: %s",
                        image_file_name(slot.file) + 1, error.what());
        }
    }
}

}  // namespace BrellixCore::overlay
