#include <plugin/effect_texts.h>

#include <paramtext/curve_ends.h>
#include <paramtext/param_text.h>

#include <vector>

namespace BrellixCore {

namespace {

constexpr double degrees_per_radian = 57.29577951308232;
constexpr double radians_per_degree = 0.017453292519943295;

}  // namespace

std::string grain_text_of_zones(std::span<const double, 5> zones)
{
    std::string text;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (i > 0) text += '|';
        text += paramtext::significant_text(zones[i] / 100.0, 3);
    }
    return text;
}

std::array<float, wheel_value_count> wheel_params_of_wheels(
    std::span<const paramtext::WheelValues, paramtext::wheel_count> wheels)
{
    static_assert(paramtext::wheel_count * 3 == wheel_value_count);
    std::array<float, wheel_value_count> params{};
    for (std::size_t w = 0; w < wheels.size(); ++w) {
        params[w * 3 + 0] = wheels[w].amount * 100.0f;
        params[w * 3 + 1] = static_cast<float>(static_cast<double>(-wheels[w].angle) * degrees_per_radian);
        params[w * 3 + 2] = (wheels[w].level * 0.5f - 0.5f) * 100.0f;
    }
    return params;
}

std::string wheels_text_of_params(std::span<const double, wheel_value_count> params)
{
    std::string text;
    for (std::size_t w = 0; w < wheel_value_count / 3; ++w) {
        if (w > 0) text += '|';
        text += paramtext::significant_text(params[w * 3 + 0] / 100.0, 4) + ',';
        text += paramtext::significant_text(params[w * 3 + 1] * -radians_per_degree, 4) + ',';
        text += paramtext::significant_text((params[w * 3 + 2] / 100.0 + 0.5) * 2.0, 4);
    }
    return text;
}

math::constrained_cubic_spline<float> parse_curve(std::string_view text)
{
    std::vector<math::vector2<double>> read;
    paramtext::read_curve_text(text, read);
    // The reader's points are the doubles of the floats it read: back to floats exactly.
    std::vector<math::vector2<float>> points;
    for (const math::vector2<double>& point : read)
        points.push_back({static_cast<float>(point.x), static_cast<float>(point.y)});
    const std::size_t n = points.size();
    using paramtext::curve_end_x;
    using paramtext::curve_start_x;
    const math::vector2<float> left{curve_start_x,
                                    paramtext::along_end_segment(points[0], points[1], curve_start_x)};
    const math::vector2<float> right{curve_end_x,
                                     paramtext::along_end_segment(points[n - 1], points[n - 2], curve_end_x)};
    points.insert(points.begin(), left);
    points.push_back(right);

    math::constrained_cubic_spline<float> curve;
    curve.set_points(points);
    curve.set_range(curve_start_x, curve_end_x);
    curve.normalized_input = false;
    return curve;
}

}  // namespace BrellixCore
