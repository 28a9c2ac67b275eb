#include <platform/process.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <system_error>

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

}  // namespace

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
