#pragma once

// The effect's side of the parameter texts: the curve texts read as the render's curves, and the
// conversions between the grain and wheels texts and the grain-zone and colour-wheel parameters,
// which keep them in step. The overlay's own reading and writing of the same texts is in
// paramtext; the effect writes with three (grain) and four (wheels) significant digits. Unlike the
// overlay's readers, these take grain and wheel numbers outside the parameters' ranges: the host
// keeps the parameters they set within those ranges, and the render reads only the parameters.

#include <math/constrained_cubic_spline.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace BrellixCore {

inline constexpr std::size_t wheel_value_count = 9;  // per wheel: amount, angle, level

// The grain text of the five zone parameters (0 to 100): each zone / 100 with 3 significant digits.
std::string grain_text_of_zones(std::span<const double, 5> zones);

// Zone i of a grain text (0 to 1, as written), or nothing when the text does not hold exactly five
// pieces. A piece that is no number throws as paramtext::read_double does.
std::optional<double> grain_zone_of_text(const std::string& text, std::size_t i);

// The nine wheel parameter values of a wheels text, in the order shadows, midtones, highlights and
// per wheel amount (0 to 100), angle (degrees, turned the other way) and level (-50 to 50); nothing
// unless the text holds exactly three groups of three numbers. A bad number throws as
// paramtext::read_float does.
std::optional<std::array<float, wheel_value_count>> wheel_params_of_text(const std::string& text);

// The wheels text of the nine wheel parameter values (same order), 4 significant digits.
std::string wheels_text_of_params(std::span<const double, wheel_value_count> params);

// A curve text ("x,y|x,y|...") as a constrained cubic spline over [-0.1, 1.1]: the points with a
// linear extension to -0.1 and to 1.1 along the end segments. Fewer than two points give the
// straight curve. A part without two numbers throws std::invalid_argument "invalid stof
// argument"; a number out of the float range throws std::out_of_range "stof argument out of
// range", a point outside the unit square or too close to the one before std::out_of_range "curve
// point out of range" or "curve points too close" (paramtext::curve_point_sequence).
math::constrained_cubic_spline<float> parse_curve(std::string_view text);

}  // namespace BrellixCore
