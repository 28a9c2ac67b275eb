#pragma once

// The thread that runs the log housekeeping passes one at a time, joined at unload.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace BrellixCore {

// Runs log housekeeping passes one at a time on a thread of its own, started with the first
// request. Destroying it (at the latest when the library unloads) drops the passes not yet begun,
// lets the running pass stop after the log it is merging, and joins the thread, so no pass ever
// runs into unloaded code.
class log_housekeeper {
public:
    log_housekeeper() = default;
    log_housekeeper(const log_housekeeper&) = delete;
    log_housekeeper& operator=(const log_housekeeper&) = delete;
    ~log_housekeeper();

    // Queues a pass over `folder` for the log `current`. Throws std::system_error when the
    // thread cannot be started.
    void request(std::filesystem::path folder, std::filesystem::path current);

    // Waits until no pass is queued or running.
    void wait_until_idle();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<std::pair<std::filesystem::path, std::filesystem::path>> pending_;
    bool running_pass_ = false;
    std::jthread worker_;  // Last member: stopped and joined before the state above goes.
};

}  // namespace BrellixCore
