#pragma once
// Host-memory frames for the render-entry tests: float RGBA images with bounds and row bytes as a
// host gives them, filled with test values, and one core context per test binary over the
// generated resource tree (its own device set builds the kernel program once).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <render/CoreContext.h>
#include <render/render_entries.h>

#include "kernel_harness.h"
#include "render_fixture.h"

namespace BrellixCore::render_testing {

namespace ref = brellix_test::reference;

// A float RGBA image in host memory; `image` points into `pixels`.
struct host_frame {
    std::vector<float> pixels;
    HostImage image;

    host_frame(const PixelRect& bounds, std::int64_t row_pixels)
        : pixels(static_cast<std::size_t>(row_pixels * (bounds.y2 - bounds.y1) * 4), -7.0f)
    {
        image.data = pixels.data();
        image.bounds = bounds;
        image.row_bytes = row_pixels * 16;
    }
    host_frame(const host_frame&) = delete;
    host_frame& operator=(const host_frame&) = delete;

    float* at(std::int32_t x, std::int32_t y)
    {
        return pixels.data() + ((y - image.bounds.y1) * image.row_bytes / 16 + (x - image.bounds.x1)) * 4;
    }

    // Every element (row padding included) from a deterministic sequence of values in
    // [-0.2, 1.3), alpha in [0, 1).
    void fill(unsigned seed)
    {
        brellix_test::sequence random(seed);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<float>(i % 4 == 3 ? random.next(0.0, 1.0) : random.next(-0.2, 1.3));
    }

    // The window's pixels as a reference image.
    ref::image window(const PixelRect& w)
    {
        ref::image out(static_cast<std::size_t>(w.x2 - w.x1), static_cast<std::size_t>(w.y2 - w.y1));
        for (std::int32_t y = w.y1; y < w.y2; ++y)
            for (std::int32_t x = w.x1; x < w.x2; ++x) {
                const float* p = at(x, y);
                out.at(static_cast<std::size_t>(x - w.x1), static_cast<std::size_t>(y - w.y1)) = {p[0], p[1],
                                                                                                  p[2], p[3]};
            }
        return out;
    }
};

// The core context of the binary, over the generated tree, with its own device set ready; it
// releases its OpenCL objects as the binary ends (the sanitizer build checks that none is left).
inline CoreContext& core_context()
{
    static const std::unique_ptr<CoreContext> core = [] {
        auto made = std::make_unique<CoreContext>(generated_program_data());
        made->software_renderer();
        return made;
    }();
    return *core;
}

inline RenderSettings settings_for(const PixelRect& window, std::int32_t profile)
{
    RenderSettings s;
    s.width = static_cast<std::uint32_t>(window.x2 - window.x1);
    s.height = static_cast<std::uint32_t>(window.y2 - window.y1);
    s.profile_id = profile;
    return s;
}

}  // namespace BrellixCore::render_testing
