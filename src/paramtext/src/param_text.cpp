#include <paramtext/param_text.h>

#include <platform/c_locale_numbers.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace BrellixCore::paramtext {

namespace {

// Reads like std::stof / std::stod in the C locale (a host's decimal comma changes nothing), but
// with this system's exception texts (not the library's wording) and refusing "nan" and "inf",
// which no writer of these texts produces.
template <typename T>
T read_number(std::string_view piece, const char* invalid_text, const char* range_text)
{
    const std::string text(piece);  // the reader needs a terminated string
    const char* begin = text.c_str();
    char* end = nullptr;
    const int saved_errno = errno;
    errno = 0;
    T value;
    if constexpr (std::is_same_v<T, float>) {
        value = platform::c_strtof(begin, &end);
    } else {
        value = platform::c_strtod(begin, &end);
    }
    const bool out_of_range = errno == ERANGE;
    errno = saved_errno;
    if (end == begin || std::isnan(value) || (std::isinf(value) && !out_of_range)) {
        throw std::invalid_argument(invalid_text);
    }
    if (out_of_range) {
        throw std::out_of_range(range_text);
    }
    return value;
}

// Thousandths of `t` (the value times 1000 in its own precision), truncated towards zero. A value
// read from a text of three decimals lies within a few units in the last place of the intended
// thousandth, on either side; the nudge away from zero (eight units of a float's last place)
// lets such a value keep its thousandth instead of dropping to the one below.
template <typename T>
std::int32_t thousandths(T t)
{
    if (!std::isfinite(t)) {
        return 0;
    }
    const double nudged =
        static_cast<double>(t) + std::copysign(std::fabs(static_cast<double>(t)) * 0x1p-21, t);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (nudged <= lowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (nudged >= highest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(nudged);
}

// curve_point_least_gap in the thousandths of the controls' number format.
constexpr std::int32_t least_gap_thousandths = 10;
static_assert(curve_point_least_gap * 1000.0 == least_gap_thousandths);

std::string thousandths_text(std::int32_t n)
{
    return platform::general_text(static_cast<double>(static_cast<float>(n) / 1000.0f), 6);
}

// lowest <= value <= highest (never for NaN).
template <typename T>
bool within(T value, T lowest, T highest)
{
    return value >= lowest && value <= highest;
}

template <typename Joined, typename Write>
std::string join(const Joined& items, char delimiter, Write write)
{
    std::string text;
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            text += delimiter;
        }
        first = false;
        write(text, item);
    }
    return text;
}

}  // namespace

std::vector<std::string> split(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

float read_float(std::string_view piece)
{
    return read_number<float>(piece, "invalid stof argument", "stof argument out of range");
}

double read_double(std::string_view piece)
{
    return read_number<double>(piece, "invalid stod argument", "stod argument out of range");
}

std::string number_text(double value)
{
    return thousandths_text(thousandths(value * 1000.0));
}

std::string number_text(float value)
{
    return thousandths_text(thousandths(value * 1000.0f));
}

std::string significant_text(double value, int significant_digits)
{
    // A negative zero (a zero angle turned the other way) reads as 0: it is written so.
    return platform::general_text(value == 0.0 ? 0.0 : value, significant_digits);
}

std::string round_trip_text(double value)
{
    return platform::shortest_text(value == 0.0 ? 0.0 : value);
}

std::string round_trip_text(float value)
{
    return platform::shortest_text(value == 0.0f ? 0.0f : value);
}

std::string write_curve_text(std::span<const math::vector2<double>> points)
{
    return join(points, '|', [](std::string& text, const math::vector2<double>& p) {
        text += number_text(p.x);
        text += ',';
        text += number_text(p.y);
    });
}

math::vector2<float> bounded_curve_point(float x, float y)
{
    if (!within(x, curve_point_lowest, curve_point_highest) ||
        !within(y, curve_point_lowest, curve_point_highest)) {
        throw std::out_of_range("curve point out of range");
    }
    return {x, y};
}

void read_curve_text(std::string_view text, std::vector<math::vector2<double>>& points)
{
    points.clear();
    std::optional<std::int32_t> previous_x_thousandths;
    for (const std::string& part : split(text, '|')) {
        const std::vector<std::string> pieces = split(part, ',');
        if (pieces.size() != 2) {
            throw std::invalid_argument("curve point is not two numbers");
        }
        const float x = read_float(pieces[0]);
        const float y = read_float(pieces[1]);
        const math::vector2<float> point = bounded_curve_point(x, y);
        // As number_text(double) cuts the x the overlay holds: the double of the float read.
        const std::int32_t x_thousandths = thousandths(static_cast<double>(x) * 1000.0);
        if (previous_x_thousandths && x_thousandths - *previous_x_thousandths < least_gap_thousandths) {
            throw std::out_of_range("curve points too close");
        }
        previous_x_thousandths = x_thousandths;
        points.push_back({point.x, point.y});
    }
    if (points.size() < 2) {
        points = {{0.0, 0.0}, {1.0, 1.0}};
    }
}

std::string write_grain_text(std::span<const double, grain_point_count> heights)
{
    return join(heights, '|', [](std::string& text, double y) { text += number_text(y); });
}

std::array<double, grain_point_count> read_grain_text(std::string_view text)
{
    const std::vector<std::string> parts = split(text, '|');
    if (parts.size() != grain_point_count) {
        throw std::invalid_argument("grain text is not five numbers");
    }
    std::array<double, grain_point_count> heights{};
    for (std::size_t k = 0; k < heights.size(); ++k) {
        heights[k] = read_double(parts[k]);
    }
    return heights;
}

std::array<double, grain_point_count> bounded_grain_heights(
    const std::array<double, grain_point_count>& heights)
{
    std::array<double, grain_point_count> shown{};
    for (std::size_t k = 0; k < heights.size(); ++k) {
        // Far out values are refused before the cast, which they could overflow.
        const bool near_graph = within(heights[k], -grain_height_highest, 2.0 * grain_height_highest);
        shown[k] = near_graph ? static_cast<float>(heights[k]) : -1.0;
        if (!within(shown[k], 0.0, grain_height_highest)) {
            throw std::out_of_range("grain height out of range");
        }
    }
    return shown;
}

std::string write_wheels_text(std::span<const WheelValues, wheel_count> wheels)
{
    return join(wheels, '|', [](std::string& text, const WheelValues& wheel) {
        text += number_text(wheel.amount);
        text += ',';
        text += number_text(wheel.angle);
        text += ',';
        text += number_text(wheel.level);
    });
}

std::array<WheelValues, wheel_count> read_wheels_text(std::string_view text)
{
    const std::vector<std::string> parts = split(text, '|');
    std::array<std::vector<std::string>, wheel_count> pieces;
    bool three_by_three = parts.size() == wheel_count;
    for (std::size_t k = 0; three_by_three && k < wheel_count; ++k) {
        pieces[k] = split(parts[k], ',');
        three_by_three = pieces[k].size() == 3;
    }
    if (!three_by_three) {
        throw std::invalid_argument("wheels text is not three groups of three numbers");
    }
    std::array<WheelValues, wheel_count> wheels{};
    for (std::size_t k = 0; k < wheel_count; ++k) {
        wheels[k] = {read_float(pieces[k][0]), read_float(pieces[k][1]), read_float(pieces[k][2])};
    }
    return wheels;
}

std::array<WheelValues, wheel_count> bounded_wheels(const std::array<WheelValues, wheel_count>& wheels)
{
    for (const WheelValues& wheel : wheels) {
        if (!within(wheel.amount, 0.0f, wheel_amount_highest) ||
            !within(wheel.level, 0.0f, wheel_level_highest)) {
            throw std::out_of_range("wheel value out of range");
        }
    }
    return wheels;
}

}  // namespace BrellixCore::paramtext
