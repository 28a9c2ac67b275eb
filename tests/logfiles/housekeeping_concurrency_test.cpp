/*
 * Runs log housekeeping from several threads at once and checks that no old log is lost or merged
 * twice. The first test points LOCALAPPDATA at the test folder, has four threads each set up
 * logging three times, waits for housekeeping to finish, and then checks the old logs. The second
 * test destroys a housekeeper while its pass over 200 logs may still be running, checks the same
 * thing, and then lets a new housekeeper finish so that every old log ends up merged.
 */
#include "log_folder.h"

#include <test_support/scoped_environment.h>

#include <colorscience/logger.h>
#include <logfiles/log_housekeeper.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace {

using namespace logfiles_test;

// Every old log either is still there whole or was merged exactly once, and nothing else was.
void expect_no_log_lost(const fs::path& folder, const std::vector<std::string>& old_logs)
{
    // Joining the five archives into one string lets a single search find a log in whichever
    // archive it landed.
    std::string archives;
    for (int number = 1; number <= 5; ++number) {
        archives += read_text(folder / archive_name(number));
    }
    for (const auto& name : old_logs) {
        const std::string merged = name + "\nline one of " + name + "\nline two of " + name + "\n";
        const bool in_archive = archives.find(merged) != std::string::npos;
        // A log merged once shows its name three times (header and two lines); never partly.
        std::size_t mentions = 0;
        // Counts every occurrence of the name, so a log merged twice gives 6 and fails the check.
        for (std::size_t at = archives.find(name); at != std::string::npos;
             at = archives.find(name, at + 1)) {
            ++mentions;
        }
        EXPECT_EQ(mentions, in_archive ? 3u : 0u) << name;
        const bool in_folder = fs::exists(folder / name);
        // Exactly one of the two must hold: the log was merged and deleted, or it is still in the
        // folder.
        EXPECT_NE(in_archive, in_folder) << name;
        if (in_folder) {
            EXPECT_EQ(read_text(folder / name), "line one of " + name + "\nline two of " + name + "\n");
        }
    }
}

std::vector<std::string> write_old_logs(const fs::path& folder, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // The names are an hour apart, so each of the count logs gets a distinct name.
        const std::string name = log_name(946684800 + 3600 * i);  // Hourly logs from 1 January 2000.
        write_text(folder / name, "line one of " + name + "\nline two of " + name + "\n");
        names.push_back(name);
    }
    return names;
}

class HousekeepingConcurrencyTest : public LogFolderTest {};

TEST_F(HousekeepingConcurrencyTest, SetUpsFromManyThreadsLoseNoLog)
{
    const test_support::scoped_environment local_app_data("LOCALAPPDATA", folder_.string());
    const fs::path logs_folder = folder_ / "Sebrant" / "Logs";
    fs::create_directories(logs_folder);
    const auto old_logs = write_old_logs(logs_folder, 20);

    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([t] {
            for (int i = 0; i < 3; ++i) {
                BrellixCore::init_logging();
                BrellixCore::log_message(3, "host", __FILE__, __LINE__, "thread %d set-up %d", t, i);
            }
        });
    }
    for (auto& host : hosts) {
        host.join();
    }
    // Each set-up starts housekeeping in the background, and waiting here keeps the check from
    // racing a pass that is still running.
    BrellixCore::wait_for_log_housekeeping();
    expect_no_log_lost(logs_folder, old_logs);

    // Opening a log in a folder that does not exist throws std::invalid_argument.
    EXPECT_THROW(BrellixCore::open_log_file((folder_ / "missing" / "log.txt").string()),
                 std::invalid_argument);
}

TEST_F(HousekeepingConcurrencyTest, DestroyingTheHousekeeperJoinsItWithoutLoss)
{
    const auto old_logs = write_old_logs(folder_, 200);
    const fs::path current = folder_ / log_name(946684800 + 3600 * 1000);
    write_text(current, "current\n");
    {
        BrellixCore::log_housekeeper housekeeper;
        housekeeper.request(folder_, current);
        housekeeper.request(folder_, current);
        // The short sleep lets the pass start before the destructor runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }  // Stops the running pass after its current log and joins the thread.
    expect_no_log_lost(folder_, old_logs);

    {
        BrellixCore::log_housekeeper housekeeper;
        housekeeper.request(folder_, current);
        housekeeper.wait_until_idle();
    }
    expect_no_log_lost(folder_, old_logs);
    // With time to finish, the pass has merged every old log, so none is left in the folder.
    for (const auto& name : old_logs) {
        EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    }
}

}  // namespace
