#include <render/ResourceSet.h>

#include <mutex>
#include <string>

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

void ResourceSet::release_all() noexcept
{
    if (size() == 0) return;
    {
        std::lock_guard<std::mutex> lock(manager_->mutex);
        const std::int64_t now = manager_->now();
        release_map(camera_packs_, now);
        release_map(color_sciences_, now);
        release_map(raw_grain_maps_, now);
        release_map(textures_3d_, now);
        release_map(rgba_textures_1d_, now);
        release_map(textures_1d_, now);
        release_map(image_textures_, now);
        release_map(grain_map_textures_, now);
        release_map(float4_buffers_, now);
    }
    clear();
}

void ResourceSet::clear() noexcept
{
    camera_packs_.clear();
    color_sciences_.clear();
    raw_grain_maps_.clear();
    textures_3d_.clear();
    rgba_textures_1d_.clear();
    textures_1d_.clear();
    image_textures_.clear();
    grain_map_textures_.clear();
    float4_buffers_.clear();
}

std::size_t ResourceSet::size() const
{
    return camera_packs_.size() + color_sciences_.size() + raw_grain_maps_.size() + textures_3d_.size() +
           rgba_textures_1d_.size() + textures_1d_.size() + image_textures_.size() +
           grain_map_textures_.size() + float4_buffers_.size();
}

bool ResourceSet::holds(ResourceId id) const
{
    switch (kind_of(id)) {
        case ResourceKind::camera_pack:
            return camera_packs_.contains(id);
        case ResourceKind::color_science:
            return color_sciences_.contains(id);
        case ResourceKind::raw_grain_map:
            return raw_grain_maps_.contains(id);
        case ResourceKind::texture_3d:
            return textures_3d_.contains(id);
        case ResourceKind::rgba_texture_1d:
            return rgba_textures_1d_.contains(id);
        case ResourceKind::texture_1d:
            return textures_1d_.contains(id);
        case ResourceKind::image_texture:
            return image_textures_.contains(id);
        case ResourceKind::grain_map_texture:
            return grain_map_textures_.contains(id);
        case ResourceKind::float4_buffer:
            return float4_buffers_.contains(id);
    }
    return false;
}

template <typename V>
void ResourceSet::hold_in(entry_map<V>& map, const LockedResources& locked, ResourceId id,
                          CacheEntry<V>& entry)
{
    if (&locked.manager() != manager_)
        throw std::invalid_argument("The lock held is not that of the resource set's manager");
    if (map.try_emplace(id, &entry).second) take_use(entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<camerapack::pack>& entry)
{
    if (kind_of(id) != ResourceKind::camera_pack) throw_wrong_kind(id);
    hold_in(camera_packs_, locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<ColorScienceGpu>& entry)
{
    if (kind_of(id) != ResourceKind::color_science) throw_wrong_kind(id);
    hold_in(color_sciences_, locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<Bitmap>& entry)
{
    if (kind_of(id) != ResourceKind::raw_grain_map) throw_wrong_kind(id);
    hold_in(raw_grain_maps_, locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<1>>& entry)
{
    switch (kind_of(id)) {
        case ResourceKind::texture_1d:
            return hold_in(textures_1d_, locked, id, entry);
        case ResourceKind::rgba_texture_1d:
            return hold_in(rgba_textures_1d_, locked, id, entry);
        default:
            throw_wrong_kind(id);
    }
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<2>>& entry)
{
    switch (kind_of(id)) {
        case ResourceKind::image_texture:
            return hold_in(image_textures_, locked, id, entry);
        case ResourceKind::grain_map_texture:
            return hold_in(grain_map_textures_, locked, id, entry);
        default:
            throw_wrong_kind(id);
    }
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::texture<3>>& entry)
{
    if (kind_of(id) != ResourceKind::texture_3d) throw_wrong_kind(id);
    hold_in(textures_3d_, locked, id, entry);
}

void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<gpu::buffer>& entry)
{
    if (kind_of(id) != ResourceKind::float4_buffer) throw_wrong_kind(id);
    hold_in(float4_buffers_, locked, id, entry);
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
    const ResourceKind kind = kind_of(id);
    if constexpr (std::is_same_v<V, camerapack::pack>) {
        if (kind == ResourceKind::camera_pack) return find_entry(camera_packs_, id);
    } else if constexpr (std::is_same_v<V, ColorScienceGpu>) {
        if (kind == ResourceKind::color_science) return find_entry(color_sciences_, id);
    } else if constexpr (std::is_same_v<V, Bitmap>) {
        if (kind == ResourceKind::raw_grain_map) return find_entry(raw_grain_maps_, id);
    } else if constexpr (std::is_same_v<V, gpu::texture<1>>) {
        if (kind == ResourceKind::texture_1d) return find_entry(textures_1d_, id);
        if (kind == ResourceKind::rgba_texture_1d) return find_entry(rgba_textures_1d_, id);
    } else if constexpr (std::is_same_v<V, gpu::texture<2>>) {
        if (kind == ResourceKind::image_texture) return find_entry(image_textures_, id);
        if (kind == ResourceKind::grain_map_texture) return find_entry(grain_map_textures_, id);
    } else if constexpr (std::is_same_v<V, gpu::texture<3>>) {
        if (kind == ResourceKind::texture_3d) return find_entry(textures_3d_, id);
    } else if constexpr (std::is_same_v<V, gpu::buffer>) {
        if (kind == ResourceKind::float4_buffer) return find_entry(float4_buffers_, id);
    }
    throw_wrong_kind(id);
}

template CacheEntry<camerapack::pack>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<ColorScienceGpu>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<Bitmap>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<1>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<2>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::texture<3>>& ResourceSet::entry_of(ResourceId) const;
template CacheEntry<gpu::buffer>& ResourceSet::entry_of(ResourceId) const;

}  // namespace BrellixCore
