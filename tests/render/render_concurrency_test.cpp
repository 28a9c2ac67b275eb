// Renders of different frames of one size at once, by two effect instances on the plug-in's own
// device and by two host queues of one device: every frame equals the one each renders alone, so
// no render ever works in the other's pass buffers, halation work images or blur buffers.
#include <gtest/gtest.h>

#include <algorithm>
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

// Renders each frame once alone, then `renders` times on two threads at once: every frame of the
// threads must equal the one rendered alone. Frames::render(window) renders into a cleared
// output.pixels.
template <typename Frames>
void expect_frames_never_mix(Frames& first, Frames& second, const PixelRect& window, int renders)
{
    std::vector<float> expected[2];
    for (int i : {0, 1}) {
        Frames& f = i == 0 ? first : second;
        f.render(window);
        expected[i] = f.output.pixels;
    }
    ASSERT_NE(expected[0], expected[1]);
    const auto run = [&window, renders](Frames& f, const std::vector<float>& alone, int& mismatches) {
        for (int i = 0; i < renders; ++i) {
            f.render(window);
            if (f.output.pixels != alone) ++mismatches;
        }
    };
    int first_mismatches = 0, second_mismatches = 0;
    std::thread a(run, std::ref(first), std::cref(expected[0]), std::ref(first_mismatches));
    std::thread b(run, std::ref(second), std::cref(expected[1]), std::ref(second_mismatches));
    a.join();
    b.join();
    EXPECT_EQ(first_mismatches, 0);
    EXPECT_EQ(second_mismatches, 0);
}

struct instance_frames {
    RenderInstanceState instance;
    host_frame source;
    host_frame output;
    float saturation;

    instance_frames(const PixelRect& window, unsigned seed, float sat)
        : source(window, 16), output(window, 16), saturation(sat)
    {
        source.fill(seed);
    }

    void render(const PixelRect& window)
    {
        std::fill(output.pixels.begin(), output.pixels.end(), 0.0f);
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
    expect_frames_never_mix(first, second, window, 200);
}

// Two host command queues of one device, each rendering its own frame through the device-buffer
// entry into its own Output: every frame equals the one its queue renders alone. The entry returns
// without waiting, so the work objects one queue's render leased (halation images, blur buffers,
// scratch) may go back only once that queue has finished, or the other queue's next render takes
// and writes them while they are still in use.
struct host_queue_frames {
    gpu::cl_command_queue queue;
    gpu::device_set set;
    RenderInstanceState instance;
    host_frame source;
    host_frame output;
    gpu::cl_buffer source_buffer;
    gpu::cl_buffer output_buffer;
    float saturation;

    host_queue_frames(const PixelRect& window, unsigned seed, float sat)
        : queue(own_context().handle, std::get<gpu::cl_device>(core_context().software_renderer().device).id),
          set(core_context().renderer_for_host_queue(HostQueue{true, queue.handle, false, nullptr})),
          source(window, window.x2 - window.x1),
          output(window, window.x2 - window.x1),
          source_buffer(own_context(), source.image.bounds.x2, source.image.bounds.y2),
          output_buffer(own_context(), source.image.bounds.x2, source.image.bounds.y2),
          saturation(sat)
    {
        source.fill(seed);
        gpu::write(queue, source_buffer, source.pixels.data());
    }

    static const gpu::cl_context& own_context()
    {
        return std::get<gpu::cl_context>(core_context().software_renderer().context);
    }

    // Renders into a cleared Output and reads it back once the queue is done.
    void render(const PixelRect& window)
    {
        std::fill(output.pixels.begin(), output.pixels.end(), 0.0f);
        gpu::write(queue, output_buffer, output.pixels.data());
        RenderSettings s = busy_settings(window, saturation);
        render_host_buffers(core_context(), set, s, instance,
                            HostImage{source_buffer.handle, window, source.image.row_bytes},
                            HostImage{output_buffer.handle, window, output.image.row_bytes}, window);
        core_context().release_device_resources(set.key);
        gpu::read(queue, output_buffer, output.pixels.data());
    }
};

TEST(RenderConcurrency, TwoHostQueuesOfOneDeviceNeverMixTheirFrames)
{
    const PixelRect window{0, 0, 16, 12};
    host_queue_frames first(window, 1, 0.5f), second(window, 2, 1.5f);
    ASSERT_EQ(first.set.key, second.set.key);
    expect_frames_never_mix(first, second, window, 150);
}

}  // namespace
}  // namespace BrellixCore
