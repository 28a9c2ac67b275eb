#pragma once

// The resources one render holds: per ResourceId a pointer to a cache entry of the
// ResourceManager, with one use of that entry taken while the render runs and given back (the
// release time stamped) when the set goes. An entry with users is never purged, so the pointers
// stay valid for the set's life.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include <Brellix/Bitmap.h>
#include <Brellix/CacheEntry.h>
#include <Brellix/CameraPack.h>
#include <Brellix/ColorScienceGpu.h>
#include <Brellix/ResourceManager.h>
#include <gpu/buffer.h>
#include <gpu/texture.h>

#include <render/LockedResources.h>

namespace BrellixCore {

// The resources a render asks for. Ids not listed are not used.
enum class ResourceId : std::int32_t {
    film_lut = 0,               // 3-D texture, "_PVLUT_"
    view_lut_3d = 1,            // 3-D texture, "_VIEW_"
    view_lut_1d = 2,            // 1-D one-channel texture, "_VIEW_"
    pass_in = 3,                // float4 buffer "BLUR"
    pass_out = 4,               // float4 buffer "OUT"
    grain_map = 7,              // 2-D RGBA 8-bit texture, "_BRELLIX_GRAIN_MAP_"
    grain_curve = 8,            // 1-D one-channel texture, "_GRAIN_CURVE_"
    yrgb_curve = 12,            // 1-D one-channel texture, "_YRGB_CURVE_"
    rgb_curves = 13,            // 1-D RGBA texture, "_RGB_CURVES_"
    raw_grain_map = 14,         // host Bitmap
    camera_pack = 15,           // host camerapack::pack
    color_science = 16,         // ColorScienceGpu, "_COLOR_SCI_"
    to_rec709_matrix = 17,      // float4 buffer, "_TO_REC709_MATRIX_"
    from_rec709_matrix = 18,    // float4 buffer, "_FROM_REC709_MATRIX_"
    chromatic_adaptation = 19,  // float4 buffer, "_CHROMATIC_ADAPTATION_"
    hal_input_tex = 20,         // 2-D work image "HAL_INPUT_TEX", render size
    hal_blur_1 = 21,            // float4 buffer "HAL_BLUR_1", proxy size (OpenCL only)
    hal_blur_2 = 22,            // float4 buffer "HAL_BLUR_2", proxy size (OpenCL only)
    hal_map_tex = 23,           // 2-D work image "HAL_MAP_TEX", proxy size
    hal_temp_tex = 24,          // 2-D work image "HAL_TEMP_TEX", proxy size
    hal_exposure_curve = 25,    // 1-D one-channel texture, "_HAL_EXP_"
    hal_kernel_curves = 26,     // 1-D RGBA texture, "_HAL_KERNEL_CURVES_"
    wheels = 27,                // float4 buffer, "_WHEELS_"
    exposure_curve = 28,        // 1-D one-channel texture, "_EXP_"
    temp_tint_curve = 29,       // 1-D RGBA texture, "_TEMP_"
    hal_planes = 30,            // float4 buffer "HAL_PLANES", halation proxy planes (OpenCL CPU devices)
};

// The cache, and so the map of a ResourceSet, that holds each id's resource. A kind's number is
// the position of its map in ResourceSet::kind_maps.
enum class ResourceKind {
    camera_pack,        // ResourceManager::camera_pack_cache
    color_science,      // color_science_cache
    raw_grain_map,      // raw_grain_map_cache
    texture_3d,         // texture_3d_cache
    rgba_texture_1d,    // rgba_texture_1d_cache
    texture_1d,         // texture_1d_cache
    image_texture,      // image_texture_cache (2-D RGBA float work images)
    grain_map_texture,  // grain_map_texture_cache (2-D RGBA 8-bit)
    float4_buffer,      // float4_buffer_cache
};

// The kind of an id; std::invalid_argument for an unused id.
ResourceKind kind_of(ResourceId id);

class ResourceSet {
    template <typename V>
    using entry_map = std::unordered_map<ResourceId, CacheEntry<V>*>;
    // The map of each kind, at the kind's number. Two kinds may cache one value type (1-D and 2-D
    // textures), so a map is found by its kind, never by its type.
    using kind_maps = std::tuple<entry_map<camerapack::pack>,  // camera_pack
                                 entry_map<ColorScienceGpu>,   // color_science
                                 entry_map<Bitmap>,            // raw_grain_map
                                 entry_map<gpu::texture<3>>,   // texture_3d
                                 entry_map<gpu::texture<1>>,   // rgba_texture_1d
                                 entry_map<gpu::texture<1>>,   // texture_1d
                                 entry_map<gpu::texture<2>>,   // image_texture
                                 entry_map<gpu::texture<2>>,   // grain_map_texture
                                 entry_map<gpu::buffer>>;      // float4_buffer
    static_assert(std::tuple_size_v<kind_maps> == static_cast<std::size_t>(ResourceKind::float4_buffer) + 1,
                  "one map per kind");

public:
    explicit ResourceSet(ResourceManager& manager) : manager_(&manager) {}
    // Gives back every use the set holds, under the manager's mutex: the caller must not hold it.
    ~ResourceSet();

    // Move-only; the moved-from set holds nothing and gives nothing back.
    ResourceSet(ResourceSet&& other) noexcept;
    ResourceSet& operator=(ResourceSet&& other) noexcept;
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;

    ResourceManager& manager() const { return *manager_; }

    // Files `entry` under `id` and takes one use of it. An id already held keeps its first entry
    // and takes no further use. V is the value type of a kind's cache; it must be that of the id's
    // kind, else std::invalid_argument. The lock must be of this set's manager.
    template <typename V>
    void hold(const LockedResources& locked, ResourceId id, CacheEntry<V>& entry);

    bool holds(ResourceId id) const;
    // Uses held, over all kinds.
    std::size_t size() const;

    // The typed look-ups. T is the host value (camerapack::pack, ColorScienceGpu, Bitmap) or the
    // backend's form of a GPU object (gpu::cl_texture<N>, gpu::cu_texture<N>, gpu::cl_buffer,
    // gpu::cu_buffer). An id the set does not hold throws std::out_of_range
    // "invalid unordered_map<K, T> key"; a GPU object of the other backend std::bad_variant_access;
    // a T that is not of the id's kind std::invalid_argument.
    template <typename T>
    T& get(ResourceId id) const;

private:
    // Calls `visit` with the map of `kind` in `self` (const or not).
    template <typename Self, typename Visit>
    static void visit_map(Self& self, ResourceKind kind, Visit&& visit);
    // The map of the id's kind; std::invalid_argument when it does not hold entries of V.
    template <typename V, typename Self>
    static auto& map_of(Self& self, ResourceId id);

    template <typename V>
    CacheEntry<V>& entry_of(ResourceId id) const;
    void release_all() noexcept;
    void clear() noexcept;

    ResourceManager* manager_;
    kind_maps maps_;
};

namespace detail {
// The cache value type behind a look-up type.
template <typename T>
struct cached_value {
    using type = T;  // host values are cached as they are
};
template <int N>
struct cached_value<gpu::cl_texture<N>> {
    using type = gpu::texture<N>;
};
template <int N>
struct cached_value<gpu::cu_texture<N>> {
    using type = gpu::texture<N>;
};
template <>
struct cached_value<gpu::cl_buffer> {
    using type = gpu::buffer;
};
template <>
struct cached_value<gpu::cu_buffer> {
    using type = gpu::buffer;
};

// Whether one of the maps holds entries of V.
template <typename V, typename Maps>
inline constexpr bool has_map_of = false;
template <typename V, typename... Maps>
inline constexpr bool has_map_of<V, std::tuple<Maps...>> =
    (std::is_same_v<Maps, std::unordered_map<ResourceId, CacheEntry<V>*>> || ...);

[[noreturn]] void throw_missing_key();
[[noreturn]] void throw_wrong_kind(ResourceId id);
// std::invalid_argument unless `locked` is a lock of `manager`.
void check_lock(const LockedResources& locked, const ResourceManager& manager);
}  // namespace detail

template <typename Self, typename Visit>
void ResourceSet::visit_map(Self& self, ResourceKind kind, Visit&& visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        ((static_cast<std::size_t>(kind) == I && (visit(std::get<I>(self.maps_)), true)) || ...);
    }
    (std::make_index_sequence<std::tuple_size_v<kind_maps>>{});
}

template <typename V, typename Self>
auto& ResourceSet::map_of(Self& self, ResourceId id)
{
    static_assert(detail::has_map_of<V, kind_maps>, "no cache holds values of this type");
    using Map = std::conditional_t<std::is_const_v<Self>, const entry_map<V>, entry_map<V>>;
    Map* map = nullptr;
    visit_map(self, kind_of(id), [&map](auto& candidate) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(candidate)>, entry_map<V>>)
            map = &candidate;
    });
    if (map == nullptr) detail::throw_wrong_kind(id);
    return *map;
}

template <typename V>
void ResourceSet::hold(const LockedResources& locked, ResourceId id, CacheEntry<V>& entry)
{
    entry_map<V>& map = map_of<V>(*this, id);
    detail::check_lock(locked, *manager_);
    if (map.try_emplace(id, &entry).second) take_use(entry);
}

template <typename V>
CacheEntry<V>& ResourceSet::entry_of(ResourceId id) const
{
    const entry_map<V>& map = map_of<V>(*this, id);
    const auto found = map.find(id);
    if (found == map.end()) detail::throw_missing_key();
    return *found->second;
}

template <typename T>
T& ResourceSet::get(ResourceId id) const
{
    using V = typename detail::cached_value<T>::type;
    CacheEntry<V>& entry = entry_of<V>(id);
    if constexpr (std::is_same_v<V, T>)
        return entry.value;
    else
        return std::get<T>(entry.value);
}

}  // namespace BrellixCore
