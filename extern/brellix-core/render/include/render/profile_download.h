#pragma once
// The download of a missing camera profile by the maker's utility program. A request starts the
// utility on a thread of the downloader with the arguments {"DOWNLOAD", camera id, "model - name"}
// and waits there for it to end; at most one run is active, and a request during a run is ignored.
// The utility is started with an argument vector, never through a shell, so no model or profile
// name can change what runs. Its exit code and output are not read: the effect learns that the
// profile arrived when it next checks the profile's files.

#include <atomic>
#include <cstdint>
#include <filesystem>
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
    explicit ProfileDownloader(std::filesystem::path utility_path) : utility_path_(std::move(utility_path)) {}
    // Waits for a running download (its utility) to end, so the thread never outlives the object.
    ~ProfileDownloader();
    ProfileDownloader(const ProfileDownloader&) = delete;
    ProfileDownloader& operator=(const ProfileDownloader&) = delete;

    // Starts a download of the profile of `camera_id` (the profile of id 1 when the id is not
    // registered, with the id as given) unless one runs: the busy flag is claimed here, so a
    // second request is ignored even before the first run's thread has started. The camera
    // look-up's std::out_of_range and the thread creation's std::system_error reach the caller,
    // with the flag cleared again.
    void request(const ResourceManager& resources, std::uint32_t camera_id);

    // True from an accepted request until its utility has ended or failed to start.
    bool busy() const { return busy_.load(); }

    // Waits until the current download, if any, has ended.
    void join();

    const std::filesystem::path& utility_path() const { return utility_path_; }

private:
    // One download on the download thread; logs a failure (tag "registration") and always clears
    // the busy flag. Never throws.
    void run_download_command(std::uint32_t camera_id, const std::string& text) noexcept;
    // Starts the utility and waits for it; a start failure throws std::runtime_error
    // "Failed to execute utility application.\nPlease contact " + the support address.
    void run_utility(const std::vector<std::string>& arguments, const std::string& arguments_text) const;

    std::filesystem::path utility_path_;
    std::atomic<bool> busy_{false};
    std::mutex thread_mutex_;  // guards `thread_` between requests, join and destruction
    std::thread thread_;
};

}  // namespace BrellixCore
