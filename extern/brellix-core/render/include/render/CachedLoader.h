#pragma once

// The one shape of every GPU resource loader:
//   1. build the cache name;
//   2. return the cached entry of that name unchanged (its content is never compared);
//   3. otherwise compute the content on the host and create the GPU object (`build`);
//   4. insert {object, last_used 0, users 0, keep time}; a refused insertion throws
//      std::runtime_error with the loader's own storing message.
// A `build` that throws inserts nothing. The caller raises `users` and files the entry in its
// ResourceSet.

#include <cstdint>
#include <string>
#include <utility>

#include <Brellix/CacheEntry.h>
#include <Brellix/ResourceManager.h>

#include <render/LockedResources.h>

namespace BrellixCore {

// `cache` names the manager's cache, for example &ResourceManager::texture_3d_cache.
template <typename T, typename Build>
CacheEntry<T>& find_or_build(const LockedResources& locked,
                             ResourceCache<std::string, T> ResourceManager::*cache, const std::string& name,
                             std::int32_t ttl, const char* storing_failure, Build&& build)
{
    return find_or_insert(locked.manager().*cache, name, ttl, std::forward<Build>(build), storing_failure);
}

}  // namespace BrellixCore
