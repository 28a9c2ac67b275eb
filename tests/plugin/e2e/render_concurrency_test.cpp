// Eight instances with eight looks, rendered on eight threads at once, give the pixels each gives
// when rendered alone. Grain is off in every look: it moves with each frame.

#include "brellix_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brellix_e2e {
namespace {

using Edits = std::vector<std::pair<std::string, ofxhost::ParamValue>>;

// Builds a deterministic test frame: red ramps across the width, green down the height, and blue
// steps through seven levels along diagonals, e.g. x=3, y=5 gives (3+5)%7/7 = 1/7.
ofxhost::Image chart(int width, int height)
{
    ofxhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = static_cast<float>(x) / static_cast<float>(width);
            p[1] = static_cast<float>(y) / static_cast<float>(height);
            p[2] = static_cast<float>((x + y) % 7) / 7.0f;
        }
    }
    // One green value of 9 at the centre (pixel 20,12 for a 40×24 chart) puts a highlight far
    // above 1 into every render.
    image.pixel(width / 2, height / 2)[1] = 9.0f;
    return image;
}

TEST(RenderConcurrency, ParallelLooksMatchTheirSerialRenders)
{
    const std::vector<Edits> looks = {
        {},
        {{"Film Stock", std::vector<int>{1}}},
        {{"Film Stock", std::vector<int>{8}}},
        {{"hal_enable", std::vector<int>{1}}, {"hal_blend_amount", std::vector<double>{90}}},
        {{"Exposure", std::vector<double>{1}}, {"Temp", std::vector<double>{40}}},
        {{"Shadows Amount", std::vector<double>{60}}, {"Saturation", std::vector<double>{150}}},
        {{"OSC Luma Curve", std::string("0,0|0.5,0.7|1,1")}, {"Black Point", std::vector<double>{10}}},
        {{"Make", std::vector<int>{1}}},  // a log camera profile
    };
    const ofxhost::Image source = chart(40, 24);
    std::vector<std::unique_ptr<ofxhost::Instance>> instances;
    std::vector<ofxhost::Image> serial;
    // Renders each look once, alone, on its own instance; these frames are the reference for the
    // parallel pass.
    for (const Edits& look : looks) {
        instances.push_back(session().plugin->create_instance());
        // Grain is switched off before the look's edits, so the same instance gives the same
        // pixels every time.
        instances.back()->user_edit("grain_enable", std::vector<int>{0});
        for (const auto& [name, value] : look) instances.back()->user_edit(name, value);
        ofxhost::Image output(source.width, source.height);
        ASSERT_EQ(instances.back()->render_image(source, output, ofxhost::RenderPlace::HostMemory),
                  kOfxStatOK);
        serial.push_back(std::move(output));
    }
    // Guards against a vacuous pass: if the looks rendered alike, a mixed-up instance would still
    // match.
    EXPECT_NE(serial[0].rgba, serial[1].rgba);  // the looks differ

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < looks.size(); ++t) {
        // Thread t captures its index by value and renders only instance t, twice, against
        // `serial[t]`.
        threads.emplace_back([&, t] {
            for (int r = 0; r < 2; ++r) {
                ofxhost::Image output(source.width, source.height);
                if (instances[t]->render_image(source, output, ofxhost::RenderPlace::HostMemory) !=
                        kOfxStatOK ||
                    output.rgba != serial[t].rgba) {
                    // Atomic because all threads may count at once; a failed status or any
                    // differing pixel counts as one mismatch.
                    ++mismatches;
                }
            }
        });
    }
    // Every thread must finish before the count is read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace brellix_e2e
