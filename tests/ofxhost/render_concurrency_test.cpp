// Renders from several threads at once, on one instance and on several, while another thread
// edits a parameter: every frame is still the one its own source asks for, and a string value
// a render holds stays alive and unchanged while an edit replaces it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <ofxhost/host.h>
#include "probe_access.h"

namespace {

using ofxhost::Image;

Image numbered(int seed)
{
    Image image(16, 9);
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = float((seed * 31 + int(i)) % 97) / 97.0f;
    return image;
}

bool inverted(const Image& source, const Image& output)
{
    for (std::size_t i = 0; i < source.rgba.size(); ++i) {
        const float expected = i % 4 == 3 ? source.rgba[i] : 1.0f - source.rgba[i];
        if (output.rgba[i] != expected) return false;
    }
    return true;
}

TEST(RenderConcurrency, FramesOnSeveralThreadsStayApart)
{
    const auto plugin = ofxhost::Plugin::load(probe::bundle());
    const auto shared = plugin.create_instance();
    std::vector<std::unique_ptr<ofxhost::Instance>> own;
    constexpr int kThreads = 6;
    for (int t = 0; t < kThreads; ++t) own.push_back(plugin.create_instance());

    std::atomic<int> wrong{0}, failed{0};
    std::atomic<bool> rendering{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < 20; ++frame) {
                const Image source = numbered(t * 100 + frame);
                Image output;
                ofxhost::Instance& instance = frame % 2 == 0 ? *shared : *own[static_cast<size_t>(t)];
                if (instance.render_image(source, output, ofxhost::RenderPlace::HostMemory, frame) !=
                    kOfxStatOK)
                    ++failed;
                else if (!inverted(source, output))
                    ++wrong;
            }
        });
    }
    // User edits of a parameter the render does not read run alongside.
    std::thread editor([&] {
        for (int i = 0; rendering.load() && i < 200; ++i)
            shared->user_edit("Label", std::string("edit ") + std::to_string(i));
    });
    for (auto& thread : threads) thread.join();
    rendering = false;
    editor.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared->unreleased_images(), 0);
}

TEST(RenderConcurrency, AStringARenderHoldsOutlivesEditsOnAnotherThread)
{
    const auto plugin = ofxhost::Plugin::load(probe::bundle());
    const auto instance = plugin.create_instance();
    probe::reset();

    constexpr int kThreads = 8;
    std::atomic<int> failed{0};
    std::atomic<bool> rendering{true};
    std::vector<std::thread> renders;
    for (int t = 0; t < kThreads; ++t) {
        renders.emplace_back([&, t] {
            for (int frame = 0; frame < 25; ++frame) {
                Image output;
                if (instance->render_image(numbered(t * 100 + frame), output,
                                           ofxhost::RenderPlace::HostMemory, frame) != kOfxStatOK)
                    ++failed;
            }
        });
    }
    // Texts of changing lengths, so that every edit replaces the stored string's memory.
    std::thread editor([&] {
        for (int i = 0; rendering.load(); ++i)
            instance->user_edit("Label",
                                std::string(static_cast<std::size_t>(1 + i % 61), char('a' + i % 26)));
    });
    for (auto& render : renders) render.join();
    rendering = false;
    editor.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(probe::count("render:host"), kThreads * 25);
    EXPECT_EQ(probe::count("render:label_changed"), 0);
}

}  // namespace
