#pragma once

// Starting programs from an argument vector (no shell), waiting for them and reading their output.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace BrellixCore::platform {

using process_id = pid_t;

// Starts `program` (a path, never looked up in PATH) with its own path as the first element of the
// argument vector, followed by `arguments`, each passed as it is: no shell takes part, so no
// argument can change what runs. The child gets the caller's environment, current folder and
// standard input, output and error, and none of the caller's other descriptors (with close-on-exec
// or without); SIGPIPE and SIGXFSZ, which a program ignores (take_program_signals), are at their
// defaults in it and no signal is blocked, as a shell starts a program. Throws std::system_error when the program
// cannot be started. A process started this way must be waited for once with wait_for_process.
process_id start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Waits until the process has ended: its exit code, or 128 + the number of the signal that ended
// it. Throws std::system_error when the process cannot be waited for.
int wait_for_process(process_id process);

// start_process followed by wait_for_process.
int run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

struct process_output {
    int exit_code = 0;
    std::string output;  // what the program wrote to its standard output, at most max_bytes of it
};

// run_process that also collects the program's standard output (read to its end, keeping the
// first `max_bytes`). Standard error stays the caller's.
process_output run_process_output(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments, std::size_t max_bytes = 65536);

// Sets SIGCHLD to its default action (without SA_NOCLDWAIT) where the process ignores it: a caller
// that ignored SIGCHLD passes that on through exec, and then the kernel reaps every child itself,
// so no wait for one can succeed (a library's wait for the program it started fails, and says
// ECHILD). A handler of the process's own is kept. For programs, before they start a thread or a
// process; a library leaves the disposition to the process it is loaded in. Throws
// std::system_error when it cannot be set.
void make_children_waitable();

// True when the kernel reaps this process's children itself (SIGCHLD ignored, or SA_NOCLDWAIT).
bool children_reaped_by_kernel() noexcept;

// For the ending of an interrupted program: from now on no thread of the process can start a
// process or a thread (one that tries ends there, where the kernel lets the process set that), and every
// process it started and has not waited for is killed, those its libraries started included (a
// library's child holds the signals the program blocks, so the interruption does not reach it).
// Called again after a moment, it kills what a start already under way when it was first called
// made meanwhile. Async-signal-safe.
void end_started_processes() noexcept;

}  // namespace BrellixCore::platform
