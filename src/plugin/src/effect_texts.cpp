#include <plugin/effect_texts.h>

#include <paramtext/curve_ends.h>
#include <paramtext/param_text.h>

#include <stdexcept>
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

std::optional<double> grain_zone_of_text(const std::string& text, std::size_t i)
{
    const std::vector<std::string> pieces = paramtext::split(text, '|');
    if (pieces.size() != 5 || i >= pieces.size()) return std::nullopt;
    return paramtext::read_double(pieces[i]);
}

std::optional<std::array<float, wheel_value_count>> wheel_params_of_text(const std::string& text)
{
    const std::vector<std::string> groups = paramtext::split(text, '|');
    std::vector<std::vector<std::string>> pieces;
    for (const std::string& group : groups) {
        pieces.push_back(paramtext::split(group, ','));
        if (pieces.back().size() != 3) return std::nullopt;
    }
    if (groups.size() * 3 != wheel_value_count) return std::nullopt;
    std::array<float, wheel_value_count> params{};
    for (std::size_t w = 0; w < groups.size(); ++w) {
        const float amount = paramtext::read_float(pieces[w][0]);
        const float angle = paramtext::read_float(pieces[w][1]);
        const float level = paramtext::read_float(pieces[w][2]);
        params[w * 3 + 0] = amount * 100.0f;
        params[w * 3 + 1] = static_cast<float>(static_cast<double>(-angle) * degrees_per_radian);
        params[w * 3 + 2] = (level * 0.5f - 0.5f) * 100.0f;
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
    std::vector<math::vector2<float>> points;
    paramtext::curve_point_sequence sequence;
    for (const std::string& part : paramtext::split(text, '|')) {
        const std::vector<std::string> fields = paramtext::split(part, ',');
        if (fields.size() < 2) {
            throw std::invalid_argument("invalid stof argument");
        }
        const float y = paramtext::read_float(fields[1]);
        const float x = paramtext::read_float(fields[0]);
        points.push_back(sequence.next(x, y));
    }
    if (points.size() < 2) {
        points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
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
