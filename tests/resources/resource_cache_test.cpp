// Cache entries and their purge: uses, keep times, device keys, with a clock the tests set.

#include <Brellix/CacheEntry.h>
#include <Brellix/ResourceManager.h>

#include "registry_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace BrellixCore {
namespace {

// Nanoseconds per second: the clock the tests set counts in nanoseconds, so keep times in seconds
// and idle spans below are written as multiples of this.
constexpr std::int64_t second = 1'000'000'000;

// A stand-in for a GPU object: counts how often a held value is released.
struct counted_value {
    // The fixture hands every value the same counter, so one integer counts every release in a
    // test.
    std::shared_ptr<int> releases;
    explicit counted_value(std::shared_ptr<int> counter) : releases(std::move(counter)) {}
    // A defaulted move empties the source's shared_ptr, so a moved-from shell holds no counter and
    // only the last owner counts a release; without this, the temporary moved into the cache would
    // count one release too many.
    counted_value(counted_value&& other) noexcept = default;
    counted_value& operator=(counted_value&&) = delete;
    // Runs for moved-from shells too; the null check below keeps them from counting.
    ~counted_value()
    {
        if (releases) ++*releases;
    }
};

// Each test sets `now` before a purge; the clock lambda reads it at every call, so time moves
// between purges without building a new clock.
class CachePurge : public ::testing::Test {
protected:
    std::int64_t now = 0;
    steady_clock_function clock = [this] {
        return now;
    };
    std::shared_ptr<int> releases = std::make_shared<int>(0);
    ResourceCache<std::string, counted_value> cache;

    // Adds an entry with a fresh counted value and returns a reference into the cache. The
    // aggregate's order is value, last_used, users, ttl. try_emplace leaves an existing key
    // untouched, so a duplicate key fails the EXPECT instead of passing silently.
    CacheEntry<counted_value>& insert(const std::string& key, std::int32_t ttl, std::int64_t last_used,
                                      std::int32_t users)
    {
        auto [it, inserted] =
            cache.try_emplace(key, CacheEntry<counted_value>{counted_value(releases), last_used, users, ttl});
        EXPECT_TRUE(inserted);
        return it->second;
    }
};

// One user marks the entry as held: neither a not-idle purge nor an idle purge 1000 s later may
// erase it, and nothing is released.
TEST_F(CachePurge, EntryInUseSurvivesEveryPurge)
{
    insert("GPU_ID_4_EXP_1", 1, 0, 1);
    now = 1000 * second;
    evict_cache_entries(cache, gpu_cache_prefix(4), false, clock);
    evict_cache_entries(cache, gpu_cache_prefix(4), true, clock);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(*releases, 0);
}

// Idle time is truncated to whole seconds and the entry goes once that count exceeds its keep
// time. For ttl 1: 1.9 s gives 1 and stays, 2 s minus 1 ns gives 1 and stays, 2 s gives 2 and
// goes. For ttl 60 the edge is 61 s, and ttl 0 keeps an entry idle for under one second.
TEST_F(CachePurge, IdleTimeIsCountedInWholeSecondsAgainstTheKeepTime)
{
    struct idle_case {
        std::int32_t ttl;
        std::int64_t idle_ns;
        bool erased;
    };
    for (const idle_case c :
         {idle_case{1, 1'900'000'000, false}, idle_case{1, 2 * second, true},
          idle_case{1, 2 * second - 1, false}, idle_case{60, 61 * second - 1, false},
          idle_case{60, 61 * second, true}, idle_case{0, 999'999'999, false}, idle_case{0, second, true}}) {
        // Each case starts from an empty cache at the same moment, with an unused entry last used
        // exactly idle_ns earlier.
        cache.clear();
        now = 5000 * second;
        insert("GPU_ID_1_TEMP_", c.ttl, now - c.idle_ns, 0);
        evict_cache_entries(cache, gpu_cache_prefix(1), true, clock);
        EXPECT_EQ(cache.empty(), c.erased) << "ttl " << c.ttl << " idle " << c.idle_ns;
    }
}

// "GPU_ID_42_" also begins with "GPU_ID_4", so the device prefix must not match it; only device
// 4's entry goes, giving exactly one release.
TEST_F(CachePurge, PatternSeparatesDeviceFourFromDeviceFortyTwo)
{
    insert("GPU_ID_42_PVLUT_1_2", 1, 0, 0);
    insert("GPU_ID_4_PVLUT_1_2", 1, 0, 0);
    now = 10 * second;
    evict_cache_entries(cache, gpu_cache_prefix(4), true, clock);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("GPU_ID_42_PVLUT_1_2"));
    EXPECT_EQ(*releases, 1);
}

// A not-idle purge ignores age and keep time: A and B, released this very moment with keep times
// of 1 s and 60 s, both go. C, with two users, stays, and D of device 555 stays although it has
// been idle for 100 s.
TEST_F(CachePurge, NotIdleOnlyDropsEveryUnusedEntryOfTheDeviceAtOnce)
{
    now = 100 * second;
    insert("GPU_ID_42_A", 1, now, 0);  // released this very moment
    insert("GPU_ID_42_B", 60, now, 0);
    insert("GPU_ID_42_C", 1, now, 2);
    insert("GPU_ID_555_D", 1, 0, 0);
    evict_cache_entries(cache, gpu_cache_prefix(42), false, clock);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.contains("GPU_ID_42_C"));
    EXPECT_TRUE(cache.contains("GPU_ID_555_D"));
    EXPECT_EQ(*releases, 2);
}

// last_used 0 means the entry was never released, so its idle time is counted from clock zero: at
// 2 s minus 1 ns that is 1 whole second, which does not exceed ttl 1; at 2 s it is 2, and the
// entry goes.
TEST_F(CachePurge, NeverTakenEntryGoesOnceTheClockPassesItsKeepTime)
{
    insert("GPU_ID_7_X", 1, 0, 0);
    now = 2 * second - 1;
    evict_cache_entries(cache, gpu_cache_prefix(7), true, clock);
    EXPECT_EQ(cache.size(), 1u);
    now = 2 * second;
    evict_cache_entries(cache, gpu_cache_prefix(7), true, clock);
    EXPECT_TRUE(cache.empty());
}

// The held entry's address is taken before 1000 insertions and 1000 erasures; renders keep such
// references, so the cache must not move its values when it grows or shrinks.
TEST_F(CachePurge, ReferencesSurviveLaterInsertionsAndErasures)
{
    CacheEntry<counted_value>& kept = insert("GPU_ID_9_KEEP", 1, 0, 1);
    const counted_value* address = &kept.value;
    for (int i = 0; i < 1000; ++i) insert("GPU_ID_9_N" + std::to_string(i), 1, 0, 0);  // forces rehashes
    evict_cache_entries(cache, gpu_cache_prefix(9), false, clock);
    EXPECT_EQ(&cache.at("GPU_ID_9_KEEP").value, address);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(*releases, 1000);
}

// The first call builds and inserts the entry; the second finds it, so the builder runs once. A
// fresh entry has no users, last_used 0 and the given keep time.
TEST_F(CachePurge, LoaderShapeBuildsOnceAndUsesStampTheirRelease)
{
    int builds = 0;
    const auto build = [&] {
        ++builds;
        return counted_value(releases);
    };
    CacheEntry<counted_value>& first =
        find_or_insert(cache, std::string("GPU_ID_1_HIST_"), 1, build, "unused");
    CacheEntry<counted_value>& again =
        find_or_insert(cache, std::string("GPU_ID_1_HIST_"), 1, build, "unused");
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(first.users, 0);
    EXPECT_EQ(first.last_used, 0);
    EXPECT_EQ(first.ttl, 1);

    // Two takes and one release leave one user, and the release stamps last_used with the time
    // passed in, here 42 s.
    take_use(first);
    take_use(first);
    release_use(first, 42 * second);
    EXPECT_EQ(first.users, 1);
    EXPECT_EQ(first.last_used, 42 * second);

    // A builder that throws lets the exception pass out of find_or_insert, and no entry is left
    // under the new key.
    EXPECT_THROW(find_or_insert(
                     cache, std::string("GPU_ID_1_OTHER_"), 1,
                     []() -> counted_value { throw std::runtime_error("no device"); }, "unused"),
                 std::runtime_error);
    EXPECT_EQ(cache.size(), 1u) << "a failed build inserts nothing";
}

// The manager's eleven caches, with empty GPU objects (no device needed).
class ManagerPurge : public ::testing::Test {
protected:
    registry_test::temp_folder folder;
    std::int64_t now = 0;
    std::unique_ptr<ResourceManager> manager;

    // The constructor needs both camera lists under Sebrant/ResourcesBRELLIX; a single profile and
    // an empty ty list are enough here. Its log output is captured so it stays out of the test
    // output.
    void SetUp() override
    {
        const auto resources = folder.path() / "Sebrant" / "ResourcesBRELLIX";
        registry_test::write_text(resources / "pvCamList_v1.xml",
                                  registry_test::camera_list(registry_test::pv_profile("1", "0", "p", "t")));
        registry_test::write_text(resources / "tyCamList_v1.xml", "<manufacturers/>");
        const registry_test::stdout_capture quiet;
        // The manager's clock reads the fixture's `now`, so its purges see the time each test
        // sets.
        manager = std::make_unique<ResourceManager>(folder.path(), [this] { return now; });
    }

    template <typename Key, typename T>
    static void add(ResourceCache<Key, T>& cache, Key key, std::int32_t ttl, std::int64_t last_used,
                    std::int32_t users)
    {
        // The value is default-constructed, an empty GPU object, so no device is needed.
        cache.try_emplace(std::move(key), CacheEntry<T>{T{}, last_used, users, ttl});
    }

    // One entry of `key` in every GPU cache.
    void add_gpu_entries(std::uint64_t key, std::int32_t users, std::int64_t last_used)
    {
        // Every GPU cache gets the same key, the device prefix plus "KIND_". Colour science keeps
        // entries for 60 s, the other eight caches for 1 s.
        const std::string name = gpu_cache_prefix(key) + "KIND_";
        add(manager->color_science_cache, name, 60, last_used, users);
        add(manager->texture_1d_cache, name, 1, last_used, users);
        add(manager->rgba_texture_1d_cache, name, 1, last_used, users);
        add(manager->texture_3d_cache, name, 1, last_used, users);
        add(manager->image_texture_cache, name, 1, last_used, users);
        add(manager->grain_map_texture_cache, name, 1, last_used, users);
        add(manager->float4_buffer_cache, name, 1, last_used, users);
        add(manager->half4_buffer_cache, name, 1, last_used, users);
        add(manager->histogram_buffer_cache, name, 1, last_used, users);
    }

    // Sums only the nine GPU caches; the host caches are checked one by one.
    std::size_t gpu_entries() const
    {
        const ResourceManager& m = *manager;
        return m.color_science_cache.size() + m.texture_1d_cache.size() + m.rgba_texture_1d_cache.size() +
               m.texture_3d_cache.size() + m.image_texture_cache.size() + m.grain_map_texture_cache.size() +
               m.float4_buffer_cache.size() + m.half4_buffer_cache.size() + m.histogram_buffer_cache.size();
    }

    // Host caches are keyed without a device prefix; both entries keep for 60 s.
    void add_host_entries(std::int32_t users, std::int64_t last_used)
    {
        manager->camera_pack_cache.try_emplace(
            7u, CacheEntry<camerapack::pack>{camerapack::pack(0x80000), last_used, users, 60});
        add(manager->raw_grain_map_cache, std::string("BRELLIX_RAW_GRAIN_MAP_3"), 60, last_used, users);
    }
};

// Purging device 42 without idleness drops all nine of its entries, fresh though they are, and
// leaves device 4's entries, idle since zero. The unused host entries go as well, although they
// were released at this very moment.
TEST_F(ManagerPurge, LutExportPurgeDropsDeviceFortyTwoAndEveryUnusedHostEntry)
{
    now = 500 * second;
    add_gpu_entries(42, 0, now);
    add_gpu_entries(4, 0, 0);
    add_host_entries(0, now);  // released a moment ago by a render on another device
    manager->purge_gpu_caches(42, false);
    EXPECT_EQ(gpu_entries(), 9u);  // device 4's entries only
    EXPECT_TRUE(manager->texture_3d_cache.contains("GPU_ID_4_KIND_"));
    EXPECT_TRUE(manager->camera_pack_cache.empty());
    EXPECT_TRUE(manager->raw_grain_map_cache.empty());
}

// Purging all caches drops every unused entry of every device and of the host, whatever its age;
// only device 555's entries, each with one user, remain.
TEST_F(ManagerPurge, PurgeOfAllCachesKeepsOnlyEntriesInUse)
{
    now = 500 * second;
    add_gpu_entries(42, 0, now);  // fresh
    add_gpu_entries(4, 0, 0);
    add_gpu_entries(555, 1, 0);  // held by a render
    add_host_entries(0, now);
    manager->purge_all_caches();
    EXPECT_EQ(gpu_entries(), 9u);  // device 555's entries only
    EXPECT_TRUE(manager->texture_3d_cache.contains(gpu_cache_prefix(555) + "KIND_"));
    EXPECT_TRUE(manager->camera_pack_cache.empty());
    EXPECT_TRUE(manager->raw_grain_map_cache.empty());
}

// After 30 s idle, colour science (keep 60 s) stays and the eight 1 s caches go, leaving one GPU
// entry; host entries in use stay although idle since zero. At 61 s idle, 61 exceeds 60 and colour
// science goes too.
TEST_F(ManagerPurge, IdlePurgeKeepsUsedAndRecentEntriesAndHonoursEachKeepTime)
{
    now = 1000 * second;
    add_gpu_entries(555, 0, now - 30 * second);  // colour science (60 s) stays, the rest (1 s) go
    add_host_entries(1, 0);                      // in use: stays whatever its age
    manager->purge_gpu_caches(555, true);
    EXPECT_EQ(gpu_entries(), 1u);
    EXPECT_EQ(manager->color_science_cache.size(), 1u);
    EXPECT_EQ(manager->camera_pack_cache.size(), 1u);
    EXPECT_EQ(manager->raw_grain_map_cache.size(), 1u);

    now += 31 * second;  // 61 s idle
    manager->purge_gpu_caches(555, true);
    EXPECT_EQ(gpu_entries(), 0u);
}

// Device 3 has no entries, so device 555's nine entries survive despite 100 s idle, while the
// unused host entries, idle since zero, still go.
TEST_F(ManagerPurge, PurgeOfADeviceWithoutEntriesTouchesOnlyTheHostCaches)
{
    now = 100 * second;
    add_gpu_entries(555, 0, 0);
    add_host_entries(0, 0);
    manager->purge_gpu_caches(3, true);
    EXPECT_EQ(gpu_entries(), 9u);
    EXPECT_TRUE(manager->camera_pack_cache.empty());
    EXPECT_TRUE(manager->raw_grain_map_cache.empty());
}

// The manager's now() is the clock passed to its constructor, the same time that releases are
// stamped with.
TEST_F(ManagerPurge, ManagerClockIsTheOneReleasesStamp)
{
    now = 1234;
    EXPECT_EQ(manager->now(), 1234);
}

// Only the sign and the order are checked: the first reading is positive and a later one is not
// smaller.
TEST(SteadyClock, CountsNanosecondsForward)
{
    const std::int64_t first = steady_now_ns();
    EXPECT_GT(first, 0);
    EXPECT_GE(steady_now_ns(), first);
}

}  // namespace
}  // namespace BrellixCore
