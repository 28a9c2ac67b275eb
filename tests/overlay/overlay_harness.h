#pragma once
// One overlay instance driven without a host: the controller with a recording GL, parameters in
// memory that count their writes, a clock the test sets and images that are not loaded.

#include <gtest/gtest.h>
#include <overlay/controller.h>
#include <overlay/recording_gl.h>
#include <paramtext/param_text.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BrellixCore::overlay::testing {

// The ERR lines about parameter texts that `run` logs (the logger writes to standard output).
// When `run` throws, the capture ends before the exception goes on, so that later tests of the
// process may capture again.
template <typename Run>
std::vector<std::string> logged_errors(Run run)
{
    ::testing::internal::CaptureStdout();
    try {
        run();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> errors;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        if (line.starts_with("[ERR] BrellixOSC: Parameter ")) errors.push_back(line);
        start = end + 1;
    }
    return errors;
}

// The ERR line of a parameter text the overlay could not read.
inline std::string unread_text_error(const std::string& name, const std::string& reason)
{
    return "[ERR] BrellixOSC: Parameter \"" + name + "\" not read (" + reason +
           "): shown at its default until edited";
}

inline constexpr GrainResponse stock0_response{0.022088f, 0.14483f, 0.154967f, 0.105537f, 0.00767f};
inline constexpr GrainResponse stock1_response{0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
inline constexpr GrainResponse stock2_response{0.5f, 1.2f, 1.0f, 0.8f, 0.5f};  // above the graph's top

struct param_write {
    std::string name;
    std::string value;
    friend bool operator==(const param_write&, const param_write&) = default;
};

class memory_params final : public overlay_params {
public:
    std::map<overlay_text, std::string> texts{
        {overlay_text::grain_curve, "0.022088|0.14483|0.154967|0.105537|0.00767"},
        {overlay_text::luma_curve, "0.0,0.0|1.0,1.0"},
        {overlay_text::red_curve, "0.0,0.0|1.0,1.0"},
        {overlay_text::green_curve, "0.0,0.0|1.0,1.0"},
        {overlay_text::blue_curve, "0.0,0.0|1.0,1.0"},
        {overlay_text::wheels, "0,0,1|0,0,1|0,0,1"},
    };
    std::map<overlay_switch, bool> switches{
        {overlay_switch::grain, true}, {overlay_switch::curves, true}, {overlay_switch::wheels, true}};
    std::int32_t stock = 0;
    double saturation_value = 100;
    std::vector<param_write> writes;

    std::string name(overlay_text which) override
    {
        static const char* names[] = {"OSC Grain Curve", "OSC Luma Curve", "OSC Red Curve",
                                      "OSC Green Curve", "OSC Blue Curve", "OSC Wheels"};
        return names[static_cast<int>(which)];
    }
    static std::string name(overlay_switch which)
    {
        static const char* names[] = {"grain_enable", "curves_enable", "wheels_enable"};
        return names[static_cast<int>(which)];
    }

    std::string text(overlay_text which) override { return texts.at(which); }
    void set_text(overlay_text which, const std::string& value) override
    {
        texts[which] = value;
        writes.push_back({name(which), value});
    }
    bool switch_on(overlay_switch which) override { return switches.at(which); }
    void set_switch(overlay_switch which, bool on) override
    {
        switches[which] = on;
        writes.push_back({name(which), on ? "true" : "false"});
    }
    std::int32_t film_stock() override { return stock; }
    double saturation() override { return saturation_value; }
    void set_saturation(double value) override
    {
        saturation_value = value;
        writes.push_back({"Saturation", std::to_string(value)});
    }
    double saturation_default() override { return 100; }
    double saturation_max() override { return 200; }
};

class OverlayHarness : public ::testing::Test {
protected:
    recording_gl gl;
    memory_params params;
    std::shared_ptr<OSCSettings> settings = std::make_shared<OSCSettings>(default_osc_settings());
    image_loader images;
    std::int64_t now = 1'000'000;
    int redraws = 0;
    std::unique_ptr<controller> overlay;

    overlay_environment environment()
    {
        overlay_environment env;
        env.services.params = &params;
        env.services.gl = &gl;
        env.services.clock = [this] {
            return now;
        };
        env.services.grain_response = [](std::int32_t stock) {
            if (stock == 0) return stock0_response;
            if (stock == 1) return stock1_response;
            if (stock == 2) return stock2_response;
            throw std::runtime_error("no grain response");
        };
        env.settings = settings;
        env.images = &images;
        env.images_folder = "/nonexistent-overlay-images";
        env.request_redraw = [this] {
            ++redraws;
        };
        return env;
    }

    // A controller that has drawn once in a 1920 x 1080 viewport, whose canonical coordinates
    // are its pixels (the recording GL's projection), 10 s after it was made.
    controller& make_overlay()
    {
        overlay = std::make_unique<controller>(environment());
        now += 10'000;
        draw();
        return *overlay;
    }

    // Lays the panel out at scale 1 (pixels are panel units) with its corner at (x, y), as if
    // an earlier instance had, then makes the overlay.
    controller& make_unit_scale_overlay(double x, double y)
    {
        settings->initialised = true;
        settings->scale = 1;
        settings->width = 769;
        settings->height = 672;
        settings->x = x;
        settings->y = y;
        return make_overlay();
    }

    void draw()
    {
        gl.clear();
        overlay->draw();
    }

    static OFX::PenArgs pen(point at)
    {
        OFX::PenArgs args;
        args.penPosition = {at.x, at.y};
        return args;
    }

    // A press and release at one place `hold` ms apart, then a pause longer than a double click.
    void click(point at, std::int64_t hold = 50)
    {
        overlay->pen_down(pen(at));
        now += hold;
        overlay->pen_up(pen(at));
        now += 1000;
    }

    void drag(point from, point to, std::int64_t hold = 500)
    {
        overlay->pen_down(pen(from));
        now += hold;
        overlay->pen_motion(pen(to));
        overlay->pen_up(pen(to));
        now += 1000;
    }

    // Pixels of a point in panel units (from the panel's bottom-left corner).
    point panel_point(double ux, double uy) const
    {
        return {settings->x + ux * settings->scale, settings->y + uy * settings->scale};
    }

    void show_tab(std::int32_t tab)
    {
        overlay->set_tab(tab);
        draw();
    }

    // Sets the text of `which` and draws twice: both draws go through, and one ERR line names the
    // parameter and `reason`.
    void expect_unread_once(overlay_text which, const std::string& text, const std::string& reason)
    {
        SCOPED_TRACE(text);
        params.texts[which] = text;
        const auto errors = logged_errors([&] {
            EXPECT_NO_THROW(draw());
            EXPECT_NO_THROW(draw());
        });
        EXPECT_EQ(errors, std::vector<std::string>{unread_text_error(params.name(which), reason)});
    }
};

}  // namespace BrellixCore::overlay::testing
