// The program registry under concurrent renders: a device seen for the first time by two renders
// at once is built once, and look-ups never wait for or race with a registration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <render/CoreContext.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

class CoreContextConcurrency : public RenderTest {
protected:
    std::atomic<int> builds{0};
    CoreContext core{generated_program_data(), clock.function(),
                     [this](const gpu::device&, const gpu::context&) {
                         ++builds;
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow compile
                         return gpu::program{};
                     }};
};

TEST_F(CoreContextConcurrency, TwoRendersOnANewDeviceBuildOneProgram)
{
    HostQueue host;
    host.opencl_enabled = true;
    host.opencl_queue = queue().handle;
    std::vector<const gpu::program*> seen(4);
    std::vector<std::thread> renders;
    for (std::size_t i = 0; i < seen.size(); ++i)
        renders.emplace_back([&, i] {
            const gpu::device_set set = core.renderer_for_host_queue(host);
            seen[i] = &core.program_for(set);
        });
    for (auto& render : renders) render.join();
    EXPECT_EQ(builds.load(), 1);
    for (const auto* program : seen) EXPECT_EQ(program, seen[0]);
}

TEST_F(CoreContextConcurrency, LookUpsRunWhileOtherKeysRegister)
{
    HostQueue host;
    host.opencl_enabled = true;
    host.opencl_queue = queue().handle;
    const gpu::device_set registered = core.renderer_for_host_queue(host);
    const gpu::program* expected = &core.program_for(registered);

    std::atomic<bool> registering{true};
    std::atomic<int> wrong{0}, lookups{0};
    std::thread reader([&] {
        while (registering || lookups < 100) {
            if (&core.program_for(registered) != expected) ++wrong;
            ++lookups;
        }
    });
    for (std::int64_t key = 1; key <= 200; ++key) {  // many insertions while the reader looks up
        std::unique_lock<std::mutex> held(core.mutex);
        core.register_program(held, key, gpu::context{}, gpu::program{});
    }
    registering = false;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace BrellixCore::render_testing
