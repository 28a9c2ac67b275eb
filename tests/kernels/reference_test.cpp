// The reference against the numbers the kernels are documented with, so that a fault in the
// reference cannot hide a fault in a kernel.
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ref = brellix_test::reference;

namespace {

// Builds a texture whose texel i holds i / (size - 1) in every channel, so it runs from 0 at the
// first texel to 1 at the last. A size of 1 gives 0 / 0.
ref::texture1d ramp(std::size_t size)
{
    ref::texture1d t;
    for (std::size_t i = 0; i < size; ++i) {
        const double v = static_cast<double>(i) / static_cast<double>(size - 1);
        t.texels.push_back({v, v, v, v});
    }
    return t;
}

TEST(KernelReference, LatticeMappingReadsTheEndTexelsAtZeroAndOne)
{
    ref::texture1d t;
    // Texel i holds i squared, so texel 7 holds 49. Filtering half-way between texels 3 and 4
    // gives the mean of 9 and 16, which is 12.5.
    for (int i = 0; i < 8; ++i) t.texels.push_back({static_cast<double>(i * i), 0, 0, 0});
    EXPECT_DOUBLE_EQ(t.sample(ref::lattice(0.0, 8)).x, 0.0);
    EXPECT_DOUBLE_EQ(t.sample(ref::lattice(1.0, 8)).x, 49.0);
    // Values outside [0, 1] clamp to the edge texels. For example, lattice(-0.5, 8) = -0.4375 +
    // 0.0625 = -0.375, which reads texel 0.
    EXPECT_DOUBLE_EQ(t.sample(ref::lattice(-0.5, 8)).x, 0.0);
    EXPECT_DOUBLE_EQ(t.sample(ref::lattice(7.0, 8)).x, 49.0);
    // Half-way between texels 3 and 4.
    EXPECT_DOUBLE_EQ(t.sample(ref::lattice(3.5 / 7.0, 8)).x, 12.5);
}

// Linear 0 and 1 land on code values 95 and 685 out of 1023. In cin_to_lin, an x of 0.05 lies
// below the 95 code and comes back as exactly 0, and an alpha of -1 comes back as 0.
TEST(KernelReference, CineonCodeValues)
{
    EXPECT_NEAR(ref::linear_to_cineon(0.0), 95.0 / 1023.0, 1e-12);
    EXPECT_NEAR(ref::linear_to_cineon(1.0), 685.0 / 1023.0, 1e-12);
    EXPECT_NEAR(ref::cineon_to_linear(95.0 / 1023.0), 0.0, 1e-12);
    const auto clamped = ref::cin_to_lin({0.05, 95.0 / 1023.0, 685.0 / 1023.0, -1});
    EXPECT_EQ(clamped.x, 0.0);
    EXPECT_NEAR(clamped.z, 1.0, 1e-12);
    EXPECT_EQ(clamped.w, 0.0);
}

// The result is the index of the upper knot of the chosen segment. For example, 0.5 gives 1, the
// inner knot 1.0 gives the segment to its right (2), a value below the first knot gives 1, and the
// last knot or 2.5 gives 3.
TEST(KernelReference, BinarySearchSelectsTheSegmentRightOfAnInnerKnot)
{
    const ref::point p[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(ref::binary_search_local(1.0, p), 2u);
    EXPECT_EQ(ref::binary_search_local(0.5, p), 1u);
    EXPECT_EQ(ref::binary_search_local(-4.0, p), 1u);
    EXPECT_EQ(ref::binary_search_local(3.0, p), 3u);
    EXPECT_EQ(ref::binary_search_local(2.5, p), 3u);
}

// The peak gets slope 0 because the secants on either side have opposite signs. At x = 0.25 (t =
// 0.5 in the first segment), half of 1 plus 0.125 × 0.5 × 3 gives 0.6875. The sampled loop checks
// that the curve never overshoots the peak.
TEST(KernelReference, ConstrainedCubicThroughAPeak)
{
    const ref::point p[] = {{0, 0}, {0.5, 1}, {1, 0}};
    EXPECT_DOUBLE_EQ(ref::evaluate_slope(0, p), 3.0);
    EXPECT_DOUBLE_EQ(ref::evaluate_slope(1, p), 0.0);
    EXPECT_DOUBLE_EQ(ref::evaluate_slope(2, p), -3.0);
    EXPECT_NEAR(ref::interpolate_constrained_cubic(0.25, p, true), 0.6875, 1e-12);
    EXPECT_NEAR(ref::interpolate_constrained_cubic(0.5, p, true), 1.0, 1e-12);
    for (double x = 0; x <= 1.0; x += 0.01)
        EXPECT_LE(ref::interpolate_constrained_cubic(x, p, true), 1.0 + 1e-12);
}

// Hue is a fraction of a turn (red 0, green 1/3, blue 2/3). The nearly grey input, whose green is
// off by 5e-7, must still give exactly zero hue and zero saturation.
TEST(KernelReference, HslOfPrimariesAndGrey)
{
    const auto red = ref::rgb_to_hsl({1, 0, 0, 1});
    EXPECT_DOUBLE_EQ(red.x, 0.0);
    EXPECT_DOUBLE_EQ(red.y, 1.0);
    EXPECT_DOUBLE_EQ(red.z, 0.5);
    EXPECT_NEAR(ref::rgb_to_hsl({0, 1, 0, 1}).x, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(ref::rgb_to_hsl({0, 0, 1, 1}).x, 2.0 / 3.0, 1e-12);
    const auto grey = ref::rgb_to_hsl({0.4, 0.4 + 5e-7, 0.4, 1});
    EXPECT_EQ(grey.x, 0.0);
    EXPECT_EQ(grey.y, 0.0);
    // Colours outside [0, 1] give a large finite saturation instead of a division by zero.
    const auto outside = ref::rgb_to_hsl({-0.5, 0.5, 0.0, 1});
    EXPECT_TRUE(std::isfinite(outside.y));
    EXPECT_GT(outside.y, 1e5);
    // A negative denominator keeps its sign: delta 0.3 over -0.1, and delta 0.4 over 2 - 2.2.
    EXPECT_NEAR(ref::rgb_to_hsl({-0.2, 0.1, -0.1, 1}).y, -3.0, 1e-12);
    EXPECT_NEAR(ref::rgb_to_hsl({1.3, 0.9, 1.2, 1}).y, -2.0, 1e-12);
}

// Angle 0 returns the input, grey stays grey at any angle, and luma and alpha are unchanged for
// every angle tried, including pi.
TEST(KernelReference, HueRotationKeepsGreyAndLuma)
{
    const ref::colour v{0.7, 0.2, 0.4, 0.3};
    const auto same = ref::rotate_hue(v, 0.0);
    EXPECT_NEAR(same.x, v.x, 1e-12);
    EXPECT_NEAR(same.y, v.y, 1e-12);
    EXPECT_NEAR(same.z, v.z, 1e-12);
    for (double angle : {0.3, 1.2, -2.0, std::numbers::pi}) {
        const auto grey = ref::rotate_hue({0.5, 0.5, 0.5, 1}, angle);
        EXPECT_NEAR(grey.x, 0.5, 1e-12);
        EXPECT_NEAR(grey.y, 0.5, 1e-12);
        EXPECT_NEAR(grey.z, 0.5, 1e-12);
        const auto turned = ref::rotate_hue(v, angle);
        EXPECT_NEAR(ref::luma(turned), ref::luma(v), 1e-12);
        EXPECT_EQ(turned.w, v.w);
    }
}

// The expected coefficients are given to six places. Here coefp = (a0 + a1) / (1 + b1 + b2) =
// 0.473067 / 0.666511, and coefn likewise uses a2 + a3. The four a values sum to 1 + b1 + b2, so
// coefp + coefn = 1.
TEST(KernelReference, GaussianCoefficientsKeepAConstantColumn)
{
    const auto c = ref::make_gaussian_coefficients(8192, 0.1);
    EXPECT_NEAR(c.b1, -0.367198, 1e-6);
    EXPECT_NEAR(c.b2, 0.033709, 1e-6);
    EXPECT_NEAR(c.a0, 0.419534, 1e-6);
    EXPECT_NEAR(c.a1, 0.053533, 1e-6);
    EXPECT_NEAR(c.a2, 0.207585, 1e-6);
    EXPECT_NEAR(c.a3, -0.014142, 1e-6);
    EXPECT_NEAR(c.coefp, 0.709767, 1e-6);
    EXPECT_NEAR(c.coefn, 0.290233, 1e-6);

    // A one-colour 3 by 9 image must pass through the whole blur unchanged to 1e-12 in red, green
    // and blue. Alpha is not compared.
    ref::image constant(3, 9);
    for (auto& p : constant.pixels) p = {0.25, 2.0, -1.0, 1.0};
    const auto blurred = ref::gaussian_blur(constant, ref::make_gaussian_coefficients(9, 0.3));
    for (const auto& p : blurred.pixels) {
        EXPECT_NEAR(p.x, 0.25, 1e-12);
        EXPECT_NEAR(p.y, 2.0, 1e-12);
        EXPECT_NEAR(p.z, -1.0, 1e-12);
    }
}

TEST(KernelReference, NeutralGradingIsTheIdentity)
{
    // Rows of ones, zeros and ones are the wheel setting expected to leave colours as they are.
    // The inputs include values outside [0, 1].
    const ref::matrix_rows neutral{{{1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}}};
    for (const ref::colour v : {ref::colour{0, 0, 0, 1}, ref::colour{0.2, 0.5, 0.9, 1},
                                ref::colour{1, 1, 1, 1}, ref::colour{1.3, -0.1, 0.4, 1}}) {
        for (const auto& out :
             {ref::apply_color_wheels(v, neutral), ref::apply_color_wheels_log(v, neutral),
              ref::apply_levels(v, 0, 0.5, 1), ref::apply_lift_gamma_gain(v, 0.05, 0.95, 0, 0, 0)}) {
            EXPECT_NEAR(out.x, v.x, 1e-12);
            EXPECT_NEAR(out.y, v.y, 1e-12);
            EXPECT_NEAR(out.z, v.z, 1e-12);
        }
        // The 16-texel ramp gives an identity curve, but only x and y are compared.
        const auto curved = ref::apply_yrgb_curve(v, 16, ramp(16));
        EXPECT_NEAR(curved.x, v.x, 1e-12);
        EXPECT_NEAR(curved.y, v.y, 1e-12);
    }
}

}  // namespace
