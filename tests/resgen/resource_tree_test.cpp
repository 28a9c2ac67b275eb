// A generated resource tree loads through every reader and through the resource manager.

#include <resgen/resource_tree.h>

#include <Brellix/Bitmap.h>
#include <Brellix/CameraPack.h>
#include <Brellix/FileBytes.h>
#include <Brellix/FilmLutData.h>
#include <Brellix/GrainResponse.h>
#include <Brellix/ResourceManager.h>
#include <Brellix/ScrambledContainer.h>

#include <colorscience/catalogue.h>
#include <colorscience/gamut_tables.h>
#include <colorscience/transfer_functions.h>

#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

namespace BrellixCore {
namespace {

namespace fs = std::filesystem;
using resgen::camera;

// A small tree (three stocks: a colour stock as ".tun", one as ".tin", a monochrome one), built
// once for the whole suite.
class GeneratedTree : public ::testing::Test {
protected:
    // Stock 0 is a colour stock stored as ".tun", 1 one stored as ".tin", and 8 a monochrome
    // stock; tests loop over these three.
    static inline const std::vector<std::int32_t> stocks{0, 1, 8};
    // The folder is held by pointer so TearDownTestSuite can destroy it after the last test of the
    // suite.
    static inline std::unique_ptr<test_support::temp_folder> folder;
    static inline fs::path root;
    static inline resgen::tree_paths paths;

    // Runs once before the suite's first test; `paths` keeps the generated locations for the tests
    // to build file names from.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<test_support::temp_folder>("brellix-resgen");
        root = folder->path() / "tree";
        resgen::tree_options options;
        options.film_stocks = stocks;
        paths = resgen::generate_tree(root, options);
    }
    static void TearDownTestSuite() { folder.reset(); }

    // Each call builds a fresh manager, so caches start empty; stdout is captured only to keep
    // what the constructor prints out of the test log.
    static std::unique_ptr<ResourceManager> manager()
    {
        ::testing::internal::CaptureStdout();
        auto built = std::make_unique<ResourceManager>(root);
        ::testing::internal::GetCapturedStdout();
        return built;
    }

    static const FilmStock& stock(std::int32_t index)
    {
        return FilmStockTable[static_cast<std::size_t>(index)];
    }
    static fs::path film_lut(const camera& c, std::int32_t index)
    {
        // Film LUT path: the camera's tin folder, then tin name, stock code and an extension
        // chosen by the stock index.
        return paths.profiles / c.tin / (c.tin + "_" + stock(index).code + resgen::film_lut_extension(index));
    }
};

TEST_F(GeneratedTree, ManagerListsTheGeneratedCamerasAvailable)
{
    const auto resources = manager();
    const std::vector<camera>& catalogue = resgen::camera_catalogue();
    // Listing order must match the catalogue, since entries are compared by position.
    ASSERT_EQ(resources->cameras().size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const CameraProfile& listed = resources->cameras()[i];
        const camera& c = catalogue[i];
        EXPECT_EQ(listed, (CameraProfile{c.id, c.manufacturer, c.model, c.name, c.tin, c.log,
                                         c.transfer_function, c.ty_id, c.pack}));
        EXPECT_TRUE(resources->profile_available(c.id));
    }
    EXPECT_EQ(resources->get_camera(1).name, "sRGB");
}

TEST_F(GeneratedTree, ProfileInFilesystemAnswersForPresentAndMissingFiles)
{
    const auto resources = manager();
    for (const camera& c : resgen::camera_catalogue()) {
        for (const std::int32_t index : stocks)
            EXPECT_TRUE(resources->profile_in_filesystem(c.id, index)) << c.name;
        // Stock 2 was not generated, so no camera's profile can be found on disk for it.
        EXPECT_FALSE(resources->profile_in_filesystem(c.id, 2)) << "stock 2 was not generated";
    }

    // Copy the tree's lists into a second root with one LUT and one pack missing.
    const fs::path other = root.string() + "-missing";
    // Removes any copy left by an earlier run so fs::copy does not fail on existing files.
    fs::remove_all(other);
    fs::copy(root, other, fs::copy_options::recursive);
    const camera& sony = resgen::camera_catalogue()[1];
    ASSERT_TRUE(sony.log);
    // Catalogue camera 1 is a log camera, so removing its pack must make its profile unavailable
    // even though its LUTs remain.
    fs::remove(other / "Sebrant" / "TYProfiles" / sony.pack / (sony.pack + ".pack"));
    // Removes only the stock 1 LUT of the Display_Rec709 folder; camera 1 loses stock 1, but keeps
    // stock 0, and camera 4 keeps stock 1.
    fs::remove(other / "Sebrant" / "Profiles" / "Display_Rec709" /
               ("Display_Rec709_" + stock(1).code + ".tin"));
    ::testing::internal::CaptureStdout();
    {
        // Scoped so the manager is destroyed while stdout is still captured.
        const ResourceManager damaged(other);
        EXPECT_FALSE(damaged.profile_in_filesystem(sony.id, 0));
        EXPECT_FALSE(damaged.profile_in_filesystem(1, 1));
        EXPECT_TRUE(damaged.profile_in_filesystem(1, 0));
        EXPECT_TRUE(damaged.profile_in_filesystem(4, 1));
    }
    ::testing::internal::GetCapturedStdout();
    fs::remove_all(other);
}

TEST_F(GeneratedTree, CameraPacksCarryTheColourScienceTables)
{
    const auto resources = manager();
    for (const camera& c : resgen::camera_catalogue()) {
        // Only log cameras carry a pack, so the others are skipped.
        if (!c.log) continue;
        SCOPED_TRACE(c.name);
        CacheEntry<camerapack::pack>& entry = resources->camera_pack(resources->get_camera(c.id));
        // A second lookup returns the same entry, so packs are cached; the entry starts with keep
        // time 60 and no users.
        EXPECT_EQ(&entry, &resources->camera_pack(resources->get_camera(c.id))) << "cached";
        EXPECT_EQ(entry.ttl, 60);
        EXPECT_EQ(entry.users, 0);
        const camerapack::pack& pack = entry.value;
        EXPECT_EQ(pack.version(), c.pack_version);
        EXPECT_EQ(pack.gamut(), c.gamut);
        EXPECT_EQ(pack.data_range(), c.data_range);
        EXPECT_EQ(pack.transfer_function(), c.pack_transfer_function);
        EXPECT_EQ(pack.to_xyz(), gamut_ciexyz.at(c.gamut));
        EXPECT_EQ(pack.from_xyz(), ciexyz_gamut.at(c.gamut));

        // The curves follow the camera's transfer function and invert each other.
        const auto decode = colorscience::to_linear_scalar_map.lookup(c.transfer_function);
        const auto& to_linear = pack.to_linear().points();
        ASSERT_GE(to_linear.size(), 200u);
        // Checks every 37th point against the transfer function, with a tolerance of 1e-4 scaled
        // by the larger of 1 and the decoded value.
        for (std::size_t i = 0; i < to_linear.size(); i += 37)
            EXPECT_NEAR(to_linear[i].y, decode(to_linear[i].x),
                        1e-4 * std::max(1.0, std::abs(decode(to_linear[i].x))));
        const auto& from_linear = pack.from_linear().points();
        ASSERT_EQ(from_linear.size(), to_linear.size());
        // from_linear mirrors to_linear: its x at a point is to_linear's y at the same index.
        EXPECT_EQ(from_linear[10].x, to_linear[10].y);
        // The reference code value is the transfer function's encoding of 0.18, the usual
        // mid-grey.
        EXPECT_NEAR(pack.reference().second,
                    colorscience::from_linear_scalar_map.lookup(c.transfer_function)(0.18), 1e-6);
    }
    // One entry per log camera in the catalogue, four in all.
    EXPECT_EQ(resources->camera_pack_cache.size(), 4u);

    // Two profiles naming one pack get an entry each: the key is the camera id.
    CameraProfile twin = resources->get_camera(2);
    // A copy with a new id names the same pack but gets its own entry, since the cache key is the
    // camera id.
    twin.id = 77;
    EXPECT_NE(&resources->camera_pack(twin), &resources->camera_pack(resources->get_camera(2)));
    EXPECT_EQ(resources->camera_pack_cache.size(), 5u);
}

TEST_F(GeneratedTree, FilmLutsLoadFromBothContainers)
{
    // Cameras 0 and 1 are checked with every generated stock, so both containers and both kinds of
    // camera are read.
    for (const camera& c : {resgen::camera_catalogue()[0], resgen::camera_catalogue()[1]}) {
        for (const std::int32_t index : stocks) {
            SCOPED_TRACE(film_lut(c, index).string());
            const byte_buffer file = read_file(film_lut(c, index).string(), resource_file::lut);
            // The extension picks the container: ".tun" files are unwrapped as v2, the others as
            // v1.
            const byte_buffer payload =
                resgen::film_lut_extension(index) == ".tun" ? unscramble_v2(file) : unscramble(file);
            EXPECT_EQ(payload, resgen::film_lut_payload(c, index));
            const Lut3dTable table = tin_to_3d_table(payload);

            // Black stays dark, white is bright, the response never falls along the grey axis (codes
            // below a log curve's black all decode to black).
            const auto grey = [&](std::size_t i) {
                // Stepping i along each axis at once walks the grey diagonal of the 64-per-edge
                // lattice; grey(63) is the white corner.
                return table[i * (1 + 64 + 4096)];
            };
            EXPECT_LT(grey(0)[1], 0.1f);
            EXPECT_GT(grey(63)[1], 0.8f);
            for (std::size_t i = 1; i < 64; ++i) EXPECT_GE(grey(i)[1], grey(i - 1)[1]);
            for (const auto& texel : table) {
                // ASSERT stops at the first bad texel instead of reporting one failure per texel.
                ASSERT_TRUE(texel[0] >= 0.0f && texel[0] <= 1.0f && texel[3] == 1.0f);
                if (stock(index).monochrome) {
                    ASSERT_TRUE(texel[0] == texel[1] && texel[1] == texel[2]);
                }
            }
        }
    }
}

TEST_F(GeneratedTree, ViewLutsGrainResponsesAndGrainMapsLoad)
{
    const auto resources = manager();
    for (const std::int32_t index : stocks) {
        SCOPED_TRACE(stock(index).name);
        const byte_buffer view = unscramble_v2(
            read_file((paths.resources / (stock(index).view_lut + ".tun")).string(), resource_file::lut));
        // One-channel stocks have a 1-D view curve running from 0 to 1; the others have a full 3-D
        // table.
        if (stock(index).channels == 1) {
            const Lut1dTable table = tin_to_1d_table(view);
            EXPECT_NEAR(table.front(), 0.0f, 1e-6);
            EXPECT_NEAR(table.back(), 1.0f, 1e-6);
        } else {
            EXPECT_EQ(tin_to_3d_table(view).size(), lut_3d_texels);
        }

        // The loaded grain response must equal the generator's zone values exactly.
        const GrainResponse response = resources->load_grain_response(index);
        const std::vector<float> zones = resgen::grain_response_values(index);
        EXPECT_EQ(std::vector<float>(response.begin(), response.end()), zones);

        CacheEntry<Bitmap>& map = resources->raw_grain_map(index);
        EXPECT_EQ(&map, &resources->raw_grain_map(index)) << "cached";
        EXPECT_EQ(map.value.width(), 512);
        EXPECT_EQ(map.value.height(), 512);
        EXPECT_EQ(map.ttl, 60);
        double sum = 0;
        for (const std::uint8_t byte : map.value.pixels()) sum += byte;
        const double mean = sum / static_cast<double>(map.value.pixels().size());
        // Bounds on the mean byte value show the map is neither blank nor saturated.
        EXPECT_GT(mean, 120.0);  // grain around mid grey (an alpha of 255 lifts four-channel maps)
        EXPECT_LT(mean, 170.0);
    }
    // Stocks 0 and 8 share one grain map file, and still get an entry each.
    EXPECT_EQ(stock(0).guid, stock(8).guid);
    // Keyed by stock index, three stocks give three entries even where two share a file.
    EXPECT_EQ(resources->raw_grain_map_cache.size(), 3u);
}

TEST_F(GeneratedTree, OverlayImagesArePackedRgbaBitmaps)
{
    // The generator writes 14 overlay images, and each must load as packed RGBA.
    ASSERT_EQ(resgen::overlay_image_names().size(), 14u);
    for (const std::string& name : resgen::overlay_image_names()) {
        SCOPED_TRACE(name);
        const Bitmap image((paths.resources.string() + name), true, true);
        EXPECT_EQ(image.channels(), 4);
        EXPECT_EQ(image.pixel_format(), PixelFormat::rgba);
        EXPECT_GT(image.width(), 0);
        EXPECT_EQ(image.pixels().size(),
                  static_cast<std::size_t>(image.row_bytes()) * static_cast<std::size_t>(image.height()));
    }
}

TEST_F(GeneratedTree, EveryRawGrainMapFormatLoadsAsAPlainBitmap)
{
    // The map's layout follows its GUID; these GUIDs cover the five loadable codes.
    std::set<PixelFormat> formats;
    // Tries up to 40 GUIDs, stopping once all five layouts have appeared; byte 4 of each file
    // holds its pixel format code.
    for (int i = 0; i < 40 && formats.size() < 5; ++i) {
        const resgen::bytes file = resgen::raw_grain_map_file("guid-" + std::to_string(i), 16);
        formats.insert(static_cast<PixelFormat>(file[4]));
        const Bitmap map = Bitmap::from_plain(file);
        EXPECT_EQ(map.width(), 16);
        // Each map holds exactly 16x16 texels of its channel count, whatever its format.
        EXPECT_EQ(map.pixels().size(), 16u * 16u * static_cast<std::size_t>(map.channels()));
    }
    EXPECT_EQ(formats.size(), 5u);
}

TEST(GeneratedFiles, SameOptionsGiveTheSameBytes)
{
    const camera& c = resgen::camera_catalogue()[3];
    // Generation is deterministic, so the same inputs give identical bytes, while a different GUID
    // changes the grain map.
    EXPECT_EQ(resgen::camera_pack_file(c), resgen::camera_pack_file(c));
    EXPECT_EQ(resgen::overlay_image_file("/Check.bin"), resgen::overlay_image_file("/Check.bin"));
    EXPECT_EQ(resgen::raw_grain_map_file("a", 32), resgen::raw_grain_map_file("a", 32));
    EXPECT_NE(resgen::raw_grain_map_file("a", 32), resgen::raw_grain_map_file("b", 32));
}

TEST(GeneratedFiles, ContainersHoldTheirPayloadWithTheExpectedOverhead)
{
    const resgen::bytes payload{0, 1, 2, 255, 128, 7};
    const resgen::bytes v1 = resgen::container_v1(payload, 5);
    // A v1 container adds a fixed 429 bytes; a v2 container adds 433 plus its free bytes, tried at
    // both ends of the uint8_t range.
    EXPECT_EQ(v1.size(), payload.size() + 429);
    EXPECT_EQ(unscramble(v1), payload);
    for (const std::uint8_t free_bytes : {std::uint8_t{0}, std::uint8_t{255}}) {
        const resgen::bytes v2 = resgen::container_v2(payload, free_bytes, 5);
        EXPECT_EQ(v2.size(), payload.size() + 433 + free_bytes);
        EXPECT_EQ(unscramble_v2(v2), payload);
    }
}

// A tree generated again over an older one replaces each file whole: a file that shares the older
// one's bytes (a second hard link, a copy kept elsewhere) keeps them, and no temporary stays.
TEST(GeneratedFiles, GeneratingAgainReplacesFilesWhole)
{
    const test_support::temp_folder temp_folder{"brellix-resgen-again"};
    const fs::path root = temp_folder.path() / "tree";
    resgen::tree_options options;
    options.cameras = {1};
    options.film_stocks = {0};
    resgen::generate_tree(root, options);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    const fs::path kept = temp_folder.path() / "kept";
    // The hard link shares the first file's contents, so writing through `kept` changes both names
    // at once.
    fs::create_hard_link(files.front(), kept);
    test_support::write_text(kept, "the older bytes");

    // Afterwards `kept` still has the older bytes while the tree's file has new ones, so each file
    // is replaced by a new one rather than rewritten in place.
    resgen::generate_tree(root, options);
    EXPECT_EQ(test_support::read_text(kept), "the older bytes");
    EXPECT_NE(test_support::read_text(files.front()), "the older bytes");
    std::vector<fs::path> again;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) again.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::sort(again.begin(), again.end());
    // Sorted lists of file names must be equal, so the second run leaves no temporary or extra
    // file behind.
    EXPECT_EQ(again, files);
}

TEST(GeneratedFiles, UnknownCamerasAndStocksAreRefused)
{
    const test_support::temp_folder temp_folder{"brellix-resgen-refused"};
    const fs::path root = temp_folder.path() / "tree";
    resgen::tree_options options;
    // An unknown camera id and an out-of-range stock index each make generate_tree throw
    // invalid_argument.
    options.cameras = {99};
    EXPECT_THROW(resgen::generate_tree(root, options), std::invalid_argument);
    options.cameras = {};
    options.film_stocks = {19};
    EXPECT_THROW(resgen::generate_tree(root, options), std::invalid_argument);
}

}  // namespace
}  // namespace BrellixCore
