/*
 * Builds the shared OpenCL environment once per process and moves float4 pixels between host
 * vectors and device buffers through its queue.
 */
#include "opencl_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <kernel_library/kernel_library.h>

namespace BrellixCore::gpu::testing {

opencl_environment& opencl_env()
{
    // A function-local static is initialized once, on first call, even with concurrent callers.
    static const std::unique_ptr<opencl_environment> environment = [] {
        const std::filesystem::path cache =
            std::filesystem::temp_directory_path() / "brellix-tests-pocl-cache";
        ::setenv("POCL_CACHE_DIR", cache.c_str(), 0);
        auto made = std::make_unique<opencl_environment>();
        made->device = gpu::default_device<opencl>();
        made->context = create_context(made->device);
        made->queue = create_command_queue(made->device, made->context);
        made->program = create_program(made->device, made->context);
        return made;
    }();
    return *environment;
}

cl_buffer upload(const std::vector<cl_float4>& pixels, std::uint64_t width, std::uint64_t height,
                 std::uint64_t pitch)
{
    // Rows are pitch float4 values of 16 bytes; EXPECT_EQ does not stop the test, so the write
    // still runs on a size mismatch.
    cl_buffer made(opencl_env().cl_ctx(), width, height, pitch * 16, pixel_format::float4);
    EXPECT_EQ(pixels.size(), pitch * height);
    write(opencl_env().cl_queue(), made, pixels.data());
    return made;
}

std::vector<cl_float4> download(const cl_buffer& buffer)
{
    std::vector<cl_float4> pixels(buffer.size / 16);
    read(opencl_env().cl_queue(), buffer, pixels.data());
    return pixels;
}

bool same_bits(const cl_float4& a, const cl_float4& b)
{
    // Bitwise: 0.0 and -0.0 differ, and NaNs with equal bits match, unlike ==.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace BrellixCore::gpu::testing
