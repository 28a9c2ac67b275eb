// The chart's light encoded as a camera profile's footage comes back through what the effect's
// camera stage decodes it with: legal to full range, the pack's transfer curve, the camera-to-Rec.709
// matrix.
#include <framegen/test_chart.h>
#include <render/camera_matrices.h>
#include <resgen/resource_tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace BrellixCore::framegen {
namespace {

math::vector3<float> camera_stage_decode(const camerapack::pack& pack, math::vector3<float> code)
{
    auto linear = [&](float v) {
        if (pack.data_range() == colorscience::data_range::limited)
            v = static_cast<float>(colorscience::legal_to_full(v));
        return pack.to_linear()(v).y;
    };
    return to_rec709_matrix(pack) * math::vector3<float>{linear(code.x), linear(code.y), linear(code.z)};
}

TEST(CameraEncodingTest, EveryLogProfilesEncodedChartDecodesToTheChartsLight)
{
    cv::Mat chart = make_test_chart(64, 36);
    decode_display(chart, static_cast<std::int32_t>(transfer_function_id::srgb));  // its light
    int profiles = 0;
    for (const resgen::camera& c : resgen::camera_catalogue()) {
        if (!c.log) continue;
        ++profiles;
        const camerapack::pack pack = camerapack::loader().parse(resgen::camera_pack_file(c));
        cv::Mat encoded = chart.clone();
        camera_encoding(pack, c.transfer_function).encode(encoded);
        double worst = 0;
        bool codes_in_range = true;
        const math::matrix4<float> from_rec709 = from_rec709_matrix(pack);
        const colorscience::scalar_function encode =
            colorscience::from_linear_scalar_map.lookup(c.transfer_function);
        for (int y = 0; y < chart.rows; ++y) {
            for (int x = 0; x < chart.cols; ++x) {
                const cv::Vec4f linear = chart.at<cv::Vec4f>(y, x), code = encoded.at<cv::Vec4f>(y, x);
                for (int i = 0; i < 3; ++i) codes_in_range &= code[i] >= 0 && code[i] <= 1;
                EXPECT_EQ(code[3], linear[3]);
                const math::vector3<float> light =
                    from_rec709 * math::vector3<float>{linear[2], linear[1], linear[0]};
                if (std::max({encode(light.x), encode(light.y), encode(light.z)}) >= 1) {
                    // Light the camera cannot record: only the highlights, for a curve with little headroom.
                    EXPECT_GT(std::max({linear[0], linear[1], linear[2]}), 1) << c.name;
                    continue;
                }
                const math::vector3<float> back = camera_stage_decode(pack, {code[2], code[1], code[0]});
                const float expected[] = {linear[2], linear[1], linear[0]}, got[] = {back.x, back.y, back.z};
                for (int i = 0; i < 3; ++i) {
                    // 0.001 absolute up to 1, relative above: the stage's curve is a 256-point table.
                    const double allowed = 1e-3 * std::max(1.0, static_cast<double>(expected[i]));
                    worst = std::max(worst, std::abs(got[i] - expected[i]) / allowed);
                }
            }
        }
        EXPECT_LT(worst, 1) << c.name;
        EXPECT_TRUE(codes_in_range) << c.name;  // real footage: code values, however bright the light
    }
    EXPECT_GE(profiles, 2);
}

TEST(CameraEncodingTest, MidGreyLandsOnTheCurvesOwnCodeAndLegalRangeIsApplied)
{
    for (const resgen::camera& c : resgen::camera_catalogue()) {
        if (!c.log) continue;
        const camerapack::pack pack = camerapack::loader().parse(resgen::camera_pack_file(c));
        const float grey = camera_encoding(pack, c.transfer_function)({0.18f, 0.18f, 0.18f}).y;
        double code = colorscience::from_linear_scalar_map.lookup(c.transfer_function)(0.18);
        if (c.data_range == colorscience::data_range::limited) code = colorscience::full_to_legal(code);
        EXPECT_NEAR(grey, code, 1e-3) << c.name;  // the matrices keep white (Bradford to the camera's white)
    }
}

}  // namespace
}  // namespace BrellixCore::framegen
