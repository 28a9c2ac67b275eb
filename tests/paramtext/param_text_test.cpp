#include <paramtext/param_text.h>

#include <gtest/gtest.h>
#include <test_support/comma_locale.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::in_c_and_comma_locales;

using namespace BrellixCore::paramtext;
using Points = std::vector<math::vector2<double>>;

// The exception type and its exact text, as the log lines show them.
template <typename Exception, typename Call>
void expect_failure(Call call, const std::string& text)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(ParamTextSplit, FollowsStreamLineReads)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a|", {"a"}},
        {"|", {""}},
        {"||", {"", ""}},
        {"|a", {"", "a"}},
        {"a||b", {"a", "", "b"}},
        {"0,0|1,1", {"0,0", "1,1"}},
        {"a|b|", {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.text, '|'), c.pieces) << '"' << c.text << '"';
    }
}

TEST(ParamTextNumbers, ReadLikeTheStandardConversion)
{
    struct Case {
        std::string piece;
        float value;
    };
    // A comma ends the number in every locale ("0,5" reads 0).
    const std::vector<Case> cases = {
        {"0.5", 0.5f}, {"  0.5", 0.5f}, {"0.5abc", 0.5f},  {"-3.141", -3.141f}, {"1e2", 100.0f}, {"+2", 2.0f},
        {"0", 0.0f},   {".25", 0.25f},  {"0x1p-2", 0.25f}, {"\t0.7", 0.7f},     {"0,5", 0.0f},
    };
    // The double path as the standard conversion reads it in the C locale.
    std::vector<double> doubles;
    for (const Case& c : cases) doubles.push_back(std::stod(c.piece));
    in_c_and_comma_locales([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(read_float(cases[i].piece), cases[i].value) << cases[i].piece;
            EXPECT_EQ(read_double(cases[i].piece), doubles[i]) << cases[i].piece;
        }
    });
}

TEST(ParamTextNumbers, BadPiecesThrowTheSystemsTexts)
{
    in_c_and_comma_locales([&] {
        for (const std::string piece : {"", "x", "abc", " ", "-", "nan", "inf", "0;1"}) {
            if (piece == "0;1") {
                EXPECT_EQ(read_float(piece), 0.0f);  // the prefix counts; the rest is ignored
                continue;
            }
            expect_failure<std::invalid_argument>([&] { read_float(piece); }, "invalid stof argument");
            expect_failure<std::invalid_argument>([&] { read_double(piece); }, "invalid stod argument");
        }
        expect_failure<std::out_of_range>([] { read_float("1e39"); }, "stof argument out of range");
        expect_failure<std::out_of_range>([] { read_float("-1e39"); }, "stof argument out of range");
        expect_failure<std::out_of_range>([] { read_double("1e309"); }, "stod argument out of range");
        // Too small to keep its precision counts as out of range too, as for the standard conversion.
        expect_failure<std::out_of_range>([] { read_float("1e-40"); }, "stof argument out of range");
        EXPECT_EQ(read_double("1e39"), 1e39);
    });
}

TEST(ParamTextNumbers, WriteTruncatesToThreeDecimals)
{
    in_c_and_comma_locales([&] {
        struct Case {
            double value;
            std::string text;
        };
        const std::vector<Case> cases = {
            {0.0, "0"},         {1.0, "1"},       {0.5, "0.5"},     {0.1239, "0.123"},
            {0.12399, "0.123"}, {-0.25, "-0.25"}, {-0.0004, "0"},   {-3.14159, "-3.141"},
            {0.0221, "0.022"},  {2.5, "2.5"},     {1.0e6, "1e+06"}, {-0.9999, "-0.999"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(number_text(c.value), c.text) << c.value;
            EXPECT_EQ(number_text(static_cast<float>(c.value)), c.text) << c.value;
        }
    });
}

TEST(ParamTextNumbers, WriteSaturatesAndZeroesNonFiniteValues)
{
    in_c_and_comma_locales([&] {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(number_text(nan), "0");
        EXPECT_EQ(number_text(inf), "0");
        EXPECT_EQ(number_text(-inf), "0");
        EXPECT_EQ(number_text(std::numeric_limits<float>::quiet_NaN()), "0");
        EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), "0");
        // int32 thousandths end at 2147483.647; further values stay there.
        EXPECT_EQ(number_text(1.0e12), number_text(2147483.647));
        EXPECT_EQ(number_text(-1.0e12), number_text(-2147483.648));
        EXPECT_EQ(number_text(1.0e30f), number_text(2147483.647f));
    });
}

// Every edit re-writes every point, so a text must survive any number of read and write rounds:
// for each thousandth in -3.141..3.141, the written text of the value reads back to a value that
// writes the same text, on the double path (curve and grain points) and the float path (wheels).
TEST(ParamTextNumbers, ReadAndWriteAgainNeverDrifts)
{
    // "%g" as printf writes it in the C locale.
    std::vector<std::string> expected;
    for (int k = -3141; k <= 3141; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(k) / 1000.0f));
        expected.emplace_back(text);
    }
    in_c_and_comma_locales([&] {
        for (int k = -3141; k <= 3141; ++k) {
            const std::string text = number_text(k / 1000.0);
            ASSERT_EQ(text, expected[static_cast<std::size_t>(k + 3141)]) << k;
            ASSERT_EQ(number_text(static_cast<float>(k) / 1000.0f), text) << k;

            const float read = read_float(text);
            ASSERT_EQ(number_text(static_cast<double>(read)), text) << k;
            ASSERT_EQ(number_text(read), text) << k;
        }
    });
}

TEST(ParamTextNumbers, SignificantTextUsesGeneralNotation)
{
    in_c_and_comma_locales([&] {
        EXPECT_EQ(significant_text(0.022088000550866127, 3), "0.0221");
        EXPECT_EQ(significant_text(0.2, 3), "0.2");
        EXPECT_EQ(significant_text(0.00767, 3), "0.00767");
        EXPECT_EQ(significant_text(-1.5707963, 4), "-1.571");
        EXPECT_EQ(significant_text(1.0, 4), "1");
        // A zero of either sign is "0", as number_text writes it; a negative number stays one.
        EXPECT_EQ(significant_text(-0.0, 4), "0");
        EXPECT_EQ(significant_text(-0.0, 17), "0");
        EXPECT_EQ(significant_text(-1e-300, 3), "-1e-300");
    });
}

TEST(ParamTextCurve, WritesPointsAndReadsThemBack)
{
    in_c_and_comma_locales([&] {
        EXPECT_EQ(write_curve_text(Points{{0, 0}, {1, 1}}), "0,0|1,1");
        EXPECT_EQ(write_curve_text(Points{{0.12399, 0.5}}), "0.123,0.5");
        EXPECT_EQ(write_curve_text(Points{}), "");

        const Points edited = {{0, 0}, {0.25, 0.3}, {0.7, 0.65}, {1, 1}};
        const std::string text = write_curve_text(edited);
        EXPECT_EQ(text, "0,0|0.25,0.3|0.7,0.65|1,1");
        Points read;
        read_curve_text(text, read);
        EXPECT_EQ(write_curve_text(read), text);
    });
}

TEST(ParamTextCurve, ReadsTextsAsTheControlsDo)
{
    in_c_and_comma_locales([&] {
        struct Case {
            std::string text;
            Points points;
        };
        const std::vector<Case> cases = {
            {"0.0,0.0|1.0,1.0", {{0, 0}, {1, 1}}},
            {"0,0|1,1", {{0, 0}, {1, 1}}},
            {"", {{0, 0}, {1, 1}}},
            {"0.3,0.4", {{0, 0}, {1, 1}}},  // one point: read, then the straight curve
            {"0,0|0.5,0.75|1,1", {{0, 0}, {0.5, 0.75}, {1, 1}}},
            {" 0, 0|0.5x,0.75 |1,1", {{0, 0}, {0.5, 0.75}, {1, 1}}},  // numbers as read_float reads them
            {"0,0|1,1|", {{0, 0}, {1, 1}}},                           // parts as split gives them
        };
        for (const Case& c : cases) {
            Points points = {{9, 9}};
            read_curve_text(c.text, points);
            ASSERT_EQ(points.size(), c.points.size()) << c.text;
            for (std::size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(points[i].x, static_cast<double>(static_cast<float>(c.points[i].x))) << c.text;
                EXPECT_EQ(points[i].y, static_cast<double>(static_cast<float>(c.points[i].y))) << c.text;
            }
        }
    });
}

// A part that is not exactly two numbers is refused wherever it stands, never skipped and never
// cut to its first two numbers, so the overlay and the render see the same curve or none.
TEST(ParamTextCurve, PartsThatAreNotTwoNumbersAreRefused)
{
    const std::string not_two = "curve point is not two numbers";
    struct Case {
        std::string text;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"0,0|0.5,0.8,0|1,1", not_two},
        {"0,0|0.5,0.5|0.505,0.6,7|1,1", not_two},  // its first two numbers would be too close
        {"0,0||0.5,0.7|1,1", not_two},
        {"0,0|0.5,0.7,1|1,1", not_two},
        {"0,0|0.5;0.5|1,1", not_two},
        {"0,0|1", not_two},
        {"0,0|0.5,1e30,7|1,1", not_two},  // the shape is checked before the numbers
        {"|", not_two},
        {"abc", not_two},  // a single part is read too
        {"0,0|,|1,1", not_two},
        {"0,0|x,1|0.5,0.5,0.5", "invalid stof argument"},  // parts are read in text order
        {"5,5", "curve point out of range"},
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) {
            Points points;
            try {
                read_curve_text(c.text, points);
                ADD_FAILURE() << "read: " << c.text;
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(e.what(), c.failure) << c.text;
            } catch (const std::out_of_range& e) {
                EXPECT_EQ(e.what(), c.failure) << c.text;
            }
        }
    });
}

TEST(ParamTextCurve, BadNumberThrowsAfterThePointsBeforeIt)
{
    in_c_and_comma_locales([&] {
        Points points;
        expect_failure<std::invalid_argument>([&] { read_curve_text("0,0|x,1", points); },
                                              "invalid stof argument");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0], (math::vector2<double>{0, 0}));
        expect_failure<std::out_of_range>([&] { read_curve_text("0,0|1,1e40", points); },
                                          "stof argument out of range");
    });
}

TEST(ParamTextGrain, WritesAndReadsFiveHeights)
{
    in_c_and_comma_locales([&] {
        const std::array<double, 5> heights = {0.022088, 0.14483, 0.154967, 0.105537, 0.00767};
        EXPECT_EQ(write_grain_text(heights), "0.022|0.144|0.154|0.105|0.007");

        // In double precision, as the effect sets its grain zones from them.
        EXPECT_EQ(read_grain_text("0.1|0.2|0.3|0.4|0.5"), (std::array<double, 5>{0.1, 0.2, 0.3, 0.4, 0.5}));
        EXPECT_EQ(read_grain_text(" 1|0.5x|.25|0|1|"), (std::array<double, 5>{1, 0.5, 0.25, 0, 1}));
        // Not bounded here: the overlay bounds them, the effect's zones hold them.
        EXPECT_EQ(read_grain_text("1.5|0|0|0|-1"), (std::array<double, 5>{1.5, 0, 0, 0, -1}));
    });
}

// The overlay shows every height the controls (three decimals) and the effect (three significant
// digits) write as it read them in single precision before the reader was shared with the
// effect, which reads them in double precision: the single the text reads as.
TEST(ParamTextGrain, TheOverlayShowsWrittenHeightsAsSingles)
{
    std::vector<std::string> pieces;
    for (int k = 0; k <= 1000; ++k) pieces.push_back(number_text(k / 1000.0));
    for (int digits = 100; digits <= 999; ++digits) {
        for (double scale = 1e-3; scale >= 1e-12; scale /= 10)
            pieces.push_back(significant_text(digits * scale, 3));
    }
    in_c_and_comma_locales([&] {
        for (const std::string& piece : pieces) {
            const std::string text = piece + "|" + piece + "|0|0|" + piece;
            const auto heights = read_grain_text(text);
            ASSERT_EQ(heights[0], read_double(piece)) << text;
            ASSERT_EQ(bounded_grain_heights(heights)[4], static_cast<double>(read_float(piece))) << text;
        }
    });
}

// Any other count of parts than five is refused, never read in part.
TEST(ParamTextGrain, TextsOfOtherThanFiveNumbersAreRefused)
{
    const std::string not_five = "grain text is not five numbers";
    struct Case {
        std::string text;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"1|1|1|1|1|1", not_five},
        {"1|1|1|1", not_five},
        {"0.1|0.2", not_five},
        {"1|0.5|0.25|0|1|6|7", not_five},
        {"", not_five},
        {"0.1|0.2|0.3|0.4|0.5||", not_five},
        {"0.5|x|0|0|0", "invalid stod argument"},
        {"0.5|0|0||0", "invalid stod argument"},
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) {
            expect_failure<std::invalid_argument>([&] { read_grain_text(c.text); }, c.failure);
        }
    });
}

TEST(ParamTextWheels, WritesAndReadsThreeWheels)
{
    in_c_and_comma_locales([&] {
        std::array<WheelValues, 3> wheels{};
        EXPECT_EQ(write_wheels_text(wheels), "0,0,1|0,0,1|0,0,1");
        wheels[0] = {1.0f, -3.14159f, 1.5f};
        EXPECT_EQ(write_wheels_text(wheels), "1,-3.141,1.5|0,0,1|0,0,1");

        EXPECT_EQ(read_wheels_text("0,0,1|0,0,1|0,0,1"), (std::array<WheelValues, 3>{}));
        const std::array<WheelValues, 3> read = read_wheels_text("0.5,1.5708,1|0, 0,1x|-0,0,2");
        EXPECT_EQ(read[0], (WheelValues{0.5f, 1.5708f, 1.0f}));
        EXPECT_EQ(read[1], WheelValues{});
        EXPECT_EQ(read[2], (WheelValues{0.0f, 0.0f, 2.0f}));
        // Not bounded here: the overlay bounds them, the effect holds them at its sliders' ends.
        EXPECT_EQ(read_wheels_text("1.5,120,2.5|0,0,1|0,0,-1")[0], (WheelValues{1.5f, 120.0f, 2.5f}));
    });
}

// Any other shape than three groups of three numbers is refused whole, never read wheel by wheel.
TEST(ParamTextWheels, TextsOfOtherShapesAreRefused)
{
    const std::string not_three = "wheels text is not three groups of three numbers";
    struct Case {
        std::string text;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"0.5,1,1|0,0,1|0,0", not_three},
        {"0,0,1|0,0,1", not_three},
        {"0.5,1.5708,1|0,0|0,0,1|9,9,9", not_three},
        {"0,0,1|0,0,1|0,0,1|0,0,1", not_three},
        {"0,0|0,0,1|0,0,1", not_three},
        {"0,0,1,0|0,0,1|0,0,1", not_three},
        {"0,0,1||0,0,1", not_three},
        {"", not_three},
        {"0,y,1|0,0,1|0,0", not_three},  // the shape is checked before any number
        {"0.25,0,1|x,0,1|0,0,1", "invalid stof argument"},
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) {
            expect_failure<std::invalid_argument>([&] { read_wheels_text(c.text); }, c.failure);
        }
    });
}

// Each format's numbers lie where the controls keep them: curve points in the unit square, grain
// heights in 0 to 1, wheel amounts in 0 to 1 and levels in 0 to 2 (an angle may be any number).
// At those bounds and just inside a text reads; just outside or far out it is refused, and NaN
// and infinities are no numbers at all.
TEST(ParamTextBounds, NumbersOutsideWhatTheControlsWriteAreRefused)
{
    enum class Format { curve, grain, wheels };
    const auto failure = [](Format format, const std::string& text) -> std::string {
        Points points;
        try {
            if (format == Format::curve) read_curve_text(text, points);
            if (format == Format::grain) bounded_grain_heights(read_grain_text(text));
            if (format == Format::wheels) bounded_wheels(read_wheels_text(text));
        } catch (const std::out_of_range& e) {
            return e.what();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    struct Case {
        Format format;
        std::string text;
        std::string failure;  // empty: the text reads
    };
    const std::string curve_refused = "curve point out of range";
    const std::string grain_refused = "grain height out of range";
    const std::string wheel_refused = "wheel value out of range";
    const std::string no_number = "invalid stof argument";
    const std::vector<Case> cases = {
        {Format::curve, "0,1|1,0", ""},
        {Format::curve, "-0,0|1,1", ""},                   // -0 is 0
        {Format::curve, "0,0.99999994|0.99999994,0", ""},  // the floats just below 1
        {Format::curve, "1e-30,1e-30|1,1", ""},
        {Format::curve, "0,0|1.0000001,1", curve_refused},  // the float just above 1
        {Format::curve, "0,0|1,1.0000001", curve_refused},
        {Format::curve, "-1e-30,0|1,1", curve_refused},
        {Format::curve, "0,-1e-30|1,1", curve_refused},
        {Format::curve, "0,0|0.5,1e38|1,1", curve_refused},
        {Format::curve, "0,0|0.5,1e30|1,1", curve_refused},
        {Format::curve, "0,1e30|1e30,1e31", curve_refused},
        {Format::curve, "0,0|0.5,-1e30|1,1", curve_refused},
        {Format::curve, "-0.1,0|1,1", curve_refused},  // where the render's ends begin
        {Format::curve, "0,0|1.1,1", curve_refused},
        {Format::curve, "0,nan|1,1", no_number},
        {Format::curve, "0,0|inf,1", no_number},
        {Format::grain, "0|1|0.5|0.99999994|1e-30", ""},
        {Format::grain, "-0|1|1|1|1", ""},
        {Format::grain, "1.0000001|0|0|0|0", grain_refused},
        {Format::grain, "-1e-30|0|0|0|0", grain_refused},
        {Format::grain, "0.1|1e30|0.1|0.1|0.1", grain_refused},
        {Format::grain, "0.1|0.1|0.1|0.1|-1e38", grain_refused},
        {Format::grain, "0.1|nan|0.1|0.1|0.1", "invalid stod argument"},
        {Format::grain, "0.1|-inf|0.1|0.1|0.1", "invalid stod argument"},
        {Format::wheels, "1,-3.141,2|0,3.142,0|0.5,1e30,1", ""},
        {Format::wheels, "0.99999994,0,1.9999999|1e-30,-1e30,1e-30|-0,0,1", ""},
        {Format::wheels, "1.0000001,0,1|0,0,1|0,0,1", wheel_refused},
        {Format::wheels, "-1e-30,0,1|0,0,1|0,0,1", wheel_refused},
        {Format::wheels, "0,0,2.0000002|0,0,1|0,0,1", wheel_refused},
        {Format::wheels, "0,0,-1e-30|0,0,1|0,0,1", wheel_refused},
        {Format::wheels, "0,0,1|1e30,0,1|0,0,1", wheel_refused},
        {Format::wheels, "0,0,1|0,0,1|0,0,1e38", wheel_refused},
        {Format::wheels, "nan,0,1|0,0,1|0,0,1", no_number},
        {Format::wheels, "0,inf,1|0,0,1|0,0,1", no_number},
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) EXPECT_EQ(failure(c.format, c.text), c.failure) << c.text;
    });
}

// Neighbouring x values must rise by the controls' least gap, 0.01, counted in the thousandths the
// controls write: a gap of 10 thousandths reads wherever it lies, 9 never does, and texts typed
// with more digits are judged as the controls would write them again.
TEST(ParamTextCurveGap, PointsCloserThanTheControlsKeepThemAreRefused)
{
    const std::string too_close = "curve points too close";
    const auto failure = [](const std::string& text) -> std::string {
        Points points;
        try {
            read_curve_text(text, points);
        } catch (const std::out_of_range& e) {
            return e.what();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    std::string thousand_points;
    for (int k = 0; k < 1000; ++k) {
        if (k > 0) thousand_points += '|';
        thousand_points += significant_text(k * 1e-6, 6) + "," + std::to_string(k % 2);
    }
    struct Case {
        std::string text;
        std::string failure;  // empty: the text reads
    };
    const std::vector<Case> cases = {
        {"0,0|0.01,1|0.02,0|1,1", ""},
        {"0,0|0.98,1|0.99,0|1,1", ""},
        {"0.7,0|0.71,1", ""},            // 0.71f - 0.7f is a little under 0.01 as floats
        {"0.0009,0|0.01,1", ""},         // 0 and 10 thousandths as written
        {"0,0|0.0099999,1", too_close},  // 9 thousandths as written
        {"0.1,0|0.1099,1", too_close},
        {"0,0|0.5,0|0.5003,1|1,1", too_close},
        {"0,0|0.5,0|0.501,1|1,1", too_close},
        {"0,0|0.005,0.5|1,1", too_close},
        {"0,0|0.995,0.5|1,1", too_close},
        {"0,0|1e-13,0.5|1,1", too_close},
        {thousand_points, too_close},
        {"1,1|0,0", too_close},          // falling x
        {"0,0.2|0,0.4|1,1", too_close},  // a repeated x
        {"0,0|0.5,0.5|0.4,0.7|1,1", too_close},
        {"0,0|0.5,0.7,1|0.505,0.5|1,1", "curve point is not two numbers"},  // no part is skipped
        {"0,0|0.5,1e30|0.505,1", "curve point out of range"},               // the square is checked first
    };
    in_c_and_comma_locales([&] {
        for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.failure) << c.text.substr(0, 60);
        for (int a = 0; a + 10 <= 1000; ++a) {
            const double x = a / 1000.0;
            ASSERT_EQ(failure(write_curve_text(Points{{x, 0}, {(a + 10) / 1000.0, 1}})), "") << a;
            ASSERT_EQ(failure(write_curve_text(Points{{x, 0}, {(a + 9) / 1000.0, 1}})), too_close) << a;
        }
    });
}

// Whatever the controls write reads back: the defaults, and points, heights and wheels anywhere in
// their ranges as the controls' number format writes them (edges included). The effect's own texts
// are checked beside its writers (tests/plugin).
TEST(ParamTextBounds, TextsTheControlsAndTheDefaultsWriteAllRead)
{
    in_c_and_comma_locales([&] {
        for (const std::string text : {"0.0,0.0|1.0,1.0", "0,0|1,1"}) {
            Points points;
            read_curve_text(text, points);
            EXPECT_EQ(points, (Points{{0, 0}, {1, 1}})) << text;
        }
        // The middle point anywhere the controls hold it: 0.01 from the ends.
        for (int k = 10; k <= 990; ++k) {
            const double t = k / 1000.0;
            const std::string text = write_curve_text(Points{{0, 1 - t}, {t, t}, {1, 1 - t}});
            Points points;
            ASSERT_NO_THROW(read_curve_text(text, points)) << text;
            EXPECT_EQ(write_curve_text(points), text);
        }
        for (const std::string& text : {std::string("0.022088|0.14483|0.154967|0.105537|0.00767"),
                                        write_grain_text(std::array<double, 5>{1, 1, 0, 0.5, 0.999})}) {
            EXPECT_NO_THROW(bounded_grain_heights(read_grain_text(text))) << text;
        }
        const std::array<WheelValues, 3> extremes = {
            {{1.0f, 3.14159265f, 2.0f}, {1.0f, -3.14159265f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
        for (const std::string& text : {std::string("0,0,1|0,0,1|0,0,1"), write_wheels_text(extremes)}) {
            EXPECT_NO_THROW(bounded_wheels(read_wheels_text(text))) << text;
        }
    });
}

}  // namespace
