#include <ofxhost/exit_status.h>
#include <ofxhost/program.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <platform/file.h>

namespace ofxhost {

namespace {

// The standard descriptors (0, 1, 2) that were closed when the program started, one bit each.
unsigned closed_at_start = 0;

// Holds descriptors 0-2 open before anything else runs (before the other static initialisers
// too), so that no file the program opens takes one of their places: a closed one is opened onto
// /dev/null in the direction it is not used in, so that writing standard output or error (or
// reading standard input) still fails, as on the closed descriptor, and is remembered.
[[gnu::constructor(101)]] void hold_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed_at_start |= 1u << fd;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {  // the lowest free descriptor is fd; kept safe all the same
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// True when standard output is a pipe (or socket) whose reader is gone: the reason a write to it
// failed, when that write's own reason was not kept.
bool standard_output_reader_gone()
{
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

// Empty when everything written to standard output reached it, else the reason. The C stream is
// flushed first, as the C++ one writes through it (and keeps no buffer of its own) and the
// system's reason is known only at the write that failed; a write that failed earlier is
// remembered by the streams' error states, and its reason only when it was a closed pipe.
std::string standard_output_failure()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    std::cout.flush();
    if (flushed && !std::ferror(stdout) && !std::cout.fail()) return {};
    if ((closed_at_start & (1u << STDOUT_FILENO)) != 0) return "it was closed when the program started";
    if (!flushed && error != 0) return std::generic_category().message(error);
    if (standard_output_reader_gone()) return std::generic_category().message(EPIPE);
    return "a write to it failed";
}

// The name of the program whose work runs, empty when none runs. A library that ends the process
// with exit() meanwhile (LLVM, in the OpenCL runtime's kernel build, when a file it writes passes
// the file-size limit: "LLVM ERROR: IO failure on output stream: File too large") says only its own
// message; the program adds its name and, when a file-size limit is set, that limit.
std::string& working_program()
{
    static std::string name;
    return name;
}

void say_a_library_ended_the_work()
{
    const std::string& name = working_program();
    if (name.empty()) return;
    std::string text = name + ": ended during its work by a library it uses (its message above)";
    rlimit file_size{};
    if (::getrlimit(RLIMIT_FSIZE, &file_size) == 0 && file_size.rlim_cur != RLIM_INFINITY) {
        text += "; files are limited to " + std::to_string(file_size.rlim_cur / 1024) +
                " KiB (ulimit -f), which the OpenCL runtime's kernel build may pass";
    }
    text += "\n";
    (void)BrellixCore::platform::write_all(STDERR_FILENO, text.data(), text.size());  // the last word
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
    // Nothing is done for a caller who would not learn how it went: a program whose standard
    // output was closed fails before it writes anything.
    if ((closed_at_start & (1u << STDOUT_FILENO)) != 0) {
        std::cerr << program << ": cannot write standard output: it was closed when the program started\n";
        return exit_status::failed;
    }
    int status = exit_status::failed;
    try {
        // Before any thread starts: an interruption removes the files in progress.
        BrellixCore::platform::take_program_signals();
        working_program() = program;  // the name made first, so that it outlives the exit handler
        static const int said_at_exit = std::atexit(say_a_library_ended_the_work);
        (void)said_at_exit;
        status = work();
    } catch (const BadCommandLine& error) {
        std::cerr << program << ": " << error.what() << "\n" << usage << usage_endings;
        status = exit_status::bad_command_line;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        status = exit_status::failed;
    } catch (...) {
        std::cerr << program << ": failed with an error of no known kind\n";
        status = exit_status::failed;
    }
    // A signal that came while the work went on ends the program by it, though its work is done.
    BrellixCore::platform::end_if_interrupted();
    working_program().clear();
    if (const std::string failure = standard_output_failure(); !failure.empty()) {
        std::cerr << program << ": cannot write standard output: " << failure << "\n";
        if (status == exit_status::rendered || status == exit_status::posted_an_error)
            status = exit_status::failed;
    }
    return status;
}

}  // namespace ofxhost
