// Numbers as text in the C locale whatever locale the process has: the same bytes as printf and
// the same values, ends and range errors as strtof / strtod give in the C locale.

#include <platform/c_locale_numbers.h>

#include <gtest/gtest.h>
#include <test_support/comma_locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::in_c_and_comma_locales;

using namespace BrellixCore::platform;

// The expected strings are made with snprintf outside in_c_and_comma_locales, so they come from
// the locale the test starts in; each value is then written again under each format inside both
// locales and compared.
TEST(CLocaleNumbers, WriteWhatPrintfWritesInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The values take in both signed zeros, a subnormal (-1e-320), values near the ends of double
    // range, both infinities and NaN, so the special spellings are compared as well as the digits.
    const std::vector<double> values = {
        0.0,   -0.0,    0.25,     -1.5, 0.0108788, 0.00009430000185966492,
        1e-7,  1234.5,  1e7,      1e21, -2.5e-12,  0.5000000001,
        1e308, -1e-320, 0.099999, inf,  -inf,      std::numeric_limits<double>::quiet_NaN()};
    // Each entry pairs a printf format with the style and precision given to fixed_text or
    // general_text, and the two must describe the same conversion: "%.3g" goes with fixed false
    // and 3 digits.
    struct Format {
        const char* printf_format;
        bool fixed;
        int digits;
    };
    const std::vector<Format> formats = {{"%.6f", true, 6},  {"%.7f", true, 7},  {"%.3g", false, 3},
                                         {"%.4g", false, 4}, {"%.6g", false, 6}, {"%.9g", false, 9}};
    std::vector<std::string> expected;
    for (const Format& format : formats) {
        for (const double value : values) {
            // snprintf with a null buffer returns the length without the terminator, and +1 makes
            // room for it: "0.250000" returns 8, so 9 chars are allocated.
            std::vector<char> text(std::snprintf(nullptr, 0, format.printf_format, value) + 1);
            std::snprintf(text.data(), text.size(), format.printf_format, value);
            expected.emplace_back(text.data());
        }
    }
    in_c_and_comma_locales([&] {
        // i walks expected in the order it was filled, formats outer and values inner, so both
        // loops must keep that nesting.
        std::size_t i = 0;
        for (const Format& format : formats) {
            for (const double value : values) {
                const std::string written =
                    format.fixed ? fixed_text(value, format.digits) : general_text(value, format.digits);
                EXPECT_EQ(written, expected[i++]) << format.printf_format << " of " << value;
            }
        }
        // append_fixed_text adds to what the string already holds, so the "x=" prefix stays in
        // front of "0.50".
        std::string appended = "x=";
        append_fixed_text(appended, 0.5, 2);
        EXPECT_EQ(appended, "x=0.50");
    });
}

// The shortest text reads back as the value it was written from, in both precisions and in
// every locale.
TEST(CLocaleNumbers, ShortestTextsReadBackAsTheirValues)
{
    // as_double is the expected shortest text of the double and as_float that of the value
    // narrowed to float; they differ where float holds fewer digits, as 1.0/3.0 gives
    // "0.3333333333333333" but "0.33333334".
    struct Case {
        double value;
        const char* as_double;
        const char* as_float;
    };
    const Case cases[] = {
        {0.1, "0.1", "0.1"},
        {0.0000123456, "1.23456e-05", "1.23456e-05"},
        {0.15496699512004852, "0.15496699512004852", "0.154967"},
        {100, "100", "100"},
        {-2.5e-12, "-2.5e-12", "-2.5e-12"},
        {1.0 / 3.0, "0.3333333333333333", "0.33333334"},
        {-0.0, "-0", "-0"},
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) {
            const float single = static_cast<float>(c.value);
            EXPECT_EQ(shortest_text(c.value), c.as_double);
            EXPECT_EQ(shortest_text(single), c.as_float);
            // The round trip is compared with ==, where -0.0 equals 0.0, so the sign of zero is
            // checked only by the "-0" text.
            EXPECT_EQ(c_strtod(shortest_text(c.value).c_str(), nullptr), c.value);
            EXPECT_EQ(c_strtof(shortest_text(single).c_str(), nullptr), single);
        }
    });
}

// A request whose text does not fit throws rather than write a stand-in for the number; the
// longest texts that fit are still written whole.
TEST(CLocaleNumbers, TextThatDoesNotFitThrows)
{
    // When fits is false, printf's text is over 400 chars and a length_error is expected. "%.398f"
    // of 1.0 is "1." and 398 zeros, 400 chars, and fits; 399 digits make 401 and throw.
    struct Request {
        double value;
        int digits;
        bool fixed;
        bool fits;
    };
    const std::vector<Request> requests = {
        {0.5, 1000, true, false}, {1e308, 100, true, false}, {1e-320, 1000, false, false},
        {1e308, 80, true, true},  {0.1, 1000, false, true},  {-1e-320, 300, false, true},
        {1.0, 398, true, true},   {1.0, 399, true, false},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(std::string(r.fixed ? "%.*f" : "%.*g") + " of " + std::to_string(r.value) + " with " +
                     std::to_string(r.digits));
        const char* format = r.fixed ? "%.*f" : "%.*g";
        std::vector<char> printed(std::snprintf(nullptr, 0, format, r.digits, r.value) + 1);
        std::snprintf(printed.data(), printed.size(), format, r.digits, r.value);
        if (r.fits) {
            EXPECT_EQ(r.fixed ? fixed_text(r.value, r.digits) : general_text(r.value, r.digits),
                      printed.data());
            continue;
        }
        // This checks each request marked as not fitting against printf's real length, so a wrong
        // fits flag shows up.
        EXPECT_GT(std::strlen(printed.data()), 400u);
        if (!r.fixed) {
            EXPECT_THROW(general_text(r.value, r.digits), std::length_error);
            continue;
        }
        EXPECT_THROW(fixed_text(r.value, r.digits), std::length_error);
        // After the throw, "kept" must still be there, so a failed append leaves the string as it
        // was.
        std::string out = "kept";
        EXPECT_THROW(append_fixed_text(out, r.value, r.digits), std::length_error);
        EXPECT_EQ(out, "kept");
    }
}

TEST(CLocaleNumbers, ReadWhatStrtodReadsInTheCLocale)
{
    // The texts mix partial reads ("  -0.25x", "1e", "5."), a comma the C locale stops at ("1,5"),
    // hex forms, inf and nan spellings, texts with no number at all and values out of float or
    // double range.
    const std::vector<std::string> texts = {
        "0.5",   "  -0.25x", "1,5",   ",5",     "+2",     ".5",           "5.",
        "1e3",   "1e",       "1e+",   "0x1p3",  "0X.8",   "inf",          "-Infinity",
        "nan",   "nan(1)",   "",      "-",      "x",      "\t\n 7",       "1e39",
        "1e-40", "1e-46",    "1e309", "1e-320", "1e-400", "3.4028235e38", "0e-999999"};
    struct Read {
        double value;
        std::ptrdiff_t length;
        bool out_of_range;
    };
    // errno is cleared first so that ERANGE after the call comes from this read; length counts the
    // chars consumed, end minus start.
    const auto read_with = [](auto read, const std::string& text) {
        char* end = nullptr;
        errno = 0;
        const double value = static_cast<double>(read(text.c_str(), &end));
        return Read{value, end - text.c_str(), errno == ERANGE};
    };
    // The reference reads use std::strtof and std::strtod outside in_c_and_comma_locales.
    std::vector<Read> floats, doubles;
    for (const std::string& text : texts) {
        floats.push_back(read_with(std::strtof, text));
        doubles.push_back(read_with(std::strtod, text));
    }
    // NaNs match on isnan alone; other values match on their bytes, so 0.0 and -0.0 count as
    // different.
    const auto same = [](const Read& a, const Read& b) {
        const bool values =
            std::isnan(a.value) ? std::isnan(b.value) : std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
        return values && a.length == b.length && a.out_of_range == b.out_of_range;
    };
    in_c_and_comma_locales([&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // read_with widens the float result to double, which is exact, so comparing the
            // doubles compares the floats.
            EXPECT_TRUE(same(read_with(c_strtof, texts[i]), floats[i])) << '"' << texts[i] << '"';
            EXPECT_TRUE(same(read_with(c_strtod, texts[i]), doubles[i])) << '"' << texts[i] << '"';
        }
    });
}

}  // namespace
