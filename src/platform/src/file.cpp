#include <platform/file.h>

#include <platform/environment.h>
#include <platform/error_text.h>
#include <platform/process.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BrellixCore::platform {

void unique_fd::reset(int fd) noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);  // Linux releases the descriptor even when close reports an error.
    }
    fd_ = fd;
}

namespace {

// openat(2) with close-on-exec added, resumed after an interruption; a descriptor of 0, 1 or 2
// (one of them closed when the process started) is moved above them.
unique_fd open_file_at(int folder, const char* name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = moved;
    }
    return unique_fd(fd);
}

}  // namespace

unique_fd open_file(const std::filesystem::path& path, int flags, mode_t mode)
{
    return open_file_at(AT_FDCWD, path.c_str(), flags, mode);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path, std::size_t max_size)
{
    const auto failure_text = [&](int error_number) {
        return path.string() + ": " + error_text(error_number);
    };

    // Non-blocking, so that opening a FIFO or a device cannot hang; only regular files are read.
    unique_fd file = open_file(path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        throw std::invalid_argument(failure_text(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw std::invalid_argument(failure_text(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::invalid_argument(failure_text(S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > max_size) {
        throw std::runtime_error(failure_text(EFBIG));
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::ptrdiff_t count = read_some(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            throw std::runtime_error(failure_text(errno));
        }
        if (count == 0) {  // The file shrank while it was read.
            throw std::runtime_error(failure_text(EIO));
        }
        filled += static_cast<std::size_t>(count);
    }
    return bytes;
}

namespace {

[[noreturn]] void fail_system(int error_number)
{
    throw std::system_error(error_number, std::generic_category());
}

// The most links one name may pass through: the system's own limit (Linux's MAXSYMLINKS).
constexpr int max_links_followed = 40;

// The folder an entry's name is in ("." for a bare name).
std::filesystem::path folder_of(const std::filesystem::path& name)
{
    return name.has_parent_path() ? name.parent_path() : std::filesystem::path(".");
}

// Refuses to follow `link` (its lstat `status`) where the system's protection of links in shared
// folders would: in a folder with the sticky bit that every user may write, only the follower's
// own links and those of the folder's owner are followed.
void check_link_may_be_followed(const std::filesystem::path& link, const struct stat& status)
{
    if (status.st_uid == ::geteuid()) return;
    struct stat folder {};
    if (::stat(folder_of(link).c_str(), &folder) != 0) fail_system(errno);
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & shared) != shared || folder.st_uid == status.st_uid) return;
    throw link_not_followed(link);
}

// What a file's mode says it is, for a refusal.
std::string file_kind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISREG(mode)) return "a regular file";
    return "not a regular file";
}

std::atomic<folder_step_observer> step_observer{nullptr};

// Opens `folder` (a name resolve_links gave, which holds no link) one component at a time,
// following no link: a folder swapped for a link since it was resolved is refused (ENOTDIR)
// instead of followed. With `make`, a missing folder on the way is made (0777 less the umask) in
// the folder opened before it, then opened as the others.
unique_fd open_resolved_folder(const std::filesystem::path& folder, bool make = false)
{
    std::filesystem::path walked = folder.root_path();
    unique_fd at = open_file(folder.has_root_directory() ? "/" : ".", O_PATH | O_DIRECTORY);
    if (!at) fail_system(errno);
    for (const std::filesystem::path& part : folder.relative_path()) {
        if (part.empty() || part == ".") continue;
        walked /= part;
        if (const folder_step_observer observe = step_observer.load()) observe(walked);
        const auto open_next = [&] {
            return open_file_at(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, 0);
        };
        unique_fd next = open_next();
        if (!next && errno == ENOENT && make) {
            // Another process may make the same folder meanwhile; the one there is opened alike.
            if (::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) fail_system(errno);
            next = open_next();
        }
        if (!next && errno == ENOTDIR) {
            struct stat status {};
            const bool seen = ::fstatat(at.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
            throw not_made_here(ENOTDIR, walked, seen ? file_kind(status.st_mode) : "not a folder");
        }
        if (!next) fail_system(errno);
        at = std::move(next);
    }
    return at;
}

// The folder of `name` opened as open_resolved_folder opens it, once resolve_links has followed
// (or refused) the links on the folder's way, and the name in it, a link there not followed.
std::pair<unique_fd, std::string> open_folder_of(const std::filesystem::path& name)
{
    if (!name.has_filename()) fail_system(EISDIR);
    return {open_resolved_folder(resolve_links(folder_of(name))), name.filename().string()};
}

// The process's file mode creation mask. /proc tells it without changing it; umask(2) reads it only
// by setting it, which a file made by another thread meanwhile would take, so it is the fallback.
mode_t creation_mask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        mode_t mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            const std::string_view text(line);
            if (!text.starts_with("Umask:")) continue;
            for (const char c : text.substr(6)) {
                if (c >= '0' && c <= '7') {
                    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(c - '0'));
                    found = true;
                } else if (found) {
                    break;
                }
            }
        }
        std::fclose(status);
        if (found) return mask & 0777;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::atomic<replacement_observer> observer{nullptr};

void notify_observer(replacement_stage stage, const std::filesystem::path& temporary)
{
    if (const replacement_observer observe = observer.load()) observe(stage, temporary);
}

// The signals that interrupt a program: each removes the files in progress and ends it.
constexpr int program_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The signals a program ignores, so that what they report fails as a call instead: a write past
// the file-size limit (EFBIG) and a write to a pipe or socket nobody reads any more (EPIPE).
constexpr int ignored_signals[] = {SIGXFSZ, SIGPIPE};

// Waits for the end an interrupting signal brings (end_by_signal).
[[noreturn]] void wait_for_the_end() noexcept
{
    for (;;) ::pause();
}

// The new files replacements have in progress, for the ending of an interrupted program to remove:
// a fixed table it reads with lock-free atomics only (no allocation, no lock), as the ending may
// run in a signal handler. Each entry holds a descriptor of its own of the folder (so that a
// replacement closing its folder meanwhile leaves the ending a valid one) and the file's name. An
// entry is claimed (unused -> filling), filled, then published (ready); the ending takes a ready
// entry (ready -> removing) and never gives it back, as the process ends.
//
// The ending runs while the other threads go on, and the process ends once it is done, a thread
// inside open(2) included, whose file is then made after all. So a file is published before it is
// made, and made only through create(), which counts the threads making one: the ending first
// marks the interruption, waits until no thread is making a file, then removes the published ones.
// A thread that counted itself before the mark makes its file before the ending removes it (every
// step is sequentially consistent); one that counted itself after sees the mark and makes nothing,
// waiting for the end. A thread making a file holds the interrupting signals blocked, so a handler
// never runs the ending on it, waiting for itself.
class files_in_progress {
public:
    static constexpr int capacity = 64;

    // The entry of `name` in `folder`, or -1 when the table is full or the name too long (the
    // file is then left to the replacement alone: an interruption may leave it).
    int add(int folder, const std::string& name) noexcept
    {
        if (name.size() >= sizeof(entry::name)) return -1;
        for (int i = 0; i < capacity; ++i) {
            entry& e = entries_[i];
            int expected = unused;
            if (!e.state.compare_exchange_strong(expected, filling)) continue;
            e.folder = ::fcntl(folder, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (e.folder < 0) {
                e.state.store(unused);
                return -1;
            }
            name.copy(e.name, name.size());
            e.name[name.size()] = '\0';
            e.state.store(ready);
            return i;
        }
        return -1;
    }

    // Forgets entry `index` (its file committed or removed by its replacement).
    void remove(int index) noexcept
    {
        if (index < 0 || index >= capacity) return;
        entry& e = entries_[index];
        int expected = ready;
        if (!e.state.compare_exchange_strong(expected, filling)) return;  // the handler has it
        ::close(e.folder);
        e.state.store(unused);
    }

    // Opens `name` in `folder` as open_file_at does (empty with errno set on failure), making it:
    // the name added before, so that an interruption begun before or meanwhile leaves nothing of it.
    unique_fd create(int folder, const char* name, int flags, mode_t mode)
    {
        sigset_t interrupting, before;
        ::sigemptyset(&interrupting);
        for (const int signal_number : program_signals) ::sigaddset(&interrupting, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &interrupting, &before);
        creating_.fetch_add(1);
        if (interrupted_.load()) {
            creating_.fetch_sub(1);
            wait_for_the_end();
        }
        unique_fd made = open_file_at(folder, name, flags, mode);
        const int error = errno;
        creating_.fetch_sub(1);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = error;
        return made;
    }

    // Returns when no interruption has begun; else waits for the end it brings. For a step that
    // fails when the ending removed its file (a rename), so that it says no failure meanwhile.
    void wait_if_interrupted() const noexcept
    {
        if (interrupted_.load()) wait_for_the_end();
    }

    // Marks the interruption, waits for the files being made, then removes every file in progress;
    // async-signal-safe.
    void interrupt() noexcept
    {
        interrupted_.store(true);
        while (creating_.load() != 0) ::sched_yield();
        for (entry& e : entries_) {
            int expected = ready;
            if (e.state.compare_exchange_strong(expected, removing)) ::unlinkat(e.folder, e.name, 0);
        }
    }

private:
    enum : int { unused, filling, ready, removing };
    struct entry {
        std::atomic<int> state{unused};
        int folder = -1;
        char name[256] = {};  // NAME_MAX and its end
    };
    static_assert(std::atomic<int>::is_always_lock_free, "the ending, in a signal handler, reads the table");
    static_assert(std::atomic<bool>::is_always_lock_free, "the ending marks the interruption");
    entry entries_[capacity];
    std::atomic<bool> interrupted_{false};
    std::atomic<int> creating_{0};  // the threads inside create()
};

files_in_progress in_progress;

// The first interrupting signal, which owns the ending (0 until one comes).
std::atomic<int> ending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may take the ending");

// Removes the files in progress, then ends the process by `signal_number`'s default action, so
// that a calling shell sees 128 + the signal. Only the first signal does: one that comes after it
// (the same or another, on any thread) waits for the end the first brings, whatever it arrives
// amid. Async-signal-safe, as it also runs in a handler.
[[noreturn]] void end_by_signal(int signal_number) noexcept
{
    // No handler runs on the ending's thread (called where they were unblocked, end_if_interrupted
    // from a library's thread): one there would wait for the ending it interrupted.
    sigset_t interrupting;
    ::sigemptyset(&interrupting);
    for (const int each : program_signals) ::sigaddset(&interrupting, each);
    ::pthread_sigmask(SIG_BLOCK, &interrupting, nullptr);
    int none = 0;
    if (!ending_signal.compare_exchange_strong(none, signal_number)) wait_for_the_end();
    // What the program started ends with it, also what its libraries started, which hold the
    // signals blocked (the OpenCL runtime's linker, writing into its kernel cache). Once more after
    // the files are removed, for a start that was under way.
    end_started_processes();
    in_progress.interrupt();
    end_started_processes();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    // Sent to this thread, where it is blocked until it is let through here: the process ends.
    ::raise(signal_number);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Still here only if a library put a handler of its own in place meanwhile: the same status.
    ::_exit(128 + signal_number);
}

// The handler, for a thread that takes an interrupting signal unblocked (one a library unblocked).
void end_on_signal(int signal_number)
{
    end_by_signal(signal_number);
}

// The interrupting signals the program takes (those it was not started with ignored), set before
// the signal thread starts.
sigset_t taken_signals;

// The signal thread: every thread holds the taken signals blocked, so they wait for this one,
// whatever handler a library installs meanwhile.
void* take_signals(void*)
{
    for (;;) {
        const int signal_number = ::sigwaitinfo(&taken_signals, nullptr);
        if (signal_number > 0) end_by_signal(signal_number);
    }
}

// The process whose signal thread runs (0: none), so that a forked child, which has no such
// thread, starts its own.
std::atomic<pid_t> signal_thread_process{0};

}  // namespace

link_not_followed::link_not_followed(std::filesystem::path link)
    : std::system_error(EACCES, std::generic_category(), link.string()), link_(std::move(link))
{}

not_made_here::not_made_here(int error_number, std::filesystem::path name, std::string found)
    : std::system_error(error_number, std::generic_category(), name.string() + " is " + found),
      name_(std::move(name)),
      found_(std::move(found))
{}

std::string failure_reason(const std::system_error& failure)
{
    std::string reason = error_text(failure.code().value());
    if (failure.code() == std::errc::file_too_large) {
        reason +=
            " (beyond the writing process's file-size limit, ulimit -f, or the file system's largest file)";
    } else if (const auto* refused = dynamic_cast<const link_not_followed*>(&failure)) {
        reason += " (" + refused->link().string() +
                  " is another user's link in a folder all users may write; it is not followed)";
    } else if (const auto* there = dynamic_cast<const not_made_here*>(&failure)) {
        reason += " (" + there->name().string() + " is " + there->found() + "; it is not opened)";
    }
    return reason;
}

std::filesystem::path resolve_links(const std::filesystem::path& name)
{
    namespace fs = std::filesystem;
    // The components still to walk, the next one last. An empty component (a name ending in a
    // separator) is kept, so that a name of a folder still names one.
    std::vector<fs::path> ahead;
    const auto walk_next = [&](const fs::path& path) {
        const fs::path relative = path.relative_path();
        const std::vector<fs::path> parts(relative.begin(), relative.end());
        ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
    };
    // The name walked so far: no component of it is a link.
    fs::path current = name.root_path();
    walk_next(name);
    for (int followed = 0; !ahead.empty();) {
        const fs::path part = std::move(ahead.back());
        ahead.pop_back();
        if (part.empty()) {
            if (ahead.empty()) current /= "";
            continue;
        }
        if (part == ".") continue;
        if (part == "..") {
            // `current` holds no link, so ".." names its parent (the root's parent is the root).
            if (current.has_filename() && current.filename() != "..") {
                current = current.parent_path();
            } else if (!current.has_root_directory()) {
                current /= "..";
            }
            continue;
        }
        fs::path next = current / part;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            const int error = errno;
            // Something other than a folder on the way is named (`current` holds no link).
            if (error == ENOTDIR && ::lstat(current.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
                throw not_made_here(ENOTDIR, current, file_kind(status.st_mode));
            if (error != ENOENT) fail_system(error);
            // A name not made yet (also at a link's end); a missing folder is the system's to refuse.
            for (auto rest = ahead.rbegin(); rest != ahead.rend(); ++rest) next /= *rest;
            return next;
        }
        if (!S_ISLNK(status.st_mode)) {
            current = std::move(next);
            continue;
        }
        if (followed++ == max_links_followed) fail_system(ELOOP);
        check_link_may_be_followed(next, status);
        // A link's text is shorter than PATH_MAX; a full buffer means it changed meanwhile.
        char text[PATH_MAX];
        const ssize_t length = ::readlink(next.c_str(), text, sizeof text);
        if (length < 0) fail_system(errno);
        if (static_cast<std::size_t>(length) >= sizeof text) fail_system(ENAMETOOLONG);
        const fs::path link(std::string(text, static_cast<std::size_t>(length)));
        // A relative link is read from the folder that holds it, which is `current`.
        if (link.has_root_directory()) current = link.root_path();
        walk_next(link);
    }
    return current.empty() && !name.empty() ? fs::path(".") : current;
}

void check_replaceable(const std::filesystem::path& target)
{
    const std::filesystem::path file = resolve_links(target);
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw not_made_here(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, file, file_kind(status.st_mode));
        // The rename that replaces a file asks only for its folder's permission; a file its user
        // may not write (a LUT protected by its mode) is refused, as writing it in place would be.
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) fail_system(errno);
    } else if (errno != ENOENT) {
        fail_system(errno);
    }
    if (!file.has_filename()) fail_system(EISDIR);  // "folder/" names a folder, never a file
}

file_replacement::file_replacement(const std::filesystem::path& target, std::string_view temporary_suffix)
    : target_(resolve_links(target))
{
    check_replaceable(target_);
    // Every later step works in the folder opened here, wherever it is moved meanwhile.
    folder_ = open_resolved_folder(folder_of(target_));
    const std::string target_name = target_.filename().string();
    struct stat status {};
    if (::fstatat(folder_.get(), target_name.c_str(), &status, 0) != 0) status.st_mode = 0;  // a new file

    // The permission bits only: a set-id bit would give the exporter's own ids to the new file.
    final_mode_ = status.st_mode != 0 ? status.st_mode & 0777 : 0666 & ~creation_mask();

    // A name no other writer picks: the process and a counter, created exclusively. The target's
    // name is cut so that a target name near the system's limit still leaves room for the rest
    // (a short suffix included).
    static std::atomic<unsigned> counter{0};
    const std::string stem = "." + target_name.substr(0, 200) + ".partial-" + std::to_string(::getpid());
    for (int attempt = 0; !file_; ++attempt) {
        temporary_ =
            target_.parent_path() / (stem + "-" + std::to_string(counter++) + std::string(temporary_suffix));
        // Known to the signal handler before it exists, so that no interruption leaves it; a name
        // another file took is one of this process's id, left by a process gone.
        in_progress.remove(in_progress_);
        const std::string name = temporary_.filename().string();
        in_progress_ = in_progress.add(folder_.get(), name);
        // The owner's alone until it is whole: no other user reads it or writes into it meanwhile.
        file_ = in_progress.create(folder_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (!file_ && (errno != EEXIST || attempt >= 100)) {
            const int error = errno;
            in_progress.remove(std::exchange(in_progress_, -1));
            temporary_.clear();
            fail_system(error);
        }
    }
    notify_observer(replacement_stage::made, temporary_);
}

file_replacement::~file_replacement()
{
    if (!committed_ && !temporary_.empty()) {
        file_.reset();
        ::unlinkat(folder_.get(), temporary_.filename().c_str(), 0);
    }
    in_progress.remove(in_progress_);
}

void file_replacement::write(const void* data, std::size_t size)
{
    if (!file_) fail_system(EBADF);
    if (!write_all(file_.get(), data, size)) fail_system(errno);
}

std::vector<std::uint8_t> file_replacement::read_back(std::size_t max_size) const
{
    if (!file_) fail_system(EBADF);
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) fail_system(errno);
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > max_size) fail_system(EFBIG);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t count;
        do {
            count = ::pread(file_.get(), bytes.data() + filled, bytes.size() - filled,
                            static_cast<off_t>(filled));
        } while (count < 0 && errno == EINTR);
        if (count < 0) fail_system(errno);
        if (count == 0) fail_system(EIO);  // the file shrank meanwhile
        filled += static_cast<std::size_t>(count);
    }
    return bytes;
}

void file_replacement::commit()
{
    if (!file_) fail_system(EBADF);
    notify_observer(replacement_stage::whole, temporary_);
    if (::fchmod(file_.get(), final_mode_) != 0) fail_system(errno);
    // The bytes reach the disk before the name moves, so a crash leaves the old file or the new.
    if (::fsync(file_.get()) != 0) fail_system(errno);
    // Linux releases the descriptor even when close fails (also on EINTR); only a real error counts.
    if (::close(file_.release()) != 0 && errno != EINTR) fail_system(errno);
    // A folder moved away from the target's path takes no file: the replacement is for that path.
    struct stat made_in {};
    struct stat at_path {};
    if (::fstat(folder_.get(), &made_in) != 0) fail_system(errno);
    if (::stat(folder_of(target_).c_str(), &at_path) != 0) fail_system(errno);
    if (made_in.st_dev != at_path.st_dev || made_in.st_ino != at_path.st_ino) fail_system(ENOENT);
    const std::string temporary_name = temporary_.filename().string();
    const std::string target_name = target_.filename().string();
    // An interruption that came while the file was made ends the program here, the file removed
    // with the others in progress, though a busy machine has not yet run its signal thread.
    end_if_interrupted();
    if (::renameat(folder_.get(), temporary_name.c_str(), folder_.get(), target_name.c_str()) != 0) {
        const int error = errno;
        in_progress.wait_if_interrupted();  // the handler removed the file: no failure to tell
        fail_system(error);
    }
    committed_ = true;
    // Only now: an interruption before the rename removes the new file.
    in_progress.remove(std::exchange(in_progress_, -1));
}

void observe_replacements(replacement_observer observe) noexcept
{
    observer.store(observe);
}

unique_fd make_folders(const std::filesystem::path& folder)
{
    return open_resolved_folder(resolve_links(folder), true);
}

void observe_folder_steps(folder_step_observer observe) noexcept
{
    step_observer.store(observe);
}

namespace {

std::atomic<file_creation_observer> creation_observer{nullptr};

}  // namespace

void observe_file_creations(file_creation_observer observe) noexcept
{
    creation_observer.store(observe);
}

unique_fd create_file(const std::filesystem::path& path, file_creation how)
{
    const auto [folder, name] = open_folder_of(path);
    const auto refuse = [&](mode_t mode) {
        throw not_made_here(S_ISDIR(mode) ? EISDIR : EINVAL, path, file_kind(mode));
    };
    // What is there already is looked at before it is opened: opening a device may act on it. A
    // new file fails at any name taken (EEXIST), so that a caller may try another.
    struct stat status {};
    if (how != file_creation::new_only) {
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
                refuse(status.st_mode);  // a link: ELOOP
        } else if (errno != ENOENT) {
            fail_system(errno);
        }
    }
    if (const file_creation_observer observe = creation_observer.load()) observe(path);
    const int flags = how == file_creation::new_only ? O_EXCL
                      : how == file_creation::append ? O_APPEND
                                                     : O_TRUNC;
    // Without waiting: a FIFO put there meanwhile fails at once (ENXIO without a reader) or is
    // opened and refused below, never waited on.
    unique_fd file = open_file_at(folder.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | flags, 0666);
    if (!file) {
        const int error = errno;
        if (error == ENXIO && ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(status.st_mode))
            refuse(status.st_mode);
        fail_system(error);
    }
    if (::fstat(file.get(), &status) != 0) fail_system(errno);
    if (!S_ISREG(status.st_mode)) refuse(status.st_mode);
    const int status_flags = ::fcntl(file.get(), F_GETFL);
    if (status_flags < 0 || ::fcntl(file.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) fail_system(errno);
    return file;
}

void rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const auto [from_folder, from_name] = open_folder_of(from);
    const auto [to_folder, to_name] = open_folder_of(to);
    if (::renameat2(from_folder.get(), from_name.c_str(), to_folder.get(), to_name.c_str(),
                    RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS) fail_system(errno);
    // A file system that cannot refuse to replace: the name is looked at first.
    struct stat status {};
    if (::fstatat(to_folder.get(), to_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) fail_system(EEXIST);
    if (errno != ENOENT) fail_system(errno);
    if (::renameat(from_folder.get(), from_name.c_str(), to_folder.get(), to_name.c_str()) != 0)
        fail_system(errno);
}

namespace {

// Removes everything in the folder `folder` (opened for reading), following no link: a link is
// removed as a name, and a folder in it is opened without following a link and emptied first.
void remove_contents(int folder)
{
    std::vector<std::string> names;
    {
        const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (listing < 0) fail_system(errno);
        DIR* entries = ::fdopendir(listing);
        if (entries == nullptr) {
            const int error = errno;
            ::close(listing);
            fail_system(error);
        }
        ::rewinddir(entries);
        errno = 0;
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        const int error = errno;
        ::closedir(entries);
        if (error != 0) fail_system(error);
    }
    for (const std::string& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR) fail_system(errno);
        const unique_fd inner = open_file_at(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
        if (!inner) fail_system(errno);
        remove_contents(inner.get());
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail_system(errno);
    }
}

// The private temporary folders not removed yet, removed when the program ends normally. Never
// destroyed, so that exit handlers run in any order find it.
struct private_folders {
    std::mutex mutex;
    std::vector<std::filesystem::path> names;
};

private_folders& made_private_folders()
{
    static auto* const folders = new private_folders;
    return *folders;
}

void remove_private_folders_at_exit()
{
    std::vector<std::filesystem::path> names;
    {
        const std::lock_guard lock(made_private_folders().mutex);
        names.swap(made_private_folders().names);
    }
    for (const std::filesystem::path& name : names) {
        try {
            remove_private_temporary_folder(name);
        } catch (const std::exception&) {
            // Ending: nothing to tell; the folder stays as the system left it.
        }
    }
}

void remember_private_folder(const std::filesystem::path& name)
{
    static const bool registered = std::atexit(remove_private_folders_at_exit) == 0;
    if (!registered) return;
    const std::lock_guard lock(made_private_folders().mutex);
    made_private_folders().names.push_back(name);
}

}  // namespace

void remove_private_temporary_folder(const std::filesystem::path& folder)
{
    {
        const std::lock_guard lock(made_private_folders().mutex);
        std::erase(made_private_folders().names, folder);
    }
    const auto [parent, name] = open_folder_of(folder);
    const unique_fd made = open_file_at(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
    if (!made) {
        if (errno == ENOENT) return;
        fail_system(errno);
    }
    struct stat status {};
    if (::fstat(made.get(), &status) != 0) fail_system(errno);
    if (status.st_uid != ::geteuid()) fail_system(EPERM);
    remove_contents(made.get());
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail_system(errno);
}

std::filesystem::path make_private_temporary_folder(std::string_view prefix)
{
    // The variables the standard library's temporary folder is read from, in its order; what is
    // there is looked at as on any folder's way, so anything but a folder is refused, naming it.
    std::filesystem::path named = "/tmp";
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const std::optional<std::string> value = environment_variable(variable)) {
            named = *value;
            break;
        }
    }
    const std::filesystem::path temporary = resolve_links(named);
    const unique_fd at = open_resolved_folder(temporary);
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0;; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) fail_system(errno);
        std::string name(prefix);
        for (const unsigned char r : random) name += letters[r % (sizeof letters - 1)];
        if (::mkdirat(at.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            fail_system(errno);
        }
        // Made here, so never a link; checked to be this user's all the same, then set to 0700
        // whatever bits the umask took away.
        const unique_fd made = open_file_at(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
        struct stat status {};
        if (!made || ::fstat(made.get(), &status) != 0) fail_system(errno);
        if (status.st_uid != ::geteuid()) fail_system(EPERM);
        if (::fchmod(made.get(), 0700) != 0) fail_system(errno);
        remember_private_folder(temporary / name);
        return temporary / name;
    }
}

void take_program_signals()
{
    // What the program was started with ignored stays ignored, and is blocked as well, in every
    // thread (each starts with its creator's mask), so that no handler a library installs over it
    // ever runs.
    // The programs it starts can be waited for, whatever its caller ignored.
    make_children_waitable();
    sigset_t blocked;
    ::sigemptyset(&blocked);
    for (int signal_number = 1; signal_number < SIGRTMIN; ++signal_number) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            ::sigaddset(&blocked, signal_number);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal_number : ignored_signals) {
        if (::sigaction(signal_number, &ignore, nullptr) != 0) fail_system(errno);
        ::sigaddset(&blocked, signal_number);
    }
    struct sigaction take {};
    take.sa_handler = end_on_signal;
    ::sigemptyset(&take.sa_mask);
    for (const int signal_number : program_signals) ::sigaddset(&take.sa_mask, signal_number);
    ::sigemptyset(&taken_signals);
    for (const int signal_number : program_signals) {
        if (::sigismember(&blocked, signal_number) == 1) continue;  // ignored by the caller (nohup)
        if (::sigaction(signal_number, &take, nullptr) != 0) fail_system(errno);
        ::sigaddset(&taken_signals, signal_number);
        ::sigaddset(&blocked, signal_number);
    }
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr); error != 0) fail_system(error);
    if (signal_thread_process.load() == ::getpid()) return;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);  // it calls nothing deep
    pthread_t thread;
    const int started = ::pthread_create(&thread, &attributes, take_signals, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (started == 0) {
        signal_thread_process.store(::getpid());
    } else {
        // No thread to spare (a process limit, ulimit -u): the handlers take the signals.
        ::pthread_sigmask(SIG_UNBLOCK, &taken_signals, nullptr);
    }
}

void end_if_interrupted() noexcept
{
    if (ending_signal.load() != 0) wait_for_the_end();
    const timespec now{0, 0};
    const int signal_number = ::sigtimedwait(&taken_signals, nullptr, &now);
    if (signal_number > 0) end_by_signal(signal_number);
    // Taken by the signal thread meanwhile.
    if (ending_signal.load() != 0) wait_for_the_end();
}

int program_signal_threads() noexcept
{
    return signal_thread_process.load() == ::getpid() ? 1 : 0;
}

}  // namespace BrellixCore::platform
