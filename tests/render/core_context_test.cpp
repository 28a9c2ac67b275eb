// The core context: the program registry keyed by device and context, the host-queue and
// own-device sets, failures that leak nothing, the purges it forwards and its release at unload.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <variant>

#include <gpu/detail/calls.h>
#include <gpu_test_helpers.h>
#include <render/CoreContext.h>
#include <test_support/failure_text.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

using test_support::failure_text;

// A program builder that counts its calls and builds nothing (registry tests need no kernels).
struct counting_builder {
    // Shared, so the builder function held by CoreContext and the test read the same counter.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    CoreContext::program_builder function() const
    {
        // Captures the shared pointer by value, so the function stays valid whatever happens to
        // this builder; the default program it returns holds std::monostate.
        return [calls = calls](const gpu::device&, const gpu::context&) {
            ++*calls;
            return gpu::program{};
        };
    }
};

class CoreContextTest : public RenderTest {
protected:
    counting_builder builds;
    // builds is declared before core, so it already exists when core takes builds.function().
    CoreContext core{generated_program_data(), clock.function(), builds.function()};

    // A host that offers only an OpenCL queue.
    HostQueue host_queue(::cl_command_queue queue_handle) const
    {
        HostQueue host;
        host.opencl_enabled = true;
        host.opencl_queue = queue_handle;
        return host;
    }
};

TEST_F(CoreContextTest, PathsAndOverlaySettings)
{
    EXPECT_EQ(core.program_data_folder(), generated_program_data());
    EXPECT_EQ(core.maker_folder(), generated_program_data() / "Sebrant");
    EXPECT_EQ(core.utility_path(), generated_program_data() / "Sebrant" / "PVUtilities_v2.exe");
    // The path and utility checks above assume the generated program data tree.
    EXPECT_FALSE(core.utility_busy());
    ASSERT_TRUE(core.osc_settings());
    EXPECT_EQ(core.osc_settings()->scale, 0.7f);
    core.osc_settings()->viewport_width = 3900;
    // After viewport_width is set to 3900, reset_osc_layout recomputes the scale from 0.7 to 1.5.
    core.reset_osc_layout();
    EXPECT_EQ(core.osc_settings()->scale, 1.5f);
    EXPECT_EQ(core.resources().get_camera(1).id, 1u);
}

TEST_F(CoreContextTest, HostQueuesOfOneDeviceAndContextShareOneProgram)
{
    std::string log;
    // Captures stdout so the log of both registrations can be checked below.
    log = gpu::testing::stdout_of([&] {
        const gpu::device_set first = core.renderer_for_host_queue(host_queue(queue().handle));
        // The key is the device id's pointer value as an int64, so it depends on the device and
        // not on the queue.
        EXPECT_EQ(first.key, static_cast<std::int64_t>(
                                 reinterpret_cast<std::uintptr_t>(gpu::testing::opencl_env().cl_dev().id)));
        EXPECT_EQ(std::get<gpu::cl_context>(first.context).handle, context().handle);
        EXPECT_EQ(std::get<gpu::cl_command_queue>(first.queue).handle, queue().handle);
        // The device comes from the host, so the set borrows it rather than owning it.
        EXPECT_TRUE(std::get<gpu::cl_device>(first.device).borrowed);

        // A second queue on the same context and device must map to the same key and program, with
        // one build in all.
        const gpu::cl_command_queue second_queue(context().handle, gpu::testing::opencl_env().cl_dev().id);
        const gpu::device_set second = core.renderer_for_host_queue(host_queue(second_queue.handle));
        EXPECT_EQ(second.key, first.key);
        EXPECT_EQ(&core.program_for(second), &core.program_for(first));
    });
    EXPECT_EQ(*builds.calls, 1);
    // The log must begin with the initialization message followed by the device line, and the
    // second find proves that message appears only once.
    EXPECT_EQ(
        log.find(
            "[INF] BrellixPlugin: Successfully initialized OpenCL renderer\n[INF] BrellixPlugin: Using "),
        0u)
        << log;
    EXPECT_EQ(log.find("Successfully", log.find("Successfully") + 1), std::string::npos) << log;
}

TEST_F(CoreContextTest, AQueueOfAnotherContextOnTheSameDeviceGetsAProgramOfItsOwn)
{
    const gpu::device_set first = core.renderer_for_host_queue(host_queue(queue().handle));
    const gpu::cl_device& device = gpu::testing::opencl_env().cl_dev();
    cl_int result = CL_SUCCESS;
    // A separate context on the same device keeps the device's key but is registered by context
    // too, so a second build follows.
    const gpu::cl_context other_context(clCreateContext(nullptr, 1, &device.id, nullptr, nullptr, &result),
                                        false);
    ASSERT_EQ(result, CL_SUCCESS);
    const gpu::cl_command_queue other_queue(other_context.handle, device.id);
    const gpu::device_set second = core.renderer_for_host_queue(host_queue(other_queue.handle));
    EXPECT_EQ(second.key, first.key);  // cache names stay those of the device
    EXPECT_EQ(*builds.calls, 2);
    EXPECT_NE(&core.program_for(second), &core.program_for(first));
}

// Fails only the CL_QUEUE_DEVICE query and passes every other query through.
cl_int failing_device_query(cl_command_queue queue, cl_command_queue_info info, std::size_t size, void* value,
                            std::size_t* returned)
{
    if (info == CL_QUEUE_DEVICE) return CL_INVALID_COMMAND_QUEUE;
    return ::clGetCommandQueueInfo(queue, info, size, value, returned);
}

cl_int failing_retain_device(cl_device_id)
{
    return CL_OUT_OF_RESOURCES;
}

std::atomic<int> queue_releases{0};
cl_int counting_queue_release(cl_command_queue queue)
{
    ++queue_releases;
    return ::clReleaseCommandQueue(queue);
}

// Each failure after the host queue is retained must release it exactly once.
TEST_F(CoreContextTest, FailedHostQueriesReleaseTheRetainedQueueAndRegisterNothing)
{
    auto& api = gpu::detail::opencl_api();
    const gpu::testing::scoped_call_override count_releases(api.release_command_queue,
                                                            &counting_queue_release);
    {
        queue_releases = 0;
        const gpu::testing::scoped_call_override fail(api.get_command_queue_info, &failing_device_query);
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { core.renderer_for_host_queue(host_queue(queue().handle)); }),
                  "Failed to retrieve context! Err:CL_INVALID_COMMAND_QUEUE");
        EXPECT_EQ(queue_releases, 1);
    }
    {
        queue_releases = 0;
        const gpu::testing::scoped_call_override fail(api.retain_device, &failing_retain_device);
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { core.renderer_for_host_queue(host_queue(queue().handle)); }),
                  "Failed to retain OpenCL device! CL_OUT_OF_RESOURCES.");
        EXPECT_EQ(queue_releases, 1);
    }
    // A null queue fails at the first query, and none of these failures builds a program.
    EXPECT_EQ(failure_text<std::runtime_error>([&] { core.renderer_for_host_queue(host_queue(nullptr)); }),
              "Failed to retrieve context! Err:CL_INVALID_COMMAND_QUEUE");
    EXPECT_EQ(*builds.calls, 0);
    // A probe with the real key and context: program_for must throw, showing that the failed
    // attempts registered nothing.
    gpu::device_set probe;
    probe.key =
        static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(gpu::testing::opencl_env().cl_dev().id));
    clRetainContext(context().handle);  // balanced by the probe's release
    probe.context = gpu::cl_context(context().handle, true);
    // This is the text of the registry map's at().
    EXPECT_EQ(failure_text<std::out_of_range>([&] { core.program_for(probe); }),
              "invalid unordered_map<K, T> key");
}

TEST_F(CoreContextTest, HostWithoutGpuOrWithoutCudaDeviceRegistersNothing)
{
    // An empty HostQueue is invalid; without CUDA support, a CUDA host fails at run time.
    EXPECT_THROW(core.renderer_for_host_queue(HostQueue{}), std::invalid_argument);
#if !BRELLIX_TESTS_HAVE_CUDA
    HostQueue cuda;
    cuda.cuda_enabled = true;
    EXPECT_THROW(core.renderer_for_host_queue(cuda), std::runtime_error);
    EXPECT_EQ(*builds.calls, 0);
#endif
}

TEST_F(CoreContextTest, RegisterProgramKeepsTheFirstProgram)
{
    const gpu::device_set set = core.renderer_for_host_queue(host_queue(queue().handle));
    gpu::program& first = core.program_for(set);
    {
        std::unique_lock<std::mutex> held(core.mutex);
        // A second registration for the same key and context is ignored, so the first program
        // stays.
        core.register_program(held, set.key, set.context, gpu::cu_program{});
    }
    EXPECT_EQ(&core.program_for(set), &first);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(first));  // what the counting builder made
    // register_program requires the lock to be held; a lock that does not own the mutex gives
    // std::logic_error.
    std::unique_lock<std::mutex> not_held(core.mutex, std::defer_lock);
    EXPECT_THROW(core.register_program(not_held, 7, gpu::context{}, gpu::program{}), std::logic_error);
}

TEST_F(CoreContextTest, SoftwareRendererIsSetUpOnce)
{
    // The software renderer is set up once: both calls return the same set, with key 555 and one
    // build.
    gpu::device_set& first = core.software_renderer();
    gpu::device_set& second = core.software_renderer();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.key, 555);
    EXPECT_TRUE(std::holds_alternative<gpu::cl_command_queue>(first.queue));
    EXPECT_EQ(*builds.calls, 1);
    EXPECT_NO_THROW(core.program_for(first));
}

TEST_F(CoreContextTest, FailedSoftwareSetUpIsNotRepeated)
{
    CoreContext failing(generated_program_data(), clock.function(),
                        [calls = builds.calls](const gpu::device&, const gpu::context&) -> gpu::program {
                            ++*calls;
                            throw std::runtime_error("clBuildprogram failed!CL_BUILD_PROGRAM_FAILURE");
                        });
    // The build failure is thrown only once; later calls return the incomplete set without
    // retrying, and no program is registered for it.
    EXPECT_THROW(failing.software_renderer(), std::runtime_error);
    gpu::device_set& incomplete = failing.software_renderer();
    EXPECT_EQ(incomplete.key, 555);
    EXPECT_EQ(*builds.calls, 1);
    EXPECT_EQ(failure_text<std::out_of_range>([&] { failing.program_for(incomplete); }),
              "invalid unordered_map<K, T> key");
}

TEST_F(CoreContextTest, ReleaseDropsIdleEntriesOfItsKeyAndPurgeDropsAllUnheld)
{
    auto& buffers = core.resources().float4_buffer_cache;
    const auto add = [&](const std::string& name, std::int32_t users) {
        // Each entry is stamped with the current time and a keep time of 1 second.
        buffers.try_emplace(name, CacheEntry<gpu::buffer>{gpu::buffer{}, *clock.now, users, 1});
    };
    add("GPU_ID_555_FLOAT4_BUFFER_BLUR_8_8_128_1", 0);
    add("GPU_ID_555_FLOAT4_BUFFER_OUT_8_8_128_1", 1);    // held by a render
    add("GPU_ID_5555_FLOAT4_BUFFER_BLUR_8_8_128_1", 0);  // another key that starts alike
    add("GPU_ID_42_FLOAT4_BUFFER_BLUR_8_8_128_1", 0);

    // 1.9 seconds is 1 whole second, not more than the keep time, so nothing goes; at 2.1 the idle
    // 555 entry is dropped.
    clock.advance_seconds(1.9);  // idle 1 whole second: not more than the keep time
    core.release_device_resources(555);
    EXPECT_EQ(buffers.size(), 4u);
    clock.advance_seconds(0.2);
    core.release_device_resources(555);
    EXPECT_FALSE(buffers.contains("GPU_ID_555_FLOAT4_BUFFER_BLUR_8_8_128_1"));
    EXPECT_TRUE(buffers.contains("GPU_ID_555_FLOAT4_BUFFER_OUT_8_8_128_1"));
    // The 5555 entry survives, so the match includes the underscore after the key; the held entry
    // survives too.
    EXPECT_TRUE(buffers.contains("GPU_ID_5555_FLOAT4_BUFFER_BLUR_8_8_128_1"));

    add("GPU_ID_42_FLOAT4_BUFFER_OUT_8_8_128_1", 0);  // fresh, yet dropped by the purge
    // The purge drops every unheld entry of the key regardless of age, here both GPU_ID_42
    // entries, leaving the held 555 and the 5555 entries.
    core.purge_device_resources(lut_export_device_key);
    EXPECT_FALSE(buffers.contains("GPU_ID_42_FLOAT4_BUFFER_BLUR_8_8_128_1"));
    EXPECT_FALSE(buffers.contains("GPU_ID_42_FLOAT4_BUFFER_OUT_8_8_128_1"));
    EXPECT_EQ(buffers.size(), 2u);
}

TEST_F(CoreContextTest, ReleaseForUnloadDropsProgramsOwnDeviceAndEveryUnheldEntry)
{
    const gpu::device_set host = core.renderer_for_host_queue(host_queue(queue().handle));
    gpu::device_set& own = core.software_renderer();
    ASSERT_EQ(*builds.calls, 2);
    auto& buffers = core.resources().float4_buffer_cache;
    const auto add = [&](std::int64_t key, std::int32_t users) {
        buffers.try_emplace("GPU_ID_" + std::to_string(key) + "_FLOAT4_BUFFER_OUT_8_8_128_1",
                            CacheEntry<gpu::buffer>{gpu::buffer{}, *clock.now, users, 1});
    };
    add(software_device_key, 0);
    add(host.key, 0);  // fresh, of the host's device
    // Held by a render, so it must survive the unload.
    add(lut_export_device_key, 1);

    auto& api = gpu::detail::opencl_api();
    const gpu::testing::scoped_call_override count_queues(
        api.release_command_queue,
        &gpu::testing::opencl_release_counter::count<cl_command_queue, &clReleaseCommandQueue>);
    gpu::testing::opencl_release_counter::reset();
    core.release_for_unload();
    // Only the own queue is released; the host's queue belongs to its set.
    EXPECT_EQ(gpu::testing::opencl_release_counter::calls, 1);  // the own queue; the host's is the set's
    EXPECT_EQ(failure_text<std::out_of_range>([&] { core.program_for(host); }),
              "invalid unordered_map<K, T> key");
    // The own set is reset to key 0 with an empty queue.
    EXPECT_EQ(own.key, 0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(own.queue));
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_TRUE(buffers.begin()->first.starts_with("GPU_ID_42_"));  // held by a render

    // The next load renders as the first one did.
    gpu::device_set& again = core.software_renderer();
    EXPECT_EQ(again.key, software_device_key);
    EXPECT_NO_THROW(core.program_for(again));
    const gpu::device_set host_again = core.renderer_for_host_queue(host_queue(queue().handle));
    EXPECT_NO_THROW(core.program_for(host_again));
    EXPECT_EQ(*builds.calls, 4);
}

}  // namespace
}  // namespace BrellixCore::render_testing
