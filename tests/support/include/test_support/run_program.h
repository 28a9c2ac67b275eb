#pragma once

// Runs a program a test starts (the headless host, the contact sheet, ...) and tells how it ended.

#include <test_support/child_process.h>
#include <test_support/file_size_limit.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

// The output_file of run_program that starts the program with its standard output closed (`>&-`).
inline const std::filesystem::path closed_output{"(closed)"};
// The output_file of run_program that makes the program's standard output a pipe its reader has
// closed (`| true` once true has ended): every write to it fails with EPIPE.
inline const std::filesystem::path closed_pipe{"(pipe closed by its reader)"};

// How a program ended and what it spent, the children it waited for included.
struct program_run {
    child_end end;
    long peak_kib = 0;  // the largest resident size of it or of a child it waited for
    double cpu_seconds = 0;
};

// Starts `program` with `arguments` (an argument vector, no shell) in this process's environment,
// as a shell starts it: the signals a caller may have ignored or blocked (SIGXFSZ, SIGPIPE,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT) at their defaults. Its standard error goes to `error_file`
// (truncated first) and, when one is named, its standard output to `output_file` (such as
// /dev/full; closed_output closes it, closed_pipe makes it a pipe nobody reads); it may write
// files of at most `largest_file` bytes (0: this process's limit); with `own_process_group`, it
// leads a process group of its own (a terminal's job), so that it and what it starts can be sent a
// signal together.
// The child's id, or -1 when it could not be started.
inline pid_t start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& error_file = "/dev/null",
                           const std::filesystem::path& output_file = {}, rlim_t largest_file = 0,
                           bool own_process_group = false)
{
    std::string path = program.string();
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipe_ends[2] = {-1, -1};
    if (output_file == closed_output) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else if (output_file == closed_pipe) {
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
        ::close(pipe_ends[0]);  // no reader, before the program writes
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    } else if (!output_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (const int signal_number : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              (own_process_group ? POSIX_SPAWN_SETPGROUP : 0));
    pid_t pid = -1;
    int spawned = 0;
    {
        // The limit is inherited: this process's is set for the spawn only (its SIGXFSZ ignored).
        std::optional<file_size_limit> limit;
        if (largest_file != 0) limit.emplace(largest_file);
        spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    return spawned == 0 ? pid : -1;
}

// Runs `program` as start_program starts it. It is killed when it does not end within `limit`,
// and by SIGXCPU when its CPU time passes `cpu_limit` seconds (0: none; a limit it may raise).
inline program_run run_program_measured(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& error_file = "/dev/null",
                                        const std::filesystem::path& output_file = {},
                                        std::chrono::seconds limit = std::chrono::minutes(1),
                                        rlim_t cpu_limit = 0)
{
    const pid_t pid = start_program(program, arguments, error_file, output_file);
    const int spawned = pid > 0 ? 0 : -1;
    program_run run;
    if (spawned != 0) return run;
    if (cpu_limit != 0) {
        const rlimit cpu{cpu_limit, RLIM_INFINITY};
        ::prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
    }
    rusage usage{};
    run.end = wait_for_child(pid, limit, &usage);
    run.peak_kib = usage.ru_maxrss;
    run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// run_program_measured's exit code, or -1 when the program could not be started, was ended by a
// signal or did not end within `limit`.
inline int run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& error_file = "/dev/null",
                       const std::filesystem::path& output_file = {},
                       std::chrono::seconds limit = std::chrono::minutes(1))
{
    return run_program_measured(program, arguments, error_file, output_file, limit).end.exit_code;
}

}  // namespace test_support
