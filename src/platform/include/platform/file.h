#pragma once

// File helpers over POSIX descriptors: an owning descriptor, opening, whole writes, reads and a
// bounded read of a whole file; and the one owner of everything the programs and libraries make on
// disk (folders, files written whole, log files, renames, private temporary folders), each made
// from a folder held open and never through a link another user planted in a shared folder.
// Product code outside this library makes nothing on disk by itself (a test checks the sources).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace BrellixCore::platform {

// Sole owner of an open file descriptor; closes it when destroyed.
class unique_fd {
public:
    unique_fd() noexcept = default;
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held so far and takes `fd` instead.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// open(2) with close-on-exec added, so no descriptor leaks into a started process. The descriptor
// is never 0, 1 or 2: in a process started with one of those closed, a file opened here (a log
// file, say) would otherwise take standard output's place and receive what is written there. An
// empty result leaves the reason in errno.
unique_fd open_file(const std::filesystem::path& path, int flags, mode_t mode = 0644);

// Writes every byte, resuming after partial writes and interruptions. False (errno set) on failure.
bool write_all(int fd, const void* data, std::size_t size);

// One read(2), resumed after an interruption: the byte count, 0 at the end, -1 (errno set) on failure.
std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size);

// The whole content of a regular file of at most `max_size` bytes.
// Throws std::invalid_argument (path + ": " + the system's text) when the file cannot be opened
// or is not a regular file, and std::runtime_error (same form) when it is larger than
// `max_size` or cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path, std::size_t max_size);

// A symbolic link resolve_links does not follow: one in a shared folder (sticky and writable by
// every user, such as /tmp) that belongs neither to the user following it (effective user id) nor
// to the folder's owner, as the system's protection of such links refuses it whatever the
// machine's setting. Its code is EACCES; link() names the link refused.
class link_not_followed : public std::system_error {
public:
    explicit link_not_followed(std::filesystem::path link);
    const std::filesystem::path& link() const noexcept { return link_; }

private:
    std::filesystem::path link_;
};

// A name a creator refuses for what is there: anything but a regular file where a file is
// written (a FIFO, a device, a socket, a folder), anything but a folder on a folder's way. Nothing
// is waited on or written there. Its code is the system's for it (EINVAL, EISDIR, ENOTDIR);
// name() names it, found() says what it is ("a FIFO").
class not_made_here : public std::system_error {
public:
    not_made_here(int error_number, std::filesystem::path name, std::string found);
    const std::filesystem::path& name() const noexcept { return name_; }
    const std::string& found() const noexcept { return found_; }

private:
    std::filesystem::path name_;
    std::string found_;
};

// The reason a file step failed, for a message: the system's text, and for a link not followed
// which link it is and why, for a name refused what is there, for EFBIG that a file-size limit
// (the caller's ulimit -f) is the likely cause.
std::string failure_reason(const std::system_error& failure);

// The name `name` stands for once every symbolic link on its way is followed, the folders' links
// as the last component's: a name no component of which is a link, a relative link read from the
// folder of the link that holds it and ".." taken in the folder reached. The file named need not
// exist: a link to a file not made yet gives that file's name, and a missing folder ends the walk
// (the rest is left as it is, for the system to refuse). More than 40 links on the way (a loop)
// throw std::system_error ELOOP, as the system refuses them; a link the system would not follow,
// anywhere on the way and at any step of a chain, throws link_not_followed; a name that cannot be
// examined throws the system's error.
std::filesystem::path resolve_links(const std::filesystem::path& name);

// Refuses a name that cannot be replaced as a file: one that names a folder throws not_made_here
// EISDIR, one that exists as anything but a regular file (a device, a FIFO, a socket) not_made_here
// EINVAL, each naming what is there (a name ending in a separator, std::system_error EISDIR); a
// file its user may not write (a read-only file; access(2) with the effective ids) the system's
// error, EACCES or EROFS. Symbolic links are followed, and refused, as resolve_links follows and
// refuses them. A missing file passes.
void check_replaceable(const std::filesystem::path& target);

// A file that replaces `target` only once it is whole: the bytes go to a new file beside the
// target (same folder, so the final rename stays on one file system), and commit() flushes it to
// the disk, closes it and renames it over the target. Until then the target keeps its bytes; a
// replacement destroyed without commit() removes only its own file. The new file is made, renamed
// and removed relative to the folder it was made in (held open), so a folder moved meanwhile keeps
// nothing of it: commit() fails with ENOENT when that folder is no longer at the target's path, and
// the replacement's destruction then removes the new file from the moved folder. The target's
// links, in its folders as in its last component, are followed as resolve_links follows them (and
// refused as it refuses them); the folder is then opened without following a link, so one put on
// the way meanwhile is refused. A target that is a symbolic link (or a chain of them) has the
// file it names replaced, or created when it does not exist yet; the link stays. The new file is
// readable and writable by its owner only (0600) while it is written and checked, so no other user
// reads or changes it before it is whole; commit() then gives it its final mode: the permission
// bits (0777) of the file it replaces, not its set-user-ID, set-group-ID or sticky bit, owner,
// group or other hard links; for a new file 0666 less the umask, as any file created. Each step
// throws std::system_error with the system's error; a target check_replaceable refuses is refused
// before anything is made. `temporary_suffix` (a short name ending without a separator, such as
// ".tif") ends the new file's name, so that the file shows its format while it is written.
class file_replacement {
public:
    explicit file_replacement(const std::filesystem::path& target, std::string_view temporary_suffix = {});
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    void write(const void* data, std::size_t size);
    // Every byte of the new file so far, read through its descriptor (not its name), for a writer
    // that checks what reached the disk; a file larger than `max_size` throws EFBIG.
    std::vector<std::uint8_t> read_back(std::size_t max_size) const;
    void commit();

    // The file being written, for tests.
    const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    unique_fd folder_;  // the folder the file is made in (O_PATH)
    unique_fd file_;
    int in_progress_ = -1;  // the new file's place among the files in progress, or -1
    mode_t final_mode_ = 0;
    bool committed_ = false;
};

// Makes a program end cleanly whatever signal a caller sends it: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT remove every new file a file_replacement has in progress (the partial files beside
// outputs), then end the process by the signal's default action, so that a calling shell sees 128 +
// the signal (130, 143, 129, 131) and knows the program was interrupted. The first of them owns the
// ending: any that comes after it (the same or another) changes nothing, and the process ends by
// the first once the files are removed. Once one has come, no replacement of any thread makes a new
// file any more (its thread waits for the end) and one made meanwhile is removed, so nothing is
// left whatever the threads were doing. SIGXFSZ and SIGPIPE are ignored, so that a write past the
// caller's file-size limit (ulimit -f) fails as a write (EFBIG, said by failure_reason) and so does
// one to a pipe nobody reads any more (EPIPE: a closed standard output, `| head -1`) instead of
// killing the program; a signal the program was started with ignored (nohup) stays ignored.
// These dispositions hold whatever handlers a library loaded later installs (the OpenCL runtime's
// compiler installs its own over them): the signals the program ignores and those it takes are
// blocked in every thread, and the taken ones are waited for by a thread of their own, so no other
// handler ever runs for them (where no thread can be started, under a process limit, handlers take
// them). For programs only, called before they start any thread, as later threads inherit the
// blocked signals: a library leaves signals to the process it is loaded in (and a library's own
// copy of this code is not the program's: its replacements are not removed). The ending is
// async-signal-safe (a fixed table of atomics and unlinkat); a replacement on its way to its rename
// may still be removed after it, which takes nothing (its name is gone). Programs the process
// starts (process.h) get the signals unblocked; the ending kills every process the program started
// and has not waited for, those its libraries started with the signals blocked included, after
// which none can be started (end_started_processes). SIGCHLD is set to its default where the
// caller ignored it (make_children_waitable), so that every child can be waited for. Throws
// std::system_error when a disposition cannot be set.
void take_program_signals();

// For a program at its end, its work done: when an interrupting signal it takes has come and is
// still waiting to be taken (a busy machine may not have run its signal thread yet), or its ending
// has begun, the program ends by that signal as take_program_signals says, instead of going on to
// exit as if none had come. Returns otherwise. Async-signal-safe.
void end_if_interrupted() noexcept;

// The threads take_program_signals started in this process (0 or 1). Such a thread holds no lock,
// so a fork inherits none from it: a process of that many threads and its main one may fork as one
// of a single thread.
int program_signal_threads() noexcept;

// The points of a file replacement a test may act at, with the new file's name: `made` once the
// new file exists (nothing written yet), `whole` when commit() starts (written and checked, its
// mode not yet final). For tests that swap a folder or look at the new file meanwhile; the
// observer runs on the replacing thread. Null (the default) observes nothing.
enum class replacement_stage { made, whole };
using replacement_observer = void (*)(replacement_stage stage, const std::filesystem::path& temporary);
void observe_replacements(replacement_observer observer) noexcept;

// Makes the folder `folder` and each missing folder on its way (0777 less the umask), as
// std::filesystem::create_directories would, but safely: links on the way are followed as
// resolve_links follows them and refused as it refuses them (before anything is made), then each
// folder is made (mkdirat) and opened without following a link, one component at a time from the
// folder opened before, so a link put on the way meanwhile is refused (ENOTDIR) instead of
// followed. Anything but a folder on the way (a file, a FIFO, a link put there) is refused as
// not_made_here ENOTDIR, naming it. Returns the folder, opened (O_PATH). Throws std::system_error
// (link_not_followed for a refused link) with the system's error; the folders made before a
// failure stay.
unique_fd make_folders(const std::filesystem::path& folder);

// Called with the name of each folder on a walk of make_folders (and of the other creators, which
// find their folder alike) before that folder is made or opened: for tests that put a link on the
// way meanwhile. The observer runs on the walking thread. Null (the default) observes nothing.
using folder_step_observer = void (*)(const std::filesystem::path& next);
void observe_folder_steps(folder_step_observer observer) noexcept;

// How create_file opens the file it names.
enum class file_creation {
    new_only,  // made now; an existing file fails with EEXIST
    append,    // made when missing, else written at its end
    truncate,  // made when missing, else emptied
};

// Opens `path` for writing (close-on-exec), making it (0666 less the umask) as `how` says. Its
// folder must exist; it is found as make_folders finds it (links followed and refused as
// resolve_links does, then opened one component at a time without following one), and the file
// is opened in it without following a link: a link at the file's name fails with ELOOP. Only a
// regular file is opened: anything else at the name (a FIFO, a device, a socket, a folder) is
// refused as not_made_here, naming it, without waiting on it or opening it where it was there
// before (opening a device may act on it); one put there meanwhile is opened without waiting and
// refused. For log files, which are written as they go (a file replaced only once whole is a
// file_replacement). Throws std::system_error as make_folders does.
unique_fd create_file(const std::filesystem::path& path, file_creation how);

// Called with the name create_file opens, after it looked at what is there and before it opens
// it: for tests that put something else at the name meanwhile (a FIFO with a reader, which opens
// without waiting), so that the look after the open is what refuses it. The observer runs on the
// creating thread. Null (the default) observes nothing.
using file_creation_observer = void (*)(const std::filesystem::path& name);
void observe_file_creations(file_creation_observer observer) noexcept;

// Renames `from` to `to`, whose folders are found as create_file finds its folder (a link at
// either name is the name itself, never followed), without ever replacing a file at `to`
// (EEXIST, also when one appears there meanwhile). Throws std::system_error.
void rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes a new folder of this process's user only (0700), named `prefix` and random letters, in
// the temporary folder (TMPDIR, else TMP, TEMP or TEMPDIR, as the standard library reads them,
// else /tmp), which is found as make_folders finds a folder: a TMPDIR through another user's link
// in a shared folder is refused, naming the link, and one that is not a folder as not_made_here
// ENOTDIR, naming what is there. The folder made is checked to be this user's and set to 0700
// whatever the umask. When the program ends normally (exit, or a return from main) it is removed
// with whatever is in it then, as remove_private_temporary_folder removes it, unless removed
// before. Returns its name, links resolved. Throws std::system_error.
std::filesystem::path make_private_temporary_folder(std::string_view prefix);

// Removes a folder make_private_temporary_folder made, with everything in it (what a failed write
// left there too), following no link: a link in it is removed, never what it
// names, and a folder in it is opened without following one. Only a folder of this process's user
// is emptied (EPERM otherwise); a folder gone already is no failure. Throws std::system_error.
void remove_private_temporary_folder(const std::filesystem::path& folder);

}  // namespace BrellixCore::platform
