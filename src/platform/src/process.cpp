#include <platform/process.h>

#include <cerrno>
#include <spawn.h>
#include <system_error>

#include <sys/wait.h>

extern char** environ;

namespace BrellixCore::platform {

process_id start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(program_text.data());
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));  // posix_spawn does not write them.
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    const int result = ::posix_spawn(&child, program_text.c_str(), nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), "posix_spawn " + program_text);
    }
    return child;
}

int wait_for_process(process_id process)
{
    int status = 0;
    while (::waitpid(process, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

int run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    return wait_for_process(start_process(program, arguments));
}

}  // namespace BrellixCore::platform
