// TestInvert promises full render thread safety: renders of one instance and of two instances
// with different settings run on several threads at once and each still matches the reference.
// Host memory only, so that the ThreadSanitizer build sees our code and not the OpenCL driver.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "invert_reference.h"
#include <ofxhost/host.h>

namespace {

using invert_test::Settings;

TEST(TestInvertConcurrency, ParallelRendersOfTwoInstancesStayCorrect)
{
    const ofxhost::Plugin plugin = ofxhost::Plugin::load(invert_test::kBundle);
    const Settings settings[2] = {{0.6, 1.25, 5, true}, {0.2, 0.5, 2, false}};
    std::unique_ptr<ofxhost::Instance> instances[2] = {plugin.create_instance(), plugin.create_instance()};
    for (int i = 0; i < 2; ++i) invert_test::apply(*instances[i], settings[i]);

    constexpr int kThreads = 6;
    constexpr int kRendersPerThread = 8;
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int which = t % 2;
            for (int r = 0; r < kRendersPerThread; ++r) {
                const ofxhost::Image source =
                    invert_test::gradient(24 + t, 16 + r, 0.01f * static_cast<float>(t));
                ofxhost::Image output(source.width, source.height);
                if (instances[which]->render_image(source, output, ofxhost::RenderPlace::HostMemory) !=
                    kOfxStatOK) {
                    ++failures;
                } else if (output.rgba != invert_test::reference(source, settings[which]).rgba) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(instances[0]->unreleased_images(), 0);
    EXPECT_EQ(instances[1]->unreleased_images(), 0);
}

}  // namespace
