#pragma once

// The OpenCL census's check of a forked part of a test (child_process.h), which ends without the
// exit handler that checks the whole program. The census (tests/support/opencl_census.cpp) is in
// the AddressSanitizer build's OpenCL programs only: elsewhere this function is not defined and
// its address is null.

namespace test_support {

// Prints the OpenCL objects this forked child created or retained since the fork and did not
// release (its parent's objects are the parent's to release); true when there are any.
[[gnu::weak]] bool opencl_objects_left_by_child();

}  // namespace test_support
