#include <colorscience/logger.h>

#include <platform/error_text.h>
#include <platform/file.h>
#include <platform/file_lock.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace BrellixCore {

namespace {

// The current log file. Its own small lock keeps each line's write whole and keeps replacing the
// file from racing with writers; nothing is called out while it is held.
class log_file_sink {
public:
    constexpr log_file_sink() noexcept = default;
    log_file_sink(const log_file_sink&) = delete;
    log_file_sink& operator=(const log_file_sink&) = delete;
    ~log_file_sink()
    {
        std::lock_guard lock(mutex_);
        file_.reset();
    }

    // One write per line; the descriptor is unbuffered, so the line is in the file once it returns.
    void write_line(const char* text, std::size_t size) noexcept
    {
        std::lock_guard lock(mutex_);
        if (file_) {
            platform::write_all(file_.get(), text, size);  // A failed write loses only this line.
        }
    }

    // Closes the current file, then takes `file` (possibly empty) as the new one, locked when it is
    // a log file of its own.
    void replace(platform::unique_fd file, bool own_log = true) noexcept
    {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        if (file_ && own_log) {
            try {
                // Best effort: a log this process cannot lock is still written, only unprotected.
                platform::try_lock_exclusive(file_.get());
            } catch (const std::exception&) {
            }
        }
    }

private:
    std::mutex mutex_;
    platform::unique_fd file_;
};

constinit log_file_sink log_stream;

constexpr char level_letters[] = "FTLERRWRNINFDBG???";

}  // namespace

void log_message(log_level level, const char* tag, const char* /*file*/, int /*line*/, const char* format,
                 ...) noexcept
{
    if (format == nullptr) {
        return;
    }
    const char* letters = level_letters + 3 * std::min<log_level>(level, 5);
    const char* tag_text = tag != nullptr ? tag : "";

    const int prefix_length =
        std::snprintf(nullptr, 0, "[%c%c%c] %s: ", letters[0], letters[1], letters[2], tag_text);

    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int message_length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (prefix_length < 0 || message_length < 0) {
        va_end(arguments);
        return;
    }

    // The text, its newline and the terminating zero.
    const std::size_t line_size =
        static_cast<std::size_t>(prefix_length) + static_cast<std::size_t>(message_length) + 2;
    std::unique_ptr<char[]> line(new (std::nothrow) char[line_size]);
    if (!line) {
        va_end(arguments);
        return;
    }
    const int prefix_written =
        std::snprintf(line.get(), line_size, "[%c%c%c] %s: ", letters[0], letters[1], letters[2], tag_text);
    const int message_written = std::vsnprintf(
        line.get() + prefix_length, static_cast<std::size_t>(message_length) + 2, format, arguments);
    va_end(arguments);

    const std::size_t text_length = line_size - 2;
    if (prefix_written != prefix_length || message_written != message_length || line[text_length] != '\0') {
        return;
    }
    std::printf("%s\n", line.get());
    line[text_length] = '\n';
    line[text_length + 1] = '\0';
    log_stream.write_line(line.get(), text_length + 1);
}

namespace {

// Opens the log file `path` as `how` says (platform::create_file: in a folder found by the
// shared-folder link rule, never through a link at its own name) and makes it the log file; a
// file that cannot be opened leaves none and throws. With `keep_when_taken`, a name another file
// has already taken returns false and the current file stays.
bool take_log_file(const std::string& path, platform::file_creation how, bool keep_when_taken = false)
{
    platform::unique_fd file;
    std::string failure;
    try {
        file = platform::create_file(path, how);
    } catch (const std::system_error& e) {
        if (keep_when_taken && e.code().value() == EEXIST) return false;
        failure = platform::failure_reason(e);
    }
    log_stream.replace(std::move(file));
    if (!failure.empty()) throw std::invalid_argument("Failed to open debug file: " + failure);
    return true;
}

}  // namespace

void open_log_file(const std::string& path)
{
    take_log_file(path, platform::file_creation::truncate);
}

bool create_log_file(const std::string& path)
{
    return take_log_file(path, platform::file_creation::new_only, true);
}

void log_to_standard_error()
{
    // A copy of the descriptor, so that closing the log file later leaves standard error open.
    log_stream.replace(platform::unique_fd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)), false);
}

}  // namespace BrellixCore
