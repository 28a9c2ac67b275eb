// The render action through the host: frames from host memory and from the host's cl_mem
// buffers, non-finite and overbright pixels, the statuses of bad clips and images, and a failing
// frame that is logged and reported failed.

#include "brellix_host.h"

#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/run_program.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

namespace brellix_e2e {
namespace {

// A small chart: a grey ramp, colour rows and a highlight above 1.
ofxhost::Image chart(int width, int height)
{
    ofxhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float t = static_cast<float>(x) / static_cast<float>(width - 1);
            float* p = image.pixel(x, y);
            const int band = (y * 4) / height;
            p[0] = band == 1 ? 0.7f * t : t;
            p[1] = band == 2 ? 0.7f * t : t;
            p[2] = band == 3 ? 0.7f * t : t;
            p[3] = 1.0f;
        }
    }
    image.pixel(width - 3, height / 2)[0] = 12.0f;
    return image;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override { instance = session().plugin->create_instance(); }

    ofxhost::Image render(const ofxhost::Image& source,
                          ofxhost::RenderPlace place = ofxhost::RenderPlace::HostMemory)
    {
        ofxhost::Image output(source.width, source.height, -1, -1, -1, -1);
        EXPECT_EQ(instance->render_image(source, output, place), kOfxStatOK);
        return output;
    }

    std::unique_ptr<ofxhost::Instance> instance;
};

TEST_F(Render, HostMemoryAndHostBuffersGiveTheSamePixels)
{
    // Grain moves with every frame, so the comparison renders without it.
    instance->user_edit("grain_enable", std::vector<int>{0});
    instance->user_edit("hal_enable", std::vector<int>{1});
    instance->user_edit("Shadows Amount", std::vector<double>{30});
    const ofxhost::Image source = chart(48, 32);
    const ofxhost::Image on_host = render(source);
    session().plugin->enable_opencl();
    const ofxhost::Image on_device = render(source, ofxhost::RenderPlace::OpenCL);
    EXPECT_EQ(on_device.rgba, on_host.rgba);
    EXPECT_NE(on_host.rgba, source.rgba);
    for (float v : on_host.rgba) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(instance->unreleased_images(), 0);
}

TEST_F(Render, DefaultLookRendersEverywhere)
{
    const ofxhost::Image source = chart(40, 24);
    const ofxhost::Image on_host = render(source);
    session().plugin->enable_opencl();
    const ofxhost::Image on_device = render(source, ofxhost::RenderPlace::OpenCL);
    for (const ofxhost::Image* image : {&on_host, &on_device}) {
        for (float v : image->rgba) ASSERT_TRUE(std::isfinite(v) && v >= -0.5f && v <= 2.0f) << v;
        EXPECT_EQ(image->pixel(5, 5)[3], 1.0f);
    }
}

// A grain or wheels text that does not read is written again from the sliders, and so is one past
// the sliders' ends once they are held there; that text reads back as their values, so every
// parameter stays as the edits before it left it (the default; wheels set by a text of more digits
// than the effect writes) or as the text it holds sets them (a text at the sliders' ends, typed in
// its place), and the frame, from host memory and through OpenCL, equals the frame of those edits.
TEST_F(Render, ATextWrittenAgainChangesNoParameterAndNoFrame)
{
    using Edits = std::vector<std::pair<std::string, std::string>>;
    const std::string grain = "OSC Grain Curve";
    const std::string wheels = "OSC Wheels";
    const std::string precise = "0.123456,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1";
    struct Case {
        Edits before;  // the edits whose parameters and frame the typed text keeps
        Edits after;   // ending with the typed text, which the effect writes again
    };
    std::vector<Case> cases;
    for (const Edits& before : {Edits{}, Edits{{wheels, precise}}}) {
        for (const auto& typed : Edits{{grain, "1|1|1|1"},
                                       {grain, "0.1|x|0.1|0.1|0.1"},
                                       {grain, ""},
                                       {wheels, "0,0,1|0,y,1|0,0,1"},
                                       {wheels, "1|1"}}) {
            Edits after = before;
            after.push_back(typed);
            cases.push_back({before, after});
        }
    }
    // Held at the sliders' ends: the frame of the text held there, typed after it or on its own.
    const std::string wheels_at_ends = "1,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1";
    const std::string wheels_past_ends = "1.5,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1";
    const std::string grain_at_ends = "0|0.123456|0.154967|0.105537|0.00767";
    const std::string grain_past_ends = "-1|0.123456|0.154967|0.105537|0.00767";
    cases.push_back({{{wheels, wheels_at_ends}}, {{wheels, wheels_at_ends}, {wheels, wheels_past_ends}}});
    cases.push_back({{{wheels, wheels_at_ends}}, {{wheels, wheels_past_ends}}});
    cases.push_back({{{grain, grain_at_ends}}, {{grain, grain_past_ends}}});
    cases.push_back({{{grain, "0.3|0.25|0.9999999|1|0.2"}}, {{grain, "0.3|0.25|0.9999999|1.5|0.2"}}});

    const auto instance_after = [](const Edits& edits) {
        auto made = session().plugin->create_instance();
        for (const auto& [name, text] : edits) made->user_edit(name, text);
        return made;
    };
    // The grain's offsets come from the C library's random numbers: each render starts them alike.
    const auto frame = [](ofxhost::Instance& of, ofxhost::RenderPlace place) {
        const ofxhost::Image source = chart(48, 32);
        ofxhost::Image output(source.width, source.height);
        std::srand(38);
        EXPECT_EQ(of.render_image(source, output, place), kOfxStatOK);
        return output.rgba;
    };
    session().plugin->enable_opencl();
    for (const auto place : {ofxhost::RenderPlace::HostMemory, ofxhost::RenderPlace::OpenCL}) {
        for (const Case& c : cases) {
            const auto before = instance_after(c.before);
            const std::vector<float> frame_before = frame(*before, place);
            const auto& [typed_name, typed] = c.after.back();
            SCOPED_TRACE(typed_name + "=" + typed + " after " + std::to_string(c.after.size() - 1) +
                         " edit(s), " + (place == ofxhost::RenderPlace::OpenCL ? "OpenCL" : "host memory"));
            const auto after = instance_after(c.after);
            EXPECT_NE(std::get<std::string>(after->value(typed_name)), typed) << "written again";
            for (const std::string& name : before->param_names()) {
                if (std::holds_alternative<std::string>(before->value(name))) continue;
                EXPECT_TRUE(after->value(name) == before->value(name)) << name;
            }
            EXPECT_TRUE(frame(*after, place) == frame_before);
        }
        EXPECT_TRUE(frame(*instance_after({}), place) == frame(*instance_after({}), place))
            << "the same frame twice";
    }
}

// Frames the host renders of a small chart, each run a host process of its own.
class RenderCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        session();  // the resource tree the host's runs read (ProgramData)
        ofxhost::write_image(in_, chart(48, 32));
    }

    // The host's frame for `param` (none when it wrote no image) and the first line it said on
    // standard error, once its exit status is checked.
    std::pair<std::vector<float>, std::string> run(const std::string& param, int status)
    {
        const fs::path out = folder_.path() / ("frame-" + std::to_string(++runs_) + ".exr");
        const fs::path errors = folder_.path() / "errors.txt";
        const int ended = test_support::run_program(
            OFXHOST_PROGRAM,
            {"--bundle", bundle_path.string(), "--in", in_.string(), "--out", out.string(), "--param", param},
            errors);
        const std::string said = test_support::read_text(errors);
        EXPECT_EQ(ended, status) << param << ": " << said;
        return {fs::exists(out) ? ofxhost::read_image(out).rgba : std::vector<float>{},
                said.substr(0, said.find('\n'))};
    }

private:
    const test_support::temp_folder folder_{"render-command-line"};
    const fs::path in_ = folder_.path() / "chart.exr";
    const test_support::scoped_environment environment_{"LOCALAPPDATA", (folder_.path() / "state").string()};
    const test_support::child_sanitizers sanitizers_;
    int runs_ = 0;
};

// A text past the sliders' ends, given on the host's command line, renders the frame of the text
// held there, and a text written from rounded values does not. Each frame is rendered by a host
// process of its own: within one process the render keeps a curve's texture by its points' first
// three digits, so a curve rounded to them would reuse the texture of the curve it was rounded from.
TEST_F(RenderCommandLine, ATextHeldAtTheSlidersEndsRendersTheFrameOfTheTextItHolds)
{
    const auto frame = [&](const std::string& param, int status) { return run(param, status).first; };
    using ofxhost::exit_status::posted_an_error;
    using ofxhost::exit_status::rendered;
    const std::string grain = "OSC Grain Curve=";
    const std::vector<float> grain_at_ends = frame(grain + "0|0.123456|0.154967|0.105537|0.00767", rendered);
    ASSERT_FALSE(grain_at_ends.empty());
    EXPECT_TRUE(frame(grain + "-1|0.123456|0.154967|0.105537|0.00767", posted_an_error) == grain_at_ends);
    EXPECT_FALSE(frame(grain + "0|0.123|0.155|0.106|0.00767", rendered) == grain_at_ends) << "rounded";
    const std::string wheels = "OSC Wheels=";
    EXPECT_TRUE(frame(wheels + "1.5,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1", posted_an_error) ==
                frame(wheels + "1,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1", rendered));
}

// A grain or wheels text of many digits held at the sliders' ends, every zone and every kind of
// wheel value in turn: the text the effect holds instead (which the host names), typed on its own,
// renders the frame the held run gave, byte for byte.
TEST_F(RenderCommandLine, AHeldTextTypedAnewRendersTheFrameOfTheRunThatHeldIt)
{
    const std::string typed_texts[] = {
        "OSC Grain Curve=-1|0.0000123456|0.3|0.999999|0.3",
        "OSC Grain Curve=0.123456789|1.5|0.3333333333|0.0000987654|0.7777777",
        "OSC Grain Curve=0.9999999|0.1234567|-0.5|0.54321987|0.0000123",
        "OSC Grain Curve=0.01234567|0.98765432|0.55555555|2|0.4444444",
        "OSC Grain Curve=0.31415926|0.27182818|0.14142135|0.17320508|-0.000001",
        "OSC Wheels=1.5,0.654321,1.23456|0.2,-2.5,0.8|0.05,3,1.1",
        "OSC Wheels=0.123456789,2.7182818,2.5|0.33333333,-1.2345678,1.0000001|0.0000123,0.7,0.9999999",
        "OSC Wheels=0.9876543,-3.1415926,0.1234567|1.7,0.5,1.5|0.5,0.25,-0.1",
    };
    for (const std::string& typed : typed_texts) {
        SCOPED_TRACE(typed);
        const auto [held_frame, said] = run(typed, ofxhost::exit_status::posted_an_error);
        const std::string holds = "; it holds \"";
        const std::size_t from = said.find(holds);
        ASSERT_NE(from, std::string::npos) << said;
        const std::size_t start = from + holds.size();
        const std::string held = said.substr(start, said.find('"', start) - start);
        const std::string name = typed.substr(0, typed.find('=') + 1);
        const std::vector<float> typed_frame = run(name + held, ofxhost::exit_status::rendered).first;
        ASSERT_FALSE(held_frame.empty());
        EXPECT_TRUE(typed_frame == held_frame) << "held as " << held;
    }
}

// One NaN and one infinite pixel, as CG renders have them, with halation and image softness on
// (whose blurs carry a value along whole rows and columns): the frame renders finite and as if
// the two pixels were 0, from host memory and from the host's buffers.
TEST_F(Render, NonFiniteSourcePixelsRenderAsZero)
{
    instance->user_edit("Grain Strength", std::vector<double>{0});  // no grain: frames repeat
    instance->user_edit("Image Softness", std::vector<double>{40});
    instance->user_edit("hal_enable", std::vector<int>{1});
    ofxhost::Image hostile = chart(48, 32);
    hostile.pixel(7, 5)[1] = std::numeric_limits<float>::quiet_NaN();
    hostile.pixel(30, 20)[0] = std::numeric_limits<float>::infinity();
    ofxhost::Image zeroed = hostile;
    zeroed.pixel(7, 5)[1] = 0.0f;
    zeroed.pixel(30, 20)[0] = 0.0f;
    session().plugin->enable_opencl();
    for (const ofxhost::RenderPlace place :
         {ofxhost::RenderPlace::HostMemory, ofxhost::RenderPlace::OpenCL}) {
        const ofxhost::Image out = render(hostile, place);
        for (float v : out.rgba) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(out.rgba, render(zeroed, place).rgba);
    }
}

// Constant overbright frames through the default look all show the film's top: a texel index
// computed from 1e8 or more overflowed and showed the film's black.
TEST_F(Render, OverbrightFramesKeepTheFilmsTop)
{
    std::vector<std::vector<float>> outputs;
    for (const float value : {3e7f, 1e8f, 1e10f, std::numeric_limits<float>::max()})
        outputs.push_back(render(ofxhost::Image(8, 4, value, value, value, 1.0f)).rgba);
    for (std::size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], outputs[0]) << "value " << i;
    EXPECT_GT(outputs[0][0], 0.5f);  // white, not black
}

TEST_F(Render, OnlyTheWindowIsRendered)
{
    ofxhost::Image source = chart(64, 48);
    ofxhost::Image output(64, 48, 0.25f, 0.25f, 0.25f, 0.25f);
    ofxhost::RenderRequest request;
    request.source = source.view();
    request.output = output.view();
    request.window = OfxRectI{10, 10, 30, 20};
    ASSERT_EQ(instance->render(request), kOfxStatOK);
    EXPECT_EQ(output.pixel(9, 10)[0], 0.25f);
    EXPECT_EQ(output.pixel(30, 15)[0], 0.25f);
    EXPECT_NE(output.pixel(20, 15)[3], 0.25f);
}

TEST_F(Render, BadClipsAndImagesGiveTheStandardStatus)
{
    ofxhost::Image source(8, 8, 0.5f, 0.5f, 0.5f, 1);
    ofxhost::Image output(8, 8);
    const auto request = [&] {
        ofxhost::RenderRequest r;
        r.source = source.view();
        r.output = output.view();
        return r;
    };
    {
        ofxhost::RenderRequest r = request();
        r.source.reset();  // the "Source" clip is not connected: no image, nothing rendered
        EXPECT_EQ(instance->render(r), kOfxStatFailed);
    }
    std::vector<unsigned char> bytes(8 * 8 * 16);
    {
        ofxhost::RenderRequest r = request();
        r.source = ofxhost::ImageView{bytes.data(), 8, 8, 8 * 4, kOfxBitDepthByte, kOfxImageComponentRGBA};
        EXPECT_EQ(instance->render(r), kOfxStatErrUnsupported);
    }
    {
        ofxhost::RenderRequest r = request();
        r.source = ofxhost::ImageView{bytes.data(), 8, 8, 8 * 8, kOfxBitDepthShort, kOfxImageComponentRGBA};
        EXPECT_EQ(instance->render(r), kOfxStatErrUnsupported);
    }
    {
        ofxhost::RenderRequest r = request();
        r.source->components = kOfxImageComponentRGB;
        r.source->row_bytes = 8 * 12;
        EXPECT_EQ(instance->render(r), kOfxStatErrUnsupported);
    }
    {
        ofxhost::RenderRequest r = request();
        r.output = ofxhost::ImageView{bytes.data(), 8, 8, 8 * 8, kOfxBitDepthHalf, kOfxImageComponentRGBA};
        EXPECT_EQ(instance->render(r), kOfxStatErrValue);
    }
    // A window past the output is a warning and a failed frame, with nothing written.
    const std::size_t warnings =
        lines_starting(session().log_text(), "[WRN] BrellixPlugin::render: renderWindow not within dstBounds")
            .size();
    for (const OfxRectI window : {OfxRectI{0, 0, 9, 8}, OfxRectI{3, 0, 3, 8}, OfxRectI{-1, 0, 4, 4}}) {
        ofxhost::RenderRequest r = request();
        r.window = window;
        EXPECT_EQ(instance->render(r), kOfxStatFailed);
    }
    EXPECT_EQ(
        lines_starting(session().log_text(), "[WRN] BrellixPlugin::render: renderWindow not within dstBounds")
            .size(),
        warnings + 3);
    EXPECT_EQ(output.rgba, ofxhost::Image(8, 8).rgba);
    EXPECT_EQ(instance->unreleased_images(), 0);
}

TEST_F(Render, FailingFrameIsLoggedOnceReportedFailedAndTheNextOneRenders)
{
    const ofxhost::Image source = chart(16, 8);
    const std::string failure = "[ERR] BrellixPlugin::render: invalid stof argument";
    const std::size_t before = lines_starting(session().log_text(), failure).size();
    instance->user_edit("OSC Red Curve", std::string("0,0|0.5,x|1,1"));
    ofxhost::Image untouched(16, 8, 0.125f, 0.125f, 0.125f, 0.125f);
    EXPECT_EQ(instance->render_image(source, untouched, ofxhost::RenderPlace::HostMemory), kOfxStatFailed);
    EXPECT_EQ(untouched.rgba, ofxhost::Image(16, 8, 0.125f, 0.125f, 0.125f, 0.125f).rgba);
    EXPECT_EQ(lines_starting(session().log_text(), failure).size(), before + 1);

    instance->user_edit("OSC Red Curve", std::string("0,0|0.5,0.6|1,1"));
    const ofxhost::Image rendered = render(source);
    EXPECT_NE(rendered.rgba, untouched.rgba);
    EXPECT_EQ(lines_starting(session().log_text(), failure).size(), before + 1);
}

TEST_F(Render, FirstFrameSetsTheEnabledStates)
{
    // A new instance shows every control enabled; its first frame disables those of the stages
    // switched off (halation, by default).
    EXPECT_TRUE(instance->param("hal_radius").enabled);
    render(chart(8, 8));
    EXPECT_FALSE(instance->param("hal_radius").enabled);
    EXPECT_FALSE(instance->param("hal_proxy_size").enabled);
    EXPECT_TRUE(instance->param("Grain Size").enabled);
    EXPECT_TRUE(instance->param("Download Camera Profile").secret);  // profile 1's data are present
}

// A profile whose data are missing offers its download; once the data arrive, the next frame
// finds them and hides the button again.
TEST_F(Render, DownloadedProfileIsFoundByTheNextFrame)
{
    instance->user_edit("Make", std::vector<int>{3});  // Panasonic: not installed
    ASSERT_FALSE(instance->param("Download Camera Profile").secret);
    instance->user_press("Download Camera Profile");
    render(chart(8, 8));
    EXPECT_FALSE(instance->param("Download Camera Profile").secret);

    // The download's files arrive (written here as the utility would).
    BrellixCore::resgen::generate_tree(session().root.path() / "data",
                                       {.film_stocks = {0}, .cameras = {5}, .camera_lists = false});
    render(chart(8, 8));
    EXPECT_TRUE(instance->param("Download Camera Profile").secret);
    fs::remove_all(session().tree.profiles / missing_profile_folder);
}

}  // namespace
}  // namespace brellix_e2e
