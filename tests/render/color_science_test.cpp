// Colour-science resources: the sampled halves of a camera pack's curves, their bounds, and the
// GPU record on PoCL with its name, its 60-second keep time and a clean failure.
#include <gtest/gtest.h>

#include <atomic>

#include <gpu/detail/calls.h>
#include <math/linear_spline.h>
#include <render/color_science.h>
#include <render/ResourceSet.h>
#include <test_support/failure_text.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

using test_support::failure_text;

// The curve's value at x, read without the normalized mapping.
float at(const math::linear_spline<float>& curve, float x)
{
    // Works on a copy so the pack's curve keeps its normalized mapping; with normalized_input off,
    // x is read as the raw input, and .y is the curve's value.
    math::linear_spline<float> plain = curve;
    plain.normalized_input = false;
    return plain(x).y;
}

class ColorScienceTest : public RenderTest {
protected:
    // Members are initialised in declaration order, so profile is ready when the pack lambda reads
    // it.
    const CameraProfile& profile = manager.get_camera(2);  // a log profile with a camera pack
    // The lock lives only while the pack is fetched; the fixture relies on the returned reference
    // staying valid after the lock is released.
    const camerapack::pack& pack = [this]() -> const camerapack::pack& {
        LockedResources locked(manager);
        return manager.camera_pack(profile).value;
    }();
};

TEST_F(ColorScienceTest, HalvesSplitAtGreyAndBoundsPairTheSamples)
{
    ASSERT_TRUE(profile.log);
    const ColorScienceTables t = color_science_tables(pack);
    const auto [tl_min, tl_max] = pack.to_linear().range();
    const auto [fl_min, fl_max] = pack.from_linear().range();
    // 4096 samples each, split into two halves of 2048 samples.
    ASSERT_EQ(t.to_linear.size(), 4096u);
    ASSERT_EQ(t.from_linear.size(), 4096u);
    // The split is the code value of linear 0.18 (grey), taken from the from_linear curve.
    EXPECT_EQ(t.to_linear_mid, at(pack.from_linear(), 0.18f));
    EXPECT_GT(t.to_linear_mid, tl_min);
    EXPECT_LT(t.to_linear_mid, tl_max);

    // Ends and the split point: samples 2047 and 2048 both at the split.
    EXPECT_FLOAT_EQ(t.to_linear[0], at(pack.to_linear(), tl_min));
    // Sample 2047 ends the first half and sample 2048 starts the second, so the split value
    // appears twice.
    EXPECT_FLOAT_EQ(t.to_linear[2047], at(pack.to_linear(), t.to_linear_mid));
    EXPECT_FLOAT_EQ(t.to_linear[2048], at(pack.to_linear(), t.to_linear_mid));
    EXPECT_FLOAT_EQ(t.to_linear[4095], at(pack.to_linear(), tl_max));
    EXPECT_FLOAT_EQ(t.from_linear[0], at(pack.from_linear(), fl_min));
    // In from_linear, the split input 0.18 maps to to_linear_mid, so both middle samples equal it.
    EXPECT_FLOAT_EQ(t.from_linear[2047], t.to_linear_mid);
    EXPECT_FLOAT_EQ(t.from_linear[2048], t.to_linear_mid);
    EXPECT_FLOAT_EQ(t.from_linear[4095], at(pack.from_linear(), fl_max));
    // Sample i of a half lies at min + i / 2047 of the way through it.
    for (const std::size_t i : {1u, 700u, 1500u}) {
        // u = i / 2047: for i = 700, u is about 0.342, so sample 700 lies about 34% of the way
        // from tl_min to the split; the second half of from_linear runs from 0.18 to fl_max.
        const float u = static_cast<float>(i) / 2047.0f;
        EXPECT_NEAR(t.to_linear[i], at(pack.to_linear(), tl_min + u * (t.to_linear_mid - tl_min)), 1e-5);
        EXPECT_NEAR(t.from_linear[2048 + i], at(pack.from_linear(), 0.18f + u * (fl_max - 0.18f)), 1e-5);
    }

    const auto& T = t.to_linear;
    const auto& F = t.from_linear;
    // Each bound interleaves the first two or last two samples of both tables; for the to_linear
    // bounds the from_linear value comes first, and for the from_linear bounds the order is
    // reversed.
    EXPECT_EQ(t.to_linear_left_bounds, (ColorScienceGpu::boundary_points{F[0], T[0], F[1], T[1]}));
    EXPECT_EQ(t.to_linear_right_bounds,
              (ColorScienceGpu::boundary_points{F[4094], T[4094], F[4095], T[4095]}));
    EXPECT_EQ(t.from_linear_left_bounds, (ColorScienceGpu::boundary_points{T[0], F[0], T[1], F[1]}));
    EXPECT_EQ(t.from_linear_right_bounds,
              (ColorScienceGpu::boundary_points{T[4094], F[4094], T[4095], F[4095]}));
}

TEST(ColorScienceTables, CurvesWithoutKnotsGiveZeros)
{
    // Curves with no knots give all-zero samples, a zero split and default-constructed bounds.
    camerapack::pack empty(1);
    math::linear_spline<float> no_knots;
    no_knots.normalized_input = false;
    empty.set_to_linear(no_knots);
    empty.set_from_linear(no_knots);
    const ColorScienceTables t = color_science_tables(empty);
    EXPECT_EQ(t.to_linear_mid, 0.0f);
    EXPECT_EQ(t.to_linear, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(t.from_linear, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(t.to_linear_right_bounds, (ColorScienceGpu::boundary_points{}));
}

TEST_F(ColorScienceTest, LoaderUploadsBothHalvesAndKeepsThemSixtySeconds)
{
    const ColorScienceTables tables = color_science_tables(pack);
    {
        // On scope exit the render set releases its hold, leaving the entry idle for the purge
        // checks below.
        ResourceSet render(manager);  // held by one render, released when it ends
        LockedResources locked(manager);
        auto& entry = load_color_science(locked, 555, queue(), pack, profile);
        // Holding the entry brings users to 1.
        render.hold(locked, ResourceId::color_science, entry);
        EXPECT_EQ(&manager.color_science_cache.at("GPU_ID_555_COLOR_SCI_2"), &entry);
        // Colour-science entries keep for 60 seconds, against one second for the matrix buffers.
        EXPECT_EQ(entry.ttl, 60);
        EXPECT_EQ(entry.users, 1);
        const ColorScienceGpu& record = entry.value;
        EXPECT_EQ(record.to_linear_mid, tables.to_linear_mid);
        EXPECT_EQ(record.to_linear_left_bounds, tables.to_linear_left_bounds);
        EXPECT_EQ(record.from_linear_right_bounds, tables.from_linear_right_bounds);
        EXPECT_EQ(read_texels(std::get<gpu::cl_texture<1>>(record.to_linear_texture), 1), tables.to_linear);
        EXPECT_EQ(read_texels(std::get<gpu::cl_texture<1>>(record.from_linear_texture), 1),
                  tables.from_linear);
        // The same device and pack return the same entry, while device 42 gets its own.
        EXPECT_EQ(&load_color_science(locked, 555, queue(), pack, profile), &entry);
        EXPECT_NE(&load_color_science(locked, 42, queue(), pack, profile), &entry);
    }
    // Idle time counts in whole seconds: 60.9 is 60, not more than the keep time, so the entry
    // stays; after 0.2 more it is 61 and the entry goes, and purging device 555 leaves device 42's
    // entry alone.
    clock.advance_seconds(60.9);  // idle 60 whole seconds: not more than the keep time
    manager.purge_gpu_caches(555, true);
    EXPECT_TRUE(manager.color_science_cache.contains("GPU_ID_555_COLOR_SCI_2"));
    clock.advance_seconds(0.2);
    manager.purge_gpu_caches(555, true);
    EXPECT_FALSE(manager.color_science_cache.contains("GPU_ID_555_COLOR_SCI_2"));
    EXPECT_TRUE(manager.color_science_cache.contains("GPU_ID_42_COLOR_SCI_2"));
}

// Counters are reset by the test before the overrides are installed.
std::atomic<int> images_made{0};
cl_mem second_image_fails(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                          const cl_image_desc* description, void* host, cl_int* result)
{
    // The first clCreateImage, for the first texture, succeeds normally; only the second one
    // fails.
    if (++images_made == 2) {
        *result = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        return nullptr;
    }
    return ::clCreateImage(context, flags, format, description, host, result);
}

std::atomic<int> objects_released{0};
cl_int counting_release(cl_mem object)
{
    ++objects_released;
    return ::clReleaseMemObject(object);
}

TEST_F(ColorScienceTest, AFailedTextureReleasesTheFirstAndInsertsNothing)
{
    auto& api = gpu::detail::opencl_api();
    images_made = 0;
    objects_released = 0;
    {
        const gpu::detail::scoped_call_override fail(api.create_image, &second_image_fails);
        const gpu::detail::scoped_call_override count(api.release_mem_object, &counting_release);
        LockedResources locked(manager);
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { load_color_science(locked, 555, queue(), pack, profile); }),
                  "clCreateImage failed! CL_MEM_OBJECT_ALLOCATION_FAILURE");
    }
    // Exactly one release, of the first texture, shows that the failure cleans up what it made and
    // inserts nothing.
    EXPECT_EQ(objects_released, 1);
    EXPECT_TRUE(manager.color_science_cache.empty());
}

}  // namespace
}  // namespace BrellixCore::render_testing
