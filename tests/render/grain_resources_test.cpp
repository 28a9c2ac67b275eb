// The grain resources: the response table, the seamless grain map against a reference made from
// its description, refused scans, cache names, and the loaders on the OpenCL device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <render/grain_resources.h>
#include <test_support/failure_text.h>

#include "loader_checks.h"
#include "render_fixture.h"

namespace BrellixCore {
namespace {

// Tests the grain resources: the 256-entry response table from a curve, the grain map width,
// tile_grain_map (which turns a scan into a four-byte-per-pixel map), the scans it refuses, the
// cache names, and the loaders on the OpenCL device. tile_grain_map is checked against
// reference_plane, an independent rebuild with OpenCV. The rebuild pads a crop of one channel with
// ten-pixel wrap-around borders, resizes it with Lanczos and cuts equal margins.
// expect_map_matches then requires byte equality on the three colour channels and zero alpha. scan
// produces fixed noise so every comparison repeats exactly, and grain_curve is the shared
// five-point curve.
math::constrained_cubic_spline<float> grain_curve()
{
    math::constrained_cubic_spline<float> curve;
    curve.set_points({{0, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1, 0.1f}});
    return curve;
}

// A scan of pseudo-random grain, `channels` bytes a pixel, each channel its own pattern.
Bitmap scan(std::int32_t width, std::int32_t height, PixelFormat format = PixelFormat::rgb)
{
    Bitmap raw(width, height, format);
    // A fixed seed and a linear congruential step fill the same bytes on every run. Each byte is
    // the top eight bits of the state, so neighbouring channels differ.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : raw.pixels()) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return raw;
}

// The grain map as described: the crop of one channel padded by the nine pieces of its
// wrap-around border, resampled with Lanczos to the padded target size, the margins cut off.
std::vector<std::uint8_t> reference_plane(const Bitmap& raw, int channel, int cx, int cy, int cw, int ch,
                                          int tw, int th, int ptw, int pth, int mx, int my)
{
    // Reads one byte of the chosen channel at a crop-relative row and column. It steps rows by
    // row_bytes() and pixels by channels(), so RGB and RGBA scans both work.
    const auto crop = [&](int row, int column) {
        return raw.pixels()[static_cast<std::size_t>((cy + row) * raw.row_bytes() +
                                                     (cx + column) * raw.channels() + channel)];
    };
    // The ten-pixel border on every side makes the padded plane 20 larger in each direction.
    const int pw = cw + 20, ph = ch + 20;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(pw * ph));
    // Source rows (and columns) of the three bands: the last ten, all, the first ten.
    const auto source = [](int padded_index, int size) {
        // With size 40: padded index 3 reads 33, index 15 reads 5, and index 52 reads 2.
        if (padded_index < 10) return size - 10 + padded_index;
        if (padded_index < size + 10) return padded_index - 10;
        return padded_index - size - 10;
    };
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            padded[static_cast<std::size_t>(y * pw + x)] = crop(source(y, ch), source(x, cw));
    cv::Mat resampled;
    // The Mat header points at the padded vector without copying it, so padded must outlive the
    // resize call.
    cv::resize(cv::Mat(ph, pw, CV_8UC1, padded.data()), resampled, cv::Size(ptw, pth), 0, 0,
               cv::INTER_LANCZOS4);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(tw * th));
    // Only the target area at offset (mx, my) is kept. The borders affect the result only through
    // the Lanczos filter near the edges.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            out[static_cast<std::size_t>(y * tw + x)] = resampled.at<std::uint8_t>(y + my, x + mx);
    return out;
}

void expect_map_matches(const Bitmap& map, const Bitmap& raw, int cx, int cy, int cw, int ch, int ptw,
                        int pth, int mx, int my)
{
    ASSERT_EQ(map.channels(), 4);
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint8_t> expected =
            reference_plane(raw, c, cx, cy, cw, ch, map.width(), map.height(), ptw, pth, mx, my);
        int differing = 0;
        // Differences are counted per channel so a mismatch reports how many bytes differ, not
        // just the first one.
        for (std::size_t p = 0; p < expected.size(); ++p) differing += map.pixels()[4 * p + c] != expected[p];
        EXPECT_EQ(differing, 0) << "channel " << c;
    }
    int alpha = 0;
    // The sum is zero only if every alpha byte is zero.
    for (std::size_t p = 3; p < map.pixels().size(); p += 4) alpha += map.pixels()[p];
    EXPECT_EQ(alpha, 0);
}

TEST(GrainResponseTable, SamplesTheCurveAndWeighsItForLogProfiles)
{
    const auto curve = grain_curve();
    // Building the same curve with the log flag on and off lets the log weighting be checked as a
    // ratio to the plain table.
    const std::vector<float> plain = grain_response_table(curve, false);
    const std::vector<float> log = grain_response_table(curve, true);
    ASSERT_EQ(plain.size(), 256u);
    ASSERT_EQ(log.size(), 256u);
    for (const std::uint32_t i : {0u, 64u, 128u, 200u, 255u})
        EXPECT_EQ(plain[i], curve(static_cast<float>(i) / 255.0f).y) << i;
    // The weight curve is 1 at both ends and 0.276 at input 0.384 (entry 98), doubled.
    EXPECT_FLOAT_EQ(log[0], 2 * plain[0]);
    EXPECT_FLOAT_EQ(log[255], 2 * plain[255]);
    EXPECT_NEAR(log[98] / plain[98], 0.552f, 0.01f);
}

TEST(GrainMapWidth, IsTheScaledWidthAndAtLeastTwo)
{
    // The width is the scan width times the scale, rounded down (1001 × 0.5 = 500.5 gives 500). It
    // is raised to 2 for tiny, zero, negative or NaN results. When 4e9 × 5.5 = 2.2e10 overflows,
    // it is capped at the int32 maximum.
    EXPECT_EQ(grain_map_width(1920, 1.5f), 2880);
    EXPECT_EQ(grain_map_width(1001, 0.5f), 500);
    EXPECT_EQ(grain_map_width(1, 0.5f), 2);
    EXPECT_EQ(grain_map_width(0, 3.0f), 2);
    EXPECT_EQ(grain_map_width(1920, -1.0f), 2);
    EXPECT_EQ(grain_map_width(1920, std::numeric_limits<float>::quiet_NaN()), 2);
    EXPECT_EQ(grain_map_width(4000000000u, 5.5f), std::numeric_limits<std::int32_t>::max());
}

// At a target equal to the scan width nothing is resampled: the three RGB bytes of each pixel pass
// unchanged into the four-byte map.
TEST(TileGrainMap, AtTheScanWidthIsTheScanItself)
{
    const Bitmap raw = scan(64, 48);
    const Bitmap map = tile_grain_map(raw, 64);
    ASSERT_EQ(map.width(), 64);
    ASSERT_EQ(map.height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(map.pixels()[static_cast<std::size_t>((y * 64 + x) * 4 + c)],
                          raw.pixels()[static_cast<std::size_t>((y * 64 + x) * 3 + c)]);
}

TEST(TileGrainMap, ResamplesThePaddedScanAndCutsEqualMargins)
{
    {
        // Reduction: the whole scan; 532 x 300 / 512 = 311, an odd excess of 11 over 300, so the
        // margins are 6 and the resampled plane 312 wide; the height likewise (161, widened to 162).
        const Bitmap raw = scan(512, 256);
        const Bitmap map = tile_grain_map(raw, 300);
        ASSERT_EQ(map.width(), 300);
        ASSERT_EQ(map.height(), 150);
        expect_map_matches(map, raw, 0, 0, 512, 256, 312, 162, 6, 6);
    }
    {
        // Enlargement: 100 x 80 to 250 wide (sx = sy = 2.5): the centre crop 40 x 32 at (30, 24)
        // fills a map of 100 x 80; four channels in, the fourth ignored.
        const Bitmap raw = scan(100, 80, PixelFormat::rgba);
        const Bitmap map = tile_grain_map(raw, 250);
        ASSERT_EQ(map.width(), 100);
        ASSERT_EQ(map.height(), 80);
        // Padding the 40 × 32 crop gives 60 × 52. Times 2.5 that is 150 × 130, and the ten-pixel
        // border becomes a margin of 25.
        expect_map_matches(map, raw, 30, 24, 40, 32, 150, 130, 25, 25);
    }
}

// The height follows target × raw_height / raw_width. An enlargement gives the centre crop times
// the scale, so here the map keeps the scan's own size: 1000 to 2000 ends at 1000 × 1000.
TEST(TileGrainMap, SizesFromTheScanProportions)
{
    const struct {
        std::int32_t raw_width, raw_height, target, width, height;
    } cases[] = {
        {1000, 1000, 2000, 1000, 1000},  // centre crop 500 x 500
        {1000, 1000, 700, 700, 700},
        {512, 256, 300, 300, 150},
        {100, 10, 2, 2, 2},  // 2 x 0.2 rows: never below 2 x 2
        {10, 10, 10, 10, 10},
    };
    for (const auto& c : cases) {
        const Bitmap map = tile_grain_map(scan(c.raw_width, c.raw_height), c.target);
        EXPECT_EQ(map.width(), c.width) << c.raw_width << "x" << c.raw_height << " to " << c.target;
        EXPECT_EQ(map.height(), c.height) << c.raw_width << "x" << c.raw_height << " to " << c.target;
    }
}

// The ten-pixel minimum matches the border the padding needs. For the 30 × 30 scan enlarged to
// 100, the scale is 3.33, so the crop is 30 / 3.33 = 9 pixels, one short.
TEST(TileGrainMap, RefusesScansTooSmallForTheBorder)
{
    const std::string too_small =
        "Raw grain map too small: the part to resample must be at least 10 x 10 pixels.";
    const struct {
        Bitmap raw;
        std::int32_t target;
        std::string failure;
    } cases[] = {
        {scan(9, 100), 5, too_small},
        {scan(100, 9), 50, too_small},
        {scan(30, 30), 100, too_small},  // enlarged 3.33 times: a crop of 9 x 9
        {Bitmap(), 100, "Raw grain map has no pixels."},
        {scan(0, 50), 100, "Raw grain map has no pixels."},
        {Bitmap(20, 20, PixelFormat::none), 10, "Raw grain map needs three colour channels."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test_support::failure_text<std::runtime_error>([&] { tile_grain_map(c.raw, c.target); }),
                  c.failure)
            << c.raw.width() << "x" << c.raw.height();
}

// The curve name is the curve key followed by the log flag. The map name carries the stock index
// (printed signed, -1 included), the full 32-bit width, and the scale with six decimals. The
// second run under a decimal-comma locale requires the dot to stay.
TEST(GrainCacheNames, CarryTheCurveKeyOrTheStockWidthAndSize)
{
    const auto check = [] {
        EXPECT_EQ(grain_curve_cache_name(555, grain_curve(), true),
                  "GPU_ID_555_GRAIN_CURVE_00.20.250.40.50.50.750.310.1_1");
        EXPECT_EQ(grain_curve_cache_name(42, grain_curve(), false),
                  "GPU_ID_42_GRAIN_CURVE_00.20.250.40.50.50.750.310.1_0");
        EXPECT_EQ(grain_map_cache_name(555, 3, 1920, 1.5f), "GPU_ID_555_BRELLIX_GRAIN_MAP_3_1920_1.500000");
        EXPECT_EQ(grain_map_cache_name(555, -1, 4294967295u, 0.5f),
                  "GPU_ID_555_BRELLIX_GRAIN_MAP_-1_4294967295_0.500000");
    };
    check();
    render_testing::decimal_comma_locale host_locale;
    check();
}

class GrainLoaders : public render_testing::RenderTest {};

TEST_F(GrainLoaders, BuildTheMapAndTheResponseOnceOnTheDevice)
{
    const LockedResources locked(manager);
    // Scan 0 from the manager is used, the same index the expected cache name carries.
    const Bitmap& raw = manager.raw_grain_map(0).value;
    auto& map = render_testing::expect_built_once(
        manager.grain_map_texture_cache, "GPU_ID_555_BRELLIX_GRAIN_MAP_0_300_1.500000", [&]() -> auto& {
            return load_grain_map(locked, 555, queue(), raw, 0, 300, 1.5f);
        });
    auto& response = render_testing::expect_built_once(
        manager.texture_1d_cache, grain_curve_cache_name(555, grain_curve(), true), [&]() -> auto& {
            return load_grain_curve(locked, 555, queue(), grain_curve(), true);
        });

    // The map is named from width 300 and scale 1.5, so the device texture must equal
    // tile_grain_map at 300 × 1.5 = 450.
    const Bitmap expected = tile_grain_map(raw, 450);
    const auto& image = std::get<gpu::cl_texture<2>>(map.value);
    EXPECT_EQ(image.width, static_cast<std::uint64_t>(expected.width()));
    EXPECT_EQ(image.height, static_cast<std::uint64_t>(expected.height()));
    const auto texels = render_testing::read_texels<render_testing::rgba_bytes>(map.value);
    ASSERT_EQ(texels.size() * 4, expected.pixels().size());
    // Texels read as RGBA byte groups are compared as raw bytes, so the device channel order must
    // match the host bitmap.
    EXPECT_TRUE(std::equal(expected.pixels().begin(), expected.pixels().end(),
                           reinterpret_cast<const std::uint8_t*>(texels.data())));

    EXPECT_EQ(render_testing::read_texels<float>(response.value), grain_response_table(grain_curve(), true));

    // Another grain size is another entry.
    EXPECT_NE(&load_grain_map(locked, 555, queue(), raw, 0, 300, 2.0f), &map);
}

TEST_F(GrainLoaders, ATinyScanInsertsNothing)
{
    const LockedResources locked(manager);
    // A 9 × 9 scan is refused, and the throw must leave the map cache without any entry.
    EXPECT_THROW(load_grain_map(locked, 555, queue(), scan(9, 9), 0, 1920, 1.0f), std::runtime_error);
    EXPECT_TRUE(manager.grain_map_texture_cache.empty());
}

TEST_F(GrainLoaders, CudaFormsEndInTheRuntimeError)
{
    const LockedResources locked(manager);
    const gpu::cu_command_queue stream(nullptr);
    // A null cu_command_queue selects the CUDA form. Each call is checked against the cache it
    // would fill.
    render_testing::expect_cuda_form_fails_cleanly(manager.grain_map_texture_cache, [&] {
        load_grain_map(locked, 0, stream, scan(64, 64), 0, 64, 1.0f);
    });
    render_testing::expect_cuda_form_fails_cleanly(
        manager.texture_1d_cache, [&] { load_grain_curve(locked, 0, stream, grain_curve(), false); });
}

}  // namespace
}  // namespace BrellixCore
