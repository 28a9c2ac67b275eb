#include <platform/c_locale_numbers.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <locale.h>

namespace BrellixCore::platform {

namespace {

// The C locale as an object, made once and kept for the life of the process. Reading through it
// (strtod_l) leaves the process locale and every other thread alone.
locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

template <typename Number, typename... Format>
void append_chars(std::string& out, Number value, Format... format)
{
    // std::to_chars never consults the locale; with a precision it writes what printf writes in
    // the C locale, without one the shortest text that reads back as the value. 400 characters hold "%f" of the largest double (309 digits before the point).
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, format...);
    // More digits than the buffer holds: only a caller's mistake gets here, and no stand-in text
    // may reach a file as if it were the number.
    if (error != std::errc()) throw std::length_error("number text longer than 400 characters");
    out.append(text, end);
}

}  // namespace

std::string fixed_text(double value, int decimals)
{
    std::string text;
    append_fixed_text(text, value, decimals);
    return text;
}

void append_fixed_text(std::string& out, double value, int decimals)
{
    append_chars(out, value, std::chars_format::fixed, decimals);
}

std::string general_text(double value, int significant_digits)
{
    std::string text;
    append_chars(text, value, std::chars_format::general, significant_digits);
    return text;
}

std::string shortest_text(double value)
{
    std::string text;
    append_chars(text, value);
    return text;
}

std::string shortest_text(float value)
{
    std::string text;
    append_chars(text, value);
    return text;
}

float c_strtof(const char* text, char** end)
{
    return ::strtof_l(text, end, c_locale());
}

double c_strtod(const char* text, char** end)
{
    return ::strtod_l(text, end, c_locale());
}

}  // namespace BrellixCore::platform
