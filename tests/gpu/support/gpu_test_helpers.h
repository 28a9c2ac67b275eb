#pragma once
// Test helpers: count releases and make chosen calls fail through the call tables, and capture
// what a block of code prints or throws.

#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <gpu/detail/calls.h>

namespace BrellixCore::gpu::testing {

using detail::scoped_call_override;

// Releases of OpenCL objects seen through the call table, with an optional forced result.
struct opencl_release_counter {
    static inline std::atomic<int> calls{0};
    // Reported instead of the runtime's result; the object is still released, so nothing leaks.
    static inline cl_int forced_result = CL_SUCCESS;
    static inline void* last_handle = nullptr;

    template <typename Handle, cl_int (*Real)(Handle)>
    static cl_int count(Handle handle)
    {
        ++calls;
        last_handle = handle;
        const cl_int real = Real(handle);
        return forced_result == CL_SUCCESS ? real : forced_result;
    }

    static void reset(cl_int result = CL_SUCCESS)
    {
        calls = 0;
        forced_result = result;
        last_handle = nullptr;
    }
};

// Standard output of a block of code (the logger writes there).
template <typename Body>
std::string stdout_of(Body&& body)
{
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

// The message of the std::runtime_error a block of code throws, or "(no exception)".
template <typename Body>
std::string runtime_error_of(Body&& body)
{
    try {
        body();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace BrellixCore::gpu::testing
