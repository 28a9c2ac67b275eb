// Resource preparation on PoCL over generated resource trees: which resources a render takes for
// its settings, the two failures that only switch stages off, the failures that end the
// preparation, and the leases of work objects.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <resgen/resource_tree.h>
#include <test_support/temp_folder.h>

#include <render/view_lut.h>
#include <render/work_buffers.h>
#include <render/exposure_curves.h>
#include <render/load_resources.h>

#include "render_fixture.h"

namespace BrellixCore {
namespace {

using render_testing::RenderTest;

constexpr std::uint64_t key = 555;
constexpr std::int32_t plain_profile = 3;  // Rec709, no camera pack
constexpr std::int32_t log_profile = 2;    // S-Log3 with a camera pack

class LoadResources : public RenderTest {
protected:
    ResourceSet load(RenderSettings& s, ResourceManager& m)
    {
        return load_resources(m, key, queue(), program(), s);
    }
    ResourceSet load(RenderSettings& s) { return load(s, manager); }

    static bool lock_is_free(ResourceManager& m)
    {
        std::unique_lock<std::mutex> lock(m.mutex, std::try_to_lock);
        return lock.owns_lock();
    }
};

RenderSettings settings_of(std::int32_t profile, std::uint32_t width = 8, std::uint32_t height = 4)
{
    RenderSettings s;
    s.profile_id = profile;
    s.width = width;
    s.height = height;
    return s;
}

TEST_F(LoadResources, NothingEnabledTakesNothingAndHostMemoryTakesThePassBuffers)
{
    RenderSettings s = settings_of(plain_profile);
    EXPECT_EQ(load(s).size(), 0u);
    EXPECT_TRUE(lock_is_free(manager));

    s.host_memory = true;
    s.src_row_bytes = 8 * 16;
    s.dst_row_bytes = 10 * 16;  // padded rows
    const ResourceSet set = load(s);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.get<gpu::cl_buffer>(ResourceId::pass_in).pitch, 8u);
    EXPECT_EQ(set.get<gpu::cl_buffer>(ResourceId::pass_out).pitch, 10u);
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_BLUR_8_4_128_1"));
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_OUT_8_4_160_1"));
}

TEST_F(LoadResources, TakesExactlyWhatTheStageFlagsAsk)
{
    // Halation on OpenCL takes both blur buffers at the proxy size, and on this CPU device the
    // proxy's planes (a radius of 2 texels: 5 of padding; 4096 curve texels and steps and three
    // 26 x 11 planes, 2263 float4s); of the two view LUTs only the
    // one-channel one; a log profile's exposure is applied in the chain, so it takes no curve; the
    // halation capture of a camera-pack profile on the host's buffers needs a scratch buffer.
    RenderSettings s = settings_of(log_profile, 8, 4);
    s.src_row_bytes = s.dst_row_bytes = 128;
    s.film_stock = 9;  // a monochrome stock
    s.log_profile = s.hal_active = s.exposure_active = true;
    s.hal_proxy_width = 2;
    s.hal_proxy_height = 1;
    s.view_lut_1d_active = s.view_lut_3d_active = true;
    ResourceSet set = load(s);
    for (const ResourceId id :
         {ResourceId::camera_pack, ResourceId::color_science, ResourceId::to_rec709_matrix,
          ResourceId::from_rec709_matrix, ResourceId::hal_blur_1, ResourceId::hal_blur_2,
          ResourceId::hal_temp_tex, ResourceId::hal_input_tex, ResourceId::hal_map_tex,
          ResourceId::hal_kernel_curves, ResourceId::view_lut_1d, ResourceId::pass_in,
          ResourceId::hal_planes})
        EXPECT_TRUE(set.holds(id)) << static_cast<int>(id);
    EXPECT_EQ(set.size(), 13u);
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_HAL_PLANES_2263_1_36208_1"));
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_HAL_BLUR_1_2_1_32_1"));
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_HAL_BLUR_2_2_1_32_1"));
    EXPECT_TRUE(manager.image_texture_cache.count("GPU_ID_555_HAL_INPUT_TEX_8_4"));
    EXPECT_TRUE(manager.image_texture_cache.count("GPU_ID_555_HAL_MAP_TEX_2_1"));
    EXPECT_TRUE(s.log_profile && s.hal_active) << "nothing failed, nothing switched off";
}

TEST_F(LoadResources, AnUnregisteredProfileRendersWithProfileOne)
{
    RenderSettings s = settings_of(999);
    s.exposure_active = true;
    s.exposure = 1.0f;
    const ResourceSet set = load(s);
    EXPECT_TRUE(manager.texture_1d_cache.count(exposure_curve_cache_name(key, manager.get_camera(1), 1.0f)));
}

// A missing camera pack or film LUT is logged and switches off what depends on it; the frame
// still renders (with exposure now by the curve of a profile without pack).
TEST_F(LoadResources, AMissingCameraPackOrFilmLutIsLoggedAndSwitchesItsStagesOff)
{
    test_support::temp_folder folder("brellix-partial-tree");
    resgen::tree_options options;
    options.film_stocks = {0};
    options.camera_packs = options.film_luts = false;
    resgen::generate_tree(folder.path(), options);
    ResourceManager partial(folder.path());

    struct failure_case {
        std::string name;
        std::int32_t profile;
        std::string logged;
    };
    for (const failure_case& c :
         {failure_case{"pack", log_profile, "[ERR] load_resources: Failed to load ty camera pack.\n"},
          failure_case{"film LUT", plain_profile, "[ERR] load_resources: Camera profile is missing.\n"}}) {
        RenderSettings s = settings_of(c.profile);
        s.log_profile = c.profile == log_profile;
        s.film_lut_active = s.view_lut_3d_active = s.temp_tint_active = s.hal_active = true;
        s.hal_proxy_width = 2;
        s.hal_proxy_height = 1;
        s.exposure_active = true;
        queue();  // the device is set up before the log is captured
        ::testing::internal::CaptureStdout();
        const ResourceSet set = load(s, partial);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.logged) << c.name;
        EXPECT_FALSE(s.log_profile || s.film_lut_active || s.view_lut_1d_active || s.view_lut_3d_active ||
                     s.temp_tint_active || s.hal_active)
            << c.name;
        EXPECT_TRUE(s.exposure_active) << c.name;
        EXPECT_EQ(set.size(), 1u) << c.name;
        EXPECT_TRUE(set.holds(ResourceId::exposure_curve)) << c.name;
        EXPECT_TRUE(lock_is_free(partial)) << c.name;
    }
}

TEST_F(LoadResources, OtherFailuresEndThePreparationAndGiveBackWhatWasTaken)
{
    // A registry without id 1 fails before anything is taken.
    test_support::temp_folder folder("brellix-no-first-camera");
    resgen::tree_options options;
    options.cameras = {3};
    options.film_stocks = {0};
    resgen::generate_tree(folder.path(), options);
    ResourceManager without_first(folder.path());
    RenderSettings s = settings_of(plain_profile);
    s.host_memory = true;
    s.src_row_bytes = s.dst_row_bytes = 128;
    try {
        load(s, without_first);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    EXPECT_TRUE(without_first.float4_buffer_cache.empty());
    EXPECT_TRUE(lock_is_free(without_first));

    // A grain map of a stock outside the catalogue fails after the pass buffers were taken: they
    // are given back (and stay cached for later renders).
    RenderSettings t = settings_of(plain_profile);
    t.host_memory = true;
    t.src_row_bytes = t.dst_row_bytes = 128;
    t.grain_strength = 0.5f;
    t.film_stock = 19;
    EXPECT_THROW(load(t), std::out_of_range);
    ASSERT_EQ(manager.float4_buffer_cache.size(), 2u);
    for (const auto& [name, entry] : manager.float4_buffer_cache) EXPECT_EQ(entry.users, 0) << name;
    EXPECT_TRUE(lock_is_free(manager));
}

// Work objects held by one render are leased to the next under another name; a render alone
// keeps the plain names.
TEST_F(LoadResources, ConcurrentRendersLeaseSeparateWorkObjects)
{
    RenderSettings s = settings_of(plain_profile);
    s.host_memory = s.hal_active = true;
    s.src_row_bytes = s.dst_row_bytes = 128;
    s.hal_proxy_width = 2;
    s.hal_proxy_height = 1;
    RenderSettings t = s;
    {
        const ResourceSet first = load(s);
        const ResourceSet second = load(t);
        EXPECT_NE(&first.get<gpu::cl_buffer>(ResourceId::pass_out),
                  &second.get<gpu::cl_buffer>(ResourceId::pass_out));
        EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_OUT#1_8_4_128_1"));
        EXPECT_TRUE(manager.image_texture_cache.count("GPU_ID_555_HAL_MAP_TEX#1_2_1"));
        // Read-only resources are shared.
        EXPECT_EQ(&first.get<gpu::cl_texture<1>>(ResourceId::hal_kernel_curves),
                  &second.get<gpu::cl_texture<1>>(ResourceId::hal_kernel_curves));
    }
    const ResourceSet alone = load(s);
    EXPECT_EQ(&alone.get<gpu::cl_buffer>(ResourceId::pass_out),
              &std::get<gpu::cl_buffer>(
                  manager.float4_buffer_cache.at("GPU_ID_555_FLOAT4_BUFFER_OUT_8_4_128_1").value));
}

// On the host's buffers the chain gets a scratch of its own when it writes one, never the Source.
TEST_F(LoadResources, HostBuffersGetAScratchBufferOnlyWhenTheChainWritesOne)
{
    RenderSettings s = settings_of(plain_profile);
    s.src_row_bytes = s.dst_row_bytes = 128;
    s.saturation_active = true;
    EXPECT_FALSE(load(s).holds(ResourceId::pass_in));
    s.softness = 0.5f;
    const ResourceSet set = load(s);
    EXPECT_TRUE(set.holds(ResourceId::pass_in));
    EXPECT_TRUE(manager.float4_buffer_cache.count("GPU_ID_555_FLOAT4_BUFFER_BLUR_8_4_128_0"));
}

}  // namespace
}  // namespace BrellixCore
