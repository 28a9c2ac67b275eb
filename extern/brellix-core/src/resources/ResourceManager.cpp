/*
 * Lists camera profiles and finds or loads their installed resources under the program data
 * folder. The constructor parses the camera lists from the resources folder, copies each profile's
 * pack name from the TY record with the same ty_id, and files profiles by id next to an
 * availability flag. Existence checks and loaders build paths from profile and film stock names,
 * each name first checked to be a single path component. Grain maps and camera packs are loaded
 * through time-limited caches, and the purge methods evict from the caches under the mutex,
 * passing idle_only and the clock through.
 */
#include <Brellix/ResourceManager.h>

#include <Brellix/CameraXmlParser.h>
#include <Brellix/FileBytes.h>

#include <colorscience/catalogue.h>
#include <colorscience/logger.h>
#include <platform/environment.h>

#include <stdexcept>
#include <utility>

namespace BrellixCore {

namespace fs = std::filesystem;

namespace {

// A folder or file base name taken from a camera list, refused unless it names one entry inside
// its parent folder.
const std::string& single_path_component(const std::string& name)
{
    // A name with separators or other extra parts throws invalid_argument before any path is built
    // from it.
    if (!is_single_path_component(name)) throw std::invalid_argument("Invalid resource name: '" + name + "'");
    return name;
}

}  // namespace

const FilmStock& film_stock_at(std::int32_t index)
{
    // The sign is checked before the cast, so a negative index throws instead of wrapping to a
    // huge size_t.
    if (index < 0 || static_cast<std::size_t>(index) >= film_stock_count)
        throw std::out_of_range("Invalid film stock index: " + std::to_string(index));
    return FilmStockTable[static_cast<std::size_t>(index)];
}

// Delegates with the platform's program data folder.
ResourceManager::ResourceManager() : ResourceManager(platform::program_data_folder()) {}

// Members initialise in declaration order, and each folder is built from the one before it, so
// program_data_folder_ and maker_folder_ must stay declared ahead of the folders derived from
// them.
ResourceManager::ResourceManager(const fs::path& program_data_folder, steady_clock_function clock)
    : clock_(std::move(clock)),
      program_data_folder_(program_data_folder),
      // The installed resource tree's folder names, kept as spelled ("ResourcesBRELLIX" included).
      maker_folder_(program_data_folder_ / "Sebrant"),
      resources_folder_(maker_folder_ / "ResourcesBRELLIX"),
      profiles_folder_(maker_folder_ / "Profiles"),
      ty_profiles_folder_(maker_folder_ / "TYProfiles")
{
    // Runs last because it reads resources_folder_, which must already be set.
    load_cameras();
}

void ResourceManager::load_cameras()
{
    camera_list_ = CameraXmlParser::parse_pv_camera_list({resources_folder_});
    const std::vector<CameraProfile> ty_records = CameraXmlParser::parse_ty_camera_list({resources_folder_});

    // Holds pointers into ty_records, valid only while that local vector lives in this function.
    std::unordered_map<std::uint32_t, const CameraProfile*> ty_by_id;
    for (const CameraProfile& record : ty_records)
        ty_by_id[record.ty_id] = &record;  // a later record of one id replaces the earlier

    for (CameraProfile& profile : camera_list_) {
        // A ty_id of 0 skips the lookup, and a ty_id missing from the TY list leaves the pack name
        // as parsed.
        if (profile.ty_id != 0) {
            if (const auto found = ty_by_id.find(profile.ty_id); found != ty_by_id.end())
                profile.pack = found->second->pack;
        }
        // A later profile with the same id replaces the earlier one in the map.
        camera_map_.insert_or_assign(profile.id, profile);
        // try_emplace keeps an existing flag for an id already present; new ids start available.
        availability_.try_emplace(profile.id, true);
    }
}

const CameraProfile& ResourceManager::get_camera(std::uint32_t id) const
{
    // An unknown id returns profile 1 instead, so callers may get a different profile than they
    // asked for.
    if (const auto found = camera_map_.find(id); found != camera_map_.end()) return found->second;
    if (const auto fallback = camera_map_.find(1); fallback != camera_map_.end()) return fallback->second;
    // Reached only when neither the id nor profile 1 is listed.
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

bool ResourceManager::profile_available(std::uint32_t id) const
{
    const auto found = availability_.find(id);
    // An unknown id reads as unavailable; the flag is read with load(), pairing with the store()
    // below.
    return found != availability_.end() && found->second.load();
}

void ResourceManager::set_profile_available(std::uint32_t id, bool available)
{
    // Unknown ids are ignored, so the map itself never gains entries here and only an existing
    // flag changes.
    if (const auto found = availability_.find(id); found != availability_.end())
        found->second.store(available);
}

bool ResourceManager::profile_in_filesystem(std::uint32_t id, std::int32_t film_stock) const
{
    // Any throw on the way, such as a bad stock index, a refused name or a filesystem error from
    // fs::exists, is logged and reported as not present.
    try {
        return lut_exists(id, film_stock) && pack_exists(id);
    } catch (const std::exception& failure) {
        log_message(log_error, "profile_in_filesystem", __FILE__, __LINE__, "%s", failure.what());
        return false;
    }
}

bool ResourceManager::lut_exists(std::uint32_t id, std::int32_t film_stock) const
{
    const CameraProfile& profile = get_camera(id);
    // Looked up before the empty-name check, so a bad stock index throws even for a profile
    // without a LUT name.
    const std::string& stock_code = film_stock_at(film_stock).code;
    if (profile.tin.empty()) return false;  // a profile without LUT name has no LUT files
    const std::string& tin = single_path_component(profile.tin);
    // For tin "ABC" and stock code "K2" the base is Profiles/ABC/ABC_K2, and either ABC_K2.tin or
    // ABC_K2.tun counts.
    const fs::path base = profiles_folder_ / tin / (tin + "_" + stock_code);
    return fs::exists(fs::path(base).concat(".tin")) || fs::exists(fs::path(base).concat(".tun"));
}

bool ResourceManager::pack_exists(std::uint32_t id) const
{
    const CameraProfile& profile = get_camera(id);
    // A profile not marked log needs no pack, so it passes.
    if (!profile.log) return true;
    if (profile.pack.empty()) return false;  // its TY profile is not listed
    const std::string& pack = single_path_component(profile.pack);
    // For pack "P" the file checked is TYProfiles/P/P.pack, the same path camera_pack loads.
    return fs::exists(ty_profiles_folder_ / pack / (pack + ".pack"));
}

GrainResponse ResourceManager::load_grain_response(std::int32_t film_stock) const
{
    // The stock index and grain name are checked before the path is joined with a plain "/".
    const std::string& grain_name = single_path_component(film_stock_at(film_stock).grain_name);
    // ".emoGrain" is the installed files' own extension, kept as spelled.
    return read_grain_response(resources_folder_.string() + "/" + grain_name + ".emoGrain");
}

CacheEntry<Bitmap>& ResourceManager::raw_grain_map(std::int32_t film_stock)
{
    // Looked up before the cache, so an invalid index throws without touching it.
    const FilmStock& stock = film_stock_at(film_stock);
    // The key holds the stock index, so stock 3 maps to "BRELLIX_RAW_GRAIN_MAP_3"; the bitmap
    // comes from the stock's guid plus ".bin" in the resources folder.
    return find_or_insert(
        raw_grain_map_cache, "BRELLIX_RAW_GRAIN_MAP_" + std::to_string(film_stock), host_resource_ttl,
        [&] {
            return Bitmap((resources_folder_ / single_path_component(stock.guid)).string() + ".bin", false,
                          false);
        },
        "Failed to load raw grain map.");
}

CacheEntry<camerapack::pack>& ResourceManager::camera_pack(const CameraProfile& profile)
{
    try {
        // Keyed by profile id; the pack name is checked inside the loader lambda, so a refused
        // name surfaces as a load failure.
        return find_or_insert(
            camera_pack_cache, profile.id, host_resource_ttl,
            [&] {
                const std::string& pack_name = single_path_component(profile.pack);
                return pack_loader_.load((ty_profiles_folder_ / pack_name / pack_name).string() + ".pack");
            },
            "Failed to load ty camera pack.");
    } catch (const std::exception&) {
        // The loader's own text is dropped: every failure reads the same to the render pipeline.
        throw std::runtime_error("Failed to load ty camera pack.");
    }
}

void ResourceManager::purge_gpu_caches(std::uint64_t device_key, bool idle_only)
{
    // Passes a name part derived from the device key to the caches that take one.
    purge_caches(gpu_cache_prefix(device_key), idle_only);
}

void ResourceManager::purge_all_caches()
{
    purge_caches({}, false);
}

void ResourceManager::purge_caches(const std::string& gpu_name_part, bool idle_only)
{
    // The whole purge runs under one lock of mutex.
    const std::lock_guard<std::mutex> lock(mutex);
    // The camera-pack and raw-grain-map caches are filtered by this instead of the name part, so a
    // purge for one device evicts them too.
    const auto any_key = [](const auto&) {
        return true;
    };

    evict_entries_if(camera_pack_cache, any_key, idle_only, clock_);
    evict_cache_entries(color_science_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(texture_3d_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(rgba_texture_1d_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(texture_1d_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(grain_map_texture_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(image_texture_cache, gpu_name_part, idle_only, clock_);
    evict_entries_if(raw_grain_map_cache, any_key, idle_only, clock_);
    evict_cache_entries(float4_buffer_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(half4_buffer_cache, gpu_name_part, idle_only, clock_);
    evict_cache_entries(histogram_buffer_cache, gpu_name_part, idle_only, clock_);
}

}  // namespace BrellixCore
