#pragma once
// Shared test support for OpenCL on PoCL: one device, context, queue and built kernel program
// per test binary (PoCL compiles slowly), and small helpers to move pixels in and out.

#include <gtest/gtest.h>

#include <CL/cl.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <gpu/gpu.h>
#include <kernel_library/launchers.h>

namespace BrellixCore::gpu::testing {

// The default OpenCL device with its context, queue and the kernel library's program, built on
// first use and kept until the test binary ends. POCL_CACHE_DIR is pointed at a temporary
// folder unless the environment already sets it.
struct opencl_environment {
    gpu::device device;
    gpu::context context;
    gpu::command_queue queue;
    gpu::program program;

    cl_device& cl_dev() { return std::get<cl_device>(device); }
    cl_context& cl_ctx() { return std::get<cl_context>(context); }
    cl_command_queue& cl_queue() { return std::get<cl_command_queue>(queue); }
    cl_program& cl_prog() { return std::get<cl_program>(program); }
};

opencl_environment& opencl_env();

// Base fixture of OpenCL kernel tests.
class OpenCLTest : public ::testing::Test {
protected:
    static cl_context& context() { return opencl_env().cl_ctx(); }
    static cl_command_queue& queue() { return opencl_env().cl_queue(); }
    static cl_kernel& kernel(std::string_view name) { return opencl_env().cl_prog().get_kernel(name); }
    // The backend of the typed launches (kernel_library/launch.h) on this device; it only queues.
    static kernels::opencl_launcher launcher() { return {queue(), opencl_env().cl_prog()}; }
    static void finish() { clFinish(queue().handle); }
};

// A float4 buffer of width x height pixels, `pitch` pixels per row, filled with `pixels`
// (pitch x height values, row by row).
cl_buffer upload(const std::vector<cl_float4>& pixels, std::uint64_t width, std::uint64_t height,
                 std::uint64_t pitch);
// Every element of the buffer (pitch x height values; the queue is drained first).
std::vector<cl_float4> download(const cl_buffer& buffer);

// Sizes and pitches as typed launches take them (32 bits).
inline std::uint32_t u32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(value);
}
inline std::int32_t i32(std::uint64_t value)
{
    return static_cast<std::int32_t>(value);
}

inline cl_float4 pixel(float r, float g, float b, float a)
{
    return cl_float4{{r, g, b, a}};
}
// Bitwise equality of two pixels, for exact moves.
bool same_bits(const cl_float4& a, const cl_float4& b);

}  // namespace BrellixCore::gpu::testing
