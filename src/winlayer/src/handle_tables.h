#pragma once

// The layer's tables: each record is owned by its table and known to callers only by its handle,
// which is looked up here before any use, so an unknown or destroyed handle is refused, never read.

#include <winlayer/gdi.h>
#include <winlayer/window.h>

#include <memory>
#include <unordered_map>

namespace winlayer {

template <class Record>
class HandleTable {
public:
    template <class Handle>
    Handle add(Record record)
    {
        auto owned = std::make_unique<Record>(std::move(record));
        const void* key = owned.get();
        records_.emplace(key, std::move(owned));
        return reinterpret_cast<Handle>(const_cast<void*>(key));
    }

    Record* find(const void* handle) const
    {
        const auto found = records_.find(handle);
        return found == records_.end() ? nullptr : found->second.get();
    }

    bool remove(const void* handle) { return records_.erase(handle) > 0; }

private:
    std::unordered_map<const void*, std::unique_ptr<Record>> records_;
};

HandleTable<GdiObject>& gdi_objects();
HandleTable<DeviceContext>& device_contexts();
HandleTable<Window>& windows();

}  // namespace winlayer
