/*
 * Wraps one OpenCL device, its context and one command queue, and turns every failing call into a
 * HostError that names the call. The constructor prefers platforms named Portable Computing
 * Language and takes the first device found. ClBuffer owns one memory object and releases it when
 * destroyed or overwritten by a move. Uploads and downloads block until done and refuse sizes
 * larger than the buffer.
 */
#include <ofxhost/opencl_device.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <ofxhost/errors.h>

namespace ofxhost {

namespace {

void check(cl_int error, const char* what)
{
    if (error != CL_SUCCESS)
        throw HostError(std::string(what) + " failed with OpenCL error " + std::to_string(error));
}

std::string platform_name(cl_platform_id platform)
{
    size_t size = 0;
    // The first query asks only for the length, which counts the terminating null; an error or a
    // zero length gives an empty name, and an empty name matches no preference.
    if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string name(size, '\0');
    if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, size, name.data(), nullptr) != CL_SUCCESS) return {};
    // Drops the terminating null that size included.
    name.resize(size - 1);
    return name;
}

}  // namespace

ClBuffer::ClBuffer(ClBuffer&& other) noexcept
    : mem_(std::exchange(other.mem_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{}

ClBuffer& ClBuffer::operator=(ClBuffer&& other) noexcept
{
    // Without this check, a self-move would release the object it still holds.
    if (this != &other) {
        if (mem_ != nullptr) clReleaseMemObject(mem_);
        mem_ = std::exchange(other.mem_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

ClBuffer::~ClBuffer()
{
    if (mem_ != nullptr) clReleaseMemObject(mem_);
}

OpenCLDevice::OpenCLDevice()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        throw HostError("no OpenCL platform");
    std::vector<cl_platform_id> platforms(count);
    check(clGetPlatformIDs(count, platforms.data(), nullptr), "clGetPlatformIDs");
    // PoCL first: it is the device every machine here has.
    std::stable_partition(platforms.begin(), platforms.end(), [](cl_platform_id p) {
        return platform_name(p).find("Portable Computing Language") != std::string::npos;
    });
    // Within each group, platforms keep the order OpenCL reported them in. The first platform that
    // yields any device is used, and later platforms are never tried.
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) == CL_SUCCESS &&
            device != nullptr) {
            device_ = device;
            break;
        }
    }
    if (device_ == nullptr) throw HostError("no OpenCL device");
    cl_int error = CL_SUCCESS;
    context_ = clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &error);
    check(error, "clCreateContext");
    queue_ = clCreateCommandQueue(context_, device_, 0, &error);
    if (error != CL_SUCCESS) {
        // The context is released by hand because the destructor does not run when the constructor
        // throws.
        clReleaseContext(context_);
        check(error, "clCreateCommandQueue");
    }
}

OpenCLDevice::~OpenCLDevice()
{
    clReleaseCommandQueue(queue_);
    clReleaseContext(context_);
}

ClBuffer OpenCLDevice::make_buffer(std::size_t bytes) const
{
    cl_int error = CL_SUCCESS;
    cl_mem mem = clCreateBuffer(context_, CL_MEM_READ_WRITE, bytes, nullptr, &error);
    check(error, "clCreateBuffer");
    return ClBuffer(mem, bytes);
}

void OpenCLDevice::upload(const ClBuffer& buffer, const void* data, std::size_t bytes) const
{
    // A smaller upload writes only the start of the buffer, from offset zero.
    if (bytes > buffer.bytes()) throw HostError("upload larger than its buffer");
    check(clEnqueueWriteBuffer(queue_, buffer.get(), CL_TRUE, 0, bytes, data, 0, nullptr, nullptr),
          "clEnqueueWriteBuffer");
}

void OpenCLDevice::download(const ClBuffer& buffer, void* data, std::size_t bytes) const
{
    if (bytes > buffer.bytes()) throw HostError("download larger than its buffer");
    check(clEnqueueReadBuffer(queue_, buffer.get(), CL_TRUE, 0, bytes, data, 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
}

void OpenCLDevice::finish() const
{
    check(clFinish(queue_), "clFinish");
}

}  // namespace ofxhost
