#pragma once

// Proof that the caller holds the ResourceManager's mutex: every loader and the filling of a
// ResourceSet take one, so none of them can run outside resource preparation by mistake.

#include <mutex>

#include <Brellix/ResourceManager.h>

namespace BrellixCore {

class LockedResources {
public:
    // Locks the manager's mutex until this object goes.
    explicit LockedResources(ResourceManager& manager) : manager_(manager), lock_(manager.mutex) {}
    LockedResources(const LockedResources&) = delete;
    LockedResources& operator=(const LockedResources&) = delete;

    ResourceManager& manager() const { return manager_; }

private:
    ResourceManager& manager_;
    std::lock_guard<std::mutex> lock_;
};

}  // namespace BrellixCore
