#pragma once

// The sanitizers' settings (sanitizer builds) for the programs a test starts: the options this
// process was given, each ending with an exit status of its own for a report
// (test_support/exit_status.h), so that a started program's sanitizer report is never taken for
// one of the program's own statuses. The programs that use OpenCL or read image files carry the
// leak checker's settings themselves (tests/support/lsan_suppressions.cpp).

#include <test_support/exit_status.h>
#include <test_support/scoped_environment.h>

#include <cstdlib>
#include <string>

namespace test_support {

// Sets the options for the programs started within the object's scope.
class child_sanitizers {
public:
    child_sanitizers()
    {
        // In a program built with AddressSanitizer and UBSan, UBSan's options set the status of an
        // AddressSanitizer or UBSan report, AddressSanitizer's or the leak checker's that of a
        // leak report: each carries it.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const char* const given = std::getenv(name);
            const std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
            environment_.set(name, options + "exitcode=" + std::to_string(sanitizer_exit_code));
        }
    }

private:
    scoped_environment environment_;
};

}  // namespace test_support
