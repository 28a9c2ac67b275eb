#include <colorscience/transfer_functions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace {

using colorscience::from_linear_scalar_map;
using colorscience::to_linear_scalar_map;

double encode(std::int32_t id, double linear)
{
    return from_linear_scalar_map.lookup(id)(linear);
}
double decode(std::int32_t id, double code)
{
    return to_linear_scalar_map.lookup(id)(code);
}

// ---- Registries ----------------------------------------------------------------------------

TEST(TransferFunctionRegistry, HoldsExactlyTheHostCurves)
{
    std::set<std::int32_t> expected;
    for (std::int32_t id = 1; id <= 13; ++id) expected.insert(id);
    for (std::int32_t id = 16; id <= 24; ++id) expected.insert(id);

    for (const auto* registry : {&to_linear_scalar_map, &from_linear_scalar_map}) {
        std::set<std::int32_t> ids;
        for (const auto& entry : *registry) {
            const auto id = static_cast<std::int32_t>(entry.id);
            EXPECT_NE(entry.function, nullptr) << id;
            EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        }
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(registry->size(), 22u);
    }
}

TEST(TransferFunctionRegistry, MissingIdGivesAnEmptyFunctionAndAddsNothing)
{
    for (std::int32_t id : {0, 14, 15, 25, 28, 37, 38, -1, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(to_linear_scalar_map.contains(id));
        EXPECT_FALSE(from_linear_scalar_map.contains(id));
        const colorscience::scalar_function decoding = to_linear_scalar_map.lookup(id);
        const colorscience::scalar_function encoding = from_linear_scalar_map.lookup(id);
        EXPECT_FALSE(decoding);
        EXPECT_THROW(decoding(0.5), std::bad_function_call);
        EXPECT_THROW(encoding(0.5), std::bad_function_call);
    }
    EXPECT_EQ(to_linear_scalar_map.size(), 22u);
    EXPECT_EQ(from_linear_scalar_map.size(), 22u);
}

TEST(TransferFunctionRegistry, LookupByEnumeratorMatchesLookupById)
{
    using BrellixCore::transfer_function_id;
    EXPECT_EQ(from_linear_scalar_map.lookup(transfer_function_id::slog3)(0.18), encode(2, 0.18));
    EXPECT_FALSE(from_linear_scalar_map.lookup(transfer_function_id::logc4));
}

TEST(TransferFunctionRegistry, VlogAndVlogLShareTheirFunctions)
{
    for (double x : {-0.01, 0.0, 0.005, 0.18, 1.0, 10.0}) EXPECT_EQ(encode(5, x), encode(6, x));
    for (double v : {0.1, 0.125, 0.181, 0.42, 0.9}) EXPECT_EQ(decode(5, v), decode(6, v));
}

// ---- Encodings and decodings at the stated values -------------------------------------------

struct stated_value {
    std::int32_t id;
    double linear;
    double code;
    double code_tolerance;    // half a unit of the last stated digit
    double linear_tolerance;  // that rounding carried through the decoding's slope
};

// E(0), E(0.18), E(1) and the HLG knee values, with the digits they are stated to.
const stated_value stated_values[] = {
    {2, 0.18, 0.41055718, 5e-9, 2e-8},
    {2, 0.18, 420.0 / 1023.0, 1e-15, 1e-15},
    {4, 0.18, 0.39100683, 5e-9, 2e-8},
    {5, 0.18, 0.42331145, 5e-9, 2e-8},
    {18, 0.18, 0.41358840, 5e-9, 2e-8},
    {19, 0.18, 0.41358840, 5e-9, 2e-8},
    {20, 0.18, 0.45731961, 5e-9, 2e-8},
    {1, 0.18, 0.32628654, 5e-9, 2e-8},
    {9, 0.18, 0.39825470, 5e-9, 2e-8},
    {10, 0.18, 0.34338937, 5e-9, 2e-8},
    {21, 0.18, 0.32973926, 5e-9, 2e-8},
    {11, 0.18, 0.38311572, 5e-9, 2e-8},
    {16, 0.18, 0.38311572, 5e-9, 2e-8},
    {23, 0.18, 0.38311572, 5e-9, 2e-8},
    {17, 1.0, 1.0, 1e-15, 1e-14},
    {13, 1.0, 1.0, 1e-15, 1e-14},
    {22, 1.0, 1.0, 1e-15, 1e-14},
    {24, 1.0, 0.5, 1e-15, 1e-14},
    // HLG at 12 is 1.0 to five decimals; the decoding's slope there is about 67.
    {24, 12.0, 1.0, 5e-6, 4e-4},
    {1, 0.0, 0.0882512915, 5e-11, 1e-10},
    {3, 0.0, 0.0915514877, 5e-11, 1e-10},
    {20, 0.0, 0.0928641251, 5e-11, 1e-10},
    {20, 0.0, 95.0 / 1023.0, 1e-15, 1e-15},
    {20, 1.0, 685.0 / 1023.0, 1e-15, 1e-14},
    {19, 0.0, -0.3584474886, 5e-11, 1e-10},
    {11, 0.0, 0.0729166667, 5e-11, 1e-10},
    {16, 0.0, 0.0729166667, 5e-11, 1e-10},
    {23, 0.0, 0.0729166667, 5e-11, 1e-10},
    {17, 0.0, 0.0, 0.0, 0.0},
    {13, 0.0, 0.0, 0.0, 0.0},
    {6, 0.18, 0.42331145, 5e-9, 2e-8},
    // Where a curve's constants give the code value directly: the offsets of the linear segments,
    // the black of the logarithmic ones and N-Log's 619 at linear 1.
    {3, -0.01, 0.0, 0.0, 1e-17},
    {4, 0.0, 0.092809, 1e-16, 1e-16},
    {5, 0.0, 0.125, 0.0, 0.0},
    {7, 0.0, 0.092864, 0.0, 0.0},
    {8, 0.0, 0.0929, 0.0, 0.0},
    {12, 1.0, 619.0 / 1023.0, 1e-16, 1e-15},
    {18, 0.0, 0.0729055341958355, 0.0, 0.0},
    {22, 0.0, 0.0, 0.0, 0.0},
    {24, 0.0, 0.0, 0.0, 0.0},
};

TEST(TransferFunctions, EncodeAndDecodeAtStatedValues)
{
    for (const stated_value& c : stated_values) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " at linear " + std::to_string(c.linear));
        EXPECT_NEAR(encode(c.id, c.linear), c.code, c.code_tolerance);
        EXPECT_NEAR(decode(c.id, c.code), c.linear, c.linear_tolerance);
    }
}

TEST(TransferFunctions, AcesccDecodingSaturatesAtHalfFloatMaximum)
{
    const double saturation = (std::log2(65504.0) + 9.72) / 17.52;
    EXPECT_EQ(decode(19, saturation), 65504.0);
    EXPECT_EQ(decode(19, 2.0), 65504.0);
    EXPECT_LT(decode(19, saturation - 1e-9), 65504.0);
    // Negative linear values all encode to the floor code.
    EXPECT_DOUBLE_EQ(encode(19, -5.0), -0.3584474885844749);
}

TEST(TransferFunctions, AcescctDecodingHasNoUpperLimit)
{
    EXPECT_GT(decode(18, 1.6), 65504.0);
}

// ---- Round trips ----------------------------------------------------------------------------

// E(D(v)) over the code range the render pipeline uses, [E(0), E(0) + 1], per id, with two
// measured tolerances: "smooth" over 10,001 samples that keep 1e-5 away from every segment switch,
// "seam" over 2,001 points within 1e-5 of each switch and the switch codes themselves. Worst
// errors measured, and why they are what they are:
//  - 1e-15 (measured at most 6e-16): the two functions invert each other, only double rounding
//    remains;
//  - clog2, clog3 1e-8 (measured 2.8e-9, 4.2e-9): the encodings divide by the float 0.9, the
//    decodings multiply by the double 0.9;
//  - dlog 1e-7 smooth (measured 1.0e-7, its rounded decoding constants) and 3e-6 at the seam
//    (measured 2.0e-6): the decoding keeps its linear segment up to v = 0.14 while the encoding
//    leaves it at x = 0.0078 (v = 0.139895), and the two segments are 2e-6 apart there;
//  - nlog 2e-4 (measured 1.33e-4 near v = 452/1023) and rec709 3e-4 (measured 2.5e-4 near
//    v = 0.081): their published segments do not meet, over a window 2e-4 wide;
//  - seams only: logc3 3e-7 (measured 2.5e-7 in the 1.5e-7 wide window below v = 0.149658),
//    srgb 5e-8 (measured 3.0e-8 just below v = 0.04045), hlg_2100 1e-9 (measured 4.7e-10 just
//    above v = 0.5) and flog 2e-4 (measured 1.0e-4 at v = 0.100537775223865 alone, where the
//    decoding gives x one ulp below the encoding's switch 0.00089, and the encoding's linear
//    segment there lies 1e-4 above its logarithmic one).
struct round_trip_case {
    std::int32_t id;
    double smooth_tolerance;
    double seam_tolerance;
};

const round_trip_case round_trips[] = {
    {1, 1e-15, 1e-15},  {2, 1e-15, 1e-15},  {3, 1e-15, 1e-15},  {4, 1e-15, 3e-7},   {5, 1e-15, 1e-15},
    {6, 1e-15, 1e-15},  {7, 1e-15, 2e-4},   {8, 1e-7, 3e-6},    {9, 1e-8, 1e-8},    {10, 1e-8, 1e-8},
    {11, 1e-15, 1e-15}, {12, 2e-4, 2e-4},   {13, 1e-15, 5e-8},  {16, 1e-15, 1e-15}, {17, 3e-4, 3e-4},
    {18, 1e-15, 1e-15}, {19, 1e-15, 1e-15}, {20, 1e-15, 1e-15}, {21, 1e-15, 1e-15}, {22, 1e-15, 1e-15},
    {23, 1e-15, 1e-15}, {24, 1e-15, 1e-9},
};

// The code values where a decoding or an encoding switches segment, of every curve.
const double segment_switches[] = {
    0.16736099187966763,  // slog3
    0.0,                  // ipp2
    0.149658,
    5.367655 * 0.010591 + 0.092809,  // logc3
    0.181,                           // vlog
    0.100537775223865,
    8.735631 * 0.00089 + 0.092864,  // flog
    0.14,
    6.025 * 0.0078 + 0.0929,                   // dlog
    colorscience::full_to_legal(0.035388128),  // clog2
    colorscience::full_to_legal(0.04076162),
    colorscience::full_to_legal(0.105357102),        // clog3
    colorscience::legal_to_full(0.143510262521653),  // Blackmagic Film v4, id 11
    colorscience::legal_to_full(0.145484191694285),  // id 16
    colorscience::legal_to_full(0.144978841437307),  // id 23
    452.0 / 1023.0,                                  // nlog
    0.04045,
    12.92 * 0.0031308,    // srgb
    0.081,                // rec709
    0.155251141552511,    // acescct
    -0.3013698630136986,  // acescc
    0.5,                  // hlg_2100
};

struct round_trip_errors {
    double smooth = 0.0;
    double seam = 0.0;
};

round_trip_errors worst_round_trip_errors(std::int32_t id)
{
    const auto encoding = from_linear_scalar_map.lookup(id);
    const auto decoding = to_linear_scalar_map.lookup(id);
    const double first = encoding(0.0);
    const auto error = [&](double v) {
        return std::fabs(encoding(decoding(v)) - v);
    };
    const auto in_range = [&](double v) {
        return v >= first && v <= first + 1.0;
    };
    const auto near_switch = [](double v) {
        return std::any_of(std::begin(segment_switches), std::end(segment_switches),
                           [v](double s) { return std::fabs(v - s) <= 1e-5; });
    };

    round_trip_errors worst;
    constexpr int samples = 10000;
    for (int i = 0; i <= samples; ++i) {
        const double v = first + static_cast<double>(i) / samples;
        if (!near_switch(v)) worst.smooth = std::max(worst.smooth, error(v));
    }
    for (double at : segment_switches) {
        for (int k = -1000; k <= 1000; ++k) {
            const double v = at + k * 1e-8;
            if (in_range(v)) worst.seam = std::max(worst.seam, error(v));
        }
        for (double v : {std::nextafter(at, -1.0), at, std::nextafter(at, 2.0)}) {
            if (in_range(v)) worst.seam = std::max(worst.seam, error(v));
        }
    }
    return worst;
}

TEST(TransferFunctions, RoundTripsOverTheRenderedCodeRange)
{
    ASSERT_EQ(std::size(round_trips), from_linear_scalar_map.size());
    for (const round_trip_case& c : round_trips) {
        const round_trip_errors worst = worst_round_trip_errors(c.id);
        EXPECT_LE(worst.smooth, c.smooth_tolerance) << "id " << c.id;
        EXPECT_LE(worst.seam, c.seam_tolerance) << "id " << c.id;
    }
}

// ---- Segment joins and domains -----------------------------------------------------------------

TEST(TransferFunctions, CanonLog2IsContinuousAndIncreasingThroughZero)
{
    const double at_zero = encode(9, 0.0);
    EXPECT_DOUBLE_EQ(at_zero, colorscience::full_to_legal(0.035388128));
    EXPECT_LT(encode(9, -1e-9), at_zero);
    EXPECT_GT(encode(9, 1e-9), at_zero);
    EXPECT_NEAR(encode(9, -1e-12), at_zero, 1e-10);
    EXPECT_NEAR(encode(9, 1e-12), at_zero, 1e-10);
}

TEST(TransferFunctions, CanonLog3SwitchesSegmentsAtItsStatedBounds)
{
    const double reflectance = static_cast<double>(0.9f);
    const auto linear_segment = [](double t) {
        return colorscience::full_to_legal(2.3069815 * t + 0.073059361);
    };
    for (double t_switch : {-0.0139999986, 0.0140000014}) {
        SCOPED_TRACE(t_switch);
        const double x = t_switch * reflectance;
        // Inside the bounds the linear segment holds exactly; just outside it does not.
        EXPECT_DOUBLE_EQ(encode(10, x * 0.999), linear_segment(x * 0.999 / reflectance));
        EXPECT_NE(encode(10, x * 1.001), linear_segment(x * 1.001 / reflectance));
        // The segments meet to about 1e-10, and the curve keeps increasing across the switch.
        EXPECT_NEAR(encode(10, x * (1.0 - 1e-12)), encode(10, x * (1.0 + 1e-12)), 1e-9);
        EXPECT_LT(encode(10, x - 1e-6), encode(10, x + 1e-6));
    }
}

TEST(TransferFunctions, NlogEncodesBlackBelowItsCubeRootDomain)
{
    EXPECT_EQ(encode(12, -0.01), 0.0);
    EXPECT_EQ(encode(12, -1.0), 0.0);
    EXPECT_GT(encode(12, -0.0074), 0.0);
}

TEST(TransferFunctions, OutsideTheDomainTheLibraryResultsPassThrough)
{
    EXPECT_TRUE(std::isnan(encode(1, -0.06)));   // S-Log2 below -0.037584 * 219/155
    EXPECT_TRUE(std::isnan(encode(21, -0.1)));   // Canon Log below -1/10.1596
    EXPECT_TRUE(std::isnan(encode(20, -0.02)));  // Cineon below -b/(1 - b)
    EXPECT_TRUE(std::isnan(encode(24, -1.0)));   // HLG below 0
}

TEST(DataRange, LegalRangeMapsBlackAndWhiteWithoutClamping)
{
    EXPECT_EQ(static_cast<int>(colorscience::data_range::limited), 0);
    EXPECT_EQ(static_cast<int>(colorscience::data_range::full), 1);
    EXPECT_DOUBLE_EQ(colorscience::full_to_legal(0.0), 64.0 / 1023.0);
    EXPECT_DOUBLE_EQ(colorscience::full_to_legal(1.0), 940.0 / 1023.0);
    EXPECT_DOUBLE_EQ(colorscience::legal_to_full(64.0 / 1023.0), 0.0);
    EXPECT_DOUBLE_EQ(colorscience::legal_to_full(940.0 / 1023.0), 1.0);
    EXPECT_DOUBLE_EQ(colorscience::full_to_legal(2.0), 2.0 * 876.0 / 1023.0 + 64.0 / 1023.0);
    EXPECT_DOUBLE_EQ(colorscience::legal_to_full(0.0), -64.0 / 876.0);
}

}  // namespace
