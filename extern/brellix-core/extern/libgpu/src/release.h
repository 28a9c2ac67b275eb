#pragma once
// How the library releases what it owns. A release never throws: a failure is logged at level
// ERR with the wrapper's tag and a format whose last "%s" receives the error text, and the
// wrapper goes on as if the release had succeeded. A CUDA failure is also cleared from the
// runtime's last error.

#include <CL/cl.h>

#include <colorscience/logger.h>
#include <gpu/detail/calls.h>
#include <gpu/objects.h>

namespace BrellixCore::gpu::detail {

// Releases a non-null OpenCL object through its call-table entry.
template <typename Handle>
void release_opencl_object(cl_int (*release)(Handle), Handle handle, const char* tag,
                           const char* format) noexcept
{
    if (!handle) return;
    if (const cl_int result = release(handle); result != CL_SUCCESS)
        log_message(log_error, tag, __FILE__, __LINE__, format, cl_error_name(result).c_str());
}

// Logs a failed CUDA release (format arguments: `leading`, then the error text) and clears it.
template <typename... Leading>
void log_cuda_release_failure(int result, const char* tag, const char* format, Leading... leading) noexcept
{
    log_message(log_error, tag, __FILE__, __LINE__, format, leading..., cuda_error_text(result).c_str());
    clear_cuda_error();
}

}  // namespace BrellixCore::gpu::detail
