// Programs: kernel enumeration, OpenCL build failures, the CUDA kernel table and its calls.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gpu_test_helpers.h"
#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using detail::opencl_api;
using testing::opencl_env;
using testing::runtime_error_of;
using testing::scoped_call_override;
using testing::stdout_of;

TEST(KernelNames, FollowTheDefinitionForm)
{
    // The source mixes accepted forms with forms that kernel_names must reject.
    const std::string source =
        "__kernel void a(int x) {}\n"
        "__kernel void\nb_2 (int x) {}\n"
        "__kernel void\t c\t(\n"
        "__kernel  void two_blanks(int x) {}\n"
        "__kernel\tvoid tab(int x) {}\n"
        "// __kernel void in_comment(int x)\n"
        "__kernel voidglued(int x) {}\n"
        "__kernel void (int x) {}\n"
        "__kernel void name_without_paren;\n"
        "__kernel void d(";
    // A name is taken after "__kernel void " with a single space. "void" may be followed by a
    // space, a tab or a newline, and the name may be followed by blanks, then "(". Two blanks or a
    // tab after __kernel, "voidglued", an empty name, and a name with no paren are all skipped.
    // Comments are not skipped, so in_comment is found.
    EXPECT_EQ(kernel_names(source), (std::vector<std::string>{"a", "b_2", "c", "in_comment", "d"}));
    EXPECT_TRUE(kernel_names("").empty());
}

cl_program build(const std::string& source)
{
    auto& env = opencl_env();
    // Compiles for the fixture's context and device with no extra options.
    return cl_program(env.cl_ctx(), env.cl_dev(), source, "");
}

TEST(ClProgram, CompileErrorLogsTheBuildLogOnceThenThrows)
{
    const std::string broken = "__kernel void broken(__global float* p) { p[0] = undeclared; }";
    std::string message;
    // stdout_of captures the printed log, while runtime_error_of captures the thrown text.
    const std::string out = stdout_of([&] { message = runtime_error_of([&] { build(broken); }); });
    EXPECT_EQ(message, "clBuildprogram failed!CL_BUILD_PROGRAM_FAILURE");
    // rfind at position 0 checks that the log starts with this prefix.
    EXPECT_EQ(out.rfind("[ERR] cl_program: Failed to build OpenCL program: ", 0), 0u) << out;
    // The compiler's log is printed, including the undeclared name.
    EXPECT_NE(out.find("undeclared"), std::string::npos);
    // No second [ERR] appears after the first line, so the log is printed only once.
    EXPECT_EQ(out.find("[ERR]", 1), std::string::npos);
}

TEST(ClProgram, KernelsDefinedOnlyInACommentCannotBeCreated)
{
    EXPECT_EQ(runtime_error_of([] {
                  // The comment's name is still found by kernel_names, and creating that kernel
                  // fails, which fails the whole build.
                  build("// __kernel void ghost(int x)\n__kernel void real(__global int* p) { p[0] = 1; }");
              }),
              "clCreatekernel failed for ghost err: CL_INVALID_KERNEL_NAME");
}

TEST(ClProgram, OtherBuildErrorsThrowWithoutALog)
{
    scoped_call_override<decltype(detail::opencl_calls::build_program)> failing(
        opencl_api().build_program,
        [](::cl_program, cl_uint, const cl_device_id*, const char*, void (*)(::cl_program, void*), void*) {
            return CL_INVALID_BUILD_OPTIONS;
        });
    std::string message;
    // This build error prints nothing, and the thrown message names the code.
    const std::string out =
        stdout_of([&] { message = runtime_error_of([] { build("__kernel void k(int x) {}"); }); });
    EXPECT_EQ(message, "clBuildprogram failed!CL_INVALID_BUILD_OPTIONS");
    EXPECT_EQ(out, "");
}

TEST(ClProgram, BuildsWithRelaxedMathAndTheCallersOptions)
{
    static std::string seen;
    scoped_call_override<decltype(detail::opencl_calls::build_program)> spy(
        opencl_api().build_program, [](::cl_program p, cl_uint n, const cl_device_id* d, const char* options,
                                       void (*f)(::cl_program, void*), void* u) {
            // Records the options, then forwards them to the real build, so the program still
            // compiles.
            seen = options;
            return clBuildProgram(p, n, d, options, f, u);
        });
    build("__kernel void k(__global int* p) { p[0] = 1; }");
    // The relaxed-math flag comes first, followed by a space and then the caller's options, which
    // are empty here.
    EXPECT_EQ(seen, "-cl-fast-relaxed-math ");
}

TEST(ClProgram, MovedFromProgramReleasesNothingAndFindsNothing)
{
    static int releases = 0;
    releases = 0;
    scoped_call_override<decltype(detail::opencl_calls::release_program)> counting(
        opencl_api().release_program, [](::cl_program p) {
            ++releases;
            return clReleaseProgram(p);
        });
    {
        cl_program source = build("__kernel void k(__global int* p) { p[0] = 1; }");
        const cl_program target = std::move(source);
        EXPECT_EQ(source.handle, nullptr);
        // The moved-from program has a null handle and finds no kernels.
        EXPECT_THROW(source.get_kernel("k"), std::runtime_error);
        EXPECT_EQ(target.get_kernel("k").name, "k");
    }
    // Only one release happens across the two objects.
    EXPECT_EQ(releases, 1);
}

TEST(ClProgram, FailedReleasesAreLoggedProgramFirstAndDoNotThrow)
{
    scoped_call_override<decltype(detail::opencl_calls::release_program)> program_release(
        opencl_api().release_program, [](::cl_program p) {
            // The real release runs first, so the reported failure leaks nothing.
            clReleaseProgram(p);
            return CL_INVALID_PROGRAM;
        });
    scoped_call_override<decltype(detail::opencl_calls::release_kernel)> kernel_release(
        opencl_api().release_kernel, [](::cl_kernel k) {
            clReleaseKernel(k);
            return CL_INVALID_KERNEL;
        });
    const std::string out = stdout_of([] { build("__kernel void k(__global int* p) { p[0] = 1; }"); });
    // The program's failure is logged before the kernel's, and neither throws out of the
    // destructors.
    EXPECT_EQ(out,
              "[ERR] cl_program: Failed to release OpenCL program! CL_INVALID_PROGRAM.\n"
              "[ERR] cl_kernel: Failed to release OpenCL kernel! CL_INVALID_KERNEL.\n");
}

TEST(CreateProgram, DeviceAndContextKindsDecide)
{
    try {
        // An empty device is refused with invalid_argument before the context is looked at.
        create_program(device(), context(std::in_place_type<cu_context>));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Failed to initialize program: Invalid device");
    }
    const device cl{std::in_place_type<cl_device>, opencl_env().cl_dev().id, true};  // built before the spy
    static int opencl_calls_made = 0;
    // This fake would fail any program creation; it counts calls to show that none are made.
    scoped_call_override<decltype(detail::opencl_calls::create_program_with_source)> counting(
        opencl_api().create_program_with_source,
        [](::cl_context, cl_uint, const char**, const std::size_t*, cl_int* error) -> ::cl_program {
            ++opencl_calls_made;
            *error = CL_OUT_OF_HOST_MEMORY;
            return nullptr;
        });
    EXPECT_THROW(create_program(cl, context(std::in_place_type<cu_context>)), std::bad_variant_access);
    EXPECT_THROW(create_program(cl, context()), std::bad_variant_access);
    // A context of the wrong kind is refused before any OpenCL program is created.
    EXPECT_EQ(opencl_calls_made, 0);

    // A CUDA device gets the kernel table. The empty context passed here is not used for the CUDA
    // table.
    const program cuda = create_program(device(std::in_place_type<cu_device>, 0, false), context());
    const cu_program& table = std::get<cu_program>(cuda);
    if (!BRELLIX_TESTS_HAVE_CUDA) return;  // a build without the CUDA form has an empty table
    EXPECT_NO_THROW(table.get_kernel("copy"));
    EXPECT_NO_THROW(table.get_kernel("buffer_to_texture"));
    try {
        table.get_kernel("texture_to_buffer");
        ADD_FAILURE() << "texture_to_buffer runs on OpenCL only";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kernel texture_to_buffer not found in program!");
    }
}

// ---------------------------------------------------------------- the CUDA kernel table

struct float4_fake;  // stands in for a pointer type of a launcher

// Matches the 2D signature; returns 0, a successful launch.
int launcher_a(CUstream_st*, const std::array<std::size_t, 2>&, float4_fake*, unsigned int)
{
    return 0;
}
// Same signature as launcher_a, but returns 7, which the tests read as a launch error code.
int launcher_b(CUstream_st*, const std::array<std::size_t, 2>&, float4_fake*, unsigned int)
{
    return 7;
}
// The 1D signature, with different argument types, used for the dimension mismatch check.
int launcher_1d(CUstream_st*, const std::array<std::size_t, 1>&, float, bool)
{
    return 0;
}

TEST(CuKernelTable, RegistersReplacesAndCallsWithExactTypesOnly)
{
    cu_program table;
    table.register_kernel("k", &launcher_a);
    // Registering under a name that already exists replaces the entry: the count stays at 2, and k
    // now returns 7.
    table.register_kernel("k", &launcher_b);
    table.register_kernel("one_d", &launcher_1d);
    EXPECT_EQ(table.kernel_count(), 2u);

    const std::array<std::size_t, 2> dims{16, 16};
    // With exact types, call forwards the arguments and returns the launcher's int unchanged.
    EXPECT_EQ(table.get_kernel("k").call<2>(nullptr, dims, static_cast<float4_fake*>(nullptr), 5u), 7);
    EXPECT_EQ(table.get_kernel("one_d").call<1>(nullptr, std::array<std::size_t, 1>{64}, 1.0f, true), 0);
    try {
        // A plain int where the launcher takes unsigned int is refused, and the message names the
        // kernel.
        table.get_kernel("k").call<2>(nullptr, dims, static_cast<float4_fake*>(nullptr),
                                      5);  // int, not unsigned
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Kernel k "), std::string::npos) << e.what();
    }
    // Calling a 1D entry with 2D sizes is refused in the same way.
    EXPECT_THROW(table.get_kernel("one_d").call<2>(nullptr, dims, 1.0f, true), std::runtime_error);
}

TEST(CuKernelTable, NullLauncherThrowsBadFunctionCallAndSelfMoveKeepsTheEntry)
{
    // A null launcher can be stored, but calling it throws bad_function_call.
    cu_kernel empty("empty", static_cast<int (*)(CUstream_st*, const std::array<std::size_t, 1>&)>(nullptr));
    EXPECT_THROW(empty.call<1>(nullptr, std::array<std::size_t, 1>{1}), std::bad_function_call);

    cu_kernel entry("a", &launcher_1d);
    cu_kernel& same = entry;
    // Self-move assignment leaves the name and the launcher in place.
    entry = std::move(same);
    EXPECT_EQ(entry.name, "a");
    EXPECT_EQ(entry.call<1>(nullptr, std::array<std::size_t, 1>{1}, 0.5f, false), 0);

    cu_kernel taken = std::move(entry);
    // The moved-from entry has an empty name and a null function, so calling it throws
    // bad_function_call.
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.function, nullptr);
    EXPECT_THROW(entry.call<1>(nullptr, std::array<std::size_t, 1>{1}, 0.5f, false), std::bad_function_call);
    EXPECT_EQ(taken.name, "a");
}

TEST(CuKernelTable, ExecuteTurnsALauncherErrorIntoTheKernelsMessage)
{
    cu_program table;
    table.register_kernel("k", &launcher_b);
    const cu_command_queue stream(nullptr);
    try {
        // The launcher returns 7; execute turns that into a runtime_error naming the kernel,
        // followed by the error text for 7.
        execute(stream, table.get_kernel("k"), std::array<std::size_t, 2>{1, 1},
                static_cast<float4_fake*>(nullptr), 3u);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed execute k kernel:" + detail::cuda_error_text(7));
    }
}

}  // namespace
}  // namespace BrellixCore::gpu
