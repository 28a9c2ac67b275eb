#include <logfiles/log_files.h>

#include <colorscience/logger.h>
#include <logfiles/log_housekeeper.h>
#include <platform/environment.h>
#include <platform/error_text.h>
#include <platform/file.h>
#include <platform/file_lock.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BrellixCore {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t archive_line_limit = 500000;  // An archive holding this many lines is full.
constexpr std::size_t max_archives = 5;
constexpr long long merge_min_age_seconds = 60;  // Merge only once the newest older log is this old.

// The name shapes, '#' standing for one decimal digit: a log's time stamp and an archive's number.
constexpr std::string_view stamp_shape = "####-##-##-##-##-##";
constexpr std::string_view archive_shape = "##.txt";
// A log started in a second whose name another log has taken gets "-1", "-2", ... after its stamp.
constexpr std::size_t max_suffix_digits = 4;
constexpr unsigned max_suffix = 9999;  // the largest of max_suffix_digits digits

// Whether `text` has the shape `shape`.
bool fits_shape(std::string_view text, std::string_view shape)
{
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool fits = shape[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Whether `text` is the prefix followed by `shape`, all of it.
bool matches_name(std::string_view text, std::string_view shape)
{
    return text.starts_with(log_file_prefix) && fits_shape(text.substr(log_file_prefix.size()), shape);
}

// Where a log's name lies at the end of `text`: the prefix, the stamp, an optional suffix "-N"
// (N from 1, without leading zeros) and ".txt".
struct log_name_parts {
    std::size_t name_start = 0;  // of the prefix in the text
    std::string_view stamp;
    unsigned suffix = 0;  // 0 without one
};

// Where the prefix starts when `text` ends with the prefix and a stamp.
std::optional<std::size_t> stamped_name_start(std::string_view text)
{
    const std::size_t length = log_file_prefix.size() + stamp_shape.size();
    if (text.size() < length) {
        return std::nullopt;
    }
    const std::size_t start = text.size() - length;
    if (text.substr(start, log_file_prefix.size()) != log_file_prefix ||
        !fits_shape(text.substr(start + log_file_prefix.size()), stamp_shape)) {
        return std::nullopt;
    }
    return start;
}

// The number of a suffix "-N" (N from 1, without leading zeros), or none.
std::optional<unsigned> suffix_number(std::string_view digits)
{
    if (digits.empty() || digits.size() > max_suffix_digits || digits[0] == '0') {
        return std::nullopt;
    }
    unsigned number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

std::optional<log_name_parts> log_name_at_end(std::string_view text)
{
    if (!text.ends_with(".txt")) {
        return std::nullopt;
    }
    text.remove_suffix(4);
    // A stamp ends in a two-digit field after a dash, which the prefix before it tells from a
    // suffix: the two readings never both fit.
    unsigned suffix = 0;
    std::optional<std::size_t> start = stamped_name_start(text);
    if (const std::size_t dash = text.rfind('-'); !start && dash != std::string_view::npos) {
        const std::optional<unsigned> number = suffix_number(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (number && (start = stamped_name_start(text))) {
            suffix = *number;
        }
    }
    if (!start) {
        return std::nullopt;
    }
    return log_name_parts{*start, text.substr(text.size() - stamp_shape.size()), suffix};
}

bool is_log_name(std::string_view name)
{
    const std::optional<log_name_parts> parts = log_name_at_end(name);
    return parts && parts->name_start == 0;
}

// Logs in the order they were started: by stamp, then by suffix (a name without one first).
bool started_earlier(const std::string& a, const std::string& b)
{
    const auto key = [](const std::string& path) {
        const log_name_parts parts = *log_name_at_end(path);
        return std::pair(parts.stamp, parts.suffix);
    };
    return key(a) < key(b);
}

log_housekeeper& process_housekeeper()
{
    // Built on the first set-up, destroyed (and its thread joined) when the library unloads.
    static log_housekeeper housekeeper;
    return housekeeper;
}

std::string archive_path(const fs::path& folder, std::size_t number)
{
    char number_text[24];
    std::snprintf(number_text, sizeof number_text, "%02zu", number);
    return (folder / (std::string(log_file_prefix) + number_text + ".txt")).string();
}

std::runtime_error file_failure(const std::string& path, int error_number)
{
    return std::runtime_error(path + ": " + platform::error_text(error_number));
}

// Opens a log or archive of the listing for reading: never waiting on what took its name since
// (a FIFO), and only a regular file. Empty, errno set, when it cannot be opened.
platform::unique_fd open_listed_file(const std::string& path)
{
    platform::unique_fd file = platform::open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (file && ::fstat(file.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
        file.reset();
        errno = EINVAL;
    }
    return file;
}

std::size_t count_newlines(const std::string& path)
{
    platform::unique_fd file = open_listed_file(path);
    if (!file) {
        throw file_failure(path, errno);
    }
    std::vector<char> buffer(1 << 16);
    std::size_t newlines = 0;
    for (;;) {
        const std::ptrdiff_t count = platform::read_some(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw file_failure(path, errno);
        }
        if (count == 0) {
            return newlines;
        }
        newlines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + count, '\n'));
    }
}

// The archive a pass appends to.
class archive_file {
public:
    // Opens (creating when missing) for appending, never through a link nor anything but a
    // regular file (a FIFO at its name is refused, not waited on): empty, or why it failed.
    std::string open(const std::string& path)
    {
        path_ = path;
        try {
            file_ = platform::create_file(path, platform::file_creation::append);
        } catch (const std::system_error& e) {
            file_.reset();
            return platform::failure_reason(e);
        }
        return {};
    }

    bool is_open() const { return static_cast<bool>(file_); }
    void close() { file_.reset(); }

    // Appends the header line (the log's file name) and every line of the log, each ending in a
    // newline, and returns the number of lines copied. The copy counts only once it is on disk:
    // after any failure the archive is cut back to its former length and the failure thrown.
    std::size_t append_log(const std::string& log_path, int log_fd)
    {
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0) {
            throw file_failure(path_, errno);
        }
        try {
            const std::size_t lines = copy_lines(log_path, log_fd);
            if (::fdatasync(file_.get()) != 0) {
                throw file_failure(path_, errno);
            }
            return lines;
        } catch (...) {
            [[maybe_unused]] const int ignored = ::ftruncate(file_.get(), status.st_size);
            throw;
        }
    }

private:
    void write(const char* data, std::size_t size)
    {
        if (!platform::write_all(file_.get(), data, size)) {
            throw file_failure(path_, errno);
        }
    }

    std::size_t copy_lines(const std::string& log_path, int log_fd)
    {
        const std::string header = fs::path(log_path).filename().string() + "\n";
        write(header.data(), header.size());

        std::vector<char> buffer(1 << 16);
        std::size_t lines = 0;
        char last = '\n';
        for (;;) {
            const std::ptrdiff_t count = platform::read_some(log_fd, buffer.data(), buffer.size());
            if (count < 0) {
                throw file_failure(log_path, errno);
            }
            if (count == 0) {
                break;
            }
            const auto size = static_cast<std::size_t>(count);
            write(buffer.data(), size);
            lines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + size, '\n'));
            last = buffer[size - 1];
        }
        if (last != '\n') {  // A last line without its newline is copied like the others.
            write("\n", 1);
            ++lines;
        }
        return lines;
    }

    std::string path_;
    platform::unique_fd file_;
};

struct folder_listing {
    std::vector<std::string> logs;
    std::vector<std::string> archives;
};

// The folder's logs and archives as full paths, logs oldest first and archives by number (the
// archive numbers have a fixed width, so string order is number order).
folder_listing list_log_folder(const fs::path& folder)
{
    folder_listing listing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        // Only plain files: a link or folder of a matching name is neither merged nor deleted.
        if (!name.starts_with(log_file_prefix) || path.extension() != ".txt" || !entry.is_regular_file() ||
            entry.is_symlink()) {
            continue;
        }
        if (is_log_name(name)) {
            listing.logs.push_back(path.string());
        } else if (matches_name(name, archive_shape)) {
            listing.archives.push_back(path.string());
        }
    }
    std::sort(listing.logs.begin(), listing.logs.end(), started_earlier);
    std::sort(listing.archives.begin(), listing.archives.end());
    return listing;
}

void log_open_failure(const std::string& archive, const std::string& reason)
{
    log_message(log_error, "logging", __FILE__, __LINE__, "Error opening file %s: %s", archive.c_str(),
                reason.c_str());
}

// Renames an archive to a free name. Renumbering from the lowest number upwards always moves a
// file onto a name just freed; a name still taken means an earlier rename failed, and replacing
// that archive would lose it.
std::error_code rename_archive(const std::string& from, const std::string& to)
{
    try {
        platform::rename_without_replacing(from, to);
    } catch (const std::system_error& e) {
        return e.code();
    }
    return {};
}

// Deletes the oldest archives beyond the kept number and numbers the rest 01 upwards.
void cap_and_renumber_archives(const fs::path& folder, std::vector<std::string>& archives)
{
    while (archives.size() > max_archives) {
        std::error_code error;
        fs::remove(archives.front(), error);
        if (error) {
            log_message(log_error, "logging", __FILE__, __LINE__, "Failed to delete the file: %s. Error: %s",
                        archives.front().c_str(), error.message().c_str());
        }
        archives.erase(archives.begin());
    }
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const std::string wanted = archive_path(folder, i + 1);
        if (archives[i] != wanted) {
            if (const std::error_code error = rename_archive(archives[i], wanted)) {
                log_message(log_error, "logging", __FILE__, __LINE__,
                            "Failed to rename the file: %s to %s. Error: %s", archives[i].c_str(),
                            wanted.c_str(), error.message().c_str());
            }
            archives[i] = wanted;
        }
    }
}

void run_housekeeping_pass(const fs::path& folder, const fs::path& current, const std::stop_token& stop)
{
    // One pass at a time per folder, also across processes: a folder being tidied is left to
    // that pass.
    platform::unique_fd folder_lock = platform::open_file(folder, O_RDONLY | O_DIRECTORY);
    if (!folder_lock) {
        throw fs::filesystem_error("cannot open the log folder", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    if (!platform::try_lock_exclusive(folder_lock.get())) {
        return;
    }

    folder_listing listing = list_log_folder(folder);
    std::vector<std::string>& logs = listing.logs;
    std::vector<std::string>& archives = listing.archives;
    if (!logs.empty() && fs::path(logs.back()) == current) {
        logs.pop_back();
    }
    if (logs.empty()) {
        return;
    }
    // Truncated to whole seconds; negative when a log sorts after the current one (clock set back).
    const std::time_t current_start = parse_log_timestamp(current.string());
    const auto age = static_cast<long long>(std::difftime(current_start, parse_log_timestamp(logs.back())));
    if (age < merge_min_age_seconds) {
        return;
    }

    // The last archive takes further logs while it holds fewer lines than the limit (its header
    // lines counted too); the count is compared before each log, never within one.
    std::size_t line_count = archives.empty() ? archive_line_limit : count_newlines(archives.back());
    archive_file archive;  // Opened for the first log merged, so a pass that merges none writes nothing.

    for (const std::string& log : logs) {
        if (stop.stop_requested()) {
            break;  // Unloading: the logs left are merged by a later pass.
        }
        platform::unique_fd log_file = open_listed_file(log);
        if (!log_file) {
            if (errno == ENOENT) {
                continue;  // Gone since the listing: nothing to merge.
            }
            throw file_failure(log, errno);
        }
        if (!platform::try_lock_exclusive(log_file.get())) {
            continue;  // A live process still writes it.
        }
        if (!archive.is_open() || line_count >= archive_line_limit) {
            const bool starts_new_archive = line_count >= archive_line_limit;
            const std::string next =
                starts_new_archive ? archive_path(folder, archives.size() + 1) : archives.back();
            archive.close();
            // A name that is no archive (a FIFO, say) is refused and said; the logs stay for a
            // later pass.
            if (const std::string failure = archive.open(next); !failure.empty()) {
                log_open_failure(next, failure);
                return;
            }
            if (starts_new_archive) {
                archives.push_back(next);
                line_count = 0;
            }
        }
        line_count += archive.append_log(log, log_file.get());
        // Deleted while still locked, so no writer can take the log up in between.
        if (!fs::remove(log)) {
            log_message(log_error, "logging", __FILE__, __LINE__, "Failed to delete the file: %s",
                        log.c_str());
        }
    }
    archive.close();
    cap_and_renumber_archives(folder, archives);
}

// Creates the log `name` in `folder`, or "<name without .txt>-N.txt" with the first free N when
// other processes started in the same second, and makes it the logger's file.
fs::path create_unique_log(const fs::path& folder, const std::string& name)
{
    const std::string stem = name.substr(0, name.size() - 4);  // without ".txt"
    for (unsigned suffix = 0; suffix <= max_suffix; ++suffix) {
        const fs::path path = folder / (suffix == 0 ? name : stem + "-" + std::to_string(suffix) + ".txt");
        if (create_log_file(path.string())) {
            return path;
        }
    }
    throw std::invalid_argument("Failed to open debug file: " + platform::error_text(EEXIST));
}

}  // namespace

void init_logging()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 1024> file_name{};
    std::snprintf(file_name.data(), file_name.size(), "%s%i-%02i-%02i-%02i-%02i-%02i.txt",
                  std::string(log_file_prefix).c_str(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);

    const std::optional<fs::path> data_folder = platform::local_app_data_folder();
    if (!data_folder) {
        throw std::runtime_error("Failed to get local application data folder!");
    }
    const fs::path folder = *data_folder / "Sebrant" / "Logs";  // the installed folder names, kept as spelled
    fs::path log_path;
    std::string failure;
    try {
        // Never through another user's link in a shared folder (platform::make_folders).
        platform::make_folders(folder);
        log_path = create_unique_log(folder, file_name.data());
    } catch (const std::system_error& e) {
        failure = platform::failure_reason(e);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // The effect works without a log file; its lines then go to standard error.
        log_to_standard_error();
        log_message(log_error, "logging", __FILE__, __LINE__, "Cannot write log files in %s: %s",
                    folder.string().c_str(), failure.c_str());
        return;
    }
    process_housekeeper().request(folder, log_path);
}

void wait_for_log_housekeeping()
{
    process_housekeeper().wait_until_idle();
}

void consolidate_logs(fs::path folder, fs::path current, std::stop_token stop) noexcept
{
    try {
        run_housekeeping_pass(folder, current, stop);
    } catch (const std::exception& failure) {
        log_message(log_error, "logging", __FILE__, __LINE__, "%s", failure.what());
    } catch (...) {
        log_message(log_error, "logging", __FILE__, __LINE__, "%s", "unknown failure in log housekeeping");
    }
}

std::time_t parse_log_timestamp(const std::string& log_path)
{
    // Any text ending in a log's name: a full path matches through its file name.
    const std::optional<log_name_parts> parts = log_name_at_end(log_path);
    if (!parts) {
        throw std::runtime_error("Invalid filename format.");
    }
    const char* stamp = parts->stamp.data();
    const auto field = [stamp](std::size_t offset, std::size_t digits) {
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            value = value * 10 + (stamp[offset + i] - '0');
        }
        return value;
    };
    std::tm calendar{};
    calendar.tm_year = field(0, 4) - 1900;
    calendar.tm_mon = field(5, 2) - 1;
    calendar.tm_mday = field(8, 2);
    calendar.tm_hour = field(11, 2);
    calendar.tm_min = field(14, 2);
    calendar.tm_sec = field(17, 2);
    calendar.tm_isdst = 0;
    return std::mktime(&calendar);
}

}  // namespace BrellixCore
