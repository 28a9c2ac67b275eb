// A host that loads the bundle, renders a full HD frame (every third time through its own OpenCL
// queue and buffers), destroys the instance and unloads the bundle, again and again in one
// process: each unload gives back what its load made, so the process keeps its size. The render's
// grain keeps the bundle mapped across the unloads (see RenderUnload), and with it the effect's
// process-wide state. The cycles run in a child process: a bundle kept loaded stays for the rest
// of its process, and a crash must not take the test with it.

#include "brellix_host.h"

#include <test_support/child_process.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // GCC ships no header of it
#endif

namespace brellix_e2e {
namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;
constexpr long frame_bytes = long{frame_width} * frame_height * 4 * sizeof(float);

// The cycles before the first measurement pay the process's one-time costs (the driver's start,
// kernel compiles, OpenCV's threads); the measured ones after it hold three OpenCL cycles.
constexpr int warm_up_cycles = 3;
constexpr int measured_cycles = 9;

// What the process holds: its resident size once the allocator has given its free memory back,
// not what the allocator keeps at hand for later allocations. Under AddressSanitizer the resident
// size also holds the runtime's own records, which grow for some dozen cycles: there, the bytes
// allocated and not freed (the OpenCL driver's objects and buffers are among them).
long held_bytes()
{
#ifdef __SANITIZE_ADDRESS__
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    ::malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

TEST(ReloadMemory, LoadRenderUnloadCyclesKeepTheProcessSize)
{
    const test_support::temp_folder folder{"brellix-reload-memory"};
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            ::setenv("TMPDIR", folder.path().c_str(), 1);  // the session's folders are made in ours
            const fs::path binary = bundle_path / "Contents" / "Linux-x86-64" / "PalvoroBrellix.ofx";
            std::optional<Session> session(std::in_place);
            const ofxhost::Image source(frame_width, frame_height, 0.4f, 0.5f, 0.6f, 1.0f);
            ofxhost::Image output(frame_width, frame_height);

            std::string sizes;  // after each cycle, shown with a failure
            long measured_from = 0;
            for (int cycle = 1; cycle <= warm_up_cycles + measured_cycles; ++cycle) {
                if (!session->plugin) session->plugin = ofxhost::Plugin::load(bundle_path, {}, {});
                const bool opencl = cycle % 3 == 0;
                if (opencl) session->plugin->enable_opencl();  // a queue and context of this load
                {
                    const auto instance = session->plugin->create_instance();
                    ASSERT_EQ(instance->render_image(
                                  source, output,
                                  opencl ? ofxhost::RenderPlace::OpenCL : ofxhost::RenderPlace::HostMemory),
                              kOfxStatOK);
                }
                session->plugin.reset();  // the unload action
                // The host closes its handle of the binary (Plugin::load opened it once); ours as well.
                void* handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
                ASSERT_NE(handle, nullptr);
                ::dlclose(handle);
                ::dlclose(handle);

                const long held = held_bytes();
                sizes += "cycle " + std::to_string(cycle) + (opencl ? " (OpenCL)" : "") + ": " +
                         std::to_string(held / 1024) + " KiB\n";
                if (cycle == warm_up_cycles) measured_from = held;
            }
            // A host context kept with its program alone adds some MB at each OpenCL cycle.
            EXPECT_LT(held_bytes() - measured_from, frame_bytes / 8) << sizes;
        },
        std::chrono::seconds(600));
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
}  // namespace brellix_e2e
