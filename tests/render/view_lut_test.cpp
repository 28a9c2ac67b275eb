// View LUTs on PoCL: the 1-D curve as the file holds it, the 3-D table against a host bake of the
// view recipe, names, reuse and the file failures.
#include <gtest/gtest.h>

#include <filesystem>

#include <Brellix/ScrambledContainer.h>
#include <colorscience/catalogue.h>
#include <render/film_lut.h>
#include <render/view_lut.h>
#include <resgen/resource_tree.h>
#include <test_support/failure_text.h>
#include <test_support/temp_folder.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

using test_support::failure_text;

// Device key that prefixes every cache name, as the expected names "GPU_ID_555_..." show.
constexpr std::uint64_t key = 555;
constexpr std::int32_t colour_stock = 0;
constexpr std::int32_t monochrome_stock = 8;

// 1-D names carry only the key and stock; 3-D names add vibrance and saturation printed with six
// decimals, so 0.25f becomes "0.250000".
TEST(ViewLutCacheName, ByStockAndForTheBakeByItsValues)
{
    EXPECT_EQ(view_lut_1d_cache_name(555, 8), "GPU_ID_555_VIEW_8");
    EXPECT_EQ(view_lut_3d_cache_name(555, 0, 0.25f, 1.0f), "GPU_ID_555_VIEW_0_0.250000_1.000000");
}

// The view recipe and the film recipe for one stock share blend and saturation but differ in some
// hue rotation pairs.
TEST(ViewLutRecipe, DiffersFromTheFilmBakeOnlyWhereItShould)
{
    const FilmStock& stock = FilmStockTable[3];
    const LookBake view = view_lut_bake(stock, 0.4f, 1.1f);
    const LookBake film = film_lut_bake(stock, 0.4f, 1.1f);
    EXPECT_EQ(view.hue_rotation_pairs[2].y, 8.0f);
    EXPECT_EQ(view.hue_rotation_pairs[4].x, 37.0f);
    EXPECT_EQ(film.hue_rotation_pairs[2].y, 20.0f);
    EXPECT_EQ(view.blend, film.blend);
    EXPECT_EQ(view.saturation, film.saturation);
    EXPECT_TRUE(view.skin_curve);
    EXPECT_TRUE(view.green_offset_by_curve);
}

class ViewLutTest : public RenderTest {
protected:
    // Reads the stock's view LUT from the manager's resources folder, unwraps the v2 container and
    // parses the 3-D table, giving the host input for the reference bake.
    Lut3dTable file_table(std::int32_t stock) const
    {
        const auto path =
            manager.resources_path() / (FilmStockTable[static_cast<std::size_t>(stock)].view_lut + ".tun");
        return tin_to_3d_table(unscramble_v2(read_file(path.string(), resource_file::lut)));
    }
};

TEST_F(ViewLutTest, OneChannelCurveAsTheFileHoldsIt)
{
    LockedResources locked(manager);
    auto& entry = load_view_lut_1d(locked, key, queue(), monochrome_stock);
    EXPECT_EQ(entry.ttl, 1);
    EXPECT_EQ(&manager.texture_1d_cache.at("GPU_ID_555_VIEW_8"), &entry);
    const auto path = manager.resources_path() / (FilmStockTable[monochrome_stock].view_lut + ".tun");
    const Lut1dTable table = tin_to_1d_table(unscramble_v2(read_file(path.string(), resource_file::lut)));
    const auto& texture = std::get<gpu::cl_texture<1>>(entry.value);
    EXPECT_EQ(texture.width, 4096u);
    // The 1-D texture must equal the file's curve exactly, with no tolerance, so the loader copies
    // the values unchanged.
    EXPECT_EQ(read_texels(texture, 1), std::vector<float>(table.begin(), table.end()));
    // A second load with the same key and stock returns the cached entry rather than building a
    // new texture.
    EXPECT_EQ(&load_view_lut_1d(locked, key, queue(), monochrome_stock), &entry);
}

TEST_F(ViewLutTest, BakedTableMatchesAHostBakeOfTheViewRecipe)
{
    LockedResources locked(manager);
    // The two vibrance and saturation pairs give two different cache names, hence two 3-D entries
    // at the end.
    for (const auto& [vibrance, saturation] : {std::pair{0.3f, 1.2f}, std::pair{0.7f, 0.8f}}) {
        auto& entry = load_view_lut_3d(locked, key, queue(), program(), colour_stock, vibrance, saturation);
        EXPECT_EQ(entry.ttl, 1);
        const auto texels = read_texels(std::get<gpu::cl_texture<3>>(entry.value));
        // Sampled indices include the first and last texel so both ends of the lattice are
        // checked.
        const std::vector<std::size_t> indices{0, 1000, 77777, 150001, lut_3d_texels - 1};
        const auto expected =
            reference_bake(file_table(colour_stock),
                           view_lut_bake(FilmStockTable[colour_stock], vibrance, saturation), indices);
        for (std::size_t n = 0; n < indices.size(); ++n)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(texels[indices[n]][c], expected[n][c], 2e-4) << indices[n] << " " << c;
    }
    EXPECT_EQ(manager.texture_3d_cache.size(), 2u);
    EXPECT_TRUE(manager.texture_3d_cache.contains("GPU_ID_555_VIEW_0_0.300000_1.200000"));
}

class ViewLutFiles : public RenderTest {
protected:
    // Builds a private tree with only stocks 0 and 8 and camera 1, so damaging files here leaves
    // the shared tree alone. The initialisers rely on `folder` being declared before `own_paths`
    // and `own_manager`, since members are constructed in declaration order.
    ViewLutFiles()
        : own_paths(resgen::generate_tree(folder.path(),
                                          {.film_stocks = {colour_stock, monochrome_stock}, .cameras = {1}})),
          own_manager(folder.path(), clock.function())
    {}

    std::filesystem::path view_file(std::int32_t stock) const
    {
        return own_paths.resources / (FilmStockTable[static_cast<std::size_t>(stock)].view_lut + ".tun");
    }

    test_support::temp_folder folder;
    resgen::tree_paths own_paths;
    ResourceManager own_manager;
};

TEST_F(ViewLutFiles, MissingAndDamagedFilesFailWithoutInserting)
{
    LockedResources locked(own_manager);
    // With the file removed the loader throws invalid_argument; the rfind at position 0 checks
    // that the message starts with the file's path and ": ".
    std::filesystem::remove(view_file(colour_stock));
    const std::string missing = failure_text<std::invalid_argument>(
        [&] { load_view_lut_3d(locked, key, queue(), program(), colour_stock, 0.0f, 1.0f); });
    EXPECT_EQ(missing.rfind(view_file(colour_stock).string() + ": ", 0), 0u) << missing;

    // Five bytes are rejected when the v2 container is unwrapped, with a runtime_error about its
    // header.
    write_file(view_file(monochrome_stock), resgen::bytes(5, 1));
    EXPECT_EQ(
        failure_text<std::runtime_error>([&] { load_view_lut_1d(locked, key, queue(), monochrome_stock); }),
        "Failed to unscramble file (v2): incorrect header");
    // A well-formed v2 container around 100 zero bytes unwraps, but the payload then fails to
    // parse as tin data.
    write_file(view_file(monochrome_stock), resgen::container_v2(resgen::bytes(100, 0), 1, 3));
    EXPECT_EQ(failure_text<std::invalid_argument>(
                  [&] { load_view_lut_1d(locked, key, queue(), monochrome_stock); }),
              "Invalid tin data.");
    // None of the three failures leaves a partial entry in either cache.
    EXPECT_TRUE(own_manager.texture_1d_cache.empty());
    EXPECT_TRUE(own_manager.texture_3d_cache.empty());
}

// A monochrome stock whose view file holds a 3-D table gets that table exactly as stored; the
// vibrance and saturation passed are not applied.
TEST_F(ViewLutFiles, MonochromeStockWithA3dFileIsNotBaked)
{
    const auto payload = resgen::view_lut_3d_payload(colour_stock);
    write_file(view_file(monochrome_stock), resgen::container_v2(payload, 4, 9));
    LockedResources locked(own_manager);
    auto& entry = load_view_lut_3d(locked, key, queue(), program(), monochrome_stock, 0.6f, 1.4f);
    EXPECT_EQ(read_texels(std::get<gpu::cl_texture<3>>(entry.value)), tin_to_3d_table(payload));
}

}  // namespace
}  // namespace BrellixCore::render_testing
