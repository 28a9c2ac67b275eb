/*
 * Works out where the overlay draws each of its images and buttons by running the overlay
 * controller with default parameters against a recording GL and reading back what it recorded.
 * Every texture slot gets its own texture name (first_texture + slot), so each recorded primitive
 * can be traced to the image slot it was drawn from, while buttons come from the rectangle lists
 * of the controller and its parts. read_layout reads the panel's reset button first, then the
 * toolbar (drawn on the grain tab), then the curves tab, then the wheels tab. The wheels pass
 * clears the recording before it draws, so its one-draw checks see only its own primitives. The
 * finished layout is built once and kept in a function-local static.
 */
#include "overlay_layout.h"

#include <overlay/controller.h>
#include <overlay/recording_gl.h>
#include <params/param_table.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace BrellixCore::resgen::detail {

namespace {

// Parameters at their defaults: every switch on, straight curves, neutral wheels (the wheels text
// and "Saturation" as the parameter table has them).
class default_params final : public overlay::overlay_params {
public:
    std::string text(overlay::overlay_text which) override
    {
        switch (which) {
            case overlay::overlay_text::grain_curve:
                // Five equal grain points, matching the constant grain_response in recorded_panel.
                return "0.1|0.1|0.1|0.1|0.1";
            case overlay::overlay_text::wheels:
                return std::string(param_row(ParamId::osc_wheels).default_text);
            default:
                // Every other text is a two-point straight curve.
                return "0,0|1,1";
        }
    }
    std::string name(overlay::overlay_text) override { return "OSC text"; }
    void set_text(overlay::overlay_text, const std::string&) override {}
    // With every switch on, every control is drawn and recorded.
    bool switch_on(overlay::overlay_switch) override { return true; }
    void set_switch(overlay::overlay_switch, bool) override {}
    std::int32_t film_stock() override { return 0; }
    double saturation() override { return saturation_default(); }
    void set_saturation(double) override {}
    double saturation_default() override { return param_row(ParamId::saturation).default_value; }
    double saturation_max() override { return param_row(ParamId::saturation).max; }
};

// Texture names that tell the recorded primitives apart by their image slot.
constexpr std::int32_t first_texture = 1000;

unit_rect bounds(const overlay::recorded_primitive& primitive)
{
    // This is the axis-aligned box of the vertices, in units with y as the bottom edge.
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (const overlay::recorded_vertex& v : primitive.vertices) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        bottom = std::min(bottom, v.y);
        top = std::max(top, v.y);
    }
    return {left, bottom, right - left, top - bottom};
}

// The rectangles of the images drawn from one slot, in drawing order.
std::vector<overlay::recorded_primitive> drawn_from(const overlay::recording_gl& gl, std::int32_t slot)
{
    std::vector<overlay::recorded_primitive> out;
    for (const overlay::recorded_primitive& p : gl.primitives)
        if (p.texture && *p.texture == static_cast<GLuint>(first_texture + slot)) out.push_back(p);
    return out;
}

unit_rect rect_of(const std::vector<OSCRect>& rects, std::int32_t id)
{
    for (const OSCRect& r : rects)
        if (r.id == id && r.expanded_flag == 1) return {r.x, r.y, r.w, r.h};
    throw std::logic_error("the overlay has no button " + std::to_string(id));
}

unit_rect only(const std::vector<overlay::recorded_primitive>& drawn)
{
    // Anything but exactly one draw throws, so a missing or repeated image stops generation.
    if (drawn.size() != 1) throw std::logic_error("the overlay drew an image other than once");
    return bounds(drawn.front());
}

// The panel at one pixel per unit at the viewport's origin, expanded and opaque, drawing into a
// recording GL in which each texture's name tells its slot.
class recorded_panel {
public:
    // gl, params_ and settings_ are declared before panel_ and so are initialised first.
    // environment() hands panel_ pointers to all three, so this declaration order must be kept.
    recorded_panel() : settings_(unit_settings()), panel_(environment())
    {
        for (BrellixOSCBase* part :
             std::initializer_list<BrellixOSCBase*>{&panel_.toolbar(), &panel_.curves(), &panel_.wheels()})
            part->set_view(settings_->width, settings_->height, gl.projection);
    }
    recorded_panel(const recorded_panel&) = delete;
    recorded_panel& operator=(const recorded_panel&) = delete;

    overlay::controller& panel() { return panel_; }
    // The panel reads this shared settings object, so this switches which tab its parts draw next.
    void show_tab(std::int32_t tab) { settings_->current_tab = tab; }

    overlay::recording_gl gl;

private:
    static std::shared_ptr<OSCSettings> unit_settings()
    {
        // Scale 1 at origin 0 makes one unit one pixel. The expanded, opaque state makes the parts
        // draw their full rectangles.
        auto settings = std::make_shared<OSCSettings>(default_osc_settings());
        settings->initialised = true;
        settings->scale = 1;
        settings->x = settings->y = 0;
        settings->width = OSCSettings::panel_width_units;
        settings->height = OSCSettings::panel_height_units;
        settings->expanded = 1;
        settings->translucent = false;
        for (std::size_t slot = 0; slot < settings->textures.size(); ++slot)
            settings->textures[slot] = first_texture + static_cast<std::int32_t>(slot);
        return settings;
    }

    overlay::overlay_environment environment()
    {
        overlay::overlay_environment environment;
        environment.services.params = &params_;
        environment.services.gl = &gl;
        // A constant clock and grain response keep the recorded drawing the same on every run.
        environment.services.clock = [] {
            return std::int64_t{0};
        };
        environment.services.grain_response = [](std::int32_t) {
            return GrainResponse{0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
        };
        environment.settings = settings_;
        return environment;
    }

    default_params params_;
    std::shared_ptr<OSCSettings> settings_;
    overlay::controller panel_;
};

// The toolbar drawn on the grain tab: slices from the base and the selected-tab images, the tab
// and minimize buttons, the check marks.
void read_toolbar(recorded_panel& recorded, overlay_layout& layout)
{
    BrellixOSCToolbar& toolbar = recorded.panel().toolbar();
    recorded.show_tab(OSCSettings::grain_tab);
    toolbar.draw();
    for (const overlay::recorded_primitive& p : recorded.gl.primitives) {
        if (!p.texture) continue;
        const auto slot = static_cast<std::int32_t>(*p.texture) - first_texture;
        if (slot != OSCSettings::toolbar_texture && slot != OSCSettings::toolbar_selected_texture) continue;
        // Every slice drawn from either toolbar texture starts tagged toolbar_tab. The loop below
        // retags the slices that hold a tab button.
        layout.slices.push_back({bounds(p), OSCSettings::toolbar_tab});
    }
    const auto& toolbar_buttons = toolbar.buttons();
    layout.tab_buttons = {rect_of(toolbar_buttons, BrellixOSCToolbar::grain_tab_button),
                          rect_of(toolbar_buttons, BrellixOSCToolbar::curves_tab_button),
                          rect_of(toolbar_buttons, BrellixOSCToolbar::wheels_tab_button)};
    layout.minimize_button = rect_of(toolbar_buttons, BrellixOSCToolbar::minimize_button);
    const auto checks = drawn_from(recorded.gl, OSCSettings::check_texture);
    // Three checks are expected, one per tab, in drawing order.
    if (checks.size() != 3 || layout.slices.empty())
        throw std::logic_error("the toolbar drew no checks or slices");
    for (std::size_t k = 0; k < 3; ++k) layout.check_marks[k] = bounds(checks[k]);
    // A slice shows its tab selected when it holds that tab's button.
    for (toolbar_slice& slice : layout.slices) {
        for (std::int32_t tab = OSCSettings::grain_tab; tab <= OSCSettings::wheels_tab; ++tab) {
            const unit_rect& button =
                layout.tab_buttons[static_cast<std::size_t>(tab - OSCSettings::grain_tab)];
            if (button.centre_x() > slice.area.x && button.centre_x() < slice.area.x + slice.area.w)
                slice.tab = tab;
        }
    }
    // The band starts as the first slice. Its w ends as the last slice's x + w, so it equals the
    // band's width only when the first slice starts at x 0.
    layout.toolbar_band = layout.slices.front().area;
    for (const toolbar_slice& slice : layout.slices) layout.toolbar_band.w = slice.area.x + slice.area.w;
}

// The curves tab: its graph and channel buttons.
void read_curves_tab(recorded_panel& recorded, overlay_layout& layout)
{
    recorded.show_tab(OSCSettings::curves_tab);
    const BrellixOSCCurve& curves = recorded.panel().curves();
    // Mapping graph coordinates (0, 0) and (1, 1) into units gives the graph's bottom-left and
    // top-right corners.
    const overlay::point graph_origin = curves.from_graph({0, 0}), graph_corner = curves.from_graph({1, 1});
    layout.graph = {graph_origin.x, graph_origin.y, graph_corner.x - graph_origin.x,
                    graph_corner.y - graph_origin.y};
    for (std::int32_t c = 0; c < 4; ++c)
        layout.channel_buttons[static_cast<std::size_t>(c)] =
            rect_of(curves.buttons(), BrellixOSCCurve::first_channel_button + c);
}

// The wheels tab, drawn: its background, toggle, label images and hue discs, its reset buttons.
void read_wheels_tab(recorded_panel& recorded, overlay_layout& layout)
{
    BrellixOSCWheels& wheels = recorded.panel().wheels();
    const overlay::recording_gl& gl = recorded.gl;
    recorded.show_tab(OSCSettings::wheels_tab);
    // Clearing drops the toolbar's primitives, so only() sees each wheels-tab image exactly once.
    recorded.gl.clear();
    wheels.draw();
    layout.tab_area = only(drawn_from(gl, OSCSettings::background_texture(OSCSettings::wheels_tab, false)));
    layout.toggle = only(drawn_from(gl, OSCSettings::toggle_on_texture));
    layout.wheels_labels = only(drawn_from(gl, OSCSettings::wheels_labels_texture));
    layout.saturation_label = only(drawn_from(gl, OSCSettings::saturation_label_texture));
    for (std::size_t k = 0; k < 3; ++k) {
        const overlay::point centre = wheels.wheel_center(static_cast<std::int32_t>(k));
        layout.wheel_centres[k] = {centre.x, centre.y};
    }
    for (const overlay::recorded_primitive& p : gl.primitives) {
        // The first triangle fan with at least 300 vertices is taken to be the first hue disc. Its
        // radius is the distance from vertex 0, the fan's centre, to vertex 1 on its rim.
        if (p.mode != GL_TRIANGLE_FAN || p.vertices.size() < 300) continue;  // the first hue disc
        layout.wheel_radius =
            std::hypot(p.vertices[1].x - p.vertices[0].x, p.vertices[1].y - p.vertices[0].y);
        break;
    }
    const auto& wheel_buttons = wheels.buttons();
    for (std::int32_t k = 0; k < 3; ++k)
        layout.wheel_reset_buttons[static_cast<std::size_t>(k)] =
            rect_of(wheel_buttons, BrellixOSCWheels::first_reset_button + k);
    layout.saturation_reset_button = rect_of(wheel_buttons, BrellixOSCWheels::saturation_reset_button);
}

overlay_layout read_layout()
{
    recorded_panel recorded;
    overlay_layout layout;
    // The reset button is read from the panel's own rectangles before any tab-specific pass.
    layout.reset_button = rect_of(recorded.panel().rects(), overlay::controller::reset_button);
    read_toolbar(recorded, layout);
    read_curves_tab(recorded, layout);
    read_wheels_tab(recorded, layout);
    return layout;
}

}  // namespace

const overlay_layout& overlay_layout_of_panel()
{
    // The function-local static is built on first use, once, and the language makes that
    // initialisation thread-safe.
    static const overlay_layout layout = read_layout();
    return layout;
}

}  // namespace BrellixCore::resgen::detail
