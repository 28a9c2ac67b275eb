#include <render/ResourceSet.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace BrellixCore {

namespace {

[[noreturn]] void throw_missing_key()
{
    // The text callers and logs have always shown for a missing id.
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

[[noreturn]] void throw_wrong_kind(ResourceId id)
{
    throw std::invalid_argument("Resource " + std::to_string(static_cast<std::int32_t>(id)) +
                                " is not of the requested kind");
}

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
    throw std::invalid_argument("Unknown resource id " + std::to_string(static_cast<std::int32_t>(id)));
}

ResourceSet::~ResourceSet()
{
    release_all();
}

ResourceSet::ResourceSet(ResourceSet&& other) noexcept
    : manager_(other.manager_),
      camera_packs_(std::move(other.camera_packs_)),
      color_sciences_(std::move(other.color_sciences_)),
      raw_grain_maps_(std::move(other.raw_grain_maps_)),
      textures_3d_(std::move(other.textures_3d_)),
      rgba_textures_1d_(std::move(other.rgba_textures_1d_)),
      textures_1d_(std::move(other.textures_1d_)),
      image_textures_(std::move(other.image_textures_)),
      grain_map_textures_(std::move(other.grain_map_textures_)),
      float4_buffers_(std::move(other.float4_buffers_))
{
    other.clear();  // a moved-from map is only "valid but unspecified": empty it for certain
}

ResourceSet& ResourceSet::operator=(ResourceSet&& other) noexcept
{
    if (this == &other) return *this;
    release_all();
    manager_ = other.manager_;
    camera_packs_ = std::move(other.camera_packs_);
    color_sciences_ = std::move(other.color_sciences_);
    raw_grain_maps_ = std::move(other.raw_grain_maps_);
    textures_3d_ = std::move(other.textures_3d_);
    rgba_textures_1d_ = std::move(other.rgba_textures_1d_);
    textures_1d_ = std::move(other.textures_1d_);
    image_textures_ = std::move(other.image_textures_);
    grain_map_textures_ = std::move(other.grain_map_textures_);
    float4_buffers_ = std::move(other.float4_buffers_);
    other.clear();
    return *this;
}

template <typename Self, typename Visit>
auto ResourceSet::visit_map(Self& self, ResourceKind kind, Visit&& visit)
{
    switch (kind) {
        case ResourceKind::camera_pack:
            return visit(self.camera_packs_);
        case ResourceKind::color_science:
            return visit(self.color_sciences_);
        case ResourceKind::raw_grain_map:
            return visit(self.raw_grain_maps_);
        case ResourceKind::texture_3d:
            return visit(self.textures_3d_);
        case ResourceKind::rgba_texture_1d:
            return visit(self.rgba_textures_1d_);
        case ResourceKind::texture_1d:
            return visit(self.textures_1d_);
        case ResourceKind::image_texture:
            return visit(self.image_textures_);
        case ResourceKind::grain_map_texture:
            return visit(self.grain_map_textures_);
        case ResourceKind::float4_buffer:
            return visit(self.float4_buffers_);
    }
    return decltype(visit(self.camera_packs_)){};
}

template <typename Self, typename Visit>
void ResourceSet::each_map(Self& self, Visit&& visit)
{
    visit(self.camera_packs_);
    visit(self.color_sciences_);
    visit(self.raw_grain_maps_);
    visit(self.textures_3d_);
    visit(self.rgba_textures_1d_);
    visit(self.textures_1d_);
    visit(self.image_textures_);
    visit(self.grain_map_textures_);
    visit(self.float4_buffers_);
}

template <typename V, typename Self>
auto& ResourceSet::map_of(Self& self, ResourceId id)
{
    using Map = std::conditional_t<std::is_const_v<Self>, const entry_map<V>, entry_map<V>>;
    Map* map = visit_map(self, kind_of(id), [](auto& candidate) -> Map* {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(candidate)>, entry_map<V>>)
            return &candidate;
        else
            return nullptr;
    });
    if (map == nullptr) throw_wrong_kind(id);
    return *map;
}

void ResourceSet::release_all() noexcept
{
    if (size() == 0) return;
    {
        std::lock_guard<std::mutex> lock(manager_->mutex);
        const std::int64_t now = manager_->now();
        each_map(*this, [now](auto& map) { release_map(map, now); });
    }
    clear();
}

void ResourceSet::clear() noexcept
{
    each_map(*this, [](auto& map) { map.clear(); });
}

std::size_t ResourceSet::size() const
{
    std::size_t held = 0;
    each_map(*this, [&held](const auto& map) { held += map.size(); });
    return held;
}

bool ResourceSet::holds(ResourceId id) const
{
    return visit_map(*this, kind_of(id), [id](const auto& map) { return map.contains(id); });
}

template <typename V>
void ResourceSet::hold_in(const LockedResources& locked, ResourceId id, CacheEntry<V>& entry)
{
    entry_map<V>& map = map_of<V>(*this, id);
    if (&locked.manager() != manager_)
        throw std::invalid_argument("The lock held is not that of the resource set's manager");
    if (map.try_emplace(id, &entry).second) take_use(entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<camerapack::pack>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<ColorScienceGpu>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<Bitmap>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<1>>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<2>>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<3>>& entry)
{
    hold_in(locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::buffer>& entry)
{
    hold_in(locked, id, entry);
}

namespace {

template <typename V>
CacheEntry<V>& find_entry(const std::unordered_map<ResourceId, CacheEntry<V>*>& map, ResourceId id)
{
    const auto found = map.find(id);
    if (found == map.end()) throw_missing_key();
    return *found->second;
}

}  // namespace

template <typename V>
CacheEntry<V>& ResourceSet::entry_of(ResourceId id) const
{
    return find_entry(map_of<V>(*this, id), id);
}

template CacheEntry<camerapack::pack>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<ColorScienceGpu>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<Bitmap>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<1>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<2>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<3>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::buffer>& ResourceSet::entry_of(ResourceId) const;

}  // namespace BrellixCore
