#pragma once
// Checks shared by the tests of the resource loaders: reading their GPU objects back from the
// OpenCL test device, the find-or-build contract of a loader, and a host locale with a decimal
// comma.

#include <gtest/gtest.h>

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <locale>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <gpu/buffer.h>
#include <gpu/texture.h>
#include <opencl_fixture.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {

using rgba_bytes = std::array<std::uint8_t, 4>;

// Every texel of the OpenCL form of a texture, each read as a `Texel` (float for one float
// channel, host_float4 for four, rgba_bytes for 8-bit RGBA).
template <typename Texel, int N>
std::vector<Texel> read_texels(const gpu::texture<N>& texture)
{
    const auto& image = std::get<gpu::cl_texture<N>>(texture);
    std::vector<Texel> texels(image.width * image.height * image.depth);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {image.width, image.height, image.depth};
    if (clEnqueueReadImage(gpu::testing::opencl_env().cl_queue().handle, image.handle, CL_TRUE, origin,
                           region, 0, 0, texels.data(), 0, nullptr, nullptr) != CL_SUCCESS)
        throw std::runtime_error("clEnqueueReadImage failed");
    return texels;
}

// Every float4 of the OpenCL form of a buffer.
inline std::vector<host_float4> read_float4s(const gpu::buffer& buffer)
{
    const auto& memory = std::get<gpu::cl_buffer>(buffer);
    std::vector<host_float4> values(memory.size / sizeof(host_float4));
    gpu::read(gpu::testing::opencl_env().cl_queue(), memory, values.data());
    return values;
}

// The find-or-build contract: the first `load()` inserts one entry under `name`, {users 0,
// last_used 0, keep time 1 s}; a second returns that same entry and builds nothing.
template <typename T, typename Load>
CacheEntry<T>& expect_built_once(ResourceCache<std::string, T>& cache, const std::string& name, Load&& load)
{
    const std::size_t before = cache.size();
    CacheEntry<T>& first = load();
    EXPECT_EQ(cache.size(), before + 1);
    const auto stored = cache.find(name);
    EXPECT_TRUE(stored != cache.end()) << name;
    if (stored != cache.end()) {
        EXPECT_EQ(&stored->second, &first) << name;
    }
    EXPECT_EQ(first.users, 0);
    EXPECT_EQ(first.last_used, 0);
    EXPECT_EQ(first.ttl, 1);
    EXPECT_EQ(&load(), &first);
    EXPECT_EQ(cache.size(), before + 1);
    return first;
}

// The purge after a render keeps an unused entry of the device while it has been idle for no more
// than its keep time of 1 second and drops it after. The caller no longer holds the manager's lock.
template <typename T>
void expect_purged_after_idle(ResourceManager& manager, test_clock& clock, std::uint64_t device_key,
                              const ResourceCache<std::string, T>& cache, const std::string& name)
{
    manager.purge_gpu_caches(device_key, true);
    EXPECT_TRUE(cache.contains(name)) << name;
    clock.advance_seconds(1.5);
    manager.purge_gpu_caches(device_key, true);
    EXPECT_FALSE(cache.contains(name)) << name;
}

// The CUDA form of a loader on a machine without a CUDA driver: the runtime's failure as a
// std::runtime_error, and nothing inserted.
template <typename T, typename Load>
void expect_cuda_form_fails_cleanly(ResourceCache<std::string, T>& cache, Load&& load)
{
    const std::size_t before = cache.size();
    EXPECT_THROW(load(), std::runtime_error);
    EXPECT_EQ(cache.size(), before);
}

// For its scope, a global C++ locale that writes numbers with a decimal comma and digit groups,
// as a host application may install.
class decimal_comma_locale {
public:
    decimal_comma_locale() : previous_(std::locale::global(std::locale(std::locale::classic(), new comma))) {}
    ~decimal_comma_locale() { std::locale::global(previous_); }
    decimal_comma_locale(const decimal_comma_locale&) = delete;
    decimal_comma_locale& operator=(const decimal_comma_locale&) = delete;

private:
    struct comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale previous_;
};

}  // namespace BrellixCore::render_testing
