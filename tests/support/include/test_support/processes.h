#pragma once

// The processes a program under test started, read from /proc: its children, those below it, and
// those of a process group still running.

#include <test_support/temp_folder.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace test_support {

// The first line of /proc/PID/`file` (empty when the process is gone).
inline std::string proc_line(pid_t pid, const std::string& file)
{
    std::ifstream stream("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// The fields of a /proc stat file after the command ("STATE PPID PGRP ..."), the command may hold
// spaces and parentheses; empty once the process is gone.
inline std::string stat_fields(const std::string& stat_file)
{
    std::ifstream stream(stat_file);
    std::string stat;
    std::getline(stream, stat);
    const std::size_t command_end = stat.rfind(')');
    return command_end != std::string::npos && command_end + 2 < stat.size() ? stat.substr(command_end + 2) : "";
}

// The state of `process` as /proc tells it ('T' stopped, 'Z' ended, ...), 'X' once it is gone.
inline char process_state(pid_t process)
{
    const std::string fields = stat_fields("/proc/" + std::to_string(process) + "/stat");
    return fields.empty() ? 'X' : fields[0];
}

// Waits until every thread of `process` (not a child of this process) has stopped; false when it
// ended first. Threads that ended meanwhile are passed over.
inline bool all_threads_stopped(pid_t process)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task/";
    for (;;) {
        const char process_now = process_state(process);
        if (process_now == 'Z' || process_now == 'X') return false;
        bool stopped = true;
        for (const std::string& thread : folder_entries(tasks)) {
            const std::string fields = stat_fields(tasks + thread + "/stat");
            const char state = fields.empty() ? 'X' : fields[0];
            stopped = stopped && (state == 'T' || state == 't' || state == 'Z' || state == 'X');
        }
        if (stopped) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The children of every thread of `process`.
inline std::vector<pid_t> children_of(pid_t process)
{
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    for (const std::string& task : folder_entries(tasks)) {
        std::ifstream listed(tasks + "/" + task + "/children");
        for (pid_t child = 0; listed >> child;) children.push_back(child);
    }
    return children;
}

// The processes below `process`: its children, theirs, and so on.
inline std::vector<pid_t> descendants_of(pid_t process)
{
    std::vector<pid_t> found;
    std::vector<pid_t> parents{process};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const pid_t child : children_of(parent)) {
            found.push_back(child);
            parents.push_back(child);
        }
    }
    return found;
}

// Whether `pid` has SIGKILL pending: it ends as soon as it runs again (on a loaded machine it may
// not have run since it was killed).
inline bool killed(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (SIGKILL - 1) & 1) != 0) return true;
    return false;
}

// The processes of process group `group` that still run, each as "PID (NAME)": neither ended
// (zombies only wait to be told of) nor killed.
inline std::vector<std::string> running_in_group(pid_t group)
{
    std::vector<std::string> running;
    for (const std::string& name : folder_entries("/proc")) {
        const auto pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid <= 0) continue;
        std::istringstream fields(stat_fields("/proc/" + name + "/stat"));
        char state = 0;
        long parent = 0, process_group = 0;
        fields >> state >> parent >> process_group;
        if (process_group == group && state != 'Z' && state != 'X' && !killed(pid))
            running.push_back(name + " (" + proc_line(pid, "comm") + ")");
    }
    return running;
}

}  // namespace test_support
