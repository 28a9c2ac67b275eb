// Film LUTs on PoCL: the baked texture against a host bake of the same recipe, the file rules,
// the cache name and reuse, and the damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <colorscience/catalogue.h>
#include <render/film_lut.h>
#include <render/look_bake.h>
#include <resgen/resource_tree.h>
#include <test_support/failure_text.h>
#include <test_support/temp_folder.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

using test_support::failure_text;

// The GPU id used in the cache names of most tests here.
constexpr std::uint64_t key = 555;

// std::get throws std::bad_variant_access if the entry holds a texture of another backend.
const gpu::cl_texture<3>& cl_lut(const CacheEntry<gpu::texture<3>>& entry)
{
    return std::get<gpu::cl_texture<3>>(entry.value);
}

// Every 997th lattice point and the corners: a spread over all hues and levels.
std::vector<std::size_t> chosen_indices()
{
    // With index = r + 64 g + 4096 b, index 63 is the full-red corner and 4095 is full red and
    // green with no blue; the loop adds 1, 998, 1995 and so on.
    std::vector<std::size_t> indices{0, 63, 4095, lut_3d_texels - 1};
    for (std::size_t i = 1; i < lut_3d_texels; i += 997) indices.push_back(i);
    return indices;
}

void expect_texels_near(const std::vector<host_float4>& actual, const std::vector<host_float4>& expected,
                        double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    // Stops after about five channel mismatches to keep a broken bake's report short; the limit is
    // checked per texel, so the last texel reported can add a few more.
    for (std::size_t i = 0; i < actual.size() && reported < 5; ++i)
        for (int c = 0; c < 4; ++c)
            if (!(std::abs(actual[i][c] - expected[i][c]) <= tolerance)) {
                ADD_FAILURE() << "texel " << i << " channel " << c << ": " << actual[i][c] << " against "
                              << expected[i][c];
                ++reported;
            }
}

TEST(IdentityLattice, OrderAndEdges)
{
    // Red varies fastest, then green, then blue; each channel steps by 1 / (n - 1), so n = 2 gives
    // only 0 and 1.
    const std::vector<host_float4> two{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
                                       {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
    EXPECT_EQ(identity_lattice(2), two);
    EXPECT_TRUE(identity_lattice(0).empty());
    EXPECT_EQ(identity_lattice(3)[1], (host_float4{0.5f, 0, 0, 1}));
    // A single point per side is black.
    EXPECT_EQ(identity_lattice(1), (std::vector<host_float4>{{0, 0, 0, 1}}));
    const auto lattice = identity_lattice(64);
    // Index 1 + 64·2 + 4096·3 is r = 1, g = 2, b = 3, each over 63.
    EXPECT_EQ(lattice[1 + 64 * 2 + 4096 * 3], (host_float4{1.0f / 63.0f, 2.0f / 63.0f, 3.0f / 63.0f, 1}));
}

TEST(FilmLutCacheName, SixDecimalsWhateverTheLocale)
{
    EXPECT_EQ(film_lut_cache_name(555, 12, 0, 0.0f, 1.0f), "GPU_ID_555_PVLUT_12_0_0.000000_1.000000");
    // 0.2500001f prints as 0.250000, so both calls give one name; 0.26 prints differently.
    EXPECT_EQ(film_lut_cache_name(555, 12, 0, 0.25f, 1.0f),
              film_lut_cache_name(555, 12, 0, 0.2500001f, 1.0f));
    EXPECT_NE(film_lut_cache_name(555, 12, 0, 0.25f, 1.0f), film_lut_cache_name(555, 12, 0, 0.26f, 1.0f));
    comma_locale comma;
    // Without such a locale on the host the check cannot run, so the test is skipped.
    if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(film_lut_cache_name(555, 12, 0, 0.25f, 1.5f), "GPU_ID_555_PVLUT_12_0_0.250000_1.500000");
}

TEST(LookBakeRecipe, ThresholdsAndFactors)
{
    const FilmStock& colour = FilmStockTable[0];
    // Blend up to and including the threshold, with 2v (film) or 4v (camera-pack profiles).
    EXPECT_EQ(film_lut_bake(colour, 0.5f, 1.0f).blend, 1.0f);
    // 0.51 is past the film threshold of 0.5, so there is no blend.
    EXPECT_FALSE(film_lut_bake(colour, 0.51f, 1.0f).blend);
    EXPECT_EQ(film_lut_ty_bake(colour, 0.25f, 1.0f).blend, 1.0f);
    // The camera-pack threshold is 0.25; anything above it turns blending off.
    EXPECT_FALSE(film_lut_ty_bake(colour, 0.2500001f, 1.0f).blend);
    EXPECT_EQ(film_lut_bake(colour, 0.0f, 1.0f).blend, 0.0f);
    // Camera-pack saturation: 0.9 + (s - 0.5) * (1.1f - 0.9f), exact at the ends and the middle.
    EXPECT_EQ(film_lut_ty_bake(colour, 0.0f, 0.5f).saturation, 0.9f);
    // Saturation 1.0 maps to 0.9 + 0.5 * 0.2 = 1.0, so the camera-pack bake leaves neutral
    // saturation alone.
    EXPECT_EQ(film_lut_ty_bake(colour, 0.0f, 1.0f).saturation, 1.0f);
    EXPECT_EQ(film_lut_ty_bake(colour, 0.0f, 1.5f).saturation, 1.1f);
    // The film bake takes the saturation unchanged.
    EXPECT_EQ(film_lut_bake(colour, 0.0f, 1.3f).saturation, 1.3f);
    // Vibrance scales and offsets of the stock.
    EXPECT_EQ(film_lut_bake(colour, 0.5f, 1.0f).vibrance_inc, 0.5f * colour.look[film_look::vibrance]);
    EXPECT_EQ(film_lut_ty_bake(colour, 0.5f, 1.0f).vibrance_inc, 0.5f * colour.look[film_look::vibrance_log]);
    EXPECT_EQ(view_lut_bake(colour, 0.5f, 1.0f).vibrance_inc, 0.5f * colour.look[film_look::vibrance_view]);
    // The stock holds offsets as percentages, which are divided by 100.
    EXPECT_EQ(film_lut_bake(colour, 0, 1).offset[0], colour.look[film_look::rgb_offset] / 100.0f);
    EXPECT_EQ(view_lut_bake(colour, 0, 1).offset[2], colour.look[film_look::rgb_offset_view + 2] / 100.0f);
    EXPECT_TRUE(film_lut_bake(colour, 0, 1).green_offset_by_curve);
    EXPECT_FALSE(film_lut_ty_bake(colour, 0, 1).green_offset_by_curve);
    // The vibrance skin curve's peak and the weight functions at chosen points.
    EXPECT_EQ(vibrance_skin_peak(0.0f), 100.0f);
    EXPECT_EQ(vibrance_skin_peak(0.5f), 62.5f);
    EXPECT_EQ(vibrance_skin_peak(1.0f), 50.0f);
    EXPECT_FLOAT_EQ(look_luma_weight(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(look_saturation_curve(0.0f), 1.0f);
    EXPECT_NEAR(look_saturation_curve(0.6f), 1.0 / 2.711093878548069, 1e-6);
    EXPECT_NEAR(look_luma_weight(0.0f), 0.0222682, 1e-6);  // G^-(0.5^18 / 0.001^2)
    EXPECT_NEAR(look_saturation_weight(0.56f), 1.0f, 1e-6);
}

TEST(LookBakeRecipe, TablesFollowTheCurves)
{
    const LookTables film = look_tables(film_lut_bake(FilmStockTable[0], 0.0f, 1.0f));
    const LookTables ty = look_tables(film_lut_ty_bake(FilmStockTable[0], 0.0f, 1.0f));
    ASSERT_EQ(film.hue.size(), look_table_size);
    ASSERT_EQ(film.weight.size(), look_table_size);
    // Texel n holds t = n / 4095; the skin curve peaks at hue 16 % (moved by -0.1 of the circle).
    const std::size_t skin_peak = static_cast<std::size_t>(std::lround(0.06 * 4095));
    // Channel 2 of the hue table is the skin curve, 1 at its peak in the film bake.
    EXPECT_NEAR(film.hue[skin_peak][2], 1.0f, 1e-3);
    EXPECT_EQ(ty.hue[skin_peak][2], 0.0f);  // no skin curve in the camera-pack bake
    for (const std::size_t n : {0u, 1000u, 2047u, 4095u}) {
        const float t = static_cast<float>(n) / 4095.0f;
        // Exact equality: weight texel n must be the weight functions at t = n / 4095 computed in
        // float, with channel 0 the luma weight, 1 the saturation weight and 3 the saturation
        // curve.
        EXPECT_EQ(film.weight[n][0], look_luma_weight(t));
        EXPECT_EQ(film.weight[n][1], look_saturation_weight(t));
        EXPECT_EQ(film.weight[n][3], look_saturation_curve(t));
        // Channel 1 of the hue table is zero at every sampled point.
        EXPECT_EQ(film.hue[n][1], 0.0f);
    }
    // The hue-rotation curve peaks at 20 % of a quarter turn at hue 28 % (18 % after the move).
    const std::size_t rotation_peak = static_cast<std::size_t>(std::lround(0.18 * 4095));
    EXPECT_NEAR(film.hue[rotation_peak][0], 0.2f, 1e-3);
}

class FilmLutTest : public RenderTest {};

// One row of the parameterised bake; ty picks the camera-pack loader and must match the profile's
// log flag.
struct bake_case {
    const char* name;
    bool ty;
    std::uint32_t profile;
    std::int32_t stock;
    float vibrance, film_saturation;
};

class FilmLutBake : public FilmLutTest, public ::testing::WithParamInterface<bake_case> {};

TEST_P(FilmLutBake, TexelsMatchAHostBakeOfTheSameRecipe)
{
    const bake_case& c = GetParam();
    const CameraProfile& profile = manager.get_camera(c.profile);
    // Guards the table: a row whose ty disagrees with the profile would compare the wrong loader.
    ASSERT_EQ(profile.log, c.ty);
    LockedResources locked(manager);
    auto& entry = c.ty ? load_film_lut_ty(locked, key, queue(), program(), profile, c.stock, c.vibrance,
                                          c.film_saturation)
                       : load_film_lut(locked, key, queue(), program(), profile, c.stock, c.vibrance,
                                       c.film_saturation);
    // A freshly baked entry starts with a ttl of 1, no users and last_used 0.
    EXPECT_EQ(entry.ttl, 1);
    EXPECT_EQ(entry.users, 0);
    EXPECT_EQ(entry.last_used, 0);
    // The returned reference is the entry stored under the film LUT cache name.
    EXPECT_EQ(&manager.texture_3d_cache.at(
                  film_lut_cache_name(key, c.profile, c.stock, c.vibrance, c.film_saturation)),
              &entry);
    // A width and depth of 64 give 64^3 lattice points, the layout chosen_indices assumes.
    ASSERT_EQ(cl_lut(entry).width, 64u);
    ASSERT_EQ(cl_lut(entry).depth, 64u);

    // Reference: the table read from the profile's file and baked on the host with the same
    // recipe, compared at the chosen indices only, within 2e-4.
    const Lut3dTable table = read_film_lut_table(manager.profiles_path(), profile, c.stock);
    const FilmStock& stock = FilmStockTable[static_cast<std::size_t>(c.stock)];
    const LookBake bake = c.ty ? film_lut_ty_bake(stock, c.vibrance, c.film_saturation)
                               : film_lut_bake(stock, c.vibrance, c.film_saturation);
    const auto indices = chosen_indices();
    const auto texels = read_texels(cl_lut(entry));
    std::vector<host_float4> actual;
    for (const std::size_t i : indices) actual.push_back(texels[i]);
    expect_texels_near(actual, reference_bake(table, bake, indices), 2e-4);
}

INSTANTIATE_TEST_SUITE_P(Loaders, FilmLutBake,
                         ::testing::Values(bake_case{"TunFileWithBlend", false, 1, 0, 0.3f, 1.2f},
                                           bake_case{"TinFileNoBlend", false, 3, 1, 0.8f, 0.7f},
                                           bake_case{"CameraPackWithBlend", true, 2, 5, 0.2f, 1.4f},
                                           bake_case{"CameraPackNoBlend", true, 4, 6, 0.6f, 0.5f}),
                         [](const ::testing::TestParamInfo<bake_case>& row) {
                             // The row's name becomes the test name suffix, for example
                             // TunFileWithBlend.
                             return std::string(row.param.name);
                         });

TEST_F(FilmLutTest, DefaultSettingsGiveTheFileTable)
{
    LockedResources locked(manager);
    for (const std::uint32_t id : {1u, 2u}) {
        const CameraProfile& profile = manager.get_camera(id);
        // Profiles 1 and 2 differ in log, so both loaders run; stock 0 with vibrance 0 and
        // saturation 1 must reproduce the file table within 1e-5.
        auto& entry = profile.log ? load_film_lut_ty(locked, key, queue(), program(), profile, 0, 0.0f, 1.0f)
                                  : load_film_lut(locked, key, queue(), program(), profile, 0, 0.0f, 1.0f);
        expect_texels_near(read_texels(cl_lut(entry)),
                           read_film_lut_table(manager.profiles_path(), profile, 0), 1e-5);
    }
}

TEST_F(FilmLutTest, MonochromeStockIsNotBakedAndGetsANamePerValuePair)
{
    constexpr std::int32_t monochrome = 9;
    ASSERT_TRUE(FilmStockTable[monochrome].monochrome);
    const CameraProfile& profile = manager.get_camera(1);
    const Lut3dTable table = read_film_lut_table(manager.profiles_path(), profile, monochrome);
    LockedResources locked(manager);
    // Both pairs leave the monochrome table untouched, yet the values are part of the cache name,
    // so each pair gets its own entry.
    auto& strong = load_film_lut(locked, key, queue(), program(), profile, monochrome, 0.9f, 1.5f);
    auto& weak = load_film_lut(locked, key, queue(), program(), profile, monochrome, 0.1f, 0.5f);
    EXPECT_NE(&strong, &weak);
    EXPECT_EQ(read_texels(cl_lut(strong)), table);
    EXPECT_EQ(read_texels(cl_lut(weak)), table);
}

TEST_F(FilmLutTest, SecondCallReusesTheEntryForValuesThatPrintAlike)
{
    const CameraProfile& profile = manager.get_camera(1);
    LockedResources locked(manager);
    auto& first = load_film_lut(locked, key, queue(), program(), profile, 2, 0.25f, 1.0f);
    EXPECT_EQ(&load_film_lut(locked, key, queue(), program(), profile, 2, 0.25f, 1.0f), &first);
    // 0.2500001 prints as 0.250000 and hits the first entry.
    EXPECT_EQ(&load_film_lut(locked, key, queue(), program(), profile, 2, 0.2500001f, 1.0f), &first);
    EXPECT_NE(&load_film_lut(locked, key, queue(), program(), profile, 2, 0.26f, 1.0f), &first);
    EXPECT_NE(&load_film_lut(locked, 42, queue(), program(), profile, 2, 0.25f, 1.0f), &first);
    // The first entry, the 0.26 one and the key-42 one make three entries.
    EXPECT_EQ(manager.texture_3d_cache.size(), 3u);
}

TEST_F(FilmLutTest, APurgedEntryIsBakedAgainAlike)
{
    const CameraProfile& profile = manager.get_camera(1);
    std::vector<host_float4> first;
    {
        // This lock ends before the purge below.
        LockedResources locked(manager);
        first = read_texels(cl_lut(load_film_lut(locked, key, queue(), program(), profile, 4, 0.4f, 0.9f)));
    }
    // Purging key 555 empties the 3D cache, so the next load bakes again and must give the same
    // texels.
    manager.purge_gpu_caches(key, false);
    EXPECT_TRUE(manager.texture_3d_cache.empty());
    LockedResources locked(manager);
    EXPECT_EQ(read_texels(cl_lut(load_film_lut(locked, key, queue(), program(), profile, 4, 0.4f, 0.9f))),
              first);
}

// Damaged, missing and replaced files, in a tree of the test's own.
class FilmLutFiles : public RenderTest {
protected:
    FilmLutFiles()
        : own_paths(resgen::generate_tree(folder.path(), {.film_stocks = {0, 1}, .cameras = {1}})),
          own_manager(folder.path(), clock.function()),
          profile(own_manager.get_camera(1)),
          tun(own_paths.profiles / profile.tin / (profile.tin + "_" + FilmStockTable[0].code + ".tun")),
          tin(own_paths.profiles / profile.tin / (profile.tin + "_" + FilmStockTable[1].code + ".tin"))
    {}

    // Each load takes and releases its own lock on own_manager, with neutral settings of vibrance
    // 0 and saturation 1.
    CacheEntry<gpu::texture<3>>& load(std::int32_t stock)
    {
        LockedResources locked(own_manager);
        return load_film_lut(locked, key, queue(), program(), profile, stock, 0.0f, 1.0f);
    }

    // Declared before own_paths and own_manager, which the constructor builds from its path;
    // members are initialised in declaration order, so moving this member lower would use the
    // folder before it exists.
    test_support::temp_folder folder;
    resgen::tree_paths own_paths;
    ResourceManager own_manager;
    CameraProfile profile;
    std::filesystem::path tun, tin;
};

TEST_F(FilmLutFiles, MissingAndDamagedFilesFailWithoutInserting)
{
    ASSERT_TRUE(std::filesystem::exists(tun));
    ASSERT_TRUE(std::filesystem::exists(tin));
    std::filesystem::remove(tun);
    // With stock 0's .tun removed, the load reports a missing camera profile.
    EXPECT_EQ(failure_text<std::runtime_error>([&] { load(0); }), "Camera profile is missing.");

    write_file(tun, resgen::bytes(10, 0x5a));  // too short for its header: a damaged file like any other
    EXPECT_EQ(failure_text<std::runtime_error>([&] { load(0); }),
              "Failed to unscramble file (v2): incorrect header");

    // A .tin of 100 filler bytes fails on its size rather than on its header.
    write_file(tin, resgen::bytes(100, 0x5a));
    EXPECT_EQ(failure_text<std::runtime_error>([&] { load(1); }),
              "Failed to unscramble file: incorrect file size");

    // A sound container with too short a payload: "Invalid tin data." (not a runtime_error).
    write_file(tun, resgen::container_v2(resgen::bytes(1000, 0), 3, 7));
    EXPECT_EQ(failure_text<std::invalid_argument>([&] { load(0); }), "Invalid tin data.");

    // None of the four failed loads left an entry in the cache.
    EXPECT_TRUE(own_manager.texture_3d_cache.empty());
}

TEST_F(FilmLutFiles, TunWinsOverTinAndACachedEntryOutlivesItsFile)
{
    // Stock 1 has a .tin; a .tun beside it with other content is the one read.
    const auto other = resgen::film_lut_payload(resgen::camera_catalogue()[1], 3);
    // The .tun holds another payload, from camera catalogue entry 1, so matching
    // tin_to_3d_table(other) shows the .tun was the file read.
    write_file(std::filesystem::path(tin).replace_extension(".tun"), resgen::container_v2(other, 2, 11));
    auto& entry = load(1);
    expect_texels_near(read_texels(cl_lut(entry)), tin_to_3d_table(other), 1e-5);

    std::filesystem::remove(std::filesystem::path(tin).replace_extension(".tun"));
    std::filesystem::remove(tin);
    // With both files gone the same entry is still returned, so a cached load does not read the
    // files again.
    EXPECT_EQ(&load(1), &entry);
}

TEST_F(FilmLutFiles, LutNameThatLeavesTheProfilesFolderIsRefused)
{
    // A LUT name that climbs out of the profiles folder fails with its own message rather than as
    // a missing file.
    profile.tin = "../Profiles";
    EXPECT_EQ(failure_text<std::runtime_error>([&] { load(0); }), "Invalid film LUT name: '../Profiles'");
}

}  // namespace
}  // namespace BrellixCore::render_testing
