#pragma once
// The download of a missing camera profile by the maker's utility program. A request starts the
// utility on a thread of the downloader with the arguments {"DOWNLOAD", camera id, "model - name"}
// and waits there for it to end; at most one run is active, and a request during a run is ignored.
// The utility is started with an argument vector, never through a shell, so no model or profile
// name can change what runs. Its exit code and output are not read: the effect learns that the
// profile arrived when it next checks the profile's files.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Brellix/ResourceManager.h>

namespace BrellixCore {

// The arguments the utility receives for a camera id and its request text ("model - name").
std::vector<std::string> download_arguments(std::uint32_t camera_id, const std::string& text);
// The same as one text, "DOWNLOAD <id> \"<text>\"", cut to 1023 characters as the utility's
// command line has always been; for the log.
std::string download_arguments_text(std::uint32_t camera_id, const std::string& text);
// "\"<utility>\" <arguments>", cut to 1023 characters; for the log.
std::string utility_command_line(const std::filesystem::path& utility, const std::string& arguments_text);

class ProfileDownloader {
public:
    // How long destruction (the effect's unload, the host's exit) waits for a running utility.
    static constexpr std::chrono::milliseconds unload_wait{1000};

    explicit ProfileDownloader(std::filesystem::path utility_path);
    // Waits for a running download at most `unload_wait`. A utility still running then is left to
    // end on its own (a download may be under way, so it is not killed): its thread runs on only
    // on the run state it shares and on the module's code, which the first request keeps loaded
    // for the rest of the process (platform::keep_this_module_loaded), so nothing it touches is
    // freed or unmapped.
    ~ProfileDownloader();
    ProfileDownloader(const ProfileDownloader&) = delete;
    ProfileDownloader& operator=(const ProfileDownloader&) = delete;

    // Starts a download of the profile of `camera_id` (the profile of id 1 when the id is not
    // registered, with the id as given) unless one runs; from then on the module holding this code
    // stays mapped when its host unloads it (see the destructor). The busy flag is claimed here, so a
    // second request is ignored even before the first run's thread has started. The camera
    // look-up's std::out_of_range and the thread creation's std::system_error reach the caller,
    // with the flag cleared again.
    void request(const ResourceManager& resources, std::uint32_t camera_id);

    // True from an accepted request until its utility has ended or failed to start.
    bool busy() const { return state_->busy.load(); }

    // Waits until the current download, if any, has ended.
    void join();

    const std::filesystem::path& utility_path() const { return state_->utility_path; }

private:
    // What the downloader and its download thread share; the thread holds its own share, so it may
    // outlive the downloader.
    struct shared_state {
        explicit shared_state(std::filesystem::path path) : utility_path(std::move(path)) {}
        const std::filesystem::path utility_path;
        std::atomic<bool> busy{false};
        std::mutex ended_mutex;  // with `ended`: a bounded wait for the busy flag to clear
        std::condition_variable ended;
    };

    // One download on the download thread; logs a failure (tag "registration") and always clears
    // the busy flag. Never throws.
    static void run_download_command(shared_state& state, std::uint32_t camera_id,
                                     const std::string& text) noexcept;
    // Starts the utility and waits for it; a start failure throws std::runtime_error
    // "Failed to execute utility application.\nPlease contact " + the support address.
    static void run_utility(const std::filesystem::path& utility_path,
                            const std::vector<std::string>& arguments, const std::string& arguments_text);

    std::shared_ptr<shared_state> state_;
    std::mutex thread_mutex_;  // guards `thread_` between requests, join and destruction
    std::thread thread_;
};

}  // namespace BrellixCore
