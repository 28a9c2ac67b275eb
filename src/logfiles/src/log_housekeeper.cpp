/*
 * Runs log consolidation passes on one background thread, which the first request starts: request
 * queues work under mutex_, run pops each pass and runs it unlocked, and wait_until_idle blocks
 * until the queue is empty and no pass is running.
 */
#include <logfiles/log_housekeeper.h>

#include <logfiles/log_files.h>

namespace BrellixCore {

log_housekeeper::~log_housekeeper()
{
    // Stopping first ends the wait in run, so run can return and the join below can finish.
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void log_housekeeper::request(std::filesystem::path folder, std::filesystem::path current)
{
    std::lock_guard lock(mutex_);
    if (!worker_.joinable()) {
        worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    pending_.emplace_back(std::move(folder), std::move(current));
    wake_.notify_one();
}

void log_housekeeper::wait_until_idle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !running_pass_; });
}

void log_housekeeper::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !pending_.empty(); })) {
        auto [folder, current] = std::move(pending_.front());
        pending_.pop_front();
        // Keeps wait_until_idle blocked while the popped pass runs, since the queue is already
        // empty by then.
        running_pass_ = true;
        lock.unlock();
        consolidate_logs(std::move(folder), std::move(current), stop);
        lock.lock();
        running_pass_ = false;
        idle_.notify_all();
    }
    // Stopped: the passes not begun are dropped; a later start tidies the folder.
    pending_.clear();
    idle_.notify_all();
}

}  // namespace BrellixCore
