// Renders share kernel objects: 8 threads launch the same kernel object 1,000 times each with
// their own buffers and sizes, and every result is that thread's own.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gpu/gpu.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using testing::OpenCLTest;

TEST_F(OpenCLTest, ConcurrentLaunchesOfOneKernelObjectKeepTheirOwnArguments)
{
    constexpr int threads = 8;
    constexpr int launches = 1000;
    constexpr std::uint64_t pitch = 16, height = 2;
    // All threads hold the same kernel object, so any argument state that one launch sets and
    // another thread overwrites would show up as wrong pixels.
    const cl_kernel& copy = kernel("copy");  // one shared kernel object
    std::atomic<int> wrong{0};

    auto worker = [&](int id) {
        std::vector<cl_float4> source(pitch * height), result(pitch * height);
        // Every pixel starts at -1; any pixel the launch should not write must still hold this
        // value after the launch.
        const std::vector<cl_float4> cleared(pitch * height, testing::pixel(-1, -1, -1, -1));
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = testing::pixel(static_cast<float>(id), static_cast<float>(i), 0.5f, 1.0f);
        cl_buffer src(context(), pitch, height), dst(context(), pitch, height);
        write(queue(), src, source.data());
        for (int n = 0; n < launches; ++n) {
            // width cycles through 1..pitch. For id 3 and n 14, (14+3)%16 = 1, so width is 2.
            // Threads with different ids use different widths for the same n.
            const std::uint64_t width = 1 + static_cast<std::uint64_t>(n + id) % pitch;  // differs per launch
            // The destination is reset before each launch, so pixels left by an earlier, wider
            // launch count as errors.
            write(queue(), dst, cleared.data());
            execute(queue(), copy, width, height, src, dst, width, height, pitch, pitch, false);
            read(queue(), dst, result.data());
            for (std::uint64_t y = 0; y < height; ++y)
                for (std::uint64_t x = 0; x < pitch; ++x) {
                    // Columns below width must match the source; columns from width up to pitch
                    // must still hold the cleared value.
                    const cl_float4& expected = x < width ? source[y * pitch + x] : cleared[0];
                    // Compares bits, not float values. The counter is atomic because all eight
                    // threads add to it.
                    if (!testing::same_bits(result[y * pitch + x], expected)) ++wrong;
                }
        }
    };
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id) pool.emplace_back(worker, id);
    for (std::thread& t : pool) t.join();
    // Covers every pixel of all 8 x 1000 launches.
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace BrellixCore::gpu
