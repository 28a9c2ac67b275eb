// The OpenCL backend's device type, which picks the form of the halation accumulation: PoCL is a
// CPU, a device that reports itself a GPU is not, and a failed query names what failed.
#include <gtest/gtest.h>

#include <stdexcept>

#include <gpu/detail/calls.h>
#include <test_support/failure_text.h>

#include <render/kernel_backends.h>

#include "opencl_fixture.h"

namespace BrellixCore {
namespace {

class DeviceType : public gpu::testing::OpenCLTest {
protected:
    static opencl_backend backend() { return {queue(), gpu::testing::opencl_env().cl_prog()}; }
};

TEST_F(DeviceType, PoclIsACpuAndAGpuIsNot)
{
    opencl_backend on_pocl = backend();
    opencl_backend reporting_a_gpu = backend();
    EXPECT_TRUE(runs_on_cpu_device(queue()));
    EXPECT_TRUE(on_pocl.on_cpu_device());

    const gpu::detail::scoped_call_override gpu_device(
        gpu::detail::opencl_api().get_device_info,
        +[](cl_device_id, cl_device_info, size_t, void* value, size_t*) -> cl_int {
            *static_cast<cl_device_type*>(value) = CL_DEVICE_TYPE_GPU;
            return CL_SUCCESS;
        });
    EXPECT_FALSE(runs_on_cpu_device(queue()));
    EXPECT_FALSE(reporting_a_gpu.on_cpu_device());
    EXPECT_TRUE(on_pocl.on_cpu_device()) << "asked once";
}

TEST_F(DeviceType, AFailedQueryNamesTheDeviceType)
{
    opencl_backend on_pocl = backend();
    const gpu::detail::scoped_call_override failing(
        gpu::detail::opencl_api().get_device_info,
        +[](cl_device_id, cl_device_info, size_t, void*, size_t*) -> cl_int { return CL_INVALID_DEVICE; });
    EXPECT_EQ(test_support::failure_text<std::runtime_error>([&] { on_pocl.on_cpu_device(); }),
              "Failed to get the device type: CL_INVALID_DEVICE");
}

}  // namespace
}  // namespace BrellixCore
