#include <render/profile_download.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <colorscience/logger.h>
#include <platform/module.h>
#include <platform/process.h>

namespace BrellixCore {

namespace {

constexpr const char* support_address = "support@sebrant.com";
// The tag the download's log lines have always carried; kept so the log reads as before.
constexpr const char* log_tag = "registration";

// printf-style formatting into the 1024-character buffer the command line has always used.
template <typename... Args>
std::string formatted_1024(const char* format, const Args&... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

std::vector<std::string> download_arguments(std::uint32_t camera_id, const std::string& text)
{
    return {"DOWNLOAD", std::to_string(camera_id), text};
}

std::string download_arguments_text(std::uint32_t camera_id, const std::string& text)
{
    return formatted_1024("DOWNLOAD %u \"%s\"", camera_id, text.c_str());
}

std::string utility_command_line(const std::filesystem::path& utility, const std::string& arguments_text)
{
    return formatted_1024("\"%s\" %s", utility.string().c_str(), arguments_text.c_str());
}

ProfileDownloader::ProfileDownloader(std::filesystem::path utility_path)
    : state_(std::make_shared<shared_state>(std::move(utility_path)))
{}

ProfileDownloader::~ProfileDownloader()
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (!thread_.joinable()) return;
    bool ended = false;
    {
        std::unique_lock<std::mutex> ended_lock(state_->ended_mutex);
        ended = state_->ended.wait_for(ended_lock, unload_wait, [this] { return !state_->busy.load(); });
    }
    if (ended) {
        thread_.join();  // the run has cleared its flag: only its return is left
        return;
    }
    thread_.detach();  // its code stays mapped: request() kept the module loaded
}

void ProfileDownloader::join()
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

void ProfileDownloader::request(const ResourceManager& resources, std::uint32_t camera_id)
{
    bool idle = false;
    if (!state_->busy.compare_exchange_strong(idle, true)) return;  // a download runs: ignored
    try {
        const CameraProfile& profile = resources.get_camera(camera_id);
        std::string text = profile.model + " - " + profile.name;
        std::lock_guard<std::mutex> lock(thread_mutex_);
        if (thread_.joinable()) thread_.join();  // the previous run has cleared the flag: it is ending
        // A utility that runs longer than the destructor waits leaves its thread running after a
        // host's unload of this module (dlclose), and the thread then returns into this module's
        // code. The module is therefore kept mapped before the thread starts: asked for during the
        // unload (from the destructor), the loader unmaps it all the same.
        platform::keep_this_module_loaded();
        thread_ = std::thread([state = state_, camera_id, text = std::move(text)] {
            run_download_command(*state, camera_id, text);
        });
    } catch (...) {
        state_->busy = false;
        throw;
    }
}

void ProfileDownloader::run_download_command(shared_state& state, std::uint32_t camera_id,
                                             const std::string& text) noexcept
{
    try {
        run_utility(state.utility_path, download_arguments(camera_id, text),
                    download_arguments_text(camera_id, text));
    } catch (const std::exception& e) {
        log_message(log_error, log_tag, __FILE__, __LINE__, "%s", e.what());
    } catch (...) {
        log_message(log_error, log_tag, __FILE__, __LINE__, "%s", "Unknown failure of the download.");
    }
    {
        std::lock_guard<std::mutex> lock(state.ended_mutex);
        state.busy = false;
    }
    state.ended.notify_all();
}

void ProfileDownloader::run_utility(const std::filesystem::path& utility_path,
                                    const std::vector<std::string>& arguments,
                                    const std::string& arguments_text)
{
    log_message(log_info, log_tag, __FILE__, __LINE__, "%s",
                utility_command_line(utility_path, arguments_text).c_str());
    platform::process_id utility = 0;
    try {
        utility = platform::start_process(utility_path, arguments);
    } catch (const std::system_error&) {
        throw std::runtime_error(std::string("Failed to execute utility application.\nPlease contact ") +
                                 support_address);
    }
    platform::wait_for_process(utility);  // the exit code is not used
}

}  // namespace BrellixCore
