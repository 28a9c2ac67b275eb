#pragma once

// What every program of the project does alike: it reads the numbers of its command line, and it
// ends with a status of exit_status.h once its standard output is checked.

#include <functional>
#include <stdexcept>
#include <string_view>

namespace ofxhost {

// A command line the program cannot follow; what() says why, naming the argument.
class BadCommandLine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text`, given for the command line's argument `name`, as a decimal whole number from `lowest` to
// `highest`: read in no locale, the whole text (an optional '-', then digits only). Throws
// BadCommandLine naming the argument: `WIDTH "abc" is not a whole number`, `WIDTH "1" is not from 2
// to 16384`.
int whole_number(std::string_view name, std::string_view text, int lowest, int highest);

// The closing lines of every program's usage text, after the program's own "Exit status:" line:
// what a failed standard output and an interruption do, alike in every program. run_program
// prints them after the program's `usage`; so does a program's --help.
inline constexpr std::string_view usage_endings =
    "A standard output that cannot be written (a full disk, a pipe its reader closed) gives 1 too,\n"
    "said on standard error, once the outputs are written; one closed at the start gives 1\n"
    "before anything is done.\n"
    "Interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT: the files in progress are removed, every\n"
    "process it or a library of it had started is killed (the README says what one being started\n"
    "at that moment may do), and the program ends by the first such signal (a shell shows 130, 143,\n"
    "129 or 131; of signals that arrive together, before it takes either, the lowest-numbered), at\n"
    "any moment of its run; one it was started with ignored (nohup) stays ignored. Started with\n"
    "SIGCHLD ignored, it sets SIGCHLD to its default, to wait for its children.\n";

// Runs a program's `work` and returns its status (exit_status.h). A standard output closed when
// the program started fails it at once (said, failed), before `work` does anything. Before `work`
// the program takes its signals (platform::take_program_signals: SIGXFSZ and SIGPIPE ignored,
// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the files in progress and end the program by the
// first signal, whatever handlers a library installs later). A BadCommandLine `work` throws is said on standard error as "PROGRAM: why", followed by
// `usage` and usage_endings, and gives
// bad_command_line; any other exception is said as "PROGRAM: what" and gives failed (so does one
// of no known kind). Standard output is then flushed and checked: when a write to it failed (a
// full disk, a closed pipe), that is said on standard error and a status of rendered or
// posted_an_error becomes failed: the outputs were written all the same. Before that, an
// interrupting signal that came during the work and still waits for the program's signal thread
// ends the program by it (platform::end_if_interrupted). Threads `work` starts hand their exceptions to it; a thread that cannot be
// started is an exception like any other.
int run_program(std::string_view program, std::string_view usage, const std::function<int()>& work);

}  // namespace ofxhost
