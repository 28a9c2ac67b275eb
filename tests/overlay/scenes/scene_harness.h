#pragma once
// The overlay as a viewer shows it: the headless host loads OverlayTestEffect, makes an instance
// and its overlay, and draws it into a Mesa off-screen viewer of 1600 x 900 pixels whose
// canonical coordinates are not its pixels. Scenes are written as PNGs to OVERLAY_SCENE_FOLDER;
// the tests probe pixels at tolerances. The overlay keeps its layout and images per process, so
// every scene runs in a process of its own (as ctest runs them).

#include <gtest/gtest.h>
#include <offscreen_gl/osmesa_viewer.h>
#include <ofxhost/host.h>
#include <resgen/resource_tree.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace overlay_scenes {

using pixel = std::array<std::uint8_t, 4>;

inline constexpr int viewer_width = 1600, viewer_height = 900;
inline constexpr std::array<float, 3> viewer_background{0.1f, 0.1f, 0.12f};

// Resources as installed for the overlay: camera lists, grain responses and overlay images.
inline BrellixCore::resgen::tree_options overlay_tree()
{
    BrellixCore::resgen::tree_options options;
    options.film_stocks = {0, 1, 2};
    options.camera_packs = options.film_luts = options.view_luts = options.raw_grain_maps = false;
    return options;
}

class OverlayViewerTest : public ::testing::Test {
protected:
    test_support::temp_folder folder{"brellix-overlay-scenes"};
    test_support::scoped_environment environment;
    offscreen_gl::osmesa_viewer viewer{viewer_width, viewer_height};
    offscreen_gl::overlay_clock clock;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> instance;
    std::unique_ptr<ofxhost::Overlay> overlay;
    std::filesystem::path resources;  // the tree's resources folder

    // The panel's first layout in this viewer: bottom-right corner, 769 x 672 units.
    const float scale = static_cast<float>(viewer_width / 3900.0 * 1.5);
    const double panel_width = static_cast<double>(scale) * 769;
    double panel_x = viewer_width - panel_width;
    double panel_y = 0;

    // Loads `bundle` over a resource tree made with `options`, without the overlay images named in
    // `drop`, and draws its overlay once.
    void start(const std::filesystem::path& bundle, const BrellixCore::resgen::tree_options& options,
               const std::vector<std::string>& drop = {})
    {
        load(bundle, options, drop);
        open_instance();
    }

    void load(const std::filesystem::path& bundle, const BrellixCore::resgen::tree_options& options,
              const std::vector<std::string>& drop = {})
    {
        const auto paths = BrellixCore::resgen::generate_tree(folder.path() / "data", options);
        resources = paths.resources;
        for (const std::string& name : drop) std::filesystem::remove(paths.resources.string() + name);
        environment.set("ProgramData", (folder.path() / "data").string());
        environment.set("LOCALAPPDATA", (folder.path() / "state").string());
        plugin = std::make_unique<ofxhost::Plugin>(ofxhost::Plugin::load(bundle));
    }

    // A new instance (in place of the last one) whose parameters were edited to `values` first,
    // then its overlay, drawn once.
    void open_instance(const std::vector<std::pair<std::string, ofxhost::ParamValue>>& values = {})
    {
        overlay.reset();
        instance = plugin->create_instance();
        for (const auto& [name, value] : values) instance->user_edit(name, value);
        overlay = instance->create_overlay();
        clock.advance(10'000);
        draw();
    }

    // One viewer frame: background, the host's projection, the overlay's draw.
    OfxStatus draw()
    {
        viewer.begin_frame(viewer_background);
        return overlay->draw();
    }

    OfxPointD at_panel(double ux, double uy) const { return viewer.canonical(px(ux), py(uy)); }
    // A point of the grain or curves graph (units 69..700 by 112..482).
    OfxPointD at_graph(double gx, double gy) const { return at_panel(69 + gx * 631, 112 + gy * 370); }
    double px(double ux) const { return panel_x + ux * scale; }
    double py(double uy) const { return panel_y + uy * scale; }
    pixel probe_panel(double ux, double uy) const
    {
        return viewer.pixel(static_cast<int>(px(ux)), static_cast<int>(py(uy)));
    }

    void press(OfxPointD p) { EXPECT_EQ(overlay->pen_down(p.x, p.y), kOfxStatOK); }
    void move(OfxPointD p) { EXPECT_EQ(overlay->pen_motion(p.x, p.y), kOfxStatOK); }
    void release(OfxPointD p)
    {
        EXPECT_EQ(overlay->pen_up(p.x, p.y), kOfxStatOK);
        clock.advance(1000);  // no double click with what follows
    }
    void click(OfxPointD p)
    {
        press(p);
        clock.advance(50);
        release(p);
    }
    void drag(OfxPointD from, OfxPointD to)
    {
        press(from);
        clock.advance(300);
        move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move(to);
        release(to);
    }
    // The toolbar's tab buttons: grain, curves, wheels; then the redraw the overlay asked for.
    void show_tab(int tab)
    {
        const double button_x[] = {0, 150, 375, 600};
        const int redraws = overlay->redraw_requests();
        click(at_panel(button_x[tab], 632));
        EXPECT_GT(overlay->redraw_requests(), redraws);
        draw();
    }

    std::string text(const std::string& name) const { return std::get<std::string>(instance->value(name)); }

    void save(const std::string& name) const
    {
        viewer.write_png(std::string(OVERLAY_SCENE_FOLDER) + "/" + name);
    }
};

inline bool near(pixel actual, std::array<int, 3> expected, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > tolerance) return false;
    return true;
}

inline std::string describe(pixel p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

inline const std::array<int, 3> background_bytes{26, 26, 31};

}  // namespace overlay_scenes
