// The overlay images: one upload per slot and process, alpha factors, refused layouts, and the
// host's pixel-unpack states put back.
#include <resgen/resource_tree.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <fstream>

#include "overlay_harness.h"

namespace BrellixCore::overlay::testing {
namespace {

// Writes every overlay image the resource generator knows into a temporary folder, then gives the
// recording GL row length 7 and alignment 8 as the host's own unpack states, so each test can
// check that loading leaves them as they were.
class OverlayImagesTest : public OverlayHarness {
protected:
    test_support::temp_folder folder;
    std::filesystem::path images = folder.path() / "images";

    void SetUp() override
    {
        std::filesystem::create_directories(images);
        for (const std::string& name : resgen::overlay_image_names())
            write(name, resgen::overlay_image_file(name));
        gl.unpack[GL_UNPACK_ROW_LENGTH] = 7;  // the host's own states
        gl.unpack[GL_UNPACK_ALIGNMENT] = 8;
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // The folder path and the name are joined without a separator, so every name passed here
        // starts with "/", as the names below do.
        std::ofstream(images.string() + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The folder path member hides the harness's own image loader of the same name, so this
    // fixture loads through its separate images_loader.
    void load() { images_loader.load(gl, *settings, images); }
    image_loader images_loader;
};

TEST_F(OverlayImagesTest, EverySlotIsUploadedOnceWithItsAlphaFactor)
{
    load();
    // Each slot must have a texture whose width and byte count match its file, and whose
    // parameters include a repeating S wrap.
    for (const image_slot& slot : image_slots()) {
        ASSERT_NE(settings->textures[slot.slot], -1) << image_file_name(slot.file);
        const recorded_texture& texture = gl.textures.at(static_cast<GLuint>(settings->textures[slot.slot]));
        const Bitmap source(images.string() + image_file_name(slot.file), true, true);
        ASSERT_EQ(texture.width, source.width());
        ASSERT_EQ(texture.pixels.size(), source.pixels().size());
        // Starting at 3 and stepping by 997 × 4 bytes keeps every sampled index on an alpha byte.
        // The expected value is the source alpha times the slot's factor, truncated by the cast.
        for (std::size_t i = 3; i < texture.pixels.size(); i += 997 * 4)
            EXPECT_EQ(texture.pixels[i], static_cast<std::uint8_t>(source.pixels()[i] * slot.alpha_factor));
        EXPECT_EQ(texture.parameters.at(GL_TEXTURE_WRAP_S), GL_REPEAT);
    }
    // Slots 3 and 9 get no upload and keep -1.
    EXPECT_EQ(settings->textures[3], -1);
    EXPECT_EQ(settings->textures[9], -1);
    // With the folder deleted, a second load must add no texture, so the first load's textures are
    // kept and no file is read again.
    const std::size_t uploads = gl.textures.size();
    std::filesystem::remove_all(images);
    load();  // nothing is read again
    EXPECT_EQ(gl.textures.size(), uploads);
    EXPECT_EQ(gl.unpack[GL_UNPACK_ROW_LENGTH], 7);
    EXPECT_EQ(gl.unpack[GL_UNPACK_ALIGNMENT], 8);
}

TEST_F(OverlayImagesTest, MissingDamagedAndNonRgbaImagesLeaveTheirSlotEmpty)
{
    // Three faulty files are set up: Wheels100 is missing, Check holds three bytes, and Grain35 is
    // a packed 4 × 4 image of three-byte RGB pixels.
    std::filesystem::remove(images.string() + "/Wheels100.bin");
    write("/Check.bin", {1, 2, 3});
    const std::vector<std::uint8_t> rgb(4 * 4 * 3, 200);
    write("/Grain35.bin", resgen::packed_bitmap_file(resgen::bitmap_file(4, 4, 1, rgb), 7));
    load();
    // Each faulty file leaves its own slot at -1 (21, 2 and 16). Slot 17, the opaque grain
    // background, still loads, so one bad file does not stop the rest.
    EXPECT_EQ(settings->textures[21], -1);
    EXPECT_EQ(settings->textures[2], -1);
    EXPECT_EQ(settings->textures[16], -1);
    EXPECT_NE(settings->textures[17], -1);
    EXPECT_EQ(gl.unpack[GL_UNPACK_ROW_LENGTH], 7);
    EXPECT_EQ(gl.unpack[GL_UNPACK_ALIGNMENT], 8);
}

TEST_F(OverlayImagesTest, ToolbarImagesLabelEveryTabButtonAndSetTheSelectedTabApart)
{
    make_overlay();
    const Bitmap base = Bitmap::from_packed(resgen::overlay_image_file("/ToolbarDefault.bin"));
    const Bitmap selected = Bitmap::from_packed(resgen::overlay_image_file("/ToolbarSelected.bin"));
    ASSERT_EQ(base.width(), selected.width());
    ASSERT_EQ(base.height(), selected.height());
    // Panel units are turned into image columns by this ratio, so each button's x range maps to a
    // band of columns.
    const double pixels_per_unit = base.width() / 769.0;  // the image spans the panel's width
    for (const OSCRect& button : overlay->toolbar().buttons()) {
        // Only the tab buttons of the expanded toolbar are checked.
        if (button.expanded_flag != 1 || (button.id != BrellixOSCToolbar::grain_tab_button &&
                                          button.id != BrellixOSCToolbar::curves_tab_button &&
                                          button.id != BrellixOSCToolbar::wheels_tab_button))
            continue;
        int label_pixels = 0, changed = 0, area = 0;
        for (int y = 0; y < base.height(); ++y) {
            for (auto x = static_cast<int>(button.x * pixels_per_unit);
                 x < static_cast<int>((button.x + button.w) * pixels_per_unit); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(base.width()) +
                                        static_cast<std::size_t>(x)) *
                                       4;
                // A label pixel has red and blue both above 200. The comparison covers the three
                // colour bytes only, so alpha differences are ignored.
                label_pixels += base.pixels()[at] > 200 && base.pixels()[at + 2] > 200;
                changed += !std::equal(base.pixels().begin() + static_cast<std::ptrdiff_t>(at),
                                       base.pixels().begin() + static_cast<std::ptrdiff_t>(at + 3),
                                       selected.pixels().begin() + static_cast<std::ptrdiff_t>(at));
                ++area;
            }
        }
        EXPECT_GT(label_pixels, 100) << "button " << button.id;  // light letters on the dark ground
        EXPECT_GT(changed, area / 2) << "button " << button.id;
    }
}

TEST(OverlayPixels, AlphaIsScaledAndOtherLayoutsAreRefused)
{
    Bitmap picture(10, 10, PixelFormat::rgba);
    std::fill(picture.pixels().begin(), picture.pixels().end(), std::uint8_t{255});
    const std::vector<std::uint8_t> pixels = overlay_pixels(picture, 0.85f);
    // 255 × 0.85 = 216.75, which truncates to 216 in the alpha byte; the colour bytes stay at 255.
    for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], i % 4 == 3 ? 216 : 255);
    // Three-byte RGB, BGRA order and an empty bitmap are all refused with runtime_error.
    EXPECT_THROW(overlay_pixels(Bitmap(10, 10, PixelFormat::rgb), 1), std::runtime_error);
    EXPECT_THROW(overlay_pixels(Bitmap(10, 10, PixelFormat::bgra), 1), std::runtime_error);
    EXPECT_THROW(overlay_pixels(Bitmap(), 1), std::runtime_error);
}

}  // namespace
}  // namespace BrellixCore::overlay::testing
