// One camera pack loader and the CRC-32 table shared by threads that start together.

#include <Brellix/CameraPack.h>
#include <Brellix/Crc32.h>

#include "resource_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace BrellixCore::camerapack {
namespace {

using namespace resource_bytes;

TEST(CameraPackConcurrency, ThreadsShareOneLoaderAndTheCrcTable)
{
    // Version 0, every field at its default: the checksum of 292 zero bytes, then the end chunk.
    bytes file;
    put_u32(file, 0);
    put_u32(file, 0x1452EE0Cu);
    put_u32(file, 0);
    put_u32(file, 1);
    const bytes check_value{'1', '2', '3', '4', '5', '6', '7', '8', '9'};

    const loader shared;
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                if (crc32_of(check_value) != 0xCBF43926u) ++failures;
                if (shared.parse(file).extra_b() != 2) ++failures;
            }
        });
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace BrellixCore::camerapack
