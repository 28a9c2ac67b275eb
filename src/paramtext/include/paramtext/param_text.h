#pragma once

// The texts that the on-screen controls and the effect keep in string parameters, so that curves,
// the grain response and the colour wheels are saved, animated and undone by the host:
//   curve text   "x,y|x,y|..."                 one per curve channel, default "0.0,0.0|1.0,1.0"
//   grain text   "y0|y1|y2|y3|y4"              the grain amounts at the tones 0, 0.25, ..., 1
//   wheels text  "amount,angle,level|...|..."  shadows, midtones, highlights; "0,0,1|0,0,1|0,0,1"
// Every function here is pure: texts in, values out (or the reverse). The texts come from the
// host's projects, so readers accept any bytes and fail only with the exceptions named below.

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
// effect's own writers use 3 and 4): "%.*g".
std::string significant_text(double value, int significant_digits);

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

// The points of one curve text in text order. Every reader of curve texts takes its points through
// here: each lies in the unit square (bounded_curve_point) and each x lies at least
// curve_point_least_gap above the x before it, both x counted in the thousandths the controls
// write them with (number_text), or std::out_of_range "curve points too close". So a text the
// controls wrote, and one they read and write again, always passes, however its numbers were
// typed; x values that fall or repeat never do.
class curve_point_sequence {
public:
    math::vector2<float> next(float x, float y);

private:
    bool first_ = true;
    std::int32_t previous_x_thousandths_ = 0;
};

// Clears `points` and fills them from a curve text. Fewer than two parts give the straight curve
// (0, 0), (1, 1); otherwise every part of exactly two numbers adds its point in text order and
// other parts are skipped. Nothing is sorted or clamped. A bad number throws as read_float does,
// a point outside the unit square or too close to the one before as curve_point_sequence does,
// leaving the points read before it in `points`.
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

// Sets the heights from the first five parts of a grain text; with fewer parts the remaining
// heights keep their values, further parts are ignored. A bad number throws as read_float does,
// a height outside 0 to 1 std::out_of_range "grain height out of range", after the heights
// before it were set.
void read_grain_text(std::string_view text, std::span<double, grain_point_count> heights);

inline constexpr std::size_t wheel_count = 3;  // shadows, midtones, highlights

struct WheelValues {
    float amount = 0.0f;  // puck distance from the centre, 0 to 1 of the travel radius
    float angle = 0.0f;   // radians from +x towards +y, -pi to pi
    float level = 1.0f;   // 0 to 2, 1 meaning no change

    friend bool operator==(const WheelValues&, const WheelValues&) = default;
};

std::string write_wheels_text(std::span<const WheelValues, wheel_count> wheels);

// Reads a wheels text into `wheels`. With fewer than three parts nothing changes; of the first
// three parts each of exactly three numbers sets its wheel, any other keeps it; parts after the
// third are ignored. Returns which wheels were set. A bad number throws as read_float does, an
// amount outside 0 to 1 or a level outside 0 to 2 std::out_of_range "wheel value out of range",
// after the wheels before it were set.
std::array<bool, wheel_count> read_wheels_text(std::string_view text,
                                               std::span<WheelValues, wheel_count> wheels);

}  // namespace BrellixCore::paramtext
