// Availability flags written and read from many threads, and purges racing with renders that
// take and release cache entries under the manager's mutex.

#include <Brellix/ResourceManager.h>

#include "registry_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace BrellixCore {
namespace {

using namespace registry_test;

// The manager uses its own clock and lists profiles 1 and 2; profile 3 is unlisted.
class ManagerThreads : public ::testing::Test {
protected:
    temp_folder root;
    std::unique_ptr<ResourceManager> manager;

    void SetUp() override
    {
        const fs::path resources = root.path() / "Sebrant" / "ResourcesBRELLIX";
        write_text(resources / "pvCamList_v1.xml",
                   camera_list(pv_profile("1", "0", "a", "t") + pv_profile("2", "0", "b", "t")));
        write_text(resources / "tyCamList_v1.xml", "<manufacturers/>");
        const stdout_capture quiet;
        manager = std::make_unique<ResourceManager>(root.path());
    }
};

// Four threads toggle the flags of profiles 1 and 2 and read profiles 1 to 3, where 3 has no flag.
// After all have finished, a last write must read back, and the unlisted id must stay false.
TEST_F(ManagerThreads, AvailabilityFlagsAreWrittenAndReadWithoutALock)
{
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 2000; ++i) {
                manager->set_profile_available(static_cast<std::uint32_t>(1 + (i + t) % 2), (i & 1) == 0);
                (void)manager->profile_available(static_cast<std::uint32_t>(1 + i % 3));
            }
        });
    // Destroying a jthread joins it, so the checks below run only after every writer has finished.
    threads.clear();
    manager->set_profile_available(2, true);
    EXPECT_TRUE(manager->profile_available(2));
    EXPECT_FALSE(manager->profile_available(3));
}

TEST_F(ManagerThreads, PurgesNeverDropAnEntryARenderHolds)
{
    // Each "render" inserts or finds its entry, takes a use, checks it, and releases it, under the
    // mutex as the render pipeline does; purges run all the while from another thread.
    std::atomic<bool> lost{false};
    std::vector<std::jthread> renders;
    for (int t = 0; t < 3; ++t)
        renders.emplace_back([this, t, &lost] {
            // Each render uses its own key, so a thread only ever checks the entry it took itself.
            const std::string name = gpu_cache_prefix(555) + "_FLOAT4_BUFFER_" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                CacheEntry<gpu::buffer>* held;
                {
                    const std::lock_guard<std::mutex> lock(manager->mutex);
                    // Finding or inserting and taking the use happen under one lock; a purge in
                    // between could erase the new entry while it still has no users.
                    held = &find_or_insert(
                        manager->float4_buffer_cache, name, gpu_resource_ttl, [] { return gpu::buffer{}; },
                        "Failed to insert");
                    take_use(*held);
                }
                // Holding the use outside the lock gives the purger room to run while the entry is
                // in use.
                std::this_thread::yield();
                {
                    const std::lock_guard<std::mutex> lock(manager->mutex);
                    const auto found = manager->float4_buffer_cache.find(name);
                    // A held entry that was erased, or replaced by another at a new address, marks
                    // the test as failed.
                    if (found == manager->float4_buffer_cache.end() || &found->second != held) lost = true;
                    release_use(*held, manager->now());
                }
            }
        });
    std::jthread purger([this] {
        // Alternates idle and not-idle purges, so both paths race with the renders.
        for (int i = 0; i < 500; ++i) manager->purge_gpu_caches(555, i % 2 == 0);
    });
    // The renders are joined first, so every use is released before the final purge.
    renders.clear();
    purger.join();
    EXPECT_FALSE(lost);
    // With every use released, a not-idle purge must empty the cache.
    manager->purge_gpu_caches(555, false);
    EXPECT_TRUE(manager->float4_buffer_cache.empty());
}

}  // namespace
}  // namespace BrellixCore
