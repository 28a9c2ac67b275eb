#include <colorscience/white_balance.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <colorscience/gamut_tables.h>
#include <colorscience/white_balance_tables.h>

namespace {

using colorscience::cct_from_xy;
using colorscience::segments_intersect;
using colorscience::white_balance_model;
using point = math::vector2<float>;

constexpr std::int32_t rec709 = 12;

white_balance_model model(std::int32_t gamut, float temperature, float tint)
{
    white_balance_model m(gamut);
    m.set_temperature(temperature);
    m.set_tint(tint);
    return m;
}

point chromaticity(const math::vector3<float>& xyz)
{
    const float sum = xyz.x + xyz.y + xyz.z;
    return {xyz.x / sum, xyz.y / sum};
}

// Which side of the line a-b the point p lies on (positive: left).
float side(const point& a, const point& b, const point& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// ---- Tables ---------------------------------------------------------------------------------

TEST(WhiteBalanceTables, RobertsonIsothermsAndSpectralLocus)
{
    const auto& isotherms = BrellixCore::robertson_isotherms;
    EXPECT_EQ(isotherms.front().mired, 0.0);
    EXPECT_EQ(isotherms.front().t, -0.24341);
    EXPECT_EQ(isotherms[19].mired, 325.0);
    EXPECT_EQ(isotherms[19].u, 0.24792);
    EXPECT_EQ(isotherms.back().mired, 600.0);
    EXPECT_EQ(isotherms.back().t, -116.45);
    for (std::size_t i = 1; i < isotherms.size(); ++i) {
        EXPECT_EQ(isotherms[i].mired - isotherms[i - 1].mired, i <= 10 ? 10.0 : 25.0) << i;
    }
    const auto& locus = BrellixCore::spectral_locus;
    EXPECT_EQ(locus.front(), (point{0.17556f, 0.00529f}));  // 360 nm
    EXPECT_EQ(locus[36], (point{0.22962f, 0.75433f}));      // 540 nm
    EXPECT_EQ(locus.back(), (point{0.73469f, 0.26531f}));   // 700 nm
}

// ---- Correlated colour temperature ----------------------------------------------------------

TEST(CctFromXy, KnownWhites)
{
    struct known_white {
        point xy;
        float cct;
        float tint;
    };
    // Stated to 0.1 K and to two decimals of tint.
    const known_white whites[] = {
        {{0.3127f, 0.3290f}, 6503.7f, 9.77f},
        {{0.32168f, 0.33767f}, 5999.0f, 9.99f},
        {{0.3457f, 0.3585f}, 5000.7f, 9.56f},
    };
    for (const known_white& w : whites) {
        SCOPED_TRACE(w.cct);
        const auto [cct, tint] = cct_from_xy(w.xy);
        EXPECT_NEAR(cct, w.cct, 0.05f);
        EXPECT_NEAR(tint, w.tint, 0.005f);
    }
}

TEST(CctFromXy, BeyondTheTableEndsTheEndLinesHold)
{
    EXPECT_NEAR(cct_from_xy({0.6f, 0.38f}).first, 1e6f / 600.0f, 0.01f);
    EXPECT_EQ(cct_from_xy({0.2f, 0.2f}).first, 100000.0f);
}

// ---- Segments -------------------------------------------------------------------------------

TEST(SegmentsIntersect, Cases)
{
    struct segment_case {
        const char* name;
        point p1, q1, p2, q2;
        bool meet;
    };
    const segment_case cases[] = {
        {"crossing", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true},
        {"disjoint parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {"collinear disjoint", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
        {"touching at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {"end point on the other's interior", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {"lines cross outside both segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
    };
    for (const segment_case& c : cases) {
        EXPECT_EQ(segments_intersect(c.p1, c.q1, c.p2, c.q2), c.meet) << c.name;
        EXPECT_EQ(segments_intersect(c.p2, c.q2, c.p1, c.q1), c.meet) << c.name << ", swapped";
    }
}

// ---- The model ------------------------------------------------------------------------------

TEST(WhiteBalanceModel, StartsFromTheGamutWhiteWithoutOffsets)
{
    const white_balance_model m(rec709);
    EXPECT_EQ(m.gamut(), rec709);
    EXPECT_EQ(m.white(), BrellixCore::gamut_ciexyz.at(rec709).row_sums());
    EXPECT_EQ(m.temperature(), 0.0f);
    EXPECT_EQ(m.tint(), 0.0f);
}

// Without offsets the target comes back to the white's chromaticity to within 3e-7 (measured up
// to 2.7e-7, for the DCI white): the CCT is rounded to float before it becomes a mired value
// again, and the chromaticities are floats. The matrix is then the identity to within 3e-6
// (measured up to 2.4e-6), the stored Bradford inverse being rounded to seven decimals.
TEST(WhiteBalanceModel, WithoutOffsetsEveryGamutAdaptsToTheIdentity)
{
    for (const auto& [gamut, to_xyz] : BrellixCore::gamut_ciexyz) {
        SCOPED_TRACE(gamut);
        const white_balance_model m(gamut);
        const point source = chromaticity(m.white());
        const point target = m.target_chromaticity();
        EXPECT_NEAR(target.x, source.x, 3e-7f);
        EXPECT_NEAR(target.y, source.y, 3e-7f);
        const math::matrix4<float> a = m.adaptation_matrix();
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(a(r, c), r == c ? 1.0f : 0.0f, 3e-6f) << r << ", " << c;
            }
        }
    }
}

TEST(WhiteBalanceModel, AdaptationMapsTheTargetOntoTheWhite)
{
    const white_balance_model m = model(rec709, -2500.0f, 40.0f);
    const point target = m.target_chromaticity();
    const math::vector3<float> target_xyz{target.x / target.y, 1.0f, (1.0f - target.x - target.y) / target.y};
    const math::vector3<float> adapted = m.adaptation_matrix() * target_xyz;
    // The stored Bradford inverse is rounded to seven decimals.
    EXPECT_NEAR(adapted.x, m.white().x, 2e-6f);
    EXPECT_NEAR(adapted.y, m.white().y, 2e-6f);
    EXPECT_NEAR(adapted.z, m.white().z, 2e-6f);
    const math::matrix4<float> a = m.adaptation_matrix();
    EXPECT_EQ(a(3, 3), 1.0f);
    EXPECT_EQ(a(0, 3), 0.0f);
    EXPECT_EQ(a(3, 0), 0.0f);
}

TEST(WhiteBalanceModel, ThousandKelvinWarmerOnTheD65White)
{
    const white_balance_model m = model(rec709, 1000.0f, 0.0f);
    const auto [white_cct, white_tint] = cct_from_xy(chromaticity(m.white()));
    const auto [target_cct, target_tint] = cct_from_xy(m.target_chromaticity());
    // The tables' D65 white (0.31271, 0.32902) is 6503.0 K; 7503.7 K is quoted for (0.3127, 0.3290).
    EXPECT_NEAR(white_cct, 6503.0f, 0.05f);
    EXPECT_NEAR(target_cct, white_cct + 1000.0f, 0.1f);
    EXPECT_NEAR(target_tint, white_tint, 0.01f);

    // Between the Rec. 709 matrices, a white pixel's red, green and blue gains.
    const math::matrix4<float> in_rec709 =
        BrellixCore::ciexyz_gamut.at(rec709) * m.adaptation_matrix() * BrellixCore::gamut_ciexyz.at(rec709);
    const math::vector3<float> gains = in_rec709 * math::vector3<float>{1.0f, 1.0f, 1.0f};
    EXPECT_NEAR(gains.x, 1.072f, 5e-4f);
    EXPECT_NEAR(gains.y, 0.993f, 5e-4f);
    EXPECT_NEAR(gains.z, 0.872f, 5e-4f);
}

// Tint targets are stated to four decimals; measured within one unit of the fourth decimal.
constexpr float four_decimals = 1e-4f;

TEST(WhiteBalanceModel, PositiveTintMovesTheTargetTowardsGreen)
{
    const point target = model(rec709, 0.0f, 100.0f).target_chromaticity();
    EXPECT_NEAR(target.x, 0.3038f, four_decimals);
    EXPECT_NEAR(target.y, 0.3933f, four_decimals);
}

TEST(WhiteBalanceModel, TargetsBeyondTheLocusAreHeldInsideTheCrossedEdge)
{
    const point source = chromaticity(white_balance_model(rec709).white());
    const point edge_start = BrellixCore::spectral_locus[36];  // 540 nm
    const point edge_end = BrellixCore::spectral_locus[37];    // 545 nm
    for (float tint : {400.0f, 550.0f, 700.0f}) {
        SCOPED_TRACE(tint);
        const point target = model(rec709, 0.0f, tint).target_chromaticity();
        EXPECT_NEAR(target.x, 0.2635f, four_decimals);
        EXPECT_NEAR(target.y, 0.6824f, four_decimals);

        // 0.05 inside the 540-545 nm edge, on the line from the white.
        const float a1 = target.y - source.y, b1 = source.x - target.x;
        const float a2 = edge_end.y - edge_start.y, b2 = edge_start.x - edge_end.x;
        const float c1 = a1 * source.x + b1 * source.y, c2 = a2 * edge_start.x + b2 * edge_start.y;
        const float det = a1 * b2 - a2 * b1;
        const point crossing{(b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det};
        EXPECT_NEAR(std::hypot(crossing.x - target.x, crossing.y - target.y), 0.05f, 1e-5f);
        EXPECT_GT(std::hypot(crossing.x - source.x, crossing.y - source.y),
                  std::hypot(target.x - source.x, target.y - source.y));
    }
}

TEST(WhiteBalanceModel, TargetsBeyondTheLineOfPurplesStay)
{
    const point target = model(rec709, 0.0f, -1000.0f).target_chromaticity();
    const point violet = BrellixCore::spectral_locus.front();
    const point red = BrellixCore::spectral_locus.back();
    const point source = chromaticity(white_balance_model(rec709).white());
    // The target lies on the far side of the line of purples from the white: not moved back.
    EXPECT_LT(side(violet, red, target) * side(violet, red, source), 0.0f);
}

TEST(WhiteBalanceModel, ExtremeTemperaturesExtrapolateTheIsotherms)
{
    // -5000 K on 6503 K is about 665 mired, beyond the last isotherm; 100000 K more is below 10.
    for (float offset : {-5000.0f, -4000.0f, 4000.0f, 100000.0f}) {
        SCOPED_TRACE(offset);
        const math::matrix4<float> a = model(rec709, offset, 0.0f).adaptation_matrix();
        for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(a.data()[i]));
    }
    // Warmer offsets put the target towards blue, cooler ones towards red.
    EXPECT_LT(model(rec709, 4000.0f, 0.0f).target_chromaticity().x, 0.3127f);
    EXPECT_GT(model(rec709, -4000.0f, 0.0f).target_chromaticity().x, 0.3127f);
}

TEST(WhiteBalanceModel, ZeroTargetTemperatureGivesNonFiniteElements)
{
    const white_balance_model neutral(rec709);
    const float white_cct = cct_from_xy(chromaticity(neutral.white())).first;
    const math::matrix4<float> a = model(rec709, -white_cct, 0.0f).adaptation_matrix();
    bool any_non_finite = false;
    for (std::size_t i = 0; i < 16; ++i) any_non_finite = any_non_finite || !std::isfinite(a.data()[i]);
    EXPECT_TRUE(any_non_finite);
}

TEST(WhiteBalanceModel, GamutsWithoutMatricesAreRejectedWithoutChangingTheTables)
{
    for (std::int32_t gamut : {0, 28, -1, 35}) {
        EXPECT_THROW(white_balance_model{gamut}, std::out_of_range) << gamut;
    }
    EXPECT_EQ(BrellixCore::gamut_ciexyz.size(), 33u);
}

}  // namespace
