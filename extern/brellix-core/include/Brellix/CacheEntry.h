#pragma once

// Use-counted cache entries with keep times, and the purge that drops the idle ones.
//
// A cache is a node-based map (std::unordered_map), so a reference to an entry stays valid while
// other entries are inserted or erased; an entry is erased only by a purge (while nobody uses it)
// or with its cache.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace BrellixCore {

template <typename T>
struct CacheEntry {
    T value;                     // the cached object, owned by the entry
    std::int64_t last_used = 0;  // steady-clock nanoseconds of the last release; 0 when inserted
    std::int32_t users = 0;      // uses held by renders
    std::int32_t ttl = 0;        // seconds the entry may stay idle before a purge may drop it
};

template <typename Key, typename T>
using ResourceCache = std::unordered_map<Key, CacheEntry<T>>;

// Keep times of the inserting operations.
inline constexpr std::int32_t host_resource_ttl = 60;  // camera packs, raw grain maps, colour science
inline constexpr std::int32_t gpu_resource_ttl = 1;    // every other GPU object

// The steady clock's current time in nanoseconds since its epoch; purges take it as a function so
// that tests can set the time.
using steady_clock_function = std::function<std::int64_t()>;

inline std::int64_t steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The one shape of every loader: the entry under `key`, or a new one {build(), 0, 0, ttl}
// inserted there. An insertion that does not take place throws std::runtime_error
// `insertion_failure`; a failing `build` inserts nothing. The caller holds the cache's lock.
template <typename Key, typename T, typename Build>
CacheEntry<T>& find_or_insert(ResourceCache<Key, T>& cache, const Key& key, std::int32_t ttl, Build&& build,
                              const char* insertion_failure)
{
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    const auto [entry, inserted] = cache.try_emplace(key, CacheEntry<T>{build(), 0, 0, ttl});
    if (!inserted) throw std::runtime_error(insertion_failure);
    return entry->second;
}

// A render takes a use of an entry while it prepares its resources, and gives it back when it
// ends, stamping the release time; both under the cache's lock.
template <typename T>
void take_use(CacheEntry<T>& entry)
{
    ++entry.users;
}
template <typename T>
void release_use(CacheEntry<T>& entry, std::int64_t now_ns) noexcept
{
    --entry.users;
    entry.last_used = now_ns;
}

// Whether a purge may drop `entry`: nobody uses it and, for an idle-only purge, it has been idle
// for more whole seconds than its keep time. The clock is read only for unused entries.
template <typename T>
bool may_evict(const CacheEntry<T>& entry, bool idle_only, const steady_clock_function& now)
{
    if (entry.users >= 1) return false;
    if (!idle_only) return true;
    const std::int64_t idle_seconds = (now() - entry.last_used) / 1'000'000'000;
    return idle_seconds > entry.ttl;
}

// Erases every entry of `cache` that `may_evict` allows and whose key `key_matches` accepts.
template <typename Key, typename T, typename KeyMatch>
void evict_entries_if(ResourceCache<Key, T>& cache, KeyMatch&& key_matches, bool idle_only,
                      const steady_clock_function& now)
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (key_matches(it->first) && may_evict(it->second, idle_only, now))
            it = cache.erase(it);
        else
            ++it;
    }
}

// The purge of a cache whose keys are GPU cache names: only names holding `pattern` are considered.
template <typename T>
void evict_cache_entries(ResourceCache<std::string, T>& cache, const std::string& pattern, bool idle_only,
                         const steady_clock_function& now)
{
    evict_entries_if(
        cache, [&pattern](const std::string& key) { return key.find(pattern) != std::string::npos; },
        idle_only, now);
}

// "GPU_ID_" + the device key in decimal + "_": the part every GPU cache name of that device holds.
inline std::string gpu_cache_prefix(std::uint64_t device_key)
{
    return "GPU_ID_" + std::to_string(device_key) + "_";
}

}  // namespace BrellixCore
