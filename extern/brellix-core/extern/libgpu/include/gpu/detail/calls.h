#pragma once
// The thin call tables in front of the OpenCL and CUDA runtimes. Production code goes straight
// through them to the runtime; tests swap single entries to inject failures or count releases
// (restore them with `scoped_call_override`). Nothing else changes the tables.

#include <CL/cl.h>

#include <cstddef>
#include <string>

struct CUstream_st;  // the CUDA runtime's stream type; cudaStream_t is a pointer to it
struct cudaArray;    // the CUDA runtime's array type; cudaArray_t is a pointer to it

namespace BrellixCore::gpu::detail {

struct opencl_calls {
    decltype(&::clGetPlatformIDs) get_platform_ids = &::clGetPlatformIDs;
    decltype(&::clGetPlatformInfo) get_platform_info = &::clGetPlatformInfo;
    decltype(&::clGetDeviceIDs) get_device_ids = &::clGetDeviceIDs;
    decltype(&::clGetDeviceInfo) get_device_info = &::clGetDeviceInfo;
    decltype(&::clGetCommandQueueInfo) get_command_queue_info = &::clGetCommandQueueInfo;
    decltype(&::clCreateContext) create_context = &::clCreateContext;
    decltype(&::clCreateCommandQueue) create_command_queue = &::clCreateCommandQueue;
    decltype(&::clRetainContext) retain_context = &::clRetainContext;
    decltype(&::clRetainDevice) retain_device = &::clRetainDevice;
    decltype(&::clRetainCommandQueue) retain_command_queue = &::clRetainCommandQueue;
    decltype(&::clReleaseContext) release_context = &::clReleaseContext;
    decltype(&::clReleaseDevice) release_device = &::clReleaseDevice;
    decltype(&::clReleaseCommandQueue) release_command_queue = &::clReleaseCommandQueue;
    decltype(&::clCreateProgramWithSource) create_program_with_source = &::clCreateProgramWithSource;
    decltype(&::clBuildProgram) build_program = &::clBuildProgram;
    decltype(&::clGetProgramBuildInfo) get_program_build_info = &::clGetProgramBuildInfo;
    decltype(&::clCreateKernel) create_kernel = &::clCreateKernel;
    decltype(&::clGetKernelWorkGroupInfo) get_kernel_work_group_info = &::clGetKernelWorkGroupInfo;
    decltype(&::clReleaseKernel) release_kernel = &::clReleaseKernel;
    decltype(&::clReleaseProgram) release_program = &::clReleaseProgram;
    decltype(&::clCreateBuffer) create_buffer = &::clCreateBuffer;
    decltype(&::clCreateImage) create_image = &::clCreateImage;
    decltype(&::clReleaseMemObject) release_mem_object = &::clReleaseMemObject;
    decltype(&::clEnqueueWriteBuffer) enqueue_write_buffer = &::clEnqueueWriteBuffer;
    decltype(&::clEnqueueReadBuffer) enqueue_read_buffer = &::clEnqueueReadBuffer;
    decltype(&::clSetKernelArg) set_kernel_arg = &::clSetKernelArg;
    decltype(&::clEnqueueNDRangeKernel) enqueue_nd_range_kernel = &::clEnqueueNDRangeKernel;
    decltype(&::clFinish) finish = &::clFinish;
};

// What the library reads of a CUDA device. Clock rate and compute mode are device attributes
// (no longer fields of cudaDeviceProp).
struct cuda_device_properties {
    std::string name;
    int major = 0;
    int minor = 0;
    int multiprocessor_count = 0;
    int clock_rate_khz = 0;
    int compute_mode = 0;
};

enum class cuda_copy_direction { host_to_device, device_to_host };
enum class cuda_channels { float1, float4, uchar4 };

// Sampling of a CUDA texture object: clamp on x and y, on z only for `clamp_z` (else wrap);
// linear or point filtering; normalised or texel coordinates.
struct cuda_texture_mode {
    bool clamp_z = false;
    bool linear = true;
    bool normalized = true;
};

// Every entry returns the CUDA error code (0 = success) as an int.
struct cuda_calls {
    int (*get_device_count)(int* count);
    int (*get_device_properties)(cuda_device_properties* properties, int ordinal);
    int (*get_device)(int* ordinal);
    int (*set_device)(int ordinal);
    int (*free)(void* pointer);
    int (*malloc)(void** pointer, std::size_t bytes);
    int (*memcpy)(void* destination, const void* source, std::size_t bytes, cuda_copy_direction direction);
    int (*stream_create)(CUstream_st** stream);
    int (*stream_destroy)(CUstream_st* stream);
    // Waits until every piece of work queued on the stream has finished.
    int (*stream_synchronize)(CUstream_st* stream);
    // A 1-D array when height is 0.
    int (*malloc_array)(cudaArray** array, cuda_channels channels, std::size_t width, std::size_t height,
                        bool surface_load_store);
    int (*malloc_3d_array)(cudaArray** array, std::size_t extent);
    int (*memcpy_2d_to_array)(cudaArray* array, const void* source, std::size_t row_bytes,
                              std::size_t height);
    int (*memcpy_3d)(cudaArray* array, const void* source, std::size_t extent);
    int (*free_array)(cudaArray* array);
    int (*create_texture_object)(unsigned long long* object, cudaArray* array, const cuda_texture_mode& mode);
    int (*destroy_texture_object)(unsigned long long object);
    int (*create_surface_object)(unsigned long long* object, cudaArray* array);
    int (*destroy_surface_object)(unsigned long long object);
    int (*get_last_error)();
    const char* (*get_error_string)(int code);
};

opencl_calls& opencl_api();
cuda_calls& cuda_api();

// Text of a CUDA error code.
std::string cuda_error_text(int code);

// Every CUDA failure that the library handles (logs, or reports by an exception) is cleared from
// the runtime's last error, since a launcher reports that last error as its own result.
void clear_cuda_error() noexcept;
// Clears the failure and throws std::runtime_error(message + the error's text).
[[noreturn]] void throw_cuda_error(const std::string& message, int code);

// Replaces one table entry for the lifetime of the object (tests only).
template <typename Entry>
class scoped_call_override {
public:
    scoped_call_override(Entry& entry, Entry replacement) : entry_(entry), saved_(entry)
    {
        entry_ = replacement;
    }
    ~scoped_call_override() { entry_ = saved_; }
    scoped_call_override(const scoped_call_override&) = delete;
    scoped_call_override& operator=(const scoped_call_override&) = delete;

private:
    Entry& entry_;
    Entry saved_;
};

}  // namespace BrellixCore::gpu::detail
