#pragma once

// The one process-wide object of the render side: the resource manager with every cached
// resource, the program registry (one built kernel program per device and context), the
// plug-in's own device set, the overlay settings shared by every overlay instance, and the path
// and busy flag of the utility program that downloads camera profiles. It does not depend on
// OpenFX: the plug-in describes the host's queue with a HostQueue.
//
// Device keys: a host OpenCL queue's cl_device_id value; the ordinal of the calling thread's
// current CUDA device for a host CUDA stream; 555 for the plug-in's own device; 42 for the
// resources of a LUT export.

#include <CL/cl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <Brellix/ResourceManager.h>
#include <gpu/objects.h>
#include <gpu/program.h>

#include <render/OSCSettings.h>
#include <render/profile_download.h>

struct CUstream_st;

namespace BrellixCore {

inline constexpr std::int64_t software_device_key = 555;
inline constexpr std::int64_t lut_export_device_key = 42;

// What the host's render call says about its GPU queue (filled by the plug-in from OpenFX).
struct HostQueue {
    bool opencl_enabled = false;
    cl_command_queue opencl_queue = nullptr;
    bool cuda_enabled = false;
    CUstream_st* cuda_stream = nullptr;
};

class CoreContext {
public:
    using program_builder = std::function<gpu::program(const gpu::device&, const gpu::context&)>;

    // The process-wide context, built by the first call. A failed construction throws and is
    // tried again by the next call.
    static CoreContext& instance();
    // The plug-in's unload: release_for_unload of the process-wide context, if it was built.
    static void unload();

    // Guards the registry's registrations and the one-time set-up of the own device set; made
    // first, so the resource manager and everything after it go before it.
    std::mutex mutex;

    // A context below `program_data_folder` (the value of `ProgramData`); tests give their own
    // tree, clock and program builder.
    explicit CoreContext(const std::filesystem::path& program_data_folder,
                         steady_clock_function clock = steady_now_ns, program_builder build_program = {});
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;
    ~CoreContext();

    ResourceManager& resources() { return resource_manager_; }

    const std::shared_ptr<OSCSettings>& osc_settings() const { return shared_osc_settings_; }
    void reset_osc_layout();

    // Registers `built` for the device key and context of `set` unless that pair already has a
    // program (the new one is then destroyed). The caller holds `mutex`.
    void register_program(const std::unique_lock<std::mutex>& held, std::int64_t key,
                          const gpu::context& context, gpu::program built);
    // The program registered for the set's key and context. Safe while another thread registers;
    // never waits for a compile. An absent pair throws std::out_of_range
    // "invalid unordered_map<K, T> key".
    gpu::program& program_for(const gpu::device_set& set) const;

    // The device set of the host's OpenCL queue or CUDA stream, owned by the caller, its program
    // built and registered on first sight. std::invalid_argument when neither is enabled.
    gpu::device_set renderer_for_host_queue(const HostQueue& host);

    // The plug-in's own device set (key 555), set up once; a failed set-up is not tried again.
    gpu::device_set& software_renderer();

    // Purges the key's GPU entries (and camera packs and raw grain maps) that no render holds:
    // only those idle longer than their keep time, or all of them.
    void release_device_resources(std::int64_t key);
    void purge_device_resources(std::int64_t key);
    // Drops every cached resource of every device, the registered programs and the own device
    // set, with the host contexts and queues they retain; the next render builds what it needs
    // again. For the plug-in's unload, when no render runs: a bundle that stays mapped keeps this
    // context (see platform::keep_this_module_loaded), and each load of a host brings contexts of
    // its own, so they would pile up load after load.
    void release_for_unload();

    // Starts the utility program that downloads the camera profile `camera_id` (see
    // ProfileDownloader::request); ignored while a download runs.
    void download_camera_profile(std::uint32_t camera_id);
    // True while a download command runs.
    bool utility_busy() const { return downloader_.busy(); }

    const std::filesystem::path& program_data_folder() const { return program_data_folder_; }
    const std::filesystem::path& maker_folder() const { return maker_folder_; }
    const std::filesystem::path& utility_path() const { return utility_path_; }

private:
    using registry_key = std::pair<std::int64_t, const void*>;  // device key, OpenCL context (CUDA: null)
    static registry_key key_of(std::int64_t key, const gpu::context& context);
    gpu::program build_program(const gpu::device& device, const gpu::context& context) const;

    ResourceManager resource_manager_;
    program_builder build_program_;
    mutable std::shared_mutex registry_mutex_;  // look-ups shared, insertions exclusive
    std::map<registry_key, gpu::program> programs_;
    std::filesystem::path program_data_folder_;
    std::filesystem::path maker_folder_;
    std::filesystem::path utility_path_;
    // After the paths and the resource manager, so it goes first and joins its download thread.
    ProfileDownloader downloader_;
    gpu::device_set software_device_set_;
    std::shared_ptr<OSCSettings> shared_osc_settings_;
};

}  // namespace BrellixCore
