#pragma once

// The one object through which the system reaches its installed data: the resource folders under
// the maker folder "Sebrant", the camera registry read from the camera lists with one availability
// flag per profile, the checks of a profile's data files, the camera-pack loader and the caches of
// camera packs, raw grain maps and the GPU objects the render pipeline builds.
//
// Layout below the maker folder:
//   ResourcesBRELLIX/  camera lists, grain responses, raw grain maps, view LUTs, overlay images
//   Profiles/<tin>/<tin>_<code>.tin or .tun   a profile's film LUT for one film stock
//   TYProfiles/<pack>/<pack>.pack             the camera pack of a log profile

#include <Brellix/Bitmap.h>
#include <Brellix/CacheEntry.h>
#include <Brellix/CameraPack.h>
#include <Brellix/CameraProfile.h>
#include <Brellix/ColorScienceGpu.h>
#include <Brellix/GrainResponse.h>

#include <gpu/buffer.h>
#include <gpu/texture.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace BrellixCore {

struct FilmStock;

class ResourceManager {
public:
    // Folders below the value of `ProgramData` ("/usr/share" when it is unset), then the camera
    // registry. Throws whatever the camera lists throw (a missing resources folder included).
    ResourceManager();
    // The same below `program_data_folder`, with the clock that purges read (tests set the time).
    explicit ResourceManager(const std::filesystem::path& program_data_folder,
                             steady_clock_function clock = steady_now_ns);

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The one lock over every cache below: held by the render pipeline's resource preparation for
    // its whole run, by the release of a render's resources and by purge_gpu_caches. Plain: no
    // operation that holds it may call another that takes it.
    std::mutex mutex;

    // The caches, in purge order apart from the two host caches (see purge_gpu_caches). Keys of the
    // GPU caches are GPU cache names: "GPU_ID_" + device key + "_" + kind tag + content values.
    ResourceCache<std::uint32_t, camerapack::pack> camera_pack_cache;     // by camera profile id
    ResourceCache<std::string, ColorScienceGpu> color_science_cache;      // "_COLOR_SCI_"
    ResourceCache<std::string, Bitmap> raw_grain_map_cache;               // "BRELLIX_RAW_GRAIN_MAP_" + stock
    ResourceCache<std::string, gpu::texture<1>> texture_1d_cache;         // one float channel
    ResourceCache<std::string, gpu::texture<1>> rgba_texture_1d_cache;    // four float channels
    ResourceCache<std::string, gpu::texture<3>> texture_3d_cache;         // film and 3-D view LUTs
    ResourceCache<std::string, gpu::texture<2>> image_texture_cache;      // halation work images
    ResourceCache<std::string, gpu::texture<2>> grain_map_texture_cache;  // tiled grain maps
    ResourceCache<std::string, gpu::buffer> float4_buffer_cache;          // pass, matrix, wheel buffers
    ResourceCache<std::string, gpu::buffer> half4_buffer_cache;           // half-float pass buffers
    ResourceCache<std::string, gpu::buffer> histogram_buffer_cache;       // histogram buffers

    // Drops, under `mutex`, every entry of device `device_key` that no render uses and, when
    // `idle_only`, that has been idle for more whole seconds than its keep time; camera packs and
    // raw grain maps are considered whatever the device.
    void purge_gpu_caches(std::uint64_t device_key, bool idle_only);
    // Drops, under `mutex`, every entry of every cache that no render uses, whatever its device
    // and age: what the plug-in's unload leaves of them.
    void purge_all_caches();

    // The steady clock of this manager in nanoseconds: what releases stamp into `last_used`.
    std::int64_t now() const { return clock_(); }

    // The profile of `id`; the profile of id 1 for an unlisted id; std::out_of_range
    // "invalid unordered_map<K, T> key" when id 1 is not listed either. Valid for the manager's life.
    const CameraProfile& get_camera(std::uint32_t id) const;
    // The PV list in document order, each profile with its camera pack's name.
    const std::vector<CameraProfile>& cameras() const { return camera_list_; }

    const std::filesystem::path& resources_path() const { return resources_folder_; }
    const std::filesystem::path& profiles_path() const { return profiles_folder_; }
    const std::filesystem::path& ty_profiles_path() const { return ty_profiles_folder_; }

    // The availability flag of `id`; false for an unlisted id. Any thread, no lock.
    bool profile_available(std::uint32_t id) const;
    // Overwrites the flag of a listed id; an unlisted id is ignored. Any thread, no lock.
    void set_profile_available(std::uint32_t id, bool available);

    // Whether the film LUT of profile `id` for film stock `film_stock` exists and, for a log
    // profile, its camera pack. Never throws: a failure is logged (tag "profile_in_filesystem")
    // and answers false.
    bool profile_in_filesystem(std::uint32_t id, std::int32_t film_stock) const;
    // Profiles/<tin>/<tin>_<code> with ".tin" or ".tun" exists (never for an empty LUT name).
    // Throws file-system errors, std::out_of_range for a film stock outside the catalogue and
    // std::invalid_argument for a LUT name that is more than one path component.
    bool lut_exists(std::uint32_t id, std::int32_t film_stock) const;
    // True for a profile without log flag; else TYProfiles/<pack>/<pack>.pack exists (never for a
    // profile whose TY profile is unlisted, so its pack name is empty). Throws as lut_exists.
    bool pack_exists(std::uint32_t id) const;

    // The grain response of a film stock, read from ResourcesBRELLIX/<grain name>.emoGrain each
    // time (no cache, no lock). The reader's failures pass through.
    GrainResponse load_grain_response(std::int32_t film_stock) const;

    // The cached raw grain map of a film stock (ResourcesBRELLIX/<guid>.bin, a plain bitmap),
    // read on a miss and inserted with keep time 60 s. The bitmap reader's failures pass through.
    // The caller holds `mutex`.
    CacheEntry<Bitmap>& raw_grain_map(std::int32_t film_stock);

    // The cached camera pack of a profile (TYProfiles/<pack>/<pack>.pack), read on a miss and
    // inserted under the profile's id with keep time 60 s. Any failure throws std::runtime_error
    // "Failed to load ty camera pack.". The caller holds `mutex`.
    CacheEntry<camerapack::pack>& camera_pack(const CameraProfile& profile);

private:
    void load_cameras();
    // The purges' one list of caches: the GPU entries whose names hold `gpu_name_part` (every
    // one for an empty part) and the host entries, as may_evict allows.
    void purge_caches(const std::string& gpu_name_part, bool idle_only);

    steady_clock_function clock_;
    camerapack::loader pack_loader_;
    std::filesystem::path program_data_folder_;
    std::filesystem::path maker_folder_;
    std::filesystem::path resources_folder_;
    std::filesystem::path profiles_folder_;
    std::filesystem::path ty_profiles_folder_;
    std::vector<CameraProfile> camera_list_;
    std::unordered_map<std::uint32_t, CameraProfile> camera_map_;
    // Written from render threads; the key set is fixed after construction.
    std::unordered_map<std::uint32_t, std::atomic<bool>> availability_;
};

// Row `index` of the film stock catalogue; std::out_of_range outside 0 to 18.
const FilmStock& film_stock_at(std::int32_t index);

}  // namespace BrellixCore
