// A film LUT bake shares kernel objects with running renders: while one thread bakes, another
// launches the bake's last kernel (apply_saturation) on the same kernel object again and again.
// Both results must be their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <render/film_lut.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

constexpr std::uint64_t width = 32, height = 4;

// The render's saturation on one pixel (Rec.709 luma), as the pass chain asks for it.
float saturated(float c, float luma, float s)
{
    return luma + s * (c - luma);
}

class FilmLutConcurrency : public RenderTest {};

TEST_F(FilmLutConcurrency, BakeAndConcurrentLaunchesOfTheSameKernelKeepTheirArguments)
{
    const CameraProfile& profile = manager.get_camera(1);
    std::vector<host_float4> alone;
    {
        LockedResources locked(manager);
        alone = read_texels(std::get<gpu::cl_texture<3>>(
            load_film_lut(locked, 1, queue(), program(), profile, 0, 0.3f, 1.3f).value));
    }

    std::atomic<bool> baking{true};
    std::atomic<int> wrong{0}, launches{0};
    std::thread render([&] {
        std::vector<cl_float4> source(width * height), result(width * height);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = gpu::testing::pixel(0.2f, 0.5f + 0.001f * static_cast<float>(i), 0.8f, 1.0f);
        gpu::cl_buffer pixels = gpu::testing::upload(source, width, height, width);
        for (int n = 0; baking || n < 20; ++n) {
            gpu::write(queue(), pixels, source.data());
            const float s = 0.25f * static_cast<float>(n % 7);
            gpu::execute(queue(), kernel("apply_saturation"), width, height, pixels,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<int>(width),
                         false, s);
            gpu::read(queue(), pixels, result.data());
            for (std::size_t i = 0; i < source.size(); ++i) {
                const auto& in = source[i].s;
                const float luma = 0.2126f * in[0] + 0.7152f * in[1] + 0.0722f * in[2];
                for (int c = 0; c < 3; ++c)
                    if (std::abs(result[i].s[c] - saturated(in[c], luma, s)) > 1e-5f) ++wrong;
            }
            ++launches;
        }
    });

    std::vector<host_float4> concurrent;
    {
        LockedResources locked(manager);
        concurrent = read_texels(std::get<gpu::cl_texture<3>>(
            load_film_lut(locked, 2, queue(), program(), profile, 0, 0.3f, 1.3f).value));
    }
    baking = false;
    render.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(launches.load(), 20);
    EXPECT_EQ(concurrent, alone);
}

}  // namespace
}  // namespace BrellixCore::render_testing
