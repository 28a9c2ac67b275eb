// Editing rules of a curve's points: moving, inserting, picking and hitting the curve.
#include <gtest/gtest.h>
#include <overlay/curve_model.h>
#include <paramtext/param_text.h>

#include <algorithm>
#include <random>
#include <utility>

namespace BrellixCore::overlay {
namespace {

curve_points straight()
{
    return {{0, 0}, {1, 1}};
}

TEST(CurveModel, EndPointsSnapToTheNearestEdge)
{
    struct row {
        double gx, gy, x, y;
    };
    const row first_point[] = {{0.2, 0.9, 0.2, 1}, {0.1, 0.5, 0, 0.5}, {0.3, 0.05, 0.3, 0}, {-1, 2, 0, 1}};
    for (const row& r : first_point) {
        curve_points points{{0, 0}, {0.5, 0.5}, {1, 1}};
        move_point(points, 0, r.gx, r.gy);
        EXPECT_EQ(points[0], (math::vector2<double>{r.x, r.y})) << r.gx << "," << r.gy;
    }
    const row last_point[] = {{0.8, 0.9, 0.8, 1}, {0.9, 0.5, 1, 0.5}, {0.7, 0.05, 0.7, 0}};
    for (const row& r : last_point) {
        curve_points points{{0, 0}, {0.5, 0.5}, {1, 1}};
        move_point(points, 2, r.gx, r.gy);
        EXPECT_EQ(points[2], (math::vector2<double>{r.x, r.y})) << r.gx << "," << r.gy;
    }
}

TEST(CurveModel, InnerPointsKeepTheirGapAndNeverShareAnX)
{
    curve_points points{{0, 0}, {0.5, 0.5}, {1, 1}};
    move_point(points, 1, 0.001, 0.3);
    EXPECT_EQ(points[1], (math::vector2<double>{0.01, 0.3}));
    move_point(points, 1, 2, 0.3);
    EXPECT_EQ(points[1], (math::vector2<double>{0.99, 0.3}));
    // Neighbours 0.01 apart leave no room for the gap on both sides: the point goes halfway.
    curve_points tight{{0, 0}, {0.3, 0.2}, {0.305, 0.4}, {0.31, 0.5}, {1, 1}};
    for (double gx : {0.0, 0.305, 1.0}) {
        move_point(tight, 2, gx, 0.4);
        EXPECT_GT(tight[2].x, tight[1].x);
        EXPECT_LT(tight[2].x, tight[3].x);
    }
    move_point(points, 7, 0.5, 0.5);  // no such point: nothing moves
    EXPECT_EQ(points.size(), 3u);
}

// Whatever the list, a moved point lands in the unit square: neighbours nearer an edge than the gap
// (as in the typed texts 0,0|0.005,0.5|1,1 and 0,0|0.995,0.5|1,1) hold it at the edge, not past it.
TEST(CurveModel, AMovedPointStaysInTheSquareWhateverItsNeighbours)
{
    struct row {
        curve_points points;
        std::int32_t index;
        double gx, gy;
        math::vector2<double> moved;
    };
    const row rows[] = {
        {{{0, 0}, {0.005, 0.5}, {1, 1}}, 0, 0, 0.2, {0, 0.2}},  // up the left edge
        {{{0, 0}, {0.005, 0.5}, {1, 1}}, 0, 0.3, 0, {0, 0}},    // along the bottom edge
        {{{0, 0}, {0.995, 0.5}, {1, 1}}, 2, 1, 0.8, {1, 0.8}},  // down the right edge
        {{{0, 0}, {0.995, 0.5}, {1, 1}}, 2, 0.7, 1, {1, 1}},    // along the top edge
    };
    for (const row& r : rows) {
        curve_points points = r.points;
        move_point(points, r.index, r.gx, r.gy);
        EXPECT_EQ(points[static_cast<std::size_t>(r.index)], r.moved)
            << r.index << ": " << r.gx << "," << r.gy;
    }
}

// From any text the readers take, moves, inserts and deletions write texts that read again (the
// panel reads its text back at every draw): random edits over the tightest lists the rules allow.
TEST(CurveModel, EditsOfAReadableCurveWriteTextsThatRead)
{
    const char* starts[] = {
        "0.0,0.0|1.0,1.0",
        "0,0|0.01,0.5|0.02,0.2|1,1",
        "0,1|0.98,0.5|0.99,0.2|1,0",
        "0.0009,0|0.01,0.5|0.0209,0.1|0.99,0.7|1,1",
        "0,0|0.1,0.1|0.2,0.2|0.3,0.3|0.4,0.4|0.6,0.6|0.7,0.7|0.8,0.8|0.9,0.9|1,1",
        "0.3,0.4|0.31,0.6|0.7,0.6",
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(-0.2, 1.2);
    std::uniform_int_distribution<int> thousandth(0, 1000);
    const auto coordinate = [&] {
        // Half the time a thousandth, a hair either side of it or exactly on it.
        if (random() % 2) return anywhere(random);
        const double hair[] = {-1e-9, 0, 1e-9};
        return thousandth(random) / 1000.0 + hair[random() % 3];
    };
    for (const char* start : starts) {
        curve_points points;
        paramtext::read_curve_text(start, points);
        for (int edit = 0; edit < 3000; ++edit) {
            const std::int32_t index = static_cast<std::int32_t>(random() % points.size());
            const double gx = coordinate(), gy = coordinate();
            switch (random() % 4) {
                case 0:
                    insert_point(points, std::clamp(gx, 0.0, 1.0), std::clamp(gy, 0.0, 1.0));
                    break;
                case 1:
                    if (index > 0 && index + 1 < static_cast<std::int32_t>(points.size()))
                        points.erase(points.begin() + index);
                    break;
                default:
                    move_point(points, index, gx, gy);
            }
            const std::string text = paramtext::write_curve_text(points);
            for (const auto& p : points) ASSERT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << text;
            ASSERT_NO_THROW(paramtext::read_curve_text(text, points)) << start << " -> " << text;
        }
    }
}

TEST(CurveModel, InsertKeepsOrderAndRefusesCrowdingAndAFullCurve)
{
    curve_points points = straight();
    EXPECT_EQ(insert_point(points, 0.5, 0.5), 1);
    EXPECT_EQ(insert_point(points, 0.25, 0.3), 1);
    EXPECT_EQ(insert_point(points, 0.255, 0.3), -1);  // within 0.01 of 0.25
    EXPECT_EQ(insert_point(points, 0.995, 0.9), -1);  // within 0.01 of 1
    EXPECT_EQ(points, (curve_points{{0, 0}, {0.25, 0.3}, {0.5, 0.5}, {1, 1}}));
    for (double x : {0.1, 0.6, 0.7, 0.8, 0.9, 0.95}) EXPECT_GE(insert_point(points, x, x), 0);
    EXPECT_EQ(points.size(), max_curve_points);
    EXPECT_EQ(insert_point(points, 0.4, 0.4), -1);

    curve_points line = straight();
    for (const auto& [gx, gy] : {std::pair{0.5, -0.01}, {0.5, 1.01}, {-0.2, 0.5}, {1.2, 0.5}})
        EXPECT_EQ(insert_point(line, gx, gy), -1) << gx << "," << gy;  // outside the square
    EXPECT_EQ(line, straight());
}

TEST(CurveModel, PickTakesTheNearestPointInsideTheBox)
{
    const curve_points points{{0, 0}, {0.5, 0.5}, {0.53, 0.5}, {1, 1}};
    EXPECT_EQ(pick_point(points, 0.52, 0.51, 0.02f), 2);
    EXPECT_EQ(pick_point(points, 0.515, 0.5, 0.02f), 1);  // equally near: the first
    EXPECT_EQ(pick_point(points, 0.5, 0.53, 0.02f), -1);
    EXPECT_EQ(pick_point(points, 0.04, -0.03, 0.05f), 0);
    EXPECT_EQ(pick_point(points, 0.06, 0, 0.05f), -1);
}

TEST(CurveModel, HitTestAgainstTheSegmentOrTheDisplayedCurve)
{
    const math::pchip_spline<float> none;
    const curve_points line = straight();
    EXPECT_EQ(hit_test_curve(line, none, 0.5, 0.54), on_curve);
    EXPECT_EQ(hit_test_curve(line, none, 0.5, 0.58), -1);                            // 0.057 from the line
    EXPECT_EQ(hit_test_curve(line, none, 0, 0), -1);                                 // the corner itself
    EXPECT_EQ(hit_test_curve(line, none, 0.5, 1.2), -1);                             // outside the square
    EXPECT_EQ(hit_test_curve({{0.5, 0.5}, {0.5, 0.5}}, none, 0.5, 0.52), on_curve);  // zero length

    const curve_points bent{{0, 0}, {0.5, 0.8}, {1, 1}};
    math::pchip_spline<float> display;
    display.set_range(0, 1);
    display.set_points(display_knots(bent));
    EXPECT_EQ(hit_test_curve(bent, display, 0.5, 0.78), on_curve);
    EXPECT_EQ(hit_test_curve(bent, display, 0.5, 0.7), -1);
}

TEST(CurveModel, DisplayKnotsExtendTheIncreasingPrefixBeyondBothEnds)
{
    const auto knots = display_knots({{0, 0}, {0.5, 0.6}, {1, 1}, {0.8, 0.2}});
    ASSERT_EQ(knots.size(), 5u);
    EXPECT_FLOAT_EQ(knots.front().x, -0.1f);
    EXPECT_FLOAT_EQ(knots.front().y, -0.12f);
    EXPECT_FLOAT_EQ(knots.back().x, 1.1f);
    EXPECT_FLOAT_EQ(knots.back().y, 1.08f);
    EXPECT_TRUE(display_knots({{0.5, 0}, {0.5, 1}, {1, 1}}).empty());
}

}  // namespace
}  // namespace BrellixCore::overlay
