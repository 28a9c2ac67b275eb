/*
 * Tests the math vector and matrix types and the colour-matrix helpers built on them. The tests
 * cover IEEE vector division and row-major storage. They check that a vector product uses only the
 * 3x3 block, product order, in-place squaring, the accuracy of the inverse and what it gives for
 * singular input. They also check the RGB-to-XYZ matrix built from chromaticities and Bradford
 * chromatic adaptation. The PrintTo overload lets GoogleTest print vector3 values in failure
 * messages.
 */
#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include <colorscience/color_matrix.h>
#include <math/matrix.h>
#include <math/vector.h>

namespace math {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in namespace math next
// to vector3.
template <typename T>
void PrintTo(const vector3<T>& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace math

namespace {

using math::matrix4;
using math::vector2;
using math::vector3;

// Checks all 16 elements against the identity within the given tolerance.
void expect_near_identity(const matrix4<float>& m, float tolerance)
{
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tolerance) << "element (" << r << ", " << c << ")";
        }
    }
}

// Exact checks: the colour helpers must leave row 3 and column 3 exactly as in the identity.
void expect_identity_row_and_column_3(const matrix4<float>& m)
{
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m(3, i), 0.0f);
        EXPECT_EQ(m(i, 3), 0.0f);
    }
    EXPECT_EQ(m(3, 3), 1.0f);
}

TEST(Vector3, DivisionFollowsIeeeAndLeavesOperandUnchanged)
{
    const vector3<float> v{2.0f, -4.0f, 0.0f};
    const vector3<float> half = v / 2.0f;
    EXPECT_EQ(half, (vector3<float>{1.0f, -2.0f, 0.0f}));
    EXPECT_EQ(v, (vector3<float>{2.0f, -4.0f, 0.0f}));

    // IEEE division by zero: 2/0 is +inf, -4/0 is -inf and 0/0 is NaN.
    const vector3<float> by_zero = v / 0.0f;
    EXPECT_EQ(by_zero.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(by_zero.y, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(by_zero.z));
}

TEST(Matrix4, StorageIsRowMajorAndAppliesToColumnVectors)
{
    const matrix4<float> m({1, 2, 3, 4,     //
                            5, 6, 7, 8,     //
                            9, 10, 11, 12,  //
                            13, 14, 15, 16});
    EXPECT_EQ(m(0, 1), 2.0f);
    EXPECT_EQ(m(1, 0), 5.0f);
    // data() is row-major, so element (2, 3) sits at index 4 * 2 + 3 = 11 and holds 12.
    EXPECT_EQ(m.data()[4 * 2 + 3], 12.0f);
    // Unit x picks out column 0 as (1, 5, 9); column 3 (4, 8, 12) is not added, so a vector3
    // product uses only the 3x3 block.
    EXPECT_EQ(m * (vector3<float>{1, 0, 0}), (vector3<float>{1, 5, 9}));  // column 0
    // Sums over columns 0 to 2 only: 1+2+3 = 6, 5+6+7 = 18, 9+10+11 = 30.
    EXPECT_EQ(m.row_sums(), (vector3<float>{6, 18, 30}));
}

TEST(Matrix4, ProductIsLeftTimesRightAndChainsApplyRightToLeft)
{
    // A scales x by 2, B swaps x and y: (A x B) v = A (B v).
    const auto a = matrix4<float>::from_3x3({2, 0, 0, 0, 1, 0, 0, 0, 1});
    const auto b = matrix4<float>::from_3x3({0, 1, 0, 1, 0, 0, 0, 0, 1});
    const vector3<float> v{3, 5, 7};
    EXPECT_EQ((a * b) * v, a * (b * v));
    // B v = (5, 3, 7), then A doubles x to give (10, 3, 7); in the other order A v = (6, 5, 7),
    // and swapping gives (5, 6, 7).
    EXPECT_EQ((a * b) * v, (vector3<float>{10, 3, 7}));
    EXPECT_EQ((b * a) * v, (vector3<float>{5, 6, 7}));

    matrix4<float> c = a;
    // *= multiplies on the right, so c becomes c * b.
    c *= b;
    EXPECT_EQ(c, a * b);
}

TEST(Matrix4, SquaringInPlaceFormsTheProductBeforeWriting)
{
    matrix4<float> m({1, 2, 0, 0,  //
                      3, 4, 0, 0,  //
                      0, 0, 1, 0,  //
                      0, 0, 0, 1});
    // The block [1 2; 3 4] squared is [7 10; 15 22]; writing results while still reading m would
    // give other values.
    m *= m;
    EXPECT_EQ(m, matrix4<float>({7, 10, 0, 0,   //
                                 15, 22, 0, 0,  //
                                 0, 0, 1, 0,    //
                                 0, 0, 0, 1}));
}

TEST(Matrix4, InverseOfWellConditionedMatrixGivesIdentity)
{
    const matrix4<float> m({4, 1, 0.5f, 0.25f,     //
                            -1, 3, 0.2f, 0,        //
                            0.3f, 0.1f, 2, -0.5f,  //
                            0, 0.7f, 0, 1.5f});
    // Both orders of the product must be the identity within 1e-6.
    expect_near_identity(m * m.inverse(), 1e-6f);
    expect_near_identity(m.inverse() * m, 1e-6f);
    EXPECT_EQ(matrix4<float>::identity().inverse(), matrix4<float>::identity());
}

TEST(Matrix4, InverseOfSingularMatrixIsNotFinite)
{
    // The reciprocal of the zero determinant is used unchanged: every element is inf or NaN.
    const matrix4<float> rank_deficient({1, 2, 3, 4,  //
                                         2, 4, 6, 8,  //
                                         0, 0, 1, 0,  //
                                         0, 0, 0, 1});
    // A default-constructed matrix and a rank-deficient one in which row 1 is twice row 0.
    const std::array<matrix4<float>, 2> singular_matrices = {matrix4<float>{}, rank_deficient};
    for (const matrix4<float>& singular : singular_matrices) {
        const matrix4<float> inverse = singular.inverse();
        for (float e : inverse.elements()) EXPECT_FALSE(std::isfinite(e));
    }
}

TEST(ColorMatrix, Rec709PrimariesGiveThePublishedMatrix)
{
    // Arguments are the red, green, blue and white chromaticities, in that order.
    const matrix4<float> m =
        colorscience::rgb_to_xyz_matrix({0.64f, 0.33f}, {0.30f, 0.60f}, {0.15f, 0.06f}, {0.3127f, 0.3290f});
    const float expected[3][3] = {
        {0.4124f, 0.3576f, 0.1805f}, {0.2126f, 0.7152f, 0.0722f}, {0.0193f, 0.1192f, 0.9505f}};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), expected[r][c], 5e-5f) << r << ", " << c;
    }
    expect_identity_row_and_column_3(m);

    const vector3<float> white = m.row_sums();
    // The white's XYZ follows from its chromaticity as x/y, 1, (1 - x - y)/y, so 0.3127 / 0.3290
    // is about 0.9505.
    EXPECT_NEAR(white.x, 0.3127f / 0.3290f, 1e-5f);
    EXPECT_NEAR(white.y, 1.0f, 1e-6f);
    EXPECT_NEAR(white.z, (1.0f - 0.3127f - 0.3290f) / 0.3290f, 1e-5f);

    const std::array<vector2<float>, 4> table_row = {
        {{0.64f, 0.33f}, {0.30f, 0.60f}, {0.15f, 0.06f}, {0.3127f, 0.3290f}}};
    // The overload taking one four-entry row, in the same order, must give exactly the same
    // matrix.
    EXPECT_EQ(colorscience::rgb_to_xyz_matrix(table_row), m);
}

TEST(ColorMatrix, BradfordOfEqualWhitesIsIdentity)
{
    const vector3<float> d65{0.95047f, 1.0f, 1.08883f};
    // Adapting a white to itself must give the identity.
    const matrix4<float> m = colorscience::bradford_adaptation(d65, d65);
    expect_near_identity(m, 1e-6f);
    expect_identity_row_and_column_3(m);
}

TEST(ColorMatrix, BradfordCarriesSourceWhiteToDestinationWhite)
{
    const vector3<float> d65{0.95047f, 1.0f, 1.08883f};
    const vector3<float> d50{0.96422f, 1.0f, 0.82521f};
    const matrix4<float> m = colorscience::bradford_adaptation(d65, d50);
    // Applying the matrix to the source white must give the destination white.
    const vector3<float> adapted = m * d65;
    // Exact up to the seven-decimal rounding of the stored inverse.
    EXPECT_NEAR(adapted.x, d50.x, 1e-5f);
    EXPECT_NEAR(adapted.y, d50.y, 1e-5f);
    EXPECT_NEAR(adapted.z, d50.z, 1e-5f);
    expect_identity_row_and_column_3(m);

    // The published D65 -> D50 Bradford matrix (first row), to four decimals.
    EXPECT_NEAR(m(0, 0), 1.0478f, 2e-4f);
    EXPECT_NEAR(m(0, 1), 0.0229f, 2e-4f);
    EXPECT_NEAR(m(0, 2), -0.0501f, 2e-4f);
}

TEST(ColorMatrix, StoredBradfordInverseMatchesTheComputedOne)
{
    // The stored inverse times the computed Bradford matrix must be the identity within 1e-6.
    expect_near_identity(colorscience::bradford_inverse_matrix() * colorscience::bradford_matrix(), 1e-6f);
}

}  // namespace
