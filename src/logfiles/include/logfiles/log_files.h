#pragma once

// The plug-in's log files: opening a run's log file, and the housekeeping that merges older logs
// into a few archives.

#include <ctime>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace BrellixCore {

// Begins every log and archive file name. Kept as spelled: housekeeping finds the files of
// earlier runs by this prefix.
inline constexpr std::string_view log_file_prefix = "BrellixOFX-BC-log-";

// Starts a new log file "<prefix>YYYY-MM-DD-hh-mm-ss.txt" (local time) in the folder
// "Sebrant/Logs" under the per-user data folder (created when missing), makes it the logger's
// file and asks the process's housekeeping thread for a pass over the folder.
// Throws std::runtime_error "Failed to get local application data folder!" when there is no
// per-user data folder, and lets the errors of creating the folder, opening the log file
// (std::invalid_argument) and starting the thread (std::system_error) through.
void init_logging();

// Waits until every housekeeping pass asked for so far has ended.
void wait_for_log_housekeeping();

// One housekeeping pass over `folder`, `current` being the log this process has just opened:
// merges older logs into the numbered archives "<prefix>NN.txt", keeps at most five archives and
// numbers them 01 upwards. A log is deleted only once it was copied whole and the archive was
// written to disk; a log another writer holds locked is left alone; a pass over a folder that
// another pass is tidying does nothing. Once `stop` is requested no further log is merged.
// Never throws: failures are logged with the tag "logging".
void consolidate_logs(std::filesystem::path folder, std::filesystem::path current,
                      std::stop_token stop = {}) noexcept;

// The local calendar time written in a log path's name. Throws std::runtime_error
// "Invalid filename format." when the name holds no time stamp.
std::time_t parse_log_timestamp(const std::string& log_path);

}  // namespace BrellixCore
