// Texts the overlay cannot read, as a project may hold them: the overlay is made all the same and
// draws every tab, the tab whose text does not read shows its default pixel for pixel, and one ERR
// line names the parameter and the reason. Drags of a curve's end points along the edges, from
// such texts and from the tightest texts the controls read, write texts inside the unit square.
#include <paramtext/param_text.h>

#include <array>
#include <map>

#include "scene_harness.h"

namespace overlay_scenes {
namespace {

using Values = std::vector<std::pair<std::string, ofxhost::ParamValue>>;

class UnreadableTextScene : public OverlayViewerTest {
protected:
    void SetUp() override { load(OVERLAY_TEST_BUNDLE, overlay_tree()); }

    // A new instance with `values`, every tab drawn, then `tab` shown again; the ERR lines about
    // parameter texts logged meanwhile.
    std::vector<std::string> open_and_show(const Values& values, int tab)
    {
        ::testing::internal::CaptureStdout();
        open_instance(values);
        for (int t : {1, 2, 3, tab}) {
            show_tab(t);
            EXPECT_EQ(draw(), kOfxStatReplyDefault) << "tab " << t;
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::vector<std::string> errors;
        for (std::size_t start = 0; start < out.size();) {
            const std::size_t end = std::min(out.find('\n', start), out.size());
            if (out.compare(start, 29, "[ERR] BrellixOSC: Parameter \"") == 0)
                errors.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return errors;
    }
};

TEST_F(UnreadableTextScene, TheOverlayIsMadeAndTheTabShowsItsDefault)
{
    // Each tab over its default: the straight curves, neutral wheels, film stock 0's response.
    std::string stock_response;
    for (float height : BrellixCore::resgen::grain_response_values(0))
        stock_response += (stock_response.empty() ? "" : "|") +
                          BrellixCore::paramtext::significant_text(static_cast<double>(height), 9);
    std::map<int, std::vector<float>> defaults;
    for (int tab : {1, 2, 3}) {
        EXPECT_TRUE(open_and_show({{"OSC Grain Curve", stock_response}}, tab).empty());
        defaults[tab] = viewer.image().rgba;
    }
    struct Case {
        const char* param;
        const char* text;
        int tab;
        const char* reason;
    };
    const Case cases[] = {
        {"OSC Luma Curve", "0,0|x,1|1,1", 2, "invalid stof argument"},
        {"OSC Red Curve", "0,0|0.5,1e30|1,1", 2, "curve point out of range"},
        {"OSC Luma Curve", "0,0|0.005,0.5|1,1", 2, "curve points too close"},
        {"OSC Blue Curve", "0,0|0.5,0|0.5003,1|1,1", 2, "curve points too close"},
        {"OSC Green Curve", "0,0|0.5,0.8,0|1,1", 2, "curve point is not two numbers"},
        {"OSC Luma Curve", "0,0|0.5,0.5|0.505,0.6,7|1,1", 2, "curve point is not two numbers"},
        {"OSC Red Curve", "0,0||0.5,0.7|1,1", 2, "curve point is not two numbers"},
        {"OSC Grain Curve", "0.1|oops|0.1|0.1|0.1", 1, "invalid stod argument"},
        {"OSC Grain Curve", "1|1|1|1|1|1", 1, "grain text is not five numbers"},
        {"OSC Grain Curve", "1|1|1|1", 1, "grain text is not five numbers"},
        {"OSC Grain Curve", "1.5|0.1|0.1|0.1|0.1", 1, "grain height out of range"},
        {"OSC Wheels", "0,0,1|0,y,1|0,0,1", 3, "invalid stof argument"},
        {"OSC Wheels", "1.5,120,2.5|0,0,1|0,0,1", 3, "wheel value out of range"},
        {"OSC Wheels", "0.5,1,1|0,0,1|0,0", 3, "wheels text is not three groups of three numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto errors = open_and_show({{c.param, std::string(c.text)}}, c.tab);
        EXPECT_EQ(errors, std::vector<std::string>{"[ERR] BrellixOSC: Parameter \"" + std::string(c.param) +
                                                   "\" not read (" + c.reason +
                                                   "): shown at its default until edited"});
        EXPECT_TRUE(viewer.image().rgba == defaults[c.tab]) << "the tab shows its default";
    }
    // With the curves switched off as well.
    const auto errors = open_and_show(
        {{"curves_enable", std::vector<int>{0}}, {"OSC Luma Curve", std::string("0,0|x,1|1,1")}}, 2);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UnreadableTextScene, EndPointDragsAlongTheEdgesStayInTheSquare)
{
    struct Case {
        const char* text;
        std::array<double, 4> drag;  // from and to, in graph units
        const char* written;
    };
    // The first two texts do not read (points 0.005 apart): the straight curve is dragged instead.
    const Case cases[] = {
        {"0,0|0.005,0.5|1,1", {0, 0, 0, 0.2005}, "0,0.2|1,1"},  // up the left edge
        {"0,0|0.005,0.5|1,1", {0, 0, 0.3005, 0}, "0.3,0|1,1"},  // along the bottom
        {"0,0|0.995,0.5|1,1", {1, 1, 1, 0.8005}, "0,0|1,0.8"},  // down the right edge
        {"0,0|0.01,0.5|1,1", {0, 0, 0, 0.2005}, "0,0.2|0.01,0.5|1,1"},
        {"0,0|0.01,0.5|1,1", {0, 0, 0.3005, 0}, "0,0|0.01,0.5|1,1"},  // held at the edge
        {"0,0|0.99,0.5|1,1", {1, 1, 1, 0.8005}, "0,0|0.99,0.5|1,0.8"},
        {"0,0|0.99,0.5|1,1", {1, 1, 0.7005, 1}, "0,0|0.99,0.5|1,1"},  // held at the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.drag[2]) + "," + std::to_string(c.drag[3]));
        ::testing::internal::CaptureStdout();
        open_instance({{"OSC Luma Curve", std::string(c.text)}});
        show_tab(2);
        drag(at_graph(c.drag[0], c.drag[1]), at_graph(c.drag[2], c.drag[3]));
        EXPECT_EQ(draw(), kOfxStatReplyDefault);
        ::testing::internal::GetCapturedStdout();
        const std::string written = text("OSC Luma Curve");
        EXPECT_EQ(written, c.written);
        std::vector<math::vector2<double>> points;
        EXPECT_NO_THROW(BrellixCore::paramtext::read_curve_text(written, points));
    }
}

}  // namespace
}  // namespace overlay_scenes
