#pragma once

// The texts that the on-screen controls and the effect keep in string parameters, so that curves,
// the grain response and the colour wheels are saved, animated and undone by the host:
//   curve text   "x,y|x,y|..."                 one per curve channel, default "0.0,0.0|1.0,1.0"
//   grain text   "y0|y1|y2|y3|y4"              the grain amounts at the tones 0, 0.25, ..., 1
//   wheels text  "amount,angle,level|...|..."  shadows, midtones, highlights; "0,0,1|0,0,1|0,0,1"
// Every function here is pure: texts in, values out (or the reverse). The texts come from the
// host's projects, so readers accept any bytes and fail only with the exceptions named below.
// Each format has one reader here, which the on-screen controls, the render settings and the
// effect's parameter-change answers all use: a text reads the same everywhere, and a text of any
// other shape than the controls write is refused everywhere with the reader's reason.

#include <math/vector.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace BrellixCore::paramtext {

// The pieces of `text` between `delimiter`s, as repeated line reads with that delimiter split a
// string stream: an empty text gives no piece, a delimiter at the very end gives no empty last
// piece, an empty piece at the start or between two delimiters stays.
std::vector<std::string> split(std::string_view text, char delimiter);

// A number in a piece, read as the standard string-to-float conversion reads it: leading white
// space skipped, the longest prefix that forms a number taken, the rest ignored ("0.5abc" is 0.5).
// A piece without a number (and, since the texts hold only decimal numbers, "nan" or "inf")
// throws std::invalid_argument "invalid stof argument"; a number outside the float range throws
// std::out_of_range "stof argument out of range".
float read_float(std::string_view piece);

// The same in double precision, with the texts "invalid stod argument" and
// "stod argument out of range".
double read_double(std::string_view piece);

// The on-screen controls' number format: the value cut to three decimals towards zero, printed
// as "%g" prints it (0, 1, 0.5, -0.25; -0.0004 gives 0). The cut forgives the binary error of a
// value read back from its own text (0.7f is 0.69999998...), so reading a text and writing it
// again never changes it. Beyond the int32 range of thousandths the value saturates; NaN and
// infinities give 0. The float form computes in single precision, as the wheels hold floats.
std::string number_text(double value);
std::string number_text(float value);

// `value` in a standard stream's general notation with `significant_digits` digits (the
// effect's own writers use 3 and 4): "%.*g", except that a zero of either sign is "0", as
// number_text writes it: no text the controls or the effect write shows "-0".
std::string significant_text(double value, int significant_digits);

// `value` with the fewest significant digits that read back as it (read_double, or for a float
// read_float): platform::shortest_text, except that a zero of either sign is "0".
std::string round_trip_text(double value);
std::string round_trip_text(float value);

// Curve text of `points` in list order; no point gives the empty text.
std::string write_curve_text(std::span<const math::vector2<double>> points);

// Every point of a curve text lies in the curve graph's unit square, 0 to 1 in x and in y: the
// on-screen controls never leave it (a dragged point is held in it, a new point goes on the
// drawn curve inside it, the defaults and the reset are its corners). Inside it a point's x stays
// 0.1 from the ends the render and the drawing add at -0.1 and 1.1 (curve_ends.h); a point on or
// past them would give the curve knots of equal or falling x, which its slopes divide by, and a
// far-out height would reach the frame as such (NaN or 1e30 pixels).
inline constexpr float curve_point_lowest = 0.0f;
inline constexpr float curve_point_highest = 1.0f;

// The point (x, y) of a curve text, or std::out_of_range "curve point out of range" for one
// outside the unit square.
math::vector2<float> bounded_curve_point(float x, float y);

// The least x distance between neighbouring points of a curve. The on-screen controls hold a
// dragged or added point this far from its neighbours, and a curve text keeps it too: the
// render's single-precision cubic through the points stays near them at this gap, not much below
// it (between points 0.0003 apart it reaches 427, 1e-6 apart 6e10).
inline constexpr double curve_point_least_gap = 0.01;

// Clears `points` and fills them from a curve text, in text order. No text gives the straight
// curve (0, 0), (1, 1), and so does a text of one point, which is read all the same. Every part
// between the '|' holds exactly two numbers "x,y", or std::invalid_argument "curve point is not two
// numbers" (an empty part, one number, three). Each point lies in the unit square
// (bounded_curve_point) and each x lies at least curve_point_least_gap above the x before it, both x
// counted in the thousandths the controls write them with (number_text), or std::out_of_range
// "curve points too close". So a text the controls wrote, and one they read and write again, always
// passes, however its numbers were typed; x values that fall or repeat never do. Nothing is sorted
// or clamped. A bad number throws as read_float does; a throw leaves the points read before it in
// `points`.
void read_curve_text(std::string_view text, std::vector<math::vector2<double>>& points);

inline constexpr std::size_t grain_point_count = 5;

// Grain text of the five point heights.
std::string write_grain_text(std::span<const double, grain_point_count> heights);

// The grain heights and the wheels' amounts and levels lie in the ranges of the parameters the
// effect keeps in step with these texts: grain zones 0 to 100 as heights 0 to 1, wheel amounts 0
// to 100 as 0 to 1, levels (lift, gamma, gain) -50 to 50 as 0 to 2. The on-screen controls never
// leave them either (a height is held in its graph, a puck within its travel, a level knob on its
// slider); far outside them the controls would draw off their panel. An angle may be any number:
// it only turns the puck about its wheel's centre.
inline constexpr double grain_height_highest = 1.0;
inline constexpr float wheel_amount_highest = 1.0f;
inline constexpr float wheel_level_highest = 2.0f;

// The five heights of a grain text as written: exactly five parts, each one number read as
// read_double reads it, or std::invalid_argument "grain text is not five numbers". The heights are
// not bounded here: the effect takes them to its grain zones, whose range holds them.
std::array<double, grain_point_count> read_grain_text(std::string_view text);

// `heights` as the on-screen graph shows them: each in single precision, as the render takes the
// grain zones they set, and within 0 to grain_height_highest, or std::out_of_range "grain height
// out of range". For every number the controls and the effect write, the single of the double
// read is the single the text reads as.
std::array<double, grain_point_count> bounded_grain_heights(
    const std::array<double, grain_point_count>& heights);

inline constexpr std::size_t wheel_count = 3;  // shadows, midtones, highlights

struct WheelValues {
    float amount = 0.0f;  // puck distance from the centre, 0 to 1 of the travel radius
    float angle = 0.0f;   // radians from +x towards +y, -pi to pi
    float level = 1.0f;   // 0 to 2, 1 meaning no change

    friend bool operator==(const WheelValues&, const WheelValues&) = default;
};

std::string write_wheels_text(std::span<const WheelValues, wheel_count> wheels);

// The three wheels of a wheels text as written: exactly three parts of exactly three numbers
// each, read as read_float reads them, or std::invalid_argument "wheels text is not three groups
// of three numbers" (the shape is checked before any number is read). The values are not bounded
// here: the effect holds them at its sliders' ends.
std::array<WheelValues, wheel_count> read_wheels_text(std::string_view text);

// `wheels` when each amount lies in 0 to wheel_amount_highest and each level in 0 to
// wheel_level_highest, as the on-screen wheels show them, or std::out_of_range "wheel value out of
// range".
std::array<WheelValues, wheel_count> bounded_wheels(const std::array<WheelValues, wheel_count>& wheels);

}  // namespace BrellixCore::paramtext
