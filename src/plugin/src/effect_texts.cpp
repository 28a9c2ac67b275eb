#include <plugin/effect_texts.h>

#include <paramtext/curve_ends.h>
#include <paramtext/param_text.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace BrellixCore {

namespace {

constexpr double degrees_per_radian = 57.29577951308232;
constexpr double radians_per_degree = 0.017453292519943295;

constexpr int grain_digits = 3;
constexpr int wheel_digits = 4;

// The text of a number a parameter text holds whose reading gives the parameter's value `param`
// again: `back` takes the number (of the reader's precision, Number) to the value the effect sets.
// The numbers of that precision next to `in_text_unit` (`param` in the text's unit) that `back`
// takes exactly to `param` are tried, and the shortest text among them is written (the first
// found, nearest, of a tie); with none (a value no text reaches, as a host may set a slider), the
// text of the number nearest `in_text_unit`.
template <typename Number, typename Back>
std::string exact_number_text(double param, double in_text_unit, Back back)
{
    const Number nearest = static_cast<Number>(in_text_unit);
    std::string best = paramtext::round_trip_text(nearest);
    bool exact = back(nearest) == param;
    // The number a typed text set a slider from lies within a few rounding steps of it.
    constexpr int neighbours = 8;
    Number below = nearest;
    Number above = nearest;
    for (int step = 0; step < neighbours; ++step) {
        below = std::nextafter(below, -std::numeric_limits<Number>::infinity());
        above = std::nextafter(above, std::numeric_limits<Number>::infinity());
        for (const Number candidate : {below, above}) {
            if (!std::isfinite(candidate) || back(candidate) != param) continue;
            std::string text = paramtext::round_trip_text(candidate);
            if (!exact || text.size() < best.size()) best = std::move(text);
            exact = true;
        }
    }
    return best;
}

// A wheels text's number for the wheel parameter `k` (0 amount, 1 angle, 2 level) of value
// `param`, and that parameter's value from the number read (as paramtext reads it, a float).
double wheel_number_of_param(std::size_t k, double param)
{
    switch (k % 3) {
    case 0: return param / 100.0;
    case 1: return param * -radians_per_degree;
    default: return (param / 100.0 + 0.5) * 2.0;
    }
}

float wheel_param_of_number(std::size_t k, float number)
{
    switch (k % 3) {
    case 0: return number * 100.0f;
    case 1: return static_cast<float>(static_cast<double>(-number) * degrees_per_radian);
    default: return (number * 0.5f - 0.5f) * 100.0f;
    }
}

// A grain or wheels text of its numbers, each written by `number_text(i)`.
template <typename NumberText>
std::string grain_text(NumberText number_text)
{
    std::string text;
    for (std::size_t i = 0; i < paramtext::grain_point_count; ++i) {
        if (i > 0) text += '|';
        text += number_text(i);
    }
    return text;
}

template <typename NumberText>
std::string wheels_text(NumberText number_text)
{
    std::string text;
    for (std::size_t i = 0; i < wheel_value_count; ++i) {
        if (i > 0) text += i % 3 == 0 ? '|' : ',';
        text += number_text(i);
    }
    return text;
}

}  // namespace

double grain_zone_of_height(double height)
{
    return height * 100.0;
}

std::string grain_text_of_zones(std::span<const double, 5> zones)
{
    return grain_text([&](std::size_t i) { return paramtext::significant_text(zones[i] / 100.0, grain_digits); });
}

std::string grain_text_holding_zones(std::span<const double, 5> zones)
{
    return grain_text([&](std::size_t i) {
        return exact_number_text<double>(zones[i], zones[i] / 100.0, grain_zone_of_height);
    });
}

std::array<float, wheel_value_count> wheel_params_of_wheels(
    std::span<const paramtext::WheelValues, paramtext::wheel_count> wheels)
{
    static_assert(paramtext::wheel_count * 3 == wheel_value_count);
    std::array<float, wheel_value_count> params{};
    for (std::size_t w = 0; w < wheels.size(); ++w) {
        params[w * 3 + 0] = wheel_param_of_number(0, wheels[w].amount);
        params[w * 3 + 1] = wheel_param_of_number(1, wheels[w].angle);
        params[w * 3 + 2] = wheel_param_of_number(2, wheels[w].level);
    }
    return params;
}

std::string wheels_text_of_params(std::span<const double, wheel_value_count> params)
{
    return wheels_text([&](std::size_t i) {
        return paramtext::significant_text(wheel_number_of_param(i, params[i]), wheel_digits);
    });
}

std::string wheels_text_holding_params(std::span<const double, wheel_value_count> params)
{
    return wheels_text([&](std::size_t i) {
        return exact_number_text<float>(params[i], wheel_number_of_param(i, params[i]), [i](float number) {
            return static_cast<double>(wheel_param_of_number(i, number));
        });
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
