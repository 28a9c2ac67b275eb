#pragma once

// The processes a program under test started, read from /proc: its children, those below it, and
// those of a process group still running.

#include <test_support/temp_folder.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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
        const std::string stat = proc_line(pid, "stat");
        const std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos || name_end + 2 > stat.size()) continue;
        std::istringstream fields(stat.substr(name_end + 2));
        char state = 0;
        long parent = 0, process_group = 0;
        fields >> state >> parent >> process_group;
        if (process_group == group && state != 'Z' && state != 'X' && !killed(pid))
            running.push_back(name + " (" + proc_line(pid, "comm") + ")");
    }
    return running;
}

}  // namespace test_support
