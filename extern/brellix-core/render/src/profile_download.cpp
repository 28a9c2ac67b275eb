#include <render/profile_download.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <colorscience/logger.h>
#include <platform/process.h>

namespace BrellixCore {

namespace {

constexpr const char* support_address = "support@sebrant.com";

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

ProfileDownloader::~ProfileDownloader()
{
    join();
}

void ProfileDownloader::join()
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

void ProfileDownloader::request(const ResourceManager& resources, std::uint32_t camera_id)
{
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) return;  // a download runs: ignored
    try {
        const CameraProfile& profile = resources.get_camera(camera_id);
        std::string text = profile.model + " - " + profile.name;
        std::lock_guard<std::mutex> lock(thread_mutex_);
        if (thread_.joinable()) thread_.join();  // the previous run has cleared the flag: it is ending
        thread_ =
            std::thread([this, camera_id, text = std::move(text)] { run_download_command(camera_id, text); });
    } catch (...) {
        busy_ = false;
        throw;
    }
}

void ProfileDownloader::run_download_command(std::uint32_t camera_id, const std::string& text) noexcept
{
    try {
        run_utility(download_arguments(camera_id, text), download_arguments_text(camera_id, text));
    } catch (const std::exception& e) {
        log_message(log_error, "registration", __FILE__, __LINE__, "%s", e.what());
    } catch (...) {
        log_message(log_error, "registration", __FILE__, __LINE__, "%s", "Unknown failure of the download.");
    }
    busy_ = false;
}

void ProfileDownloader::run_utility(const std::vector<std::string>& arguments,
                                    const std::string& arguments_text) const
{
    log_message(log_info, "registration", __FILE__, __LINE__, "%s",
                utility_command_line(utility_path_, arguments_text).c_str());
    platform::process_id utility = 0;
    try {
        utility = platform::start_process(utility_path_, arguments);
    } catch (const std::system_error&) {
        throw std::runtime_error(std::string("Failed to execute utility application.\nPlease contact ") +
                                 support_address);
    }
    platform::wait_for_process(utility);  // the exit code is not used
}

}  // namespace BrellixCore
