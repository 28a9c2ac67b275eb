#pragma once

// Numbers as text exactly as the C locale writes and reads them, whatever locale the host process
// has set: a point before the decimals, no digit groups. Every number the system writes to or reads
// from a text (parameter texts, LUT files, cache names) goes through here.

#include <string>

namespace BrellixCore::platform {

// printf "%.*f" of `value` in the C locale: fixed_text(0.25, 6) is "0.250000"; "nan", "inf".
// Throws std::length_error rather than write a text longer than 400 characters (only a request
// for far more digits than a double holds makes one).
std::string fixed_text(double value, int decimals);
// The same appended to `out`, for writers of many numbers; `out` is left as it was when it throws.
void append_fixed_text(std::string& out, double value, int decimals);

// printf "%.*g" of `value` in the C locale: general_text(0.5, 3) is "0.5", general_text(1e7, 3)
// is "1e+07". Throws std::length_error as fixed_text does.
std::string general_text(double value, int significant_digits);

// The fewest significant digits that read back as `value` (c_strtod, or for a float c_strtof):
// "0.1", "1.23456e-05", "100"; in the shorter of the plain and the exponent form, the plain one
// when they tie. A negative zero is "-0"; "nan", "inf".
std::string shortest_text(double value);
std::string shortest_text(float value);

// strtof and strtod as in the C locale: leading white space skipped, the longest prefix that forms
// a number taken (decimal or hexadecimal, "inf", "nan"), `*end` set past it (to `text` when there
// is none); errno is set to ERANGE when the value overflows or underflows, as the C functions do.
float c_strtof(const char* text, char** end);
double c_strtod(const char* text, char** end);

}  // namespace BrellixCore::platform
