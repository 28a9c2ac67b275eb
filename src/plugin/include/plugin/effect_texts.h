#pragma once

// The effect's side of the parameter texts: the curve texts as the render's curves, and the
// conversions between the grain and wheels texts and the grain-zone and colour-wheel parameters,
// which keep them in step. Every text is read by paramtext's reader of its format, which the
// overlay reads it with too; an edit of a zone or slider writes with three (grain) and four
// (wheels) significant digits, and a text written again in place of one the effect refused (or
// held at the sliders' ends) holds numbers that read back as the sliders' values exactly.

#include <math/constrained_cubic_spline.h>
#include <paramtext/param_text.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace BrellixCore {

inline constexpr std::size_t wheel_value_count = 9;  // per wheel: amount, angle, level

// A grain text's height and its zone / 100 agree when they differ by at most this much: reading
// such a text sets no zone, and a zone edit writes no text.
inline constexpr double grain_text_tolerance = 1e-6;
// A wheels text's value and its wheel parameter agree when they differ by at most this much (a
// float's 0.001): reading such a text sets no slider, and a slider edit writes no text.
inline constexpr double wheel_tolerance = static_cast<double>(0.001f);

// A grain zone parameter's value (0 to 100) from a grain text's height (0 to 1), as the effect
// sets it.
double grain_zone_of_height(double height);

// The grain text of the five zone parameters (0 to 100): each zone / 100 with 3 significant digits.
std::string grain_text_of_zones(std::span<const double, 5> zones);

// The grain text of the zones that reads back as them: for each zone, the height whose zone
// (grain_zone_of_height) is that zone exactly, with the fewest digits that read back as it
// (paramtext::round_trip_text), so that the text typed anew sets the zones, and renders the frame,
// that it was written from.
std::string grain_text_holding_zones(std::span<const double, 5> zones);

// The nine wheel parameter values of the wheels a wheels text holds (paramtext::read_wheels_text),
// in the order shadows, midtones, highlights and per wheel amount (0 to 100), angle (degrees,
// turned the other way) and level (-50 to 50). Values outside the sliders' ranges stay so: the
// parameter-change answer holds them at the sliders' ends.
std::array<float, wheel_value_count> wheel_params_of_wheels(
    std::span<const paramtext::WheelValues, paramtext::wheel_count> wheels);

// The wheels text of the nine wheel parameter values (same order), 4 significant digits.
std::string wheels_text_of_params(std::span<const double, wheel_value_count> params);

// The wheels text of the nine values that reads back as them: for each value, the float whose
// reading (wheel_params_of_wheels) is that value exactly, with the fewest digits that read back as
// it (paramtext::round_trip_text), so that the text typed anew sets the sliders, and renders the
// frame, that it was written from. A value no float reaches (a host's slider between them) takes
// the float nearest it.
std::string wheels_text_holding_params(std::span<const double, wheel_value_count> params);

// A curve text ("x,y|x,y|...") as a constrained cubic spline over [-0.1, 1.1]: the points
// paramtext::read_curve_text reads, with a linear extension to -0.1 and to 1.1 along the end
// segments. A text that does not read throws as that reader does.
math::constrained_cubic_spline<float> parse_curve(std::string_view text);

}  // namespace BrellixCore
