// The host's own OpenCL device, context and queue, on which it lends cl_mem images to plug-ins.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <cstddef>

namespace ofxhost {

// A device buffer owned by the host.
class ClBuffer {
public:
    ClBuffer() = default;
    ClBuffer(cl_mem mem, std::size_t bytes) : mem_(mem), bytes_(bytes) {}
    ClBuffer(ClBuffer&& other) noexcept;
    ClBuffer& operator=(ClBuffer&& other) noexcept;
    ClBuffer(const ClBuffer&) = delete;
    ClBuffer& operator=(const ClBuffer&) = delete;
    ~ClBuffer();

    cl_mem get() const { return mem_; }
    std::size_t bytes() const { return bytes_; }

private:
    cl_mem mem_ = nullptr;
    std::size_t bytes_ = 0;
};

// Prefers a PoCL platform, else the first platform with a device. Throws HostError when no
// OpenCL device exists.
class OpenCLDevice {
public:
    OpenCLDevice();
    ~OpenCLDevice();
    OpenCLDevice(const OpenCLDevice&) = delete;
    OpenCLDevice& operator=(const OpenCLDevice&) = delete;

    cl_device_id device() const { return device_; }
    cl_context context() const { return context_; }
    cl_command_queue queue() const { return queue_; }

    ClBuffer make_buffer(std::size_t bytes) const;
    // Blocking copies between host memory and a buffer.
    void upload(const ClBuffer& buffer, const void* data, std::size_t bytes) const;
    void download(const ClBuffer& buffer, void* data, std::size_t bytes) const;
    void finish() const;

private:
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
};

}  // namespace ofxhost
