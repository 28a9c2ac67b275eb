// A forked part of a test (test_support::run_in_child) ends with _exit, past the exit handlers that
// check the test's own process: it checks itself before. Memory it leaks and OpenCL objects it
// made or retained and never released fail it (AddressSanitizer build); what its parent made
// before the fork and the child leaves as it was does not.
#include <test_support/child_process.h>
#include <test_support/exit_status.h>

#include <gtest/gtest.h>

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <chrono>
#include <cstdlib>
#include <ostream>

#include <pthread.h>

namespace {

// A PoCL context of the parent, made before any fork and released at the test's end. It runs on
// PoCL's basic device, which starts no thread: a child has none of its parent's other threads, and
// memory that only their stacks pointed at would be reported there.
struct opencl_context {
    cl_context handle = nullptr;

    opencl_context()
    {
        ::setenv("POCL_DEVICES", "basic", 1);
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
            return;
        handle = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    }
    ~opencl_context()
    {
        if (handle != nullptr) clReleaseContext(handle);
    }
};

cl_mem make_buffer(cl_context context)
{
    cl_int result = CL_SUCCESS;
    const cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &result);
    EXPECT_EQ(result, CL_SUCCESS);
    return buffer;
}

// What the test's process made before its children were forked: a context with a buffer, and
// memory that only thread-local storage points at (a variable's and a key's value), as GoogleTest
// keeps its failure reporter.
opencl_context* parents_context = nullptr;
cl_mem parents_buffer = nullptr;
thread_local char* parents_thread_memory = nullptr;
pthread_key_t parents_key;

struct child_case {
    const char* child;
    void (*body)();
    int status;
};

void PrintTo(const child_case& c, std::ostream* out)
{
    *out << "a child that " << c.child;
}

class ForkedTestPart : public ::testing::TestWithParam<child_case> {
protected:
    static void SetUpTestSuite()
    {
        parents_context = new opencl_context;
        if (parents_context->handle != nullptr) parents_buffer = make_buffer(parents_context->handle);
        parents_thread_memory = new char[333];
        ::pthread_key_create(&parents_key, nullptr);
        ::pthread_setspecific(parents_key, new char[333]);
    }
    static void TearDownTestSuite()
    {
        if (parents_buffer != nullptr) clReleaseMemObject(parents_buffer);
        delete parents_context;
        delete[] parents_thread_memory;
        delete[] static_cast<char*>(::pthread_getspecific(parents_key));
        ::pthread_key_delete(parents_key);
    }
};

// Each case runs as a test of its own: a child starts with its parent's test results.
TEST_P(ForkedTestPart, IsCheckedForLeaksAsItsParentIs)
{
    ASSERT_NE(parents_buffer, nullptr) << "no OpenCL device";
    const test_support::child_end end =
        test_support::run_in_child(GetParam().body, std::chrono::seconds(120));
    EXPECT_EQ(end.exit_code, GetParam().status) << end.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForkedTestPart,
    ::testing::Values(
        child_case{"leaves what its parent made as it was", [] {}, 0},
        child_case{"leaks memory",
                   [] { [[maybe_unused]] char* volatile leaked = new char[333]; },  // reached from nothing
                   test_support::sanitizer_exit_code},
        child_case{"releases a buffer it made",
                   [] { clReleaseMemObject(make_buffer(parents_context->handle)); }, 0},
        child_case{"leaves a buffer it made", [] { make_buffer(parents_context->handle); },
                   test_support::sanitizer_exit_code},
        child_case{"releases the parent's buffer", [] { clReleaseMemObject(parents_buffer); }, 0},
        child_case{"retains the parent's buffer", [] { clRetainMemObject(parents_buffer); },
                   test_support::sanitizer_exit_code},
        child_case{"retains and releases the parent's buffer",
                   [] {
                       clRetainMemObject(parents_buffer);
                       clReleaseMemObject(parents_buffer);
                   },
                   0}));

}  // namespace
