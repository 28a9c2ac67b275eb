// A host that unloads the bundle (dlclose, as on a plug-in rescan) after a render: the render's
// grain map resampling started OpenCV's worker threads, which wait on inside the bundle's code, and
// the process survives the unload; a host that loads the bundle again renders again. The bundle is
// loaded in a child process: a bundle kept loaded stays for the rest of its process, and a crash
// must not take the test with it.

#include "brellix_host.h"

#include <test_support/child_process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <dlfcn.h>

namespace brellix_e2e {
namespace {

TEST(RenderUnload, ProcessSurvivesAnUnloadAfterARender)
{
    const test_support::temp_folder folder{"brellix-render-unload"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ::setenv("TMPDIR", folder.path().c_str(), 1);  // the session's folders are made in ours
            // OpenCV's workers spin this long before they sleep: a loaded machine's wide window for
            // a worker to run in the bundle's code after the unload.
            ::setenv("OPENCV_THREAD_POOL_ACTIVE_WAIT_WORKER", "20000000", 1);
            const fs::path binary = bundle_path / "Contents" / "Linux-x86-64" / "PalvoroBrellix.ofx";
            // The host closes its handle of the binary (Plugin::load opened it once); ours as well.
            const auto close_bundle = [&] {
                void* handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
                ASSERT_NE(handle, nullptr);
                ::dlclose(handle);
                ::dlclose(handle);
            };
            const auto bundle_mapped = [&] {
                void* handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
                if (handle != nullptr) ::dlclose(handle);
                return handle != nullptr;
            };

            // Without a render no thread runs in the bundle at its unload (the log housekeeping
            // thread is joined then): the bundle is unmapped.
            {
                // The bundle's own OpenCV keeps state for the process's life from its static
                // initialisers (thread-local storage, logging tables); once the bundle is unmapped
                // nothing points at it and the child's leak check cannot name the code that made it.
                // The initialisers run here, left out of the check; the loads below keep the bundle.
                void* const initialised =
                    test_support::without_leak_check([&] { return ::dlopen(binary.c_str(), RTLD_NOW); });
                ASSERT_NE(initialised, nullptr);
                Session unrendered;
                unrendered.plugin->create_instance().reset();
                unrendered.plugin.reset();
                ::dlclose(initialised);
                close_bundle();
                EXPECT_FALSE(bundle_mapped());
            }

            std::optional<Session> session(std::in_place);
            const ofxhost::Image source(640, 360, 0.4f, 0.5f, 0.6f, 1.0f);
            {
                const auto instance = session->plugin->create_instance();
                ASSERT_EQ(number(*instance, "grain_enable"), 1);  // the grain map is resampled
                ofxhost::Image output(source.width, source.height);
                ASSERT_EQ(instance->render_image(source, output, ofxhost::RenderPlace::HostMemory),
                          kOfxStatOK);
            }
            session->plugin.reset();  // the unload action
            close_bundle();
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the workers spin, then sleep
            EXPECT_TRUE(bundle_mapped());                          // kept for the workers

            // Loaded again, the bundle renders the frame again (with grain of its own).
            session->plugin = ofxhost::Plugin::load(bundle_path, {}, {});
            const auto instance = session->plugin->create_instance();
            ofxhost::Image again(source.width, source.height, -1, -1, -1, -1);
            ASSERT_EQ(instance->render_image(source, again, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
            EXPECT_EQ(std::count(again.rgba.begin(), again.rgba.end(), -1.0f), 0);
        },
        std::chrono::seconds(300));
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
}  // namespace brellix_e2e
