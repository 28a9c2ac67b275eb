#pragma once

// Runs a program a test starts (the headless host, the contact sheet, ...) and tells how it ended.

#include <test_support/child_process.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace test_support {

// The output_file of run_program that starts the program with its standard output closed (`>&-`).
inline const std::filesystem::path closed_output{"(closed)"};

// Runs `program` with `arguments` (an argument vector, no shell) in this process's environment,
// its standard error going to `error_file` (truncated first) and, when one is named, its standard
// output to `output_file` (such as /dev/full; closed_output closes it). Returns its exit code, or
// -1 when it could not be started, was ended by a signal or did not end within `limit` (it is then
// killed).
inline int run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& error_file = "/dev/null",
                       const std::filesystem::path& output_file = {},
                       std::chrono::seconds limit = std::chrono::minutes(1))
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
    if (spawned != 0) return -1;
    return wait_for_child(pid, limit).exit_code;
}

}  // namespace test_support
