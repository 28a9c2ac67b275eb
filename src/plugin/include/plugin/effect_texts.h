#pragma once

// The effect's side of the parameter texts: the curve texts as the render's curves, and the
// conversions between the grain and wheels texts and the grain-zone and colour-wheel parameters,
// which keep them in step. Every text is read by paramtext's reader of its format, which the
// overlay reads it with too; the effect writes with three (grain) and four (wheels) significant
// digits.

#include <math/constrained_cubic_spline.h>
#include <paramtext/param_text.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace BrellixCore {

inline constexpr std::size_t wheel_value_count = 9;  // per wheel: amount, angle, level

// The grain text of the five zone parameters (0 to 100): each zone / 100 with 3 significant digits.
std::string grain_text_of_zones(std::span<const double, 5> zones);

// The nine wheel parameter values of the wheels a wheels text holds (paramtext::read_wheels_text),
// in the order shadows, midtones, highlights and per wheel amount (0 to 100), angle (degrees,
// turned the other way) and level (-50 to 50). Values outside the sliders' ranges stay so: the
// parameter-change answer holds them at the sliders' ends.
std::array<float, wheel_value_count> wheel_params_of_wheels(
    std::span<const paramtext::WheelValues, paramtext::wheel_count> wheels);

// The wheels text of the nine wheel parameter values (same order), 4 significant digits.
std::string wheels_text_of_params(std::span<const double, wheel_value_count> params);

// A curve text ("x,y|x,y|...") as a constrained cubic spline over [-0.1, 1.1]: the points
// paramtext::read_curve_text reads, with a linear extension to -0.1 and to 1.1 along the end
// segments. A text that does not read throws as that reader does.
math::constrained_cubic_spline<float> parse_curve(std::string_view text);

}  // namespace BrellixCore
