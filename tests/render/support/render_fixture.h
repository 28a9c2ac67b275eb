#pragma once
// Shared support of the render tests: the PoCL device, context, queue and kernel program of the
// binary (built once, see opencl_fixture.h), a resource tree generated once into a temporary
// folder, and a fresh ResourceManager over it per test with a clock the test moves.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <Brellix/FilmLutData.h>
#include <Brellix/ResourceManager.h>
#include <opencl_fixture.h>
#include <test_support/comma_locale.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>
#include <render/look_bake.h>

namespace BrellixCore::render_testing {

// The `ProgramData` folder of the generated tree (every camera and film stock), made on first use
// and removed when the binary ends.
const std::filesystem::path& generated_program_data();

// A test clock in nanoseconds, moved by hand.
struct test_clock {
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'000'000'000);
    steady_clock_function function() const
    {
        return [now = now] {
            return *now;
        };
    }
    void advance_seconds(double seconds) { *now += static_cast<std::int64_t>(seconds * 1e9); }
};

class RenderTest : public gpu::testing::OpenCLTest {
protected:
    RenderTest() : manager(generated_program_data(), clock.function()) {}

    static const gpu::program& program() { return gpu::testing::opencl_env().program; }

    test_clock clock;
    ResourceManager manager;
};

// Every texel of an OpenCL image of 1 (CL_R) or 4 (CL_RGBA) float channels, x fastest.
std::vector<float> read_texels(const gpu::cl_texture<1>& texture, int channels);
std::vector<host_float4> read_texels(const gpu::cl_texture<3>& texture);

// Replaces the file at `path` with `bytes` (damaged and substituted resource files).
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The look bake of `table` computed on the host from the kernels' plain reference (double
// precision), at the lattice indices `indices`.
std::vector<host_float4> reference_bake(const Lut3dTable& table, const LookBake& bake,
                                        const std::vector<std::size_t>& indices);

// A locale with a decimal comma as the process's locale for a scope.
using comma_locale = test_support::comma_locale;

}  // namespace BrellixCore::render_testing
