#pragma once

// A table of command lines a program is run with, each with the exit status (ofxhost/exit_status.h)
// and the first line of standard error it must end with.

#include <test_support/file_text.h>
#include <test_support/run_program.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct StatusCase {
    std::vector<std::string> arguments;
    int status;
    std::string said;            // the first line of standard error; empty: nothing said
    bool full_output = false;    // standard output goes to /dev/full: every write to it fails
    bool closed_output = false;  // the program starts with its standard output closed (`>&-`)
};

// Runs `program` once per case, its standard error going to `error_file`, and checks the case's
// status and first line of standard error.
inline void expect_statuses(const std::filesystem::path& program, const std::vector<StatusCase>& cases,
                            const std::filesystem::path& error_file)
{
    for (const StatusCase& c : cases) {
        std::string command;
        for (const std::string& argument : c.arguments) command += " " + argument;
        SCOPED_TRACE(command + (c.full_output ? " > /dev/full" : c.closed_output ? " >&-" : ""));
        const std::filesystem::path output = c.full_output     ? "/dev/full"
                                             : c.closed_output ? closed_output
                                                               : std::filesystem::path();
        const int status = run_program(program, c.arguments, error_file, output);
        const std::string errors = read_text(error_file);
        EXPECT_EQ(status, c.status) << errors;
        EXPECT_EQ(errors.substr(0, errors.find('\n')), c.said) << errors;
    }
}

}  // namespace test_support
