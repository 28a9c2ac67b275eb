/*
 * Checks the colour-science catalogue tables: the film stocks, film sizes and LUT export sizes,
 * each listed in choice order with a default row, plus the grain weight control points. The tests
 * pin the row order, the file names and GUIDs derived from each stock, the look factors of every
 * stock, and which rows are monochrome. They also pin the exact double results of grain_size()
 * computed from float values. Indexing any table past its end, including with a negative choice
 * cast to size_t, must throw std::out_of_range.
 */
#include <colorscience/catalogue.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrellixCore::FilmSizeTable;
using BrellixCore::FilmStockTable;
using BrellixCore::LutSizeTable;
namespace film_look = BrellixCore::film_look;

TEST(FilmStockTable, ListsTheStocksInChoiceOrder)
{
    // Row order is the order the choices are offered in, so inserting or reordering rows shifts
    // every row index the other tests use.
    const std::vector<std::string> names = {"KD 5207 Vis3",  "KD 5213 Vis3", "FJ 8543 VD",  "FJ 8553 ET",
                                            "FJ 8563 RL",    "FJ Ast 100",   "FJ Prov 100", "FJ Velv 100",
                                            "FJ Neo",        "IL D400",      "IL D3200",    "IL FN FP",
                                            "KD TMx 100",    "KD TrX 400",   "FJ H400 Pro", "FJ H160s Pro",
                                            "FJ SuperX 400", "KD P400 Ptra", "Plrd 600"};
    std::vector<std::string> listed;
    for (const BrellixCore::FilmStock& stock : FilmStockTable) listed.push_back(stock.name);
    EXPECT_EQ(listed, names);
    // The default stock is the first row.
    EXPECT_EQ(FilmStockTable[BrellixCore::default_film_stock].name, "KD 5207 Vis3");
}

TEST(FilmStockTable, FileNamesFollowTheStockCode)
{
    for (const BrellixCore::FilmStock& stock : FilmStockTable) {
        SCOPED_TRACE(stock.name);
        // The grain file is named exactly by the stock code, and the view LUT by the code plus
        // "vLUT".
        EXPECT_EQ(stock.grain_name, stock.code);
        EXPECT_EQ(stock.view_lut, stock.code + "vLUT");
        // A GUID is 36 characters made only of digits, lowercase letters and dashes.
        ASSERT_EQ(stock.guid.size(), 36u);
        for (char c : stock.guid) EXPECT_TRUE(c == '-' || std::isdigit(c) || std::islower(c)) << stock.guid;
    }
    EXPECT_EQ(FilmStockTable[0].code, "5207");
    EXPECT_EQ(FilmStockTable[0].view_lut, "5207vLUT");
    // Codes need not be numeric, as this row shows.
    EXPECT_EQ(FilmStockTable[12].code, "KodakT-max");
}

TEST(FilmStockTable, StocksThatShareAGrainMapShareTheirGuid)
{
    // Rows within a group share one grain map and therefore one GUID. The first row of each group
    // is the reference.
    const std::vector<std::vector<std::size_t>> groups = {
        {0, 8, 9, 10, 11, 12, 13}, {2, 4}, {6, 7}, {17, 18}};
    for (const auto& group : groups) {
        for (std::size_t row : group)
            EXPECT_EQ(FilmStockTable[row].guid, FilmStockTable[group[0]].guid) << row;
    }
    // The GUID with ".bin" appended forms a file name.
    EXPECT_EQ(FilmStockTable[0].guid + ".bin", "176ed792-ae50-48a4-af68-a4f1552645dd.bin");
    // Rows 0 and 1 fall in different groups, so GUIDs are not shared across the whole table.
    EXPECT_NE(FilmStockTable[1].guid, FilmStockTable[0].guid);
}

TEST(FilmStockTable, BlackAndWhiteStocksAreOneChannelWithoutColourOffsets)
{
    for (std::size_t row = 0; row < FilmStockTable.size(); ++row) {
        SCOPED_TRACE(row);
        const BrellixCore::FilmStock& stock = FilmStockTable[row];
        // Rows 8 through 13 are the black-and-white stocks.
        const bool black_and_white = row >= 8 && row <= 13;
        EXPECT_EQ(stock.monochrome, black_and_white);
        EXPECT_EQ(stock.channels, black_and_white ? 1 : 3);
        if (black_and_white) {
            // For these rows, every look entry from rgb_offset to the end of the array is zero.
            for (std::size_t i = film_look::rgb_offset; i < film_look::count; ++i)
                EXPECT_EQ(stock.look[i], 0.0f);
            // Monochrome rows use 1.5, 0.5 and 1.5 for the three vibrance factors, against 1.0,
            // 0.25 and 1.2 for colour rows.
            EXPECT_EQ(stock.look[film_look::vibrance], 1.5f);
            EXPECT_EQ(stock.look[film_look::vibrance_log], 0.5f);
            EXPECT_EQ(stock.look[film_look::vibrance_view], 1.5f);
        } else {
            EXPECT_EQ(stock.look[film_look::vibrance], 1.0f);
            EXPECT_EQ(stock.look[film_look::vibrance_log], 0.25f);
            EXPECT_EQ(stock.look[film_look::vibrance_view], 1.2f);
        }
    }
}

TEST(FilmStockTable, LookFactorsPerStock)
{
    struct look_row {
        float grain_size, grain_strength;
        std::array<float, 3> offset, offset_log, offset_view;
    };
    // Grain factors and the three offset triples (percent) of every row.
    const std::array<look_row, 19> expected = {{
        {0.75f, 1.82f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {0.75f, 1.3f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {0.75f, 1.73f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {0.75f, 1.73f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {0.75f, 1.73f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {1.0f, 1.04f, {-2, 0, 2}, {0, 0, 1}, {-2, 0, 2}},
        {1.0f, 1.19f, {-2, 0, 2}, {-1, 0, 1}, {-3, 0, 3}},
        {1.0f, 1.15f, {-2, 0.5f, 2}, {0, 0, 0}, {-3.5f, 0.5f, 3}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0.75f, 1.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 0.9f, {0, 1, 0}, {0, 0, 0}, {-2, 1, 4}},
        {1.0f, 1.37f, {0, 1, 0}, {0, 0, 0}, {-2, 1, 2}},
        {1.0f, 0.96f, {-2, 1, 2}, {0, 0, 0}, {-2, 1, 2}},
        {1.0f, 1.08f, {-2, 0, 2}, {0, 0, 0}, {-2, 0, 2}},
        {0.1f, 1.54f, {0, 0, 0}, {0, 0, 0}, {-2, 0, 2}},
    }};
    // EXPECT_EQ compares floats exactly, so each table entry must match its literal bit for bit.
    for (std::size_t row = 0; row < expected.size(); ++row) {
        SCOPED_TRACE(row);
        const auto& look = FilmStockTable[row].look;
        EXPECT_EQ(look[film_look::grain_size], expected[row].grain_size);
        EXPECT_EQ(look[film_look::grain_strength], expected[row].grain_strength);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(look[film_look::rgb_offset + i], expected[row].offset[i]);
            EXPECT_EQ(look[film_look::rgb_offset_log + i], expected[row].offset_log[i]);
            EXPECT_EQ(look[film_look::rgb_offset_view + i], expected[row].offset_view[i]);
        }
    }
}

TEST(FilmSizeTable, SetsGrainSizeAndSoftnessFromTheFloatValues)
{
    // There are eight sizes, and the default is the 35mm Full Frame row.
    ASSERT_EQ(FilmSizeTable.size(), 8u);
    EXPECT_EQ(FilmSizeTable[BrellixCore::default_film_size].name, "35mm Full Frame");

    struct expectation {
        std::size_t row;
        const char* name;
        double grain_size;
        float softness;
    };
    const expectation cases[] = {
        {0, "8mm", 100.0, 75.0f},
        {2, "16mm", 38.00000190734863, 50.25f},  // the float 2.4 is 2.4000001
        {6, "Super 35", 10.0, 0.0f},
        // The float 0.7 widened to double before the arithmetic: not 4.
        {7, "35mm Full Frame", 3.999999761581421, 0.0f},
    };
    for (const expectation& c : cases) {
        SCOPED_TRACE(c.name);
        const BrellixCore::FilmSize& size = FilmSizeTable[c.row];
        EXPECT_EQ(size.name, c.name);
        // EXPECT_DOUBLE_EQ allows only four units in the last place, so each result must equal the
        // widened-float value and not its rounded decimal.
        EXPECT_DOUBLE_EQ(size.grain_size(), c.grain_size);
        EXPECT_EQ(size.softness, c.softness);
    }
    // An exact check that the 35mm result differs from 4.
    EXPECT_NE(FilmSizeTable[7].grain_size(), 4.0);
}

TEST(LutSizeTable, ListsTheExportSizes)
{
    // edge is the cube's edge length. Row 0 is a prompt with edge 0.
    const std::vector<std::pair<std::string, int>> expected = {{"Select Size", 0}, {"16 cubed", 16},
                                                               {"17 cubed", 17},   {"32 cubed", 32},
                                                               {"33 cubed", 33},   {"64 cubed", 64}};
    std::vector<std::pair<std::string, int>> listed;
    for (const BrellixCore::LutSize& size : LutSizeTable) listed.emplace_back(size.name, size.edge);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(LutSizeTable[BrellixCore::default_lut_size].edge, 0);  // the default exports nothing
}

TEST(CatalogueTables, RowsOutsideATableAreRejected)
{
    // Each index equals its table's size, which is the first row past the end.
    EXPECT_THROW((void)FilmStockTable[19], std::out_of_range);
    EXPECT_THROW((void)FilmSizeTable[8], std::out_of_range);
    EXPECT_THROW((void)LutSizeTable[6], std::out_of_range);
    const int negative_choice = -1;  // a choice value the host should never deliver
    // Cast to size_t, -1 becomes the largest value and must throw like any other row past the end.
    EXPECT_THROW((void)FilmStockTable[static_cast<std::size_t>(negative_choice)], std::out_of_range);
    EXPECT_EQ(FilmStockTable.size(), 19u);
}

// The grain weight points are passed by reference where a point vector is expected.
std::size_t count_points(const std::vector<math::vector2<float>>& points)
{
    return points.size();
}

TEST(GrainWeightPoints, AreTheFourControlPointsWithUnitWeightAtTheEnds)
{
    const std::vector<math::vector2<float>> expected = {
        {0.0f, 1.0f}, {0.188f, 0.78f}, {0.384f, 0.276f}, {1.0f, 1.0f}};
    EXPECT_EQ(BrellixCore::grain_weight_points.get(), expected);
    // This line compiles only if grain_weight_points converts to a const reference to a point
    // vector.
    EXPECT_EQ(count_points(BrellixCore::grain_weight_points), 4u);
    // The same address on each get() means one stored vector is shared, not a new one built per
    // call.
    EXPECT_EQ(&BrellixCore::grain_weight_points.get(), &BrellixCore::grain_weight_points.get());
}

}  // namespace
