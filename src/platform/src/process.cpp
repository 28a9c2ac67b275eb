#include <platform/process.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <system_error>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

namespace BrellixCore::platform {

namespace {

// Starts `program`; `actions` are the caller's descriptor set-up (may be empty). Whatever they set
// up, the child keeps no descriptor above standard error: the caller's other files, sockets and
// pipes (opened with close-on-exec or not) never reach a program that may outlive the caller.
process_id spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 posix_spawn_file_actions_t& actions)
{
    const int close_result = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (close_result != 0) {
        throw std::system_error(close_result, std::generic_category(),
                                "posix_spawn_file_actions_addclosefrom_np");
    }

    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(program_text.data());
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));  // posix_spawn does not write them.
    }
    argv.push_back(nullptr);

    // The signals a program ignores (take_program_signals) at their defaults again, and none
    // blocked, as a shell starts a program: one started with SIGPIPE ignored would go on writing to
    // a closed pipe, one with SIGINT blocked would not end at ^C.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int result =
        ::posix_spawn(&child, program_text.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), "posix_spawn " + program_text);
    }
    return child;
}

// Closes a descriptor once, at the end of its scope at the latest.
struct descriptor {
    int fd = -1;
    ~descriptor() { close(); }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A posix_spawn file-action list, destroyed at the end of its scope.
struct file_actions {
    posix_spawn_file_actions_t list;
    file_actions() { ::posix_spawn_file_actions_init(&list); }
    ~file_actions() { ::posix_spawn_file_actions_destroy(&list); }
    file_actions(const file_actions&) = delete;
    file_actions& operator=(const file_actions&) = delete;
};

// ---- the ending of an interrupted program ----

// From now on a thread of the process that calls for a process or a thread to start ends there, so
// that nothing is started after the children were counted: a seccomp filter, synchronised to every
// thread. The thread ends as every thread does a moment later, when the process ends; a call that
// failed instead would be a failure the thread could report, ending the program otherwise than the
// ending does (an exit status, an abort). False where the kernel refuses the filter.
bool refuse_new_processes() noexcept
{
#if defined(__x86_64__)
    constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#else
    constexpr unsigned architecture = 0;  // none known: nothing refused
#endif
    if (architecture == 0) return false;
    constexpr int starts[] = {
        __NR_clone, __NR_clone3,
#ifdef __NR_fork
        __NR_fork,
#endif
#ifdef __NR_vfork
        __NR_vfork,
#endif
    };
    constexpr unsigned count = sizeof starts / sizeof starts[0];
    // The architecture checked (another one's numbers mean other calls), then the call's number:
    // [0] load the architecture, [1] another one is allowed, [2] load the number, [3, 3 + count)
    // each start jumps to the refusal, [3 + count] allow, [4 + count] end the thread.
    sock_filter filter[count + 5] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 0, count + 1),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (unsigned i = 0; i < count; ++i)
        filter[3 + i] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(starts[i]),
                                 static_cast<unsigned char>(count - i), 0);
    filter[3 + count] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    filter[4 + count] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_THREAD);
    const sock_fprog program{static_cast<unsigned short>(count + 5), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// Kills (SIGKILL) each process listed in the open file `children` (numbers apart by spaces).
void kill_listed(int children) noexcept
{
    char text[512];
    long pid = 0;
    for (;;) {
        const ssize_t got = ::read(children, text, sizeof text);
        if (got < 0 && errno == EINTR) continue;
        for (ssize_t i = 0; i < got; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                if (pid < 1L << 40) pid = pid * 10 + (text[i] - '0');
            } else {
                if (pid > 0 && pid <= INT32_MAX) ::kill(static_cast<pid_t>(pid), SIGKILL);
                pid = 0;
            }
        }
        if (got <= 0) break;
    }
    if (pid > 0 && pid <= INT32_MAX) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Kills every child of every thread of this process (/proc/self/task/TID/children), with system
// calls alone.
void kill_children() noexcept
{
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length = 0;
            __builtin_memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            at += length;
            if (length == 0) break;
            if (name[0] < '0' || name[0] > '9') continue;
            char path[64];
            std::size_t n = 0;
            for (; name[n] != '\0' && n < 40; ++n) path[n] = name[n];
            for (const char c : std::string_view("/children")) path[n++] = c;
            path[n] = '\0';
            const int children = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
            if (children < 0) continue;
            kill_listed(children);
            ::close(children);
        }
    }
    ::close(tasks);
}

}  // namespace

void make_children_waitable()
{
    struct sigaction before {};
    if (::sigaction(SIGCHLD, nullptr, &before) != 0) throw std::system_error(errno, std::generic_category(), "sigaction");
    const bool ignored = (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN;
    if (!ignored && (before.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction waitable = before;
    waitable.sa_flags &= ~SA_NOCLDWAIT;
    if (ignored) waitable.sa_handler = SIG_DFL;
    if (::sigaction(SIGCHLD, &waitable, nullptr) != 0) throw std::system_error(errno, std::generic_category(), "sigaction");
}

bool children_reaped_by_kernel() noexcept
{
    struct sigaction now {};
    if (::sigaction(SIGCHLD, nullptr, &now) != 0) return false;
    return ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) || (now.sa_flags & SA_NOCLDWAIT) != 0;
}

void end_started_processes() noexcept
{
    static std::atomic<bool> refused{false};
    if (!refused.exchange(true)) refuse_new_processes();
    kill_children();
}

process_id start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    file_actions actions;
    return spawn(program, arguments, actions.list);
}

int wait_for_process(process_id process)
{
    int status = 0;
    while (::waitpid(process, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

int run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    return wait_for_process(start_process(program, arguments));
}

process_output run_process_output(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments, std::size_t max_bytes)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    descriptor read_end{ends[0]};
    descriptor write_end{ends[1]};

    process_id child = 0;
    {
        file_actions actions;
        ::posix_spawn_file_actions_adddup2(&actions.list, write_end.fd, STDOUT_FILENO);
        child = spawn(program, arguments, actions.list);
    }
    write_end.close();

    process_output result;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(read_end.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t room = max_bytes - std::min(max_bytes, result.output.size());
        result.output.append(chunk, std::min(room, static_cast<std::size_t>(got)));
    }
    read_end.close();
    result.exit_code = wait_for_process(child);
    return result;
}

}  // namespace BrellixCore::platform
