#pragma once

// The logger: the severity levels, the call that writes one line to standard output and the log
// file, and the opening of that file.

#include <cstdint>
#include <string>

namespace BrellixCore {

// Severity of a log line. Levels above log_debug print as "???".
using log_level = std::uint32_t;
inline constexpr log_level log_fatal = 0;    // "FTL"
inline constexpr log_level log_error = 1;    // "ERR"
inline constexpr log_level log_warning = 2;  // "WRN"
inline constexpr log_level log_info = 3;     // "INF"
inline constexpr log_level log_debug = 4;    // "DBG"

// Writes the line "[LLL] tag: " + the formatted message + "\n" to standard output and, while a
// log file is open, to the log file (flushed at once). Every level reaches every sink. The source
// file and line name the call site and are not written. Concurrent callers never tear a line.
// Never throws: a message that cannot be formatted or allocated is dropped.
void log_message(log_level level, const char* tag, const char* file, int line, const char* format,
                 ...) noexcept __attribute__((format(printf, 5, 6)));

// Makes `path` the log file (truncating an existing file), closing the previous one first. Holds an
// advisory lock on the open file, so log housekeeping leaves a log that is still written alone.
// The file is made as platform::create_file makes it: its folder found by the shared-folder link
// rule, and never through a link at its own name. Throws std::invalid_argument "Failed to open
// debug file: " + the reason (platform::failure_reason) when it cannot be opened; lines then go to
// standard output only until a later call succeeds.
void open_log_file(const std::string& path);

// Like open_log_file, but the file is created and must not exist yet, so no other process's log
// is ever overwritten: when the name is taken, returns false and the current file stays.
// Other failures throw as open_log_file does.
bool create_log_file(const std::string& path);

// Makes standard error the log file, for a process that has no log folder it can write.
void log_to_standard_error();

}  // namespace BrellixCore
