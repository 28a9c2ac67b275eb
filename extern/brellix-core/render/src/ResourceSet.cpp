/*
 * Tracks which cached resources a render holds, with one map per resource kind. It hands each
 * entry back to its manager's cache when the set is destroyed or assigned over. kind_of routes an
 * id to its kind, and so to the only map that can hold it. release_all takes the manager's mutex
 * and marks every held entry with one current time through release_use, then empties the maps.
 * Moves carry the held entries across and leave the source empty, so the source releases nothing.
 */
#include <render/ResourceSet.h>

#include <mutex>
#include <string>
#include <tuple>

namespace BrellixCore {

namespace detail {

void throw_missing_key()
{
    // The text callers and logs have always shown for a missing id.
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

void throw_wrong_kind(ResourceId id)
{
    throw std::invalid_argument("Resource " + std::to_string(static_cast<std::int32_t>(id)) +
                                " is not of the requested kind");
}

void check_lock(const LockedResources& locked, const ResourceManager& manager)
{
    // Compares addresses, so a lock taken on any other manager instance is refused even when that
    // manager is equal in content.
    if (&locked.manager() != &manager)
        throw std::invalid_argument("The lock held is not that of the resource set's manager");
}

}  // namespace detail

namespace {

template <typename V>
void release_map(std::unordered_map<ResourceId, CacheEntry<V>*>& map, std::int64_t now) noexcept
{
    for (auto& [id, entry] : map) release_use(*entry, now);
}

}  // namespace

ResourceKind kind_of(ResourceId id)
{
    switch (id) {
        case ResourceId::film_lut:
        case ResourceId::view_lut_3d:
            return ResourceKind::texture_3d;
        case ResourceId::view_lut_1d:
        case ResourceId::grain_curve:
        case ResourceId::yrgb_curve:
        case ResourceId::hal_exposure_curve:
        case ResourceId::exposure_curve:
            return ResourceKind::texture_1d;
        case ResourceId::rgb_curves:
        case ResourceId::hal_kernel_curves:
        case ResourceId::temp_tint_curve:
            return ResourceKind::rgba_texture_1d;
        case ResourceId::pass_in:
        case ResourceId::pass_out:
        case ResourceId::to_rec709_matrix:
        case ResourceId::from_rec709_matrix:
        case ResourceId::chromatic_adaptation:
        case ResourceId::hal_blur_1:
        case ResourceId::hal_blur_2:
        case ResourceId::hal_planes:
        case ResourceId::wheels:
            return ResourceKind::float4_buffer;
        case ResourceId::grain_map:
            return ResourceKind::grain_map_texture;
        case ResourceId::hal_input_tex:
        case ResourceId::hal_map_tex:
        case ResourceId::hal_temp_tex:
            return ResourceKind::image_texture;
        case ResourceId::raw_grain_map:
            return ResourceKind::raw_grain_map;
        case ResourceId::camera_pack:
            return ResourceKind::camera_pack;
        case ResourceId::color_science:
            return ResourceKind::color_science;
    }
    // Reached only for a value outside the listed enumerators, such as an id cast from an integer
    // that was never checked.
    throw std::invalid_argument("Unknown resource id " + std::to_string(static_cast<std::int32_t>(id)));
}

ResourceSet::~ResourceSet()
{
    release_all();
}

ResourceSet::ResourceSet(ResourceSet&& other) noexcept
    : manager_(other.manager_), maps_(std::move(other.maps_))
{
    other.clear();  // a moved-from map is only "valid but unspecified": empty it for certain
}

ResourceSet& ResourceSet::operator=(ResourceSet&& other) noexcept
{
    // Without this check, self-assignment would release every entry the set still holds and then
    // move its own emptied maps into itself.
    if (this == &other) return *this;
    release_all();
    manager_ = other.manager_;
    maps_ = std::move(other.maps_);
    other.clear();
    return *this;
}

void ResourceSet::release_all() noexcept
{
    // An empty set returns before taking the mutex, so destroying a moved-from set costs no lock.
    if (size() == 0) return;
    {
        std::lock_guard<std::mutex> lock(manager_->mutex);
        const std::int64_t now = manager_->now();
        // Every map is released with the same timestamp while the lock is held.
        std::apply([now](auto&... maps) { (release_map(maps, now), ...); }, maps_);
    }
    // The maps are cleared after the lock is dropped; the entries were already handed back while
    // it was held.
    clear();
}

void ResourceSet::clear() noexcept
{
    std::apply([](auto&... maps) { (maps.clear(), ...); }, maps_);
}

std::size_t ResourceSet::size() const
{
    // Sums the entry counts of all kind maps; release_all uses a total of zero to skip its work.
    return std::apply([](const auto&... maps) { return (maps.size() + ...); }, maps_);
}

bool ResourceSet::holds(ResourceId id) const
{
    bool held = false;
    // kind_of throws for an unknown id, so holds throws on such an id rather than returning false.
    visit_map(*this, kind_of(id), [id, &held](const auto& map) { held = map.contains(id); });
    return held;
}

}  // namespace BrellixCore
