#pragma once

// Exit statuses of the test programs, apart from each other and from every status the project's
// programs exit with.

namespace test_support {

// A program whose sanitizer reported a fault or a leak (sanitizer builds): child_sanitizers.h gives
// it to the programs the tests start, and the OpenCL census (opencl_census.cpp) exits with it, so
// that a test expecting a started program's status sees a report as a failure.
inline constexpr int sanitizer_exit_code = 86;

// A test binary in which tests were skipped and none failed (test_main.cpp), which CTest shows as
// skipped; also a forked part of a test that skipped (child_process.h).
inline constexpr int skipped_exit_code = 77;

}  // namespace test_support
