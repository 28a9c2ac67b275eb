// The embedded kernel source builds on the OpenCL device and every kernel is found by name.

#include <gtest/gtest.h>

#include <string>

#include <kernel_library/kernel_library.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using testing::OpenCLTest;

TEST_F(OpenCLTest, EveryKernelOfTheSourceIsFoundByName)
{
    const std::string source(kernels::opencl_source());
    const std::vector<std::string> names = kernel_names(source);
    // Guards the loop below, which would otherwise pass with no names at all.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_EQ(kernel(name).name, name);
    // The built program holds as many kernels as kernel_names finds in the source text.
    EXPECT_EQ(testing::opencl_env().cl_prog().kernel_count(), names.size());
    // These three names are checked directly, so a parsing change that drops them still fails
    // here.
    for (const char* name : {"copy", "buffer_to_texture", "texture_to_buffer"})
        EXPECT_NO_THROW(kernel(name)) << name;
}

TEST_F(OpenCLTest, UnknownNameThrowsTheNotFoundMessage)
{
    // Lookup is exact: a case change, an unknown name and the empty name all fail.
    for (const char* name : {"Copy", "no_such_kernel", ""}) {
        try {
            kernel(name);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            // The message is the same for each name, with the name placed between fixed words.
            EXPECT_EQ(std::string(e.what()), std::string("Kernel ") + name + " not found in program!");
        }
    }
}

TEST(KernelSource, IsMacroFreeOpenCLTextWithLineDirectives)
{
    const std::string source(kernels::opencl_source());
    // The #line directive makes the OpenCL compiler report diagnostics against the named header,
    // not against the embedded text.
    EXPECT_NE(source.find("#line 1 \"extern/brellix-core/gpu_src/kernels.h\""), std::string::npos);
    // The embedded text must hold no preprocessor definitions or includes and no DEVICE_BOOL name,
    // only expanded OpenCL.
    EXPECT_EQ(source.find("#define"), std::string::npos);
    EXPECT_EQ(source.find("#include"), std::string::npos);
    EXPECT_EQ(source.find("DEVICE_BOOL"), std::string::npos);
    EXPECT_NE(source.find("__kernel void copy("), std::string::npos);
}

}  // namespace
}  // namespace BrellixCore::gpu
