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

}  // namespace BrellixCore::platform
