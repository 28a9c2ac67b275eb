// Two effect instances rendering different frames of one size at once on the plug-in's own device:
// every frame equals the one each instance renders alone, so no render ever works in the other's
// pass buffers, halation work images or blur buffers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <render/render_entries.h>

#include "host_frames.h"

namespace BrellixCore {
namespace {

using namespace render_testing;

// Halation (work images and blur buffers), softness (the second buffer) and a finishing stage.
RenderSettings busy_settings(const PixelRect& window, float saturation)
{
    RenderSettings s = settings_for(window, 3);
    s.hal_active = true;
    s.hal_proxy_width = 4;
    s.hal_proxy_height = 3;
    s.hal_radius = 0.01f;
    s.hal_soften = 1.75f;
    s.softness = 0.3f;
    s.saturation_active = true;
    s.saturation = saturation;
    return s;
}

struct instance_frames {
    RenderInstanceState instance;
    host_frame source;
    host_frame output;
    float saturation;
    std::vector<float> expected;

    instance_frames(const PixelRect& window, unsigned seed, float sat)
        : source(window, 16), output(window, 16), saturation(sat)
    {
        source.fill(seed);
    }

    void render(const PixelRect& window)
    {
        RenderSettings s = busy_settings(window, saturation);
        CoreContext& core = core_context();
        render_host_memory(core, core.software_renderer(), s, instance, source.image, output.image, window);
        core.release_device_resources(software_device_key);
    }
};

TEST(RenderConcurrency, TwoInstancesNeverMixTheirFrames)
{
    const PixelRect window{0, 0, 16, 12};
    instance_frames first(window, 1, 0.5f), second(window, 2, 1.5f);
    for (instance_frames* f : {&first, &second}) {
        f->render(window);
        f->expected = f->output.pixels;
    }
    ASSERT_NE(first.expected, second.expected);

    constexpr int renders = 200;
    const auto run = [&window](instance_frames& f, int& mismatches) {
        for (int i = 0; i < renders; ++i) {
            std::fill(f.output.pixels.begin(), f.output.pixels.end(), 0.0f);
            f.render(window);
            if (f.output.pixels != f.expected) ++mismatches;
        }
    };
    int first_mismatches = 0, second_mismatches = 0;
    std::thread a(run, std::ref(first), std::ref(first_mismatches));
    std::thread b(run, std::ref(second), std::ref(second_mismatches));
    a.join();
    b.join();
    EXPECT_EQ(first_mismatches, 0);
    EXPECT_EQ(second_mismatches, 0);
}

}  // namespace
}  // namespace BrellixCore
