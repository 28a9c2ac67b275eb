#include <ofxhost/exit_status.h>
#include <ofxhost/program.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

namespace ofxhost {

namespace {

// Empty when everything written to standard output reached it, else the reason. The C stream is
// flushed first, as the C++ one writes through it (and keeps no buffer of its own) and the
// system's reason is known only at the write that failed; a write that failed earlier is
// remembered by the streams' error states.
std::string standard_output_failure()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    std::cout.flush();
    if (flushed && !std::ferror(stdout) && !std::cout.fail()) return {};
    return !flushed && error != 0 ? std::generic_category().message(error) : "a write to it failed";
}

}  // namespace

int whole_number(std::string_view name, std::string_view text, int lowest, int highest)
{
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    const std::string given = std::string(name) + " \"" + std::string(text) + "\"";
    const bool read = !text.empty() && stop == end;
    if (!read || (error != std::errc() && error != std::errc::result_out_of_range))
        throw BadCommandLine(given + " is not a whole number");
    if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
        throw BadCommandLine(given + " is not from " + std::to_string(lowest) + " to " +
                             std::to_string(highest));
    }
    return value;
}

int run_program(std::string_view program, std::string_view usage, const std::function<int()>& work)
{
    int status = exit_status::failed;
    try {
        status = work();
    } catch (const BadCommandLine& error) {
        std::cerr << program << ": " << error.what() << "\n" << usage;
        status = exit_status::bad_command_line;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        status = exit_status::failed;
    }
    if (const std::string failure = standard_output_failure(); !failure.empty()) {
        std::cerr << program << ": cannot write standard output: " << failure << "\n";
        if (status == exit_status::rendered || status == exit_status::posted_an_error)
            status = exit_status::failed;
    }
    return status;
}

}  // namespace ofxhost
