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
constexpr std::string_view log_shape = "####-##-##-##-##-##.txt";
constexpr std::string_view archive_shape = "##.txt";

// Whether `text` is the prefix followed by `shape`, all of it.
bool matches_name(std::string_view text, std::string_view shape)
{
    if (!text.starts_with(log_file_prefix) || text.size() != log_file_prefix.size() + shape.size()) {
        return false;
    }
    text.remove_prefix(log_file_prefix.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool fits = shape[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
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

std::size_t count_newlines(const std::string& path)
{
    platform::unique_fd file = platform::open_file(path, O_RDONLY | O_NOFOLLOW);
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
    // Opens (creating when missing) for appending: 0, or the error number of the failure.
    int open(const std::string& path)
    {
        path_ = path;
        file_ = platform::open_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
        return file_ ? 0 : errno;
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
// name fields have fixed widths, so string order is time and number order).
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
        if (matches_name(name, log_shape)) {
            listing.logs.push_back(path.string());
        } else if (matches_name(name, archive_shape)) {
            listing.archives.push_back(path.string());
        }
    }
    std::sort(listing.logs.begin(), listing.logs.end());
    std::sort(listing.archives.begin(), listing.archives.end());
    return listing;
}

void log_open_failure(const std::string& archive, int error_number)
{
    log_message(log_error, "logging", __FILE__, __LINE__, "Error opening file %s: %s", archive.c_str(),
                platform::error_text(error_number).c_str());
}

// Renames an archive to a free name. Renumbering from the lowest number upwards always moves a
// file onto a name just freed; a name still taken means an earlier rename failed, and replacing
// that archive would lose it.
std::error_code rename_archive(const std::string& from, const std::string& to)
{
    std::error_code not_there;  // A name that cannot be examined is left to the rename.
    if (fs::exists(fs::symlink_status(to, not_there))) {
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code error;
    fs::rename(from, to, error);
    return error;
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
        platform::unique_fd log_file = platform::open_file(log, O_RDONLY | O_NOFOLLOW);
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
            if (const int error = archive.open(next)) {
                log_open_failure(next, error);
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
    fs::create_directories(folder);
    const fs::path log_path = folder / file_name.data();
    open_log_file(log_path.string());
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
    const std::size_t name_length = log_file_prefix.size() + log_shape.size();
    if (log_path.size() < name_length ||
        !matches_name(std::string_view(log_path).substr(log_path.size() - name_length), log_shape)) {
        throw std::runtime_error("Invalid filename format.");
    }
    const char* stamp = log_path.c_str() + log_path.size() - log_shape.size();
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
