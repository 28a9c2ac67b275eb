/*
 * Tests the three id-keyed gamut tables (chromaticities, RGB-to-XYZ matrices and XYZ-to-RGB
 * matrices) and gamut_name. The tests check which ids exist and in what order, that lookups of
 * absent ids throw or return null without inserting, chosen matrices against published values, and
 * that each pair of matrices multiplies to the identity. They also check that gamuts with equal
 * chromaticities store identical values and that every white point is one of a fixed set.
 * ids_with_primaries supplies the expected key list that several tests walk.
 */
#include <colorscience/gamut_tables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrellixCore::ciexyz_gamut;
using BrellixCore::gamut_ciexyz;
using BrellixCore::gamut_primaries;

// Values stated to six decimals carry up to 5e-7 of rounding; the matrices are single precision
// and come out of a matrix inverse, which adds up to about 1e-7 (measured).
constexpr float six_decimals = 1e-6f;

// Yields 1 to 34 without 28, which is 33 ids in ascending order; the tables are compared against
// it element by element, so their iteration must also run in ascending key order.
std::vector<std::int32_t> ids_with_primaries()
{
    std::vector<std::int32_t> ids;
    for (std::int32_t id = 1; id <= 34; ++id) {
        if (id != 28) ids.push_back(id);
    }
    return ids;
}

// Checks only the upper-left 3x3 block, each element within six_decimals; row and column 3 are
// checked exactly in another test.
void expect_rows(const math::matrix4<float>& m, const std::array<std::array<float, 3>, 3>& rows)
{
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(m(r, c), rows[r][c], six_decimals) << "element " << r << ", " << c;
        }
    }
}

void expect_xyz(const math::vector3<float>& xyz, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(xyz.x, x, tolerance);
    EXPECT_NEAR(xyz.y, y, tolerance);
    EXPECT_NEAR(xyz.z, z, tolerance);
}

TEST(GamutTables, HoldIdsOneToThirtyFourExceptTwentyEight)
{
    const std::vector<std::int32_t> expected = ids_with_primaries();
    std::vector<std::int32_t> primaries_ids, to_xyz_ids, from_xyz_ids;
    // Collecting keys in iteration order makes the comparisons below check both which ids are
    // present and that they come out sorted.
    for (const auto& [id, value] : gamut_primaries) primaries_ids.push_back(id);
    for (const auto& [id, value] : gamut_ciexyz) to_xyz_ids.push_back(id);
    for (const auto& [id, value] : ciexyz_gamut) from_xyz_ids.push_back(id);
    EXPECT_EQ(primaries_ids, expected);
    EXPECT_EQ(to_xyz_ids, expected);
    EXPECT_EQ(from_xyz_ids, expected);
}

TEST(GamutTables, AbsentIdsFailWithoutInsertingAnything)
{
    // Covers zero, the gap at 28, negatives, the first id past the end and a far id.
    for (std::int32_t id : {0, 28, -1, -28, 35, 1000}) {
        SCOPED_TRACE(id);
        // contains, and find returning a pointer (null when absent), are the lookups that must
        // never add a key.
        EXPECT_FALSE(gamut_ciexyz.contains(id));
        EXPECT_EQ(ciexyz_gamut.find(id), nullptr);
        EXPECT_EQ(gamut_primaries.find(id), nullptr);
        try {
            (void)gamut_ciexyz.at(id);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            // The exact out_of_range text is part of what is checked for gamut_ciexyz; the other
            // two tables only have to throw the type.
            EXPECT_STREQ(e.what(), "invalid map<K, T> key");
        }
        EXPECT_THROW((void)ciexyz_gamut.at(id), std::out_of_range);
        EXPECT_THROW((void)gamut_primaries.at(id), std::out_of_range);
    }
    // The sizes are still 33 after every failed lookup above, which shows that no lookup inserted
    // a default entry.
    EXPECT_EQ(gamut_primaries.size(), 33u);
    EXPECT_EQ(gamut_ciexyz.size(), 33u);
    EXPECT_EQ(ciexyz_gamut.size(), 33u);
}

TEST(GamutTables, Rec709AndRec2020MatricesMatchTheirPublishedValues)
{
    expect_rows(gamut_ciexyz.at(12), {{{0.412387f, 0.357591f, 0.180451f},
                                       {0.212637f, 0.715183f, 0.072180f},
                                       {0.019331f, 0.119197f, 0.950373f}}});
    // The row sums of an RGB-to-XYZ matrix are the XYZ of RGB (1, 1, 1), so this checks the white
    // point with Y normalised to 1.
    expect_xyz(gamut_ciexyz.at(12).row_sums(), 0.950429f, 1.0f, 1.088900f, six_decimals);

    // For this gamut the stored element (2, 0) must round to exactly zero at six decimals.
    expect_rows(gamut_ciexyz.at(15), {{{0.636953f, 0.144619f, 0.168856f},
                                       {0.262698f, 0.678009f, 0.059293f},
                                       {0.0f, 0.028073f, 1.060827f}}});
}

TEST(GamutTables, AcesWhiteGamutsShareTheAcesWhite)
{
    // All four ids must produce the same white from their row sums.
    for (std::int32_t id : {13, 14, 16, 32}) {
        SCOPED_TRACE(id);
        expect_xyz(gamut_ciexyz.at(id).row_sums(), 0.952646f, 1.0f, 1.008825f, six_decimals);
    }
}

TEST(GamutTables, EveryMatrixPairIsAColourMatrixAndItsInverse)
{
    for (std::int32_t id : ids_with_primaries()) {
        SCOPED_TRACE(id);
        const math::matrix4<float>& to_xyz = gamut_ciexyz.at(id);
        const math::matrix4<float>& from_xyz = ciexyz_gamut.at(id);
        // Every RGB-to-XYZ matrix normalises white to Y = 1.
        EXPECT_NEAR(to_xyz.row_sums().y, 1.0f, 1e-6f);

        // The XYZ-to-RGB matrix is applied after the RGB-to-XYZ matrix, so the product must be the
        // 4x4 identity.
        const math::matrix4<float> product = from_xyz * to_xyz;
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                const float identity = r == c ? 1.0f : 0.0f;
                // Wide gamuts with primaries far outside the locus have elements up to about 3,
                // so the product carries a few float roundings of that size.
                EXPECT_NEAR(product(r, c), identity, 2e-6f) << r << ", " << c;
                // The 4x4 form embeds a 3x3 colour transform, so row 3 and column 3 must hold
                // exact identity values, not merely near ones.
                if (r == 3 || c == 3) {
                    EXPECT_EQ(to_xyz(r, c), identity);
                    EXPECT_EQ(from_xyz(r, c), identity);
                }
            }
        }
    }
}

TEST(GamutTables, GamutsWithEqualChromaticitiesHaveEqualMatrices)
{
    // Each member is compared with the group's first id using exact equality, so shared
    // chromaticities must yield bitwise-identical matrices.
    const std::vector<std::vector<std::int32_t>> groups = {{1, 2}, {7, 11, 15}, {13, 16}, {20, 33}};
    for (const auto& group : groups) {
        for (std::int32_t id : group) {
            SCOPED_TRACE(id);
            EXPECT_EQ(gamut_primaries.at(id), gamut_primaries.at(group.front()));
            EXPECT_EQ(gamut_ciexyz.at(id), gamut_ciexyz.at(group.front()));
            EXPECT_EQ(ciexyz_gamut.at(id), ciexyz_gamut.at(group.front()));
        }
    }
}

TEST(GamutTables, WhitePointsAreOneOfFive)
{
    // std::find compares with exact float equality, so every stored white must be one of these
    // five pairs exactly.
    const std::vector<math::vector2<float>> whites = {
        {0.31271f, 0.32902f}, {0.32168f, 0.33767f}, {0.314f, 0.351f}, {0.3217f, 0.3377f}, {0.3135f, 0.3305f}};
    for (const auto& [id, chromaticities] : gamut_primaries) {
        // Entry 3 of each chromaticity row is the white; entries 0 to 2 are the primaries, in the
        // order rgb_to_xyz_matrix takes them.
        const math::vector2<float> white = chromaticities[3];
        EXPECT_NE(std::find(whites.begin(), whites.end(), white), whites.end()) << id;
    }
    EXPECT_EQ(gamut_primaries.at(9)[3], (math::vector2<float>{0.3217f, 0.3377f}));
    EXPECT_EQ(gamut_primaries.at(18)[3], (math::vector2<float>{0.3135f, 0.3305f}));
    EXPECT_EQ(gamut_primaries.at(31)[3], (math::vector2<float>{0.314f, 0.351f}));
    // Pins the exact stored x of the first primary of id 4.
    EXPECT_EQ(gamut_primaries.at(4)[0].x, 0.729999f);
}

TEST(GamutNames, NameEveryIdAndCallOthersUnknown)
{
    EXPECT_EQ(BrellixCore::gamut_name(0), "Unknown Gamut");
    EXPECT_EQ(BrellixCore::gamut_name(12), "Rec709");
    // Casting the enum member shows that gamut_name and gamut_id agree on that id.
    EXPECT_EQ(BrellixCore::gamut_name(static_cast<std::int32_t>(BrellixCore::gamut_id::smpte_240m)),
              "SMPTE 240M");
    EXPECT_EQ(BrellixCore::gamut_name(34), "Apple Wide Gamut");
    std::set<std::string> names;
    // Names ids 0 to gamut_id_count - 1; 35 distinct strings are expected, so each of those ids,
    // including 0, has its own name.
    for (std::int32_t id = 0; id < BrellixCore::gamut_id_count; ++id) {
        names.insert(std::string(BrellixCore::gamut_name(id)));
    }
    EXPECT_EQ(names.size(), 35u);
    // The int32 extremes are included to show that any out-of-range id, however far off, returns
    // the fallback string below.
    for (const std::int32_t outside :
         {35, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(BrellixCore::gamut_name(outside), "Unknown Gamma") << outside;
    }
}

}  // namespace
