#pragma once

// Runs a program a test starts (the headless host, the contact sheet, ...) and tells how it ended.

#include <test_support/child_process.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>

extern char** environ;

namespace test_support {

// The output_file of run_program that starts the program with its standard output closed (`>&-`).
inline const std::filesystem::path closed_output{"(closed)"};

// How a program ended and what it spent, the children it waited for included.
struct program_run {
    child_end end;
    long peak_kib = 0;  // the largest resident size of it or of a child it waited for
    double cpu_seconds = 0;
};

// Runs `program` with `arguments` (an argument vector, no shell) in this process's environment,
// its standard error going to `error_file` (truncated first) and, when one is named, its standard
// output to `output_file` (such as /dev/full; closed_output closes it). It is killed when it does not end within `limit`, and
// by SIGXCPU when its CPU time passes `cpu_limit` seconds (0: none; a limit it may raise).
inline program_run run_program_measured(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& error_file = "/dev/null",
                                        const std::filesystem::path& output_file = {},
                                        std::chrono::seconds limit = std::chrono::minutes(1),
                                        rlim_t cpu_limit = 0)
{
    std::string path = program.string();
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output_file == closed_output)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (!output_file.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
