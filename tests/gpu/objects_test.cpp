// Devices, contexts and queues: error names, ownership and releases, device selection.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gpu_test_helpers.h"
#include <gpu/gpu.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using detail::cuda_api;
using detail::opencl_api;
using testing::opencl_env;
using testing::runtime_error_of;
using testing::scoped_call_override;
using testing::stdout_of;

TEST(ClErrorName, NamesTheOpenCL10CodesAndNothingElse)
{
    // Named codes map to their CL_ names. Among the tested gaps, -13, -15 and -29 give empty text.
    // -64, 1 and INT32_MIN lie outside the table and give "Unspecified Error".
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "CL_SUCCESS"},
        {-1, "CL_DEVICE_NOT_FOUND"},
        {-11, "CL_BUILD_PROGRAM_FAILURE"},
        {-12, "CL_MAP_FAILURE"},
        {-13, ""},
        {-15, ""},
        {-29, ""},
        {-30, "CL_INVALID_VALUE"},
        {-46, "CL_INVALID_KERNEL_NAME"},
        {-63, "CL_INVALID_GLOBAL_WORK_SIZE"},
        {-64, "Unspecified Error"},
        {1, "Unspecified Error"},
        {INT32_MIN, "Unspecified Error"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(cl_error_name(code), name) << code;
}

TEST(GpuUnions, DefaultConstructedHoldNone)
{
    // Index 0 is the empty alternative of each variant. A default device_set has key 0 and an
    // empty queue.
    EXPECT_EQ(device().index(), 0u);
    EXPECT_EQ(context().index(), 0u);
    EXPECT_EQ(command_queue().index(), 0u);
    const device_set set;
    EXPECT_EQ(set.key, 0);
    EXPECT_EQ(set.queue.index(), 0u);
}

TEST(GpuUnions, MismatchedBackendsThrowBadVariantAccess)
{
    // These functions take fixed alternatives out of the variants, so an empty variant, or one
    // from the other backend, throws bad_variant_access.
    EXPECT_THROW(create_context(device()), std::bad_variant_access);
    const device cl{std::in_place_type<cl_device>, nullptr, false};
    // The device is OpenCL but the context is CUDA, so the mismatch alone causes the throw.
    EXPECT_THROW(create_command_queue(cl, context(std::in_place_type<cu_context>)), std::bad_variant_access);
    EXPECT_THROW(create_command_queue(device(), context()), std::bad_variant_access);
    EXPECT_THROW(device_name(device()), std::bad_variant_access);
}

TEST(DefaultDevice, IsThePoclCpuDeviceAfterTheCudaAttemptFails)
{
    int count = 0;
    const int code = cuda_api().get_device_count(&count);
    if (code == 0 && count > 0) GTEST_SKIP() << "this machine has a CUDA device";
    // Clears the error left by the count query, so the calls below start clean.
    cuda_api().get_last_error();
    if (BRELLIX_TESTS_HAVE_CUDA) {  // the static runtime's own answer: no driver, or no device
        constexpr int insufficient_driver = 35, no_device = 100;
        EXPECT_TRUE(code == insufficient_driver || code == no_device) << detail::cuda_error_text(code);
    }
    // The CUDA choice fails with the count query's own code, appended as text.
    EXPECT_EQ(runtime_error_of([] { default_device<cuda>(); }),
              "Failed to get number of CUDA GPU devices! " + detail::cuda_error_text(code));

    // With no CUDA device, the default falls back to an OpenCL device. That device is owned rather
    // than borrowed, and it is a CPU device.
    const device chosen = default_device();
    ASSERT_TRUE(std::holds_alternative<cl_device>(chosen));
    EXPECT_FALSE(std::get<cl_device>(chosen).borrowed);
    cl_device_type type = 0;
    ASSERT_EQ(clGetDeviceInfo(std::get<cl_device>(chosen).id, CL_DEVICE_TYPE, sizeof type, &type, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(type, static_cast<cl_device_type>(CL_DEVICE_TYPE_CPU));
    EXPECT_FALSE(device_name(chosen).empty());
}

// ---------------------------------------------------------------- CUDA choice over a fake runtime

struct fake_cuda_devices {
    // Static, because the overrides take plain function pointers that cannot carry state. Tests
    // set these through CudaChoice::use.
    static inline std::vector<detail::cuda_device_properties> devices;
    static inline std::vector<bool> unreadable;
    static int count(int* n)
    {
        *n = static_cast<int>(devices.size());
        return 0;
    }
    // Returns 1 for ordinals marked unreadable. The index is not bounds checked, so unreadable
    // must be at least as long as devices.
    static int properties(detail::cuda_device_properties* out, int ordinal)
    {
        if (unreadable[static_cast<std::size_t>(ordinal)]) return 1;
        *out = devices[static_cast<std::size_t>(ordinal)];
        return 0;
    }
};

// Sets only the fields the choice reads, with the fixed name "fake". The compute mode defaults to
// 0.
detail::cuda_device_properties cuda_props(int major, int minor, int multiprocessors, int clock_khz,
                                          int mode = 0)
{
    detail::cuda_device_properties p;
    p.name = "fake";
    p.major = major;
    p.minor = minor;
    p.multiprocessor_count = multiprocessors;
    p.clock_rate_khz = clock_khz;
    p.compute_mode = mode;
    return p;
}

// Each member is built from one cuda_api entry and a fake function, so default_device<cuda> reads
// the fake devices below.
class CudaChoice : public ::testing::Test {
protected:
    scoped_call_override<decltype(detail::cuda_calls::get_device_count)> count_{cuda_api().get_device_count,
                                                                                &fake_cuda_devices::count};
    scoped_call_override<decltype(detail::cuda_calls::get_device_properties)> props_{
        cuda_api().get_device_properties, &fake_cuda_devices::properties};

    static void use(std::vector<detail::cuda_device_properties> devices, std::vector<bool> unreadable = {})
    {
        // Pads unreadable with false, up to the number of devices, so that properties can index it
        // by any ordinal.
        unreadable.resize(devices.size(), false);
        fake_cuda_devices::devices = std::move(devices);
        fake_cuda_devices::unreadable = std::move(unreadable);
    }
};

TEST_F(CudaChoice, HighestScoreWinsAndTheLowerOrdinalAmongEquals)
{
    // Devices 1 and 2 tie with 20 multiprocessors; the lower ordinal, 1, wins. Device 0 has only
    // 10, so it loses.
    use({cuda_props(8, 6, 10, 1000), cuda_props(8, 6, 20, 1000), cuda_props(8, 6, 20, 1000)});
    EXPECT_EQ(default_device<cuda>().ordinal, 1);
    use({cuda_props(7, 5, 10, 1000), cuda_props(8, 0, 10, 1000)});  // 64 cores each: equal
    EXPECT_EQ(default_device<cuda>().ordinal, 0);
}

TEST_F(CudaChoice, SkipsProhibitedTooOldAndUnreadableDevices)
{
    // Device 0 has compute mode 2, device 1 is SM 7.0, and device 2 cannot be read. All three are
    // passed over, so device 3 wins despite 1 multiprocessor at 1 kHz.
    use({cuda_props(8, 6, 80, 2000, 2), cuda_props(7, 0, 80, 2000), cuda_props(8, 6, 80, 2000),
         cuda_props(8, 0, 1, 1)},
        {false, false, true, false});
    std::string chosen_log;
    const std::string out = stdout_of([&] { EXPECT_EQ(default_device<cuda>().ordinal, 3); });
    // Only the unreadable device prints a line; the other skipped devices are passed over
    // silently.
    EXPECT_EQ(out, "[WRN] default_device<cuda>: Failed to get properties for CUDA device 2\n");

    // A 7.0 device and an 8.6 device with zero multiprocessors leave nothing to choose, which
    // gives the 3.0 message.
    use({cuda_props(7, 0, 80, 2000), cuda_props(8, 6, 0, 2000)});
    EXPECT_EQ(runtime_error_of([] { default_device<cuda>(); }),
              "No devices supporting CUDA 3.0 or up found!");
    use({});
    // An empty device list has its own message, distinct from the case where every device is
    // filtered out.
    EXPECT_EQ(runtime_error_of([] { default_device<cuda>(); }), "No devices supporting CUDA!");
}

TEST_F(CudaChoice, LaterArchitecturesCount128CoresWithANote)
{
    // The score is cores per SM, times multiprocessors, times clock. Here 128 x 10 = 1280 beats
    // 128 x 9 = 1152 at the same 1000 kHz clock.
    use({cuda_props(8, 9, 10, 1000), cuda_props(8, 6, 9, 1000)});  // 1280 x 1000 beats 1152 x 1000
    const std::string out = stdout_of([] { EXPECT_EQ(default_device<cuda>().ordinal, 0); });
    // The note is printed once, for SM 8.9 only; SM 8.6 prints nothing.
    EXPECT_EQ(out, "MapSMtoCores for SM 8.9 is undefined.  Default to use 128 Cores/SM\n");
    // Fixed entries of the mapping: SM 3.0 is 192, 7.5 is 64 and 8.7 is 128.
    EXPECT_EQ(MapSMtoCores(3, 0), 192);
    EXPECT_EQ(MapSMtoCores(7, 5), 64);
    EXPECT_EQ(MapSMtoCores(8, 7), 128);
}

// ---------------------------------------------------------------- OpenCL choice over a fake runtime

struct fake_cl_device {
    // Global memory size, the image support flag, the vendor text and the maximum clock. These are
    // the only values that info answers.
    cl_ulong memory;
    cl_bool images;
    std::string vendor;
    cl_uint clock;
};

struct fake_opencl {
    static inline std::vector<fake_cl_device> devices;  // one platform, all CPU devices
    // The ids are made-up pointer values that are never dereferenced. index_of undoes the mapping:
    // for i = 2, id_of gives 0x1020, and (0x1020 - 0x1000) / 0x10 = 2.
    static cl_device_id id_of(std::size_t i) { return reinterpret_cast<cl_device_id>(0x1000 + 0x10 * i); }
    static std::size_t index_of(cl_device_id id)
    {
        return (reinterpret_cast<std::uintptr_t>(id) - 0x1000) / 0x10;
    }

    // Follows the usual two-call pattern: it reports a count of 1, and fills the id only when
    // there is room.
    static cl_int platforms(cl_uint n, cl_platform_id* ids, cl_uint* count)
    {
        if (count) *count = 1;
        if (n >= 1 && ids) ids[0] = reinterpret_cast<cl_platform_id>(0x42);
        return CL_SUCCESS;
    }
    static cl_int device_ids(cl_platform_id, cl_device_type type, cl_uint n, cl_device_id* ids,
                             cl_uint* count)
    {
        // Only a CPU query finds devices; any other type gets CL_DEVICE_NOT_FOUND.
        if (type != CL_DEVICE_TYPE_CPU) return CL_DEVICE_NOT_FOUND;
        if (count) *count = static_cast<cl_uint>(devices.size());
        // Writes no more than n ids, even when more fake devices exist.
        for (cl_uint i = 0; ids && i < n && i < devices.size(); ++i) ids[i] = id_of(i);
        return CL_SUCCESS;
    }
    static cl_int info(cl_device_id id, cl_device_info what, std::size_t size, void* value, std::size_t*)
    {
        const fake_cl_device& d = devices[index_of(id)];
        switch (what) {
            case CL_DEVICE_GLOBAL_MEM_SIZE:
                std::memcpy(value, &d.memory, sizeof d.memory);
                return CL_SUCCESS;
            case CL_DEVICE_IMAGE_SUPPORT:
                std::memcpy(value, &d.images, sizeof d.images);
                return CL_SUCCESS;
            case CL_DEVICE_MAX_CLOCK_FREQUENCY:
                std::memcpy(value, &d.clock, sizeof d.clock);
                return CL_SUCCESS;
            case CL_DEVICE_VENDOR:
                // The text plus its terminator must fit. A 1023-character vendor passes and a
                // 1024-character one fails, so the caller's buffer holds 1024 bytes.
                if (d.vendor.size() + 1 > size) return CL_INVALID_VALUE;
                std::memcpy(value, d.vendor.c_str(), d.vendor.size() + 1);
                return CL_SUCCESS;
            default:
                // Any query not listed above fails, so the choice must depend on these four values
                // alone.
                return CL_INVALID_VALUE;
        }
    }
    // Fake ids must never reach the real release call, so this always reports success.
    static cl_int release(cl_device_id) { return CL_SUCCESS; }
};

class OpenCLChoice : public ::testing::Test {
protected:
    scoped_call_override<decltype(detail::opencl_calls::get_platform_ids)> platforms_{
        opencl_api().get_platform_ids, &fake_opencl::platforms};
    scoped_call_override<decltype(detail::opencl_calls::get_device_ids)> ids_{opencl_api().get_device_ids,
                                                                              &fake_opencl::device_ids};
    scoped_call_override<decltype(detail::opencl_calls::get_device_info)> info_{opencl_api().get_device_info,
                                                                                &fake_opencl::info};
    scoped_call_override<decltype(detail::opencl_calls::release_device)> release_{opencl_api().release_device,
                                                                                  &fake_opencl::release};

    // Installs the device list, then maps the chosen id back to its position in that list.
    static std::size_t chosen(std::vector<fake_cl_device> devices)
    {
        fake_opencl::devices = std::move(devices);
        return fake_opencl::index_of(default_device<opencl>().id);
    }
};

TEST_F(OpenCLChoice, IntelTimesTenThenMemoryBreakTies)
{
    // The vendor text containing INTEL has its clock scaled by ten, so 1100 becomes 11000 and
    // beats 2500.
    EXPECT_EQ(chosen({{1, CL_TRUE, "Other", 2500}, {1, CL_TRUE, "GenuineINTEL corp", 1100}}), 1u);
    // With equal clocks, more memory wins: 200 beats 150 and 100.
    EXPECT_EQ(chosen({{100, CL_TRUE, "a", 2000}, {200, CL_TRUE, "b", 2000}, {150, CL_TRUE, "c", 2000}}), 1u);
    // On a full tie, the first device is kept.
    EXPECT_EQ(chosen({{100, CL_TRUE, "a", 2000}, {100, CL_TRUE, "b", 2000}}), 0u);
}

TEST_F(OpenCLChoice, DevicesWithoutImagesAreNeverChosen)
{
    // A device without image support is dropped even with a clock of 9000 and an Intel vendor.
    EXPECT_EQ(chosen({{1, CL_FALSE, "intel", 9000}, {1, CL_TRUE, "x", 100}}), 1u);
    EXPECT_EQ(runtime_error_of([] { chosen({{1, CL_FALSE, "x", 100}}); }), "No devices supporting OpenCL!");
    // Dropping every device, or having none at all, gives the same message.
    EXPECT_EQ(runtime_error_of([] { chosen({}); }), "No devices supporting OpenCL!");
}

TEST_F(OpenCLChoice, AVendorTextTooLongFailsTheQuery)
{
    EXPECT_EQ(runtime_error_of([] {
                  chosen({{1, CL_TRUE, std::string(1024, 'v'), 100}});
              }),
              "Failed to retrieve device info for OpenCL GPU device! CL_INVALID_VALUE");
    // One character shorter fits the buffer, and the device is chosen.
    EXPECT_EQ(chosen({{1, CL_TRUE, std::string(1023, 'v'), 100}}), 0u);
}

TEST(DeviceName, EmptyNameAndFailuresReportTheCode)
{
    const device dev = default_device<opencl>();
    // This name query reports a size of 1 and writes only a terminator, so the name comes back
    // empty rather than failing.
    scoped_call_override<decltype(detail::opencl_calls::get_device_info)> size_one(
        opencl_api().get_device_info,
        [](cl_device_id, cl_device_info, std::size_t size, void* value, std::size_t* out) {
            if (out) *out = 1;
            if (value && size >= 1) static_cast<char*>(value)[0] = '\0';
            return CL_SUCCESS;
        });
    EXPECT_EQ(device_name(dev), "");
    const device cu{std::in_place_type<cu_device>, 0, false};
    scoped_call_override<decltype(detail::cuda_calls::get_device_properties)> failing(
        cuda_api().get_device_properties, [](detail::cuda_device_properties*, int) { return 100; });
    EXPECT_EQ(runtime_error_of([&] { device_name(cu); }), "Failed to retrieve CUDA device properties: 100");
}

// ---------------------------------------------------------------- ownership on PoCL

struct release_counts {
    // Counters of release calls. They are reset in Ownership::SetUp because static values persist
    // from one test to the next.
    static inline int context = 0, queue = 0, device = 0;
    static inline cl_int queue_result = CL_SUCCESS;
    // Counts the call, then forwards it to the real OpenCL release, so nothing leaks.
    static cl_int release_context(::cl_context c)
    {
        ++context;
        return clReleaseContext(c);
    }
    static cl_int release_queue(::cl_command_queue q)
    {
        ++queue;
        const cl_int real = clReleaseCommandQueue(q);
        // The real release always happens; a test can then make it report queue_result instead of
        // the real result.
        return queue_result == CL_SUCCESS ? real : queue_result;
    }
    static cl_int release_device(cl_device_id d)
    {
        ++device;
        return clReleaseDevice(d);
    }
};

class Ownership : public ::testing::Test {
protected:
    void SetUp() override
    {
        release_counts::context = release_counts::queue = release_counts::device = 0;
        release_counts::queue_result = CL_SUCCESS;
    }
    scoped_call_override<decltype(detail::opencl_calls::release_context)> c_{
        opencl_api().release_context, &release_counts::release_context};
    scoped_call_override<decltype(detail::opencl_calls::release_command_queue)> q_{
        opencl_api().release_command_queue, &release_counts::release_queue};
    scoped_call_override<decltype(detail::opencl_calls::release_device)> d_{opencl_api().release_device,
                                                                            &release_counts::release_device};
};

TEST_F(Ownership, HostQueueWrappersRetainAndReleaseBalancedAndNeverReleaseTheDevice)
{
    auto& env = opencl_env();
    ::cl_command_queue host = clCreateCommandQueue(env.cl_ctx().handle, env.cl_dev().id, 0, nullptr);
    ASSERT_NE(host, nullptr);
    {
        // Each wrapper is built from the host's queue: the device comes out borrowed, and the
        // context is found from the queue.
        device_set set;
        set.device = cl_device(host);
        set.context = cl_context(host);
        set.queue = cl_command_queue(host);
        EXPECT_TRUE(std::get<cl_device>(set.device).borrowed);
        EXPECT_EQ(std::get<cl_context>(set.context).handle, env.cl_ctx().handle);
        EXPECT_EQ(std::get<cl_command_queue>(set.queue).handle, host);
    }
    // Leaving the scope releases the queue and context once each. The borrowed device is never
    // released.
    EXPECT_EQ(release_counts::queue, 1);
    EXPECT_EQ(release_counts::context, 1);
    EXPECT_EQ(release_counts::device, 0);
    cl_uint references = 0;
    ASSERT_EQ(clGetCommandQueueInfo(host, CL_QUEUE_REFERENCE_COUNT, sizeof references, &references, nullptr),
              CL_SUCCESS);
    // The reference count is back to the host's single reference, so the wrappers retained exactly
    // what they released.
    EXPECT_EQ(references, 1u);
    // Drops the host's own reference, which the wrappers left in place.
    clReleaseCommandQueue(host);
}

TEST_F(Ownership, WrappingAnInvalidHostQueueThrowsTheQueryError)
{
    // A null queue makes the context and device queries fail, and each message carries the query's
    // error name.
    EXPECT_EQ(runtime_error_of([] { const cl_context c(static_cast<::cl_command_queue>(nullptr)); }),
              "Failed to retrieve context! Err:CL_INVALID_COMMAND_QUEUE");
    EXPECT_EQ(runtime_error_of([] { const cl_device d(static_cast<::cl_command_queue>(nullptr)); }),
              "Failed to retrieve the device of the command queue! Err:CL_INVALID_COMMAND_QUEUE");
    // The device is found but cannot be retained; nothing is released for it afterwards.
    scoped_call_override<decltype(detail::opencl_calls::retain_device)> failing(
        opencl_api().retain_device, [](cl_device_id) { return CL_INVALID_DEVICE; });
    EXPECT_EQ(runtime_error_of([] { const cl_device d(opencl_env().cl_queue().handle); }),
              "Failed to retain OpenCL device! CL_INVALID_DEVICE.");
    EXPECT_EQ(release_counts::device, 0);
}

TEST_F(Ownership, FailedQueueReleaseLogsOneLineAndTheRestIsStillReleased)
{
    std::string out = stdout_of([] {
        device_set set;
        set.device = default_device<opencl>();
        set.context = create_context(set.device);
        set.queue = create_command_queue(set.device, set.context);
        // The failure is forced after the objects exist, so it only affects the release of set at
        // the end of the scope.
        release_counts::queue_result = CL_INVALID_COMMAND_QUEUE;
    });
    EXPECT_EQ(out, "[ERR] cl_command_queue: Failed to release command queue! CL_INVALID_COMMAND_QUEUE.\n");
    // The failed queue release does not stop the context and the owned device from being released
    // once each.
    EXPECT_EQ(release_counts::queue, 1);
    EXPECT_EQ(release_counts::context, 1);
    EXPECT_EQ(release_counts::device, 1);
}

TEST_F(Ownership, MovesLeaveEmptySourcesAndSelfMoveReleasesNothing)
{
    context a = create_context(default_device<opencl>());
    release_counts::device = 0;
    context b = std::move(a);
    // After the move, the source still holds the cl_context alternative, index 2, but with a null
    // handle.
    EXPECT_EQ(a.index(), 2u);
    EXPECT_EQ(std::get<cl_context>(a).handle, nullptr);
    auto& same = b;
    // Moving a context into itself keeps the handle and releases nothing.
    b = std::move(same);
    EXPECT_NE(std::get<cl_context>(b).handle, nullptr);
    EXPECT_EQ(release_counts::context, 0);
    b = create_context(default_device<opencl>());  // releases the old context once
    EXPECT_EQ(release_counts::context, 1);
    {
        // Destroying a moved-from context adds no release: the count stays at 1.
        const context moved_from = std::move(a);
    }
    EXPECT_EQ(release_counts::context, 1);

    device cu{std::in_place_type<cu_device>, 3, false};
    const device taken = std::move(cu);
    // A moved-from cu_device keeps its alternative, but its ordinal becomes -1.
    EXPECT_EQ(std::get<cu_device>(cu).ordinal, -1);
    EXPECT_EQ(std::get<cu_device>(taken).ordinal, 3);
}

// ---------------------------------------------------------------- CUDA objects over a fake runtime

struct fake_streams {
    // Counts stream destroys and error clears. destroy_result chooses the code that the destroy
    // call returns.
    static inline int destroyed = 0, cleared = 0;
    static inline int destroy_result = 0;
    static int destroy(CUstream_st*)
    {
        ++destroyed;
        return destroy_result;
    }
    // Hands out a fixed pointer, which is never dereferenced, in place of a real stream.
    static int create(CUstream_st** s)
    {
        *s = reinterpret_cast<CUstream_st*>(0x5000);
        return 0;
    }
    static int clear()
    {
        ++cleared;
        return 0;
    }
};

TEST(CudaObjects, QueuesDestroyOnlyOwnedStreamsAndLogFailures)
{
    fake_streams::destroyed = fake_streams::cleared = 0;
    fake_streams::destroy_result = 0;
    scoped_call_override<decltype(detail::cuda_calls::stream_destroy)> destroy(cuda_api().stream_destroy,
                                                                               &fake_streams::destroy);
    scoped_call_override<decltype(detail::cuda_calls::stream_create)> create(cuda_api().stream_create,
                                                                             &fake_streams::create);
    scoped_call_override<decltype(detail::cuda_calls::get_last_error)> clear(cuda_api().get_last_error,
                                                                             &fake_streams::clear);
    // set_device and free succeed, so create_context gets past both of its steps.
    scoped_call_override<decltype(detail::cuda_calls::set_device)> set(cuda_api().set_device,
                                                                       [](int) { return 0; });
    scoped_call_override<decltype(detail::cuda_calls::free)> free(cuda_api().free, [](void*) { return 0; });

    const device dev{std::in_place_type<cu_device>, 0, false};
    {
        // A queue from create_command_queue is borrowed and uses the null stream, so there is
        // nothing to destroy.
        const command_queue q = create_command_queue(dev, create_context(dev));
        EXPECT_TRUE(std::get<cu_command_queue>(q).borrowed);
        EXPECT_EQ(std::get<cu_command_queue>(q).stream, nullptr);
        // Wrapping a stream supplied by the host is also borrowed.
        const cu_command_queue host(reinterpret_cast<CUstream_st*>(0x77));
    }
    // Neither the borrowed queue nor the host-wrapped queue destroyed a stream.
    EXPECT_EQ(fake_streams::destroyed, 0);

    // Every destroy from here on reports 400.
    fake_streams::destroy_result = 400;
    const std::string out = stdout_of([] {
        cu_command_queue owned;
        // A default-constructed queue owns its stream, so it must destroy that stream.
        EXPECT_FALSE(owned.borrowed);
        owned = cu_command_queue(nullptr);  // destroys the owned stream first
        EXPECT_EQ(owned.stream, nullptr);
    });
    EXPECT_EQ(fake_streams::destroyed, 1);
    // The failure is cleared exactly once, so a later call does not see it as its own error.
    EXPECT_EQ(fake_streams::cleared, 1);
    EXPECT_EQ(out, "[ERR] cu_command_queue: Failed to destroy command queue! " +
                       detail::cuda_error_text(400) + "\n");
}

TEST(CudaObjects, CurrentDeviceChecksTheRuntimeResult)
{
    {
        // current reads the runtime's device and returns it as borrowed, so it is never released.
        scoped_call_override<decltype(detail::cuda_calls::get_device)> ok(cuda_api().get_device, [](int* o) {
            *o = 2;
            return 0;
        });
        const cu_device current = cu_device::current();
        EXPECT_EQ(current.ordinal, 2);
        EXPECT_TRUE(current.borrowed);
    }
    scoped_call_override<decltype(detail::cuda_calls::get_device)> failing(cuda_api().get_device,
                                                                           [](int*) { return 35; });
    // A failure reports the code's error text after a fixed prefix.
    EXPECT_EQ(runtime_error_of([] { cu_device::current(); }),
              "Failed to get the current CUDA device! " + detail::cuda_error_text(35));
}

TEST(CudaObjects, ContextCreationReportsEachFailingStepAndClearsIt)
{
    // Static, because the capture-free lambda below must convert to a plain function pointer and
    // so cannot capture it.
    static int cleared = 0;
    cleared = 0;
    scoped_call_override<decltype(detail::cuda_calls::get_last_error)> clear(cuda_api().get_last_error, [] {
        ++cleared;
        return 0;
    });
    const device dev{std::in_place_type<cu_device>, 1, false};
    scoped_call_override<decltype(detail::cuda_calls::set_device)> set(cuda_api().set_device,
                                                                       [](int) { return 101; });
    // Setting the device is the first step; when it fails with 101, the message names that step.
    EXPECT_EQ(runtime_error_of([&] { create_context(dev); }),
              "Failed to set device! " + detail::cuda_error_text(101));
    scoped_call_override<decltype(detail::cuda_calls::set_device)> set_ok(cuda_api().set_device,
                                                                          [](int) { return 0; });
    // The forced context initialization fails, after set_device has succeeded.
    scoped_call_override<decltype(detail::cuda_calls::free)> free(cuda_api().free, [](void*) { return 35; });
    EXPECT_EQ(runtime_error_of([&] { create_context(dev); }),
              "Failed to force lazy context initialization! " + detail::cuda_error_text(35));
    EXPECT_EQ(cleared, 2);  // a later launch must not report these as its own
}

}  // namespace
}  // namespace BrellixCore::gpu
