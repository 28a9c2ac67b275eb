// GPU cache names, the resource set's uses and look-ups, and the work buffers and images.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <render/cache_name.h>
#include <render/ResourceSet.h>
#include <render/work_buffers.h>
#include <test_support/failure_text.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

using test_support::failure_text;

// Each name is "GPU_ID_", the id, the given separator text as it stands, and then the remaining
// values joined by underscores: floats with six decimals, bools as 1 or 0, strings unescaped (so
// "a|b" passes through), and integers with their sign.
TEST(GpuCacheName, ValuesAndSeparators)
{
    // Tracing: 555, then "_PVLUT_", then 12, 0, 0.0f as 0.000000 and 1.0f as 1.000000, with an
    // underscore between each value.
    EXPECT_EQ(gpu_cache_name(555, "_PVLUT_", 12u, 0, 0.0f, 1.0f), "GPU_ID_555_PVLUT_12_0_0.000000_1.000000");
    EXPECT_EQ(gpu_cache_name(7, "_X_", -0.25f, 1e7f, true, false, std::string("a|b"), -3),
              "GPU_ID_7_X_-0.250000_10000000.000000_1_0_a|b_-3");
    // The largest 64-bit id prints in full, so the id is not narrowed to a signed or 32-bit type
    // on its way into the name.
    EXPECT_EQ(gpu_cache_name(std::numeric_limits<std::uint64_t>::max(), "_COLOR_SCI_", 2u),
              "GPU_ID_18446744073709551615_COLOR_SCI_2");
    // Floats round to six decimals: 4e-7 drops to 0.000000, and a value just over 5e-7 rounds up
    // to 0.000001.
    EXPECT_EQ(cache_name_float(0.0000004), "0.000000");
    EXPECT_EQ(cache_name_float(0.0000005000001), "0.000001");
    // A buffer's key carries its label, width, height, row bytes and the last load argument. Two
    // loads that differ in any of these get separate entries.
    EXPECT_EQ(float4_buffer_cache_name(555, "BLUR", 1920, 1080, 30720, 1),
              "GPU_ID_555_FLOAT4_BUFFER_BLUR_1920_1080_30720_1");
    EXPECT_EQ(work_image_cache_name(555, "HAL_INPUT_TEX", 1920, 1080), "GPU_ID_555_HAL_INPUT_TEX_1920_1080");
}

// The decimal point must stay a dot under a locale with a decimal comma, or the same settings
// would produce different keys depending on the process locale. The test is skipped where no such
// locale exists.
TEST(GpuCacheName, DecimalPointUnderACommaLocale)
{
    comma_locale comma;
    if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(gpu_cache_name(42, "_EXP_", 1.5f), "GPU_ID_42_EXP_1.500000");
}

// kind_of picks the cache that stores each id. Ids with no kind, including the gaps in the
// numbering, values past the end and negatives, throw invalid_argument.
TEST(ResourceKinds, EveryIdHasItsCacheAndUnusedIdsAreRefused)
{
    EXPECT_EQ(kind_of(ResourceId::film_lut), ResourceKind::texture_3d);
    EXPECT_EQ(kind_of(ResourceId::view_lut_1d), ResourceKind::texture_1d);
    EXPECT_EQ(kind_of(ResourceId::temp_tint_curve), ResourceKind::rgba_texture_1d);
    EXPECT_EQ(kind_of(ResourceId::hal_map_tex), ResourceKind::image_texture);
    EXPECT_EQ(kind_of(ResourceId::grain_map), ResourceKind::grain_map_texture);
    EXPECT_EQ(kind_of(ResourceId::wheels), ResourceKind::float4_buffer);
    EXPECT_EQ(kind_of(ResourceId::hal_planes), ResourceKind::float4_buffer);
    for (const int unused : {5, 6, 9, 10, 11, 31, -1})
        EXPECT_THROW(kind_of(static_cast<ResourceId>(unused)), std::invalid_argument) << unused;
}

class ResourceSetTest : public RenderTest {
protected:
    // The defaults make an 8 x 4 buffer whose 128 row bytes are exactly 8 float4 pixels of 16
    // bytes each.
    CacheEntry<gpu::buffer>& buffer(const std::string& name, std::uint32_t width = 8,
                                    std::uint32_t height = 4, std::int32_t row_bytes = 8 * 16)
    {
        // The lock lives only for the load. The returned cache entry is used after the lock is
        // released.
        LockedResources locked(manager);
        return load_float4_buffer(locked, 555, queue(), name, width, height, row_bytes, 1);
    }
};

TEST_F(ResourceSetTest, HoldsEachEntryOnceAndGivesItBackOnce)
{
    auto& blur = buffer("BLUR");
    auto& out = buffer("OUT");
    {
        ResourceSet set(manager);
        {
            LockedResources locked(manager);
            // A set takes one use on an entry per id it holds.
            set.hold(locked, ResourceId::pass_in, blur);
            set.hold(locked, ResourceId::pass_in, out);  // the id keeps its first entry, no use taken
            set.hold(locked, ResourceId::pass_out, out);
            // film_lut is a 3D-texture id, so holding a float4 buffer under it throws, and blur
            // keeps its single use.
            EXPECT_THROW(set.hold(locked, ResourceId::film_lut, blur), std::invalid_argument);
        }
        EXPECT_EQ(blur.users, 1);
        EXPECT_EQ(out.users, 1);
        EXPECT_EQ(set.size(), 2u);
        // get returns a reference into the cache entry's own variant.
        EXPECT_EQ(&set.get<gpu::cl_buffer>(ResourceId::pass_in), &std::get<gpu::cl_buffer>(blur.value));

        // Moving hands the holds over. The emptied set has nothing to give back, so each entry
        // still has one use until `moved` goes out of scope.
        ResourceSet moved(std::move(set));
        EXPECT_EQ(set.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from set is empty
        // The clock is advanced before the set ends, so last_used records the release time rather
        // than the time of the hold.
        clock.advance_seconds(3);
    }
    EXPECT_EQ(blur.users, 0);
    EXPECT_EQ(out.users, 0);
    EXPECT_EQ(blur.last_used, *clock.now);
}

TEST_F(ResourceSetTest, LookUpFailures)
{
    auto& blur = buffer("BLUR");
    ResourceSet set(manager);
    {
        LockedResources locked(manager);
        set.hold(locked, ResourceId::pass_in, blur);
    }
    // Asking for an id the set does not hold throws out_of_range, whatever type is requested.
    EXPECT_EQ(failure_text<std::out_of_range>([&] { set.get<gpu::cl_buffer>(ResourceId::pass_out); }),
              "invalid unordered_map<K, T> key");
    EXPECT_EQ(failure_text<std::out_of_range>([&] { set.get<camerapack::pack>(ResourceId::camera_pack); }),
              "invalid unordered_map<K, T> key");
    // cu_buffer is a type the entry's variant can store but does not hold here, so the variant
    // access throws.
    EXPECT_THROW(set.get<gpu::cu_buffer>(ResourceId::pass_in), std::bad_variant_access);
    // A type that does not belong to the id's kind is refused with invalid_argument instead.
    EXPECT_THROW(set.get<gpu::cl_texture<3>>(ResourceId::pass_in), std::invalid_argument);
    EXPECT_TRUE(set.holds(ResourceId::pass_in));
    EXPECT_FALSE(set.holds(ResourceId::pass_out));
}

TEST_F(ResourceSetTest, AHoldFromAnotherManagersLockIsRefused)
{
    // The second manager is built from the same program data and clock, so only the manager
    // identity differs.
    ResourceManager other(generated_program_data(), clock.function());
    auto& blur = buffer("BLUR");
    ResourceSet set(other);
    LockedResources locked(manager);
    // The lock belongs to `manager` and the set to `other`, so the hold throws without taking a
    // use.
    EXPECT_THROW(set.hold(locked, ResourceId::pass_in, blur), std::invalid_argument);
    EXPECT_EQ(blur.users, 0);
}

TEST_F(ResourceSetTest, WorkBuffersBySizeRowBytesAndKey)
{
    auto& padded = buffer("BLUR", 10, 3, 256);  // rows of 16 pixels for an image 10 wide
    const auto& b = std::get<gpu::cl_buffer>(padded.value);
    // 256 row bytes over 16 bytes per pixel gives a pitch of 16 pixels. The size is 256 * 3 = 768
    // bytes, and count is 10 * 3 = 30, which leaves out the padding.
    EXPECT_EQ(b.size, 256u * 3);
    EXPECT_EQ(b.row_pitch, 256u);
    EXPECT_EQ(b.pitch, 16u);
    EXPECT_EQ(b.width, 10u);
    EXPECT_EQ(b.height, 3u);
    EXPECT_EQ(b.count, 30u);
    EXPECT_EQ(padded.ttl, 1);
    // The same arguments return the same entry. A different height, or a different id in the next
    // block, makes a new one.
    EXPECT_EQ(&buffer("BLUR", 10, 3, 256), &padded);
    EXPECT_NE(&buffer("BLUR", 10, 4, 256), &padded);
    {
        LockedResources locked(manager);
        EXPECT_NE(&load_float4_buffer(locked, 42, queue(), "BLUR", 10, 3, 256, 1), &padded);
    }
    EXPECT_TRUE(manager.float4_buffer_cache.contains("GPU_ID_555_FLOAT4_BUFFER_BLUR_10_3_256_1"));
    EXPECT_TRUE(manager.float4_buffer_cache.contains("GPU_ID_42_FLOAT4_BUFFER_BLUR_10_3_256_1"));

    // Rows shorter than the image would let kernels write past the buffer.
    EXPECT_THROW(buffer("BLUR", 10, 3, 100), std::invalid_argument);
    // Negative row bytes are refused as well. Neither refused load leaves an entry behind, so the
    // cache holds just the three buffers made above.
    EXPECT_THROW(buffer("BLUR", 10, 3, -160), std::invalid_argument);
    EXPECT_EQ(manager.float4_buffer_cache.size(), 3u);
}

TEST_F(ResourceSetTest, WorkImages)
{
    LockedResources locked(manager);
    auto& image = load_image_texture(locked, 555, queue(), "HAL_INPUT_TEX", 12, 5);
    const auto& t = std::get<gpu::cl_texture<2>>(image.value);
    EXPECT_EQ(t.width, 12u);
    EXPECT_EQ(t.height, 5u);
    EXPECT_EQ(image.ttl, 1);
    EXPECT_EQ(&manager.image_texture_cache.at("GPU_ID_555_HAL_INPUT_TEX_12_5"), &image);
    // Image keys carry only the id, label, width and height, and a repeated load returns the
    // cached entry.
    EXPECT_EQ(&load_image_texture(locked, 555, queue(), "HAL_INPUT_TEX", 12, 5), &image);
}

TEST_F(ResourceSetTest, PassBuffersOnlyForHostMemoryRenders)
{
    ResourceSet set(manager);
    {
        LockedResources locked(manager);
        // Arguments: 16 x 9 pixels with 256 source and 320 destination row bytes. With the last
        // argument false, nothing is created or held.
        create_pass_buffers(locked, 555, queue(), set, 16, 9, 16 * 16, 20 * 16, false);
        EXPECT_EQ(set.size(), 0u);
        EXPECT_TRUE(manager.float4_buffer_cache.empty());
        create_pass_buffers(locked, 555, queue(), set, 16, 9, 16 * 16, 20 * 16, true);
    }
    const auto& in = set.get<gpu::cl_buffer>(ResourceId::pass_in);
    const auto& out = set.get<gpu::cl_buffer>(ResourceId::pass_out);
    // The pitches come from the row bytes: 256/16 = 16 and 320/16 = 20.
    EXPECT_EQ(in.pitch, 16u);
    EXPECT_EQ(out.pitch, 20u);
    EXPECT_EQ(manager.float4_buffer_cache.at("GPU_ID_555_FLOAT4_BUFFER_BLUR_16_9_256_1").users, 1);
    EXPECT_EQ(manager.float4_buffer_cache.at("GPU_ID_555_FLOAT4_BUFFER_OUT_16_9_320_1").users, 1);
}

TEST_F(ResourceSetTest, RendersRunningAtOnceLeaseTheirOwnPassBuffers)
{
    // Each call takes the lock only while it creates and reads the pass buffers.
    const auto pass_in_of = [&](ResourceSet& set) {
        LockedResources locked(manager);
        create_pass_buffers(locked, 555, queue(), set, 4, 4, 64, 64, true);
        return set.get<gpu::cl_buffer>(ResourceId::pass_in).handle;
    };
    // The optional lets the first render end partway through the test.
    std::optional<ResourceSet> first(std::in_place, manager);
    ResourceSet second(manager);
    const cl_mem first_in = pass_in_of(*first);
    // While the first set holds its pass-in buffer, a second render gets a separate one instead of
    // sharing it.
    EXPECT_NE(pass_in_of(second), first_in);
    // That separate lease is its own cache entry, keyed with a "#1" after the label.
    EXPECT_EQ(manager.float4_buffer_cache.at("GPU_ID_555_FLOAT4_BUFFER_BLUR#1_4_4_64_1").users, 1);
    first.reset();  // the first render ends: its lease is free again
    ResourceSet third(manager);
    // Once released, the first buffer is leased again rather than a new one being made.
    EXPECT_EQ(pass_in_of(third), first_in);
}

TEST_F(ResourceSetTest, ReleasedWorkBuffersSurviveIdlePurgesUnderTwoSeconds)
{
    {
        ResourceSet set(manager);
        LockedResources locked(manager);
        create_pass_buffers(locked, 555, queue(), set, 4, 4, 64, 64, true);
    }
    // At 1.999 idle seconds the purge keeps both pass buffers.
    clock.advance_seconds(1.999);
    manager.purge_gpu_caches(555, true);
    EXPECT_EQ(manager.float4_buffer_cache.size(), 2u);
    // At exactly 2 seconds they count as idle, and the purge removes both.
    clock.advance_seconds(0.001);
    manager.purge_gpu_caches(555, true);
    EXPECT_TRUE(manager.float4_buffer_cache.empty());
}

}  // namespace
}  // namespace BrellixCore::render_testing
