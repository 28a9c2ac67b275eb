#pragma once
// Shared support of the render tests: the PoCL device, context, queue and kernel program of the
// binary (built once, see opencl_fixture.h), a resource tree generated once into a temporary
// folder, and a fresh ResourceManager over it per test with a clock the test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include <Brellix/ResourceManager.h>
#include <opencl_fixture.h>

#include <render/LockedResources.h>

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

    static gpu::program& program() { return gpu::testing::opencl_env().program; }

    test_clock clock;
    ResourceManager manager;
};

}  // namespace BrellixCore::render_testing
