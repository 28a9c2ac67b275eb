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

// Runs a program's `work` and returns its status (exit_status.h). A standard output closed when
// the program started fails it at once (said, failed), before `work` does anything. Before `work`
// the program takes its signals (platform::take_program_signals: SIGXFSZ ignored, SIGINT, SIGTERM
// and SIGHUP remove the files in progress and end the program by the signal). A BadCommandLine
// `work` throws is said on standard error as "PROGRAM: why", followed by `usage`, and gives
// bad_command_line; any other exception is said as "PROGRAM: what" and gives failed (so does one
// of no known kind). Standard output is then flushed and checked: when a write to it failed (a
// full disk, say), that is said on standard error and a status of rendered or posted_an_error
// becomes failed. Threads `work` starts hand their exceptions to it; a thread that cannot be
// started is an exception like any other.
int run_program(std::string_view program, std::string_view usage, const std::function<int()>& work);

}  // namespace ofxhost
