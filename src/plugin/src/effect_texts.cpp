#include <plugin/effect_texts.h>

#include <paramtext/curve_ends.h>
#include <paramtext/param_text.h>

#include <cmath>
#include <vector>

namespace BrellixCore {

namespace {

constexpr double degrees_per_radian = 57.29577951308232;
constexpr double radians_per_degree = 0.017453292519943295;

constexpr int grain_digits = 3;
constexpr int wheel_digits = 4;
// Significant digits that write any double exactly: the search for the fewest ends here.
constexpr int exact_digits = 17;

// The text `write` makes with, for each of its N numbers, the fewest significant digits from
// `least` up for which `agree` finds that number's reading in agreement with its value.
template <std::size_t N, typename Write, typename Agree>
std::string fewest_digits_text(int least, Write write, Agree agree)
{
    std::array<int, N> digits{};
    digits.fill(least);
    for (;;) {
        const std::string text = write(digits);
        const std::array<bool, N> agreed = agree(text);
        bool more = false;
        for (std::size_t i = 0; i < N; ++i) {
            if (agreed[i] || digits[i] >= exact_digits) continue;
            ++digits[i];
            more = true;
        }
        if (!more) return text;
    }
}

std::string grain_text(std::span<const double, 5> zones, std::span<const int, 5> digits)
{
    std::string text;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (i > 0) text += '|';
        text += paramtext::significant_text(zones[i] / 100.0, digits[i]);
    }
    return text;
}

std::string wheels_text(std::span<const double, wheel_value_count> params,
                        std::span<const int, wheel_value_count> digits)
{
    std::string text;
    for (std::size_t w = 0; w < wheel_value_count / 3; ++w) {
        if (w > 0) text += '|';
        text += paramtext::significant_text(params[w * 3 + 0] / 100.0, digits[w * 3 + 0]) + ',';
        text += paramtext::significant_text(params[w * 3 + 1] * -radians_per_degree, digits[w * 3 + 1]) + ',';
        text += paramtext::significant_text((params[w * 3 + 2] / 100.0 + 0.5) * 2.0, digits[w * 3 + 2]);
    }
    return text;
}

}  // namespace

std::string grain_text_of_zones(std::span<const double, 5> zones)
{
    std::array<int, 5> digits{};
    digits.fill(grain_digits);
    return grain_text(zones, digits);
}

std::string grain_text_holding_zones(std::span<const double, 5> zones)
{
    return fewest_digits_text<5>(
        grain_digits, [&](const std::array<int, 5>& digits) { return grain_text(zones, digits); },
        [&](const std::string& text) {
            const std::array<double, 5> heights = paramtext::read_grain_text(text);
            std::array<bool, 5> agreed{};
            for (std::size_t i = 0; i < agreed.size(); ++i)
                agreed[i] = std::fabs(heights[i] - zones[i] / 100.0) <= grain_text_tolerance;
            return agreed;
        });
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
    std::array<int, wheel_value_count> digits{};
    digits.fill(wheel_digits);
    return wheels_text(params, digits);
}

std::string wheels_text_holding_params(std::span<const double, wheel_value_count> params)
{
    return fewest_digits_text<wheel_value_count>(
        wheel_digits,
        [&](const std::array<int, wheel_value_count>& digits) { return wheels_text(params, digits); },
        [&](const std::string& text) {
            const std::array<float, wheel_value_count> read =
                wheel_params_of_wheels(paramtext::read_wheels_text(text));
            std::array<bool, wheel_value_count> agreed{};
            for (std::size_t i = 0; i < agreed.size(); ++i)
                agreed[i] = std::fabs(params[i] - static_cast<double>(read[i])) <= wheel_tolerance;
            return agreed;
        });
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
