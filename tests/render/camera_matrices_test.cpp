// The colour matrices of camera-pack profiles: against a double-precision Bradford reference, the
// white-balance matrix's properties, unknown gamuts, cache names, and the loaders on the OpenCL
// device.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <colorscience/gamut_tables.h>
#include <render/camera_matrices.h>
#include <test_support/failure_text.h>

#include "loader_checks.h"
#include "render_fixture.h"

namespace BrellixCore {
namespace {

using matrix3 = std::array<std::array<double, 3>, 3>;

// Copies the upper-left 3x3 of a 4x4 float matrix into doubles, so the reference arithmetic below
// runs in double precision and only the values under test carry float rounding.
matrix3 upper_block(const math::matrix4<float>& m)
{
    matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = m(r, c);
    return out;
}

// Row-by-column product: out[r][c] is row r of a dotted with column c of b, so product(a, b)
// applied to a column vector applies b first, then a.
matrix3 product(const matrix3& a, const matrix3& b)
{
    matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
    return out;
}

// Inverse by the adjugate: the determinant is expanded along row 0, and each out[r][c] is the
// cofactor of m[c][r] divided by it; the matrix passed in must be invertible.
matrix3 inverse(const matrix3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices (i + 1) % 3 and (i + 2) % 3 give the signed cofactor with no
            // separate sign term; for r = c = 0 they pick rows and columns 1 and 2, so out[0][0] =
            // (m11*m22 - m12*m21) / det.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return out;
}

// The row sums are the XYZ of RGB (1, 1, 1), which is the white point of the gamut that the matrix
// describes.
std::array<double, 3> white_of(const matrix3& rgb_to_xyz)
{
    return {rgb_to_xyz[0][0] + rgb_to_xyz[0][1] + rgb_to_xyz[0][2],
            rgb_to_xyz[1][0] + rgb_to_xyz[1][1] + rgb_to_xyz[1][2],
            rgb_to_xyz[2][0] + rgb_to_xyz[2][1] + rgb_to_xyz[2][2]};
}

// Bradford^-1 x diag(cone(dst) / cone(src)) x Bradford, from the published cone matrix.
matrix3 bradford(const std::array<double, 3>& src, const std::array<double, 3>& dst)
{
    // Each row dotted with an XYZ colour gives one cone response.
    const matrix3 cone{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    matrix3 scale{};
    for (int i = 0; i < 3; ++i) {
        // s and d are cone response i of the source and destination whites, and their ratio fills
        // the diagonal scale.
        const double s = cone[i][0] * src[0] + cone[i][1] * src[1] + cone[i][2] * src[2];
        const double d = cone[i][0] * dst[0] + cone[i][1] * dst[1] + cone[i][2] * dst[2];
        scale[i][i] = d / s;
    }
    // Read right to left: XYZ goes into cone space, is scaled per cone, then goes back to XYZ; so
    // src white maps exactly onto dst white.
    return product(inverse(cone), product(scale, cone));
}

// Besides the 3x3 within tolerance, the fourth row and column must be exactly zero with a one in
// the corner, so a 4x4 product never mixes in the fourth component.
void expect_block_near(const math::matrix4<float>& actual, const matrix3& expected, double tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual(r, c), expected[r][c], tolerance) << r << "," << c;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(actual(3, k), 0.0f);
        EXPECT_EQ(actual(k, 3), 0.0f);
    }
    EXPECT_EQ(actual(3, 3), 1.0f);
}

// Gamut ids as keys of the gamut_ciexyz and ciexyz_gamut tables.
constexpr std::int32_t rec709_gamut = 12;
constexpr std::int32_t s_gamut3_cine = 3;

// A camera pack in a gamut of the tables.
camerapack::pack pack_in(std::int32_t gamut)
{
    // Both matrices come from the same tables the reference reads; at() throws std::out_of_range
    // for an id that is not a key.
    camerapack::pack pack(1);
    pack.set_gamut(gamut);
    pack.set_to_xyz(gamut_ciexyz.at(gamut));
    pack.set_from_xyz(ciexyz_gamut.at(gamut));
    return pack;
}

TEST(CameraMatrices, ToAndFromRec709FollowTheBradfordReference)
{
    for (const std::int32_t gamut : {s_gamut3_cine, 13 /* AP0, ACES white */, 20 /* DCI-P3, DCI white */}) {
        const camerapack::pack pack = pack_in(gamut);
        const matrix3 camera_to_xyz = upper_block(pack.to_xyz());
        const matrix3 rec709_to_xyz = upper_block(gamut_ciexyz.at(rec709_gamut));
        // adapt carries the camera white onto the Rec.709 white; back is the reverse pair and is
        // used for the from direction.
        const matrix3 adapt = bradford(white_of(camera_to_xyz), white_of(rec709_to_xyz));
        const matrix3 back = bradford(white_of(rec709_to_xyz), white_of(camera_to_xyz));

        const math::matrix4<float> to = to_rec709_matrix(pack);
        const math::matrix4<float> from = from_rec709_matrix(pack);
        // Expected to-matrix is XYZ-to-Rec.709 times adapt times camera-to-XYZ; 2e-5 allows for
        // the float storage of the matrices under test.
        expect_block_near(to, product(inverse(rec709_to_xyz), product(adapt, camera_to_xyz)), 2e-5);
        // The from direction uses the pack's own from_xyz matrix rather than inverting to_xyz, so
        // the product check below also tests that the two stored matrices agree.
        expect_block_near(from, product(upper_block(pack.from_xyz()), product(back, rec709_to_xyz)), 2e-5);
        // Inverse to each other, and camera white lands on Rec.709 white.
        expect_block_near(from * to, upper_block(math::matrix4<float>::identity()), 2e-5);
        // The row sums of to are the image of camera RGB (1, 1, 1), which must come out as Rec.709
        // white (1, 1, 1).
        const math::vector3<float> white = to.row_sums();
        EXPECT_NEAR(white.x, 1.0f, 2e-5f);
        EXPECT_NEAR(white.y, 1.0f, 2e-5f);
        EXPECT_NEAR(white.z, 1.0f, 2e-5f);
    }
    // A Rec.709 camera needs no conversion.
    expect_block_near(to_rec709_matrix(pack_in(rec709_gamut)), upper_block(math::matrix4<float>::identity()),
                      2e-6);
}

TEST(ChromaticAdaptation, WarmsWithPositiveTemperatureAndKeepsTheIdentityRowAndColumn)
{
    // Each gamut is checked with the same offsets, so the direction of each effect is tested
    // across gamuts rather than for a single one.
    for (const std::int32_t gamut : {s_gamut3_cine, rec709_gamut, 27}) {
        // No offsets: the white maps onto itself.
        const math::matrix4<float> neutral = chromatic_adaptation_matrix(gamut, 0.0f, 0.0f);
        // Checked only to 5e-3, far looser than the 2e-5 of the Bradford test.
        expect_block_near(neutral, upper_block(math::matrix4<float>::identity()), 5e-3);

        // With a second argument of +1500, red over blue in the mapped white must exceed 1.05;
        // with -1500 it must fall below 0.95.
        const math::vector3<float> warm = chromatic_adaptation_matrix(gamut, 1500.0f, 0.0f).row_sums();
        const math::vector3<float> cool = chromatic_adaptation_matrix(gamut, -1500.0f, 0.0f).row_sums();
        EXPECT_GT(warm.x / warm.z, 1.05f) << gamut;
        EXPECT_LT(cool.x / cool.z, 0.95f) << gamut;
        // A third argument of 50 must leave green below both red and blue in the mapped white.
        const math::vector3<float> magenta = chromatic_adaptation_matrix(gamut, 0.0f, 50.0f).row_sums();
        EXPECT_LT(magenta.y, std::min(magenta.x, magenta.z)) << gamut;
        // Even extreme offsets must keep the fourth row and column exactly those of the identity.
        const math::matrix4<float> strong = chromatic_adaptation_matrix(gamut, -4000.0f, -100.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(strong(3, k), 0.0f);
            EXPECT_EQ(strong(k, 3), 0.0f);
        }
        EXPECT_EQ(strong(3, 3), 1.0f);
    }
}

TEST(ChromaticAdaptation, UnknownGamutsFailAndLeaveTheTablesAlone)
{
    // Sizes taken first: if a failed look-up inserted into either table, for example through
    // operator[], the counts at the end would grow.
    const std::size_t to_xyz_entries = gamut_ciexyz.size();
    const std::size_t from_xyz_entries = ciexyz_gamut.size();
    // None of these ids is a key in the tables, while 3, 12, 27 and 34 used elsewhere are.
    for (const std::int32_t gamut : {0, 28, 35, -1, 1000}) {
        // The matrix builder and the cache-name builder must both throw std::runtime_error with
        // this same text naming the id.
        const std::string expected = "Unknown camera gamut " + std::to_string(gamut);
        EXPECT_EQ(
            test_support::failure_text<std::runtime_error>([&] { chromatic_adaptation_matrix(gamut, 0, 0); }),
            expected);
        EXPECT_EQ(test_support::failure_text<std::runtime_error>(
                      [&] { chromatic_adaptation_cache_name(555, gamut, 0, 0); }),
                  expected);
    }
    EXPECT_EQ(gamut_ciexyz.size(), to_xyz_entries);
    EXPECT_EQ(ciexyz_gamut.size(), from_xyz_entries);
}

TEST(CameraMatrices, CacheNames)
{
    // Only id is set, since the matrix cache names depend on nothing else of the profile besides
    // the device id.
    CameraProfile profile;
    profile.id = 17;
    const auto check = [&] {
        EXPECT_EQ(to_rec709_matrix_cache_name(555, profile), "GPU_ID_555_TO_REC709_MATRIX_17");
        EXPECT_EQ(from_rec709_matrix_cache_name(42, profile), "GPU_ID_42_FROM_REC709_MATRIX_17");
        // The chromatic name carries the gamut's display name and both offsets printed with six
        // decimals.
        EXPECT_EQ(chromatic_adaptation_cache_name(555, s_gamut3_cine, -1200.0f, 40.0f),
                  "GPU_ID_555_CHROMATIC_ADAPTATION_S-Gamut3Cine_-1200.000000_40.000000");
        // 0.1234561f prints as 0.123456, so offsets that differ past the sixth decimal share one
        // name.
        EXPECT_EQ(chromatic_adaptation_cache_name(555, 34, 0.1234561f, 0.0f),
                  "GPU_ID_555_CHROMATIC_ADAPTATION_Apple Wide Gamut_0.123456_0.000000");
    };
    check();
    // While this guard lives, the host locale uses a decimal comma; the second check proves the
    // names still print with a dot.
    render_testing::decimal_comma_locale host_locale;
    check();
}

class CameraMatrixLoaders : public render_testing::RenderTest {
protected:
    // Camera 2 of the generated tree: a log profile in S-Gamut3.Cine.
    const CameraProfile& log_profile() const { return manager.get_camera(2); }
};

TEST_F(CameraMatrixLoaders, UploadEachMatrixOnceAsFourRows)
{
    // The lock is held across all the loads and reads in this test.
    const LockedResources locked(manager);
    const camerapack::pack& pack = manager.camera_pack(log_profile()).value;
    // Each loader must build its entry once under the listed name; the trailing 2 is the id of
    // log_profile.
    auto& to = render_testing::expect_built_once(
        manager.float4_buffer_cache, "GPU_ID_555_TO_REC709_MATRIX_2", [&]() -> auto& {
            return load_to_rec709_matrix(locked, 555, queue(), pack, log_profile());
        });
    auto& from = render_testing::expect_built_once(
        manager.float4_buffer_cache, "GPU_ID_555_FROM_REC709_MATRIX_2", [&]() -> auto& {
            return load_from_rec709_matrix(locked, 555, queue(), pack, log_profile());
        });
    auto& balance = render_testing::expect_built_once(
        manager.float4_buffer_cache,
        "GPU_ID_555_CHROMATIC_ADAPTATION_S-Gamut3Cine_-1200.000000_40.000000", [&]() -> auto& {
            return load_chromatic_adaptation(locked, 555, queue(), pack.gamut(), -1200.0f, 40.0f);
        });

    // Each cache entry is paired with the matrix computed on the host, so the uploaded floats can
    // be compared exactly.
    const struct {
        CacheEntry<gpu::buffer>& entry;
        math::matrix4<float> matrix;
    } uploads[] = {{to, to_rec709_matrix(pack)},
                   {from, from_rec709_matrix(pack)},
                   {balance, chromatic_adaptation_matrix(pack.gamut(), -1200.0f, 40.0f)}};
    for (const auto& upload : uploads) {
        const auto& buffer = std::get<gpu::cl_buffer>(upload.entry.value);
        // 64 bytes hold four float4 rows of 4 floats of 4 bytes each; width 4 and height 1 count
        // those float4s.
        EXPECT_EQ(buffer.size, 64u);
        EXPECT_EQ(buffer.width, 4u);
        EXPECT_EQ(buffer.height, 1u);
        const auto rows = render_testing::read_float4s(upload.entry.value);
        ASSERT_EQ(rows.size(), 4u);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(rows[r][c], upload.matrix(r, c)) << r << "," << c;
        EXPECT_EQ(rows[3], (host_float4{0, 0, 0, 1}));
    }

    // Values that print alike share the entry; another device has its own.
    auto& printed_alike = load_chromatic_adaptation(locked, 555, queue(), pack.gamut(), 0.5f, 0.1234561f);
    EXPECT_EQ(&load_chromatic_adaptation(locked, 555, queue(), pack.gamut(), 0.5f, 0.1234564f),
              &printed_alike);
    // Device id 42 gives a different name prefix and so a separate entry.
    EXPECT_NE(&load_to_rec709_matrix(locked, 42, queue(), pack, log_profile()), &to);
}

TEST_F(CameraMatrixLoaders, AreDroppedAfterOneSecondIdle)
{
    {
        const LockedResources locked(manager);
        // The inner scope drops the lock before the purge helper runs, and nothing holds the entry
        // as a user.
        load_chromatic_adaptation(locked, 555, queue(), s_gamut3_cine, 100.0f, 0.0f);
    }
    render_testing::expect_purged_after_idle(
        manager, clock, 555, manager.float4_buffer_cache,
        "GPU_ID_555_CHROMATIC_ADAPTATION_S-Gamut3Cine_100.000000_0.000000");
}

TEST_F(CameraMatrixLoaders, AnUnknownGamutInsertsNothing)
{
    const LockedResources locked(manager);
    // Each load throws before any insertion, so the cache is still empty after all three.
    for (const std::int32_t gamut : {0, 28, 35})
        EXPECT_THROW(load_chromatic_adaptation(locked, 555, queue(), gamut, 100.0f, 0.0f),
                     std::runtime_error);
    EXPECT_TRUE(manager.float4_buffer_cache.empty());
}

TEST_F(CameraMatrixLoaders, CudaFormsEndInTheRuntimeError)
{
    const LockedResources locked(manager);
    // A CUDA queue with a null handle; each loader given it must throw and leave the cache as it
    // was.
    const gpu::cu_command_queue stream(nullptr);
    const camerapack::pack& pack = manager.camera_pack(log_profile()).value;
    render_testing::expect_cuda_form_fails_cleanly(
        manager.float4_buffer_cache, [&] { load_to_rec709_matrix(locked, 0, stream, pack, log_profile()); });
    render_testing::expect_cuda_form_fails_cleanly(manager.float4_buffer_cache, [&] {
        load_from_rec709_matrix(locked, 0, stream, pack, log_profile());
    });
    render_testing::expect_cuda_form_fails_cleanly(
        manager.float4_buffer_cache, [&] { load_chromatic_adaptation(locked, 0, stream, 3, 10.0f, 0.0f); });
}

}  // namespace
}  // namespace BrellixCore
