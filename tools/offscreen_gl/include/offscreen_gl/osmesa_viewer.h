#pragma once
// The host side of an overlay draw without a display: Mesa's off-screen renderer as a viewer's
// OpenGL context. A frame starts as a viewer's does (background colour, the image, a projection
// from the host's canonical coordinates to the viewport); then the host runs the overlay's draw
// action and the pixels can be probed or written as a PNG.

#include <GL/osmesa.h>
#include <ofxCore.h>
#include <ofxhost/image.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace offscreen_gl {

class osmesa_viewer {
public:
    // A current context with an RGBA viewport of width x height pixels. Mesa's software
    // rasteriser is pinned (softpipe), so a scene gives the same pixels on every machine.
    // Throws std::runtime_error when no context can be made.
    osmesa_viewer(int width, int height);
    ~osmesa_viewer();
    osmesa_viewer(const osmesa_viewer&) = delete;
    osmesa_viewer& operator=(const osmesa_viewer&) = delete;

    // Canonical coordinates are not viewport pixels: one pixel is two canonical units and the
    // viewport's bottom-left corner is at (-100, -50), as a zoomed and panned viewer would have.
    static constexpr double canonical_per_pixel = 2;
    static constexpr double canonical_left = -100, canonical_bottom = -50;

    // Clears to `background`, shows `frame` stretched over the viewport when given, and leaves
    // the projection from canonical coordinates to the viewport current, as for an overlay draw.
    void begin_frame(std::array<float, 3> background, const ofxhost::Image* frame = nullptr);
    OfxPointD canonical(double x_pixel, double y_pixel) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // The RGBA bytes at viewport pixel (x, y), y up.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    ofxhost::Image image() const;
    void write_png(const std::filesystem::path& path) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> buffer_;
    OSMesaContext context_ = nullptr;
};

// Drives the plug-in's overlay clock for its lifetime: the overlay reads the milliseconds from
// the environment variable BRELLIX_OVERLAY_CLOCK_MS when it is set. Single-threaded use only.
class overlay_clock {
public:
    explicit overlay_clock(std::int64_t start_ms = 1'000'000);
    ~overlay_clock();
    overlay_clock(const overlay_clock&) = delete;
    overlay_clock& operator=(const overlay_clock&) = delete;
    void advance(std::int64_t ms);
    std::int64_t now() const { return now_; }

private:
    void publish() const;
    std::int64_t now_;
};

}  // namespace offscreen_gl
