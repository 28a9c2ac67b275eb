#pragma once

// The effect's parameters as data. Every parameter has a small id by which the code addresses it
// and a name under which the host shows it and stores its value in projects. The rows below, in
// definition order, are the one source of the names, of every attribute the effect defines and of
// the kind through which each instance fetches its handle; groups take part in the order, since
// each is defined where it first becomes a parent. The effect and the on-screen controls both
// fetch their parameters by id from here.
//
// The names are the keys of saved projects: they are kept exactly as they are, odd spellings
// included (case, blanks, underscores, "halaltion" in a hint), and must never be "corrected".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace BrellixCore {

enum class ParamId : std::int32_t {
    none = 0,  // groups and the four hidden switches, which are addressed by their literal names
    compatibility_version = 1,
    plugin_version = 2,
    download_camera_profile = 3,
    choose_camera_profile = 4,  // reserved: named, never defined
    make = 5,
    model = 6,
    profile = 7,
    profile_id = 8,
    primary_enable = 9,
    exposure = 10,
    temp = 11,
    tint = 12,
    film_stock_enable = 13,
    film_stock = 14,
    vibrance = 15,
    film_saturation = 16,
    film_chroma = 17,
    film_luma = 18,
    film_color = 19,
    print_film = 20,
    film_size = 21,
    grain_size = 22,
    grain_enable = 23,
    grain_strength = 24,
    image_softness = 25,
    grain_saturation = 26,
    grain_shadows = 27,
    grain_mid_shadows = 28,
    grain_midtones = 29,
    grain_mid_highlights = 30,
    grain_highlights = 31,
    saturation = 32,
    lift = 33,
    gamma = 34,
    gain = 35,
    hal_enable = 36,
    hal_exposure = 39,
    hal_radius = 40,
    hal_hue = 41,
    hal_green_bias = 42,
    hal_soften = 43,
    hal_blend_amount = 44,
    hal_blend_boost = 45,
    hal_blend_brightness = 46,
    hal_blend_saturation = 47,
    hal_blend_falloff = 48,
    hal_view_map = 49,
    hal_proxy_size = 50,
    wheels_enable = 51,
    shadows_angle = 52,
    shadows_amount = 53,
    midtones_angle = 54,
    midtones_amount = 55,
    highlights_angle = 56,
    highlights_amount = 57,
    levels_enable = 58,
    black_point = 59,
    mid_point = 60,
    white_point = 61,
    lut_size = 62,
    reset_osc_position = 67,
    osc_grain_curve = 68,
    curves_enable = 69,
    osc_luma_curve = 70,
    osc_red_curve = 71,
    osc_green_curve = 72,
    osc_blue_curve = 73,
    osc_wheels = 74,
    overlay_controls = 75,
};

inline constexpr std::int32_t param_id_limit = 76;  // ids are below this

constexpr std::size_t index_of(ParamId id)
{
    return static_cast<std::size_t>(id);
}

enum class ParamKind : std::uint8_t { group, boolean, integer, real, choice, string, push_button, reserved };

// An attribute the effect sets explicitly (on or off) or leaves at the host's default.
enum class Setting : std::uint8_t { host_default, off, on };

// Where a choice's options come from; the camera choices get theirs on each instance.
enum class ChoiceOptions : std::uint8_t { none, film_stocks, film_sizes, lut_sizes, halation_quality };

inline constexpr std::array<std::string_view, 3> halation_quality_options = {"Performance", "Balanced",
                                                                             "Quality"};

struct ParamRow {
    ParamId id = ParamId::none;
    std::string_view name;
    ParamKind kind = ParamKind::real;
    std::string_view label;    // empty: the name
    std::string_view parent;   // the group; empty: the page only (a top-level group for groups)
    double default_value = 0;  // numbers, booleans (0 or 1) and choices
    double min = 0;            // numeric range (and display range)
    double max = 0;
    std::string_view default_text;  // strings
    std::string_view hint;
    Setting secret = Setting::host_default;
    Setting animates = Setting::host_default;  // doubles always animate (set below)
    Setting evaluate_on_change = Setting::host_default;
    Setting open = Setting::host_default;  // groups
    bool disabled = false;
    ChoiceOptions options = ChoiceOptions::none;
    double increment_width = 0;  // the width the slider increment is worked out from; 0: the range's
};

namespace param_rows {

constexpr ParamRow group(std::string_view name, std::string_view label, std::string_view parent = {},
                         Setting open = Setting::host_default)
{
    return {.name = name, .kind = ParamKind::group, .label = label, .parent = parent, .open = open};
}

constexpr ParamRow boolean(ParamId id, std::string_view name, std::string_view label, bool on,
                           std::string_view parent, std::string_view hint = {})
{
    return {.id = id,
            .name = name,
            .kind = ParamKind::boolean,
            .label = label,
            .parent = parent,
            .default_value = on ? 1.0 : 0.0,
            .hint = hint};
}

constexpr ParamRow real(ParamId id, std::string_view name, std::string_view label, double default_value,
                        double min, double max, std::string_view parent, std::string_view hint = {})
{
    return {.id = id,
            .name = name,
            .label = label,
            .parent = parent,
            .default_value = default_value,
            .min = min,
            .max = max,
            .hint = hint,
            .animates = Setting::on};
}

constexpr ParamRow choice(ParamId id, std::string_view name, std::string_view label, int default_value,
                          ChoiceOptions options, Setting animates, std::string_view parent)
{
    return {.id = id,
            .name = name,
            .kind = ParamKind::choice,
            .label = label,
            .parent = parent,
            .default_value = static_cast<double>(default_value),
            .animates = animates,
            .options = options};
}

constexpr ParamRow text(ParamId id, std::string_view name, std::string_view default_text,
                        std::string_view parent, Setting secret)
{
    return {.id = id,
            .name = name,
            .kind = ParamKind::string,
            .parent = parent,
            .default_text = default_text,
            .secret = secret};
}

constexpr ParamRow hidden(ParamRow row)
{
    row.secret = Setting::on;
    return row;
}

constexpr ParamRow with_hint(ParamRow row, std::string_view hint)
{
    row.hint = hint;
    return row;
}

// The grain zones' defaults: 100 times the single-precision base values, multiplied in double.
constexpr double grain_zone_default(float base)
{
    return static_cast<double>(base) * 100.0;
}

constexpr std::string_view curve_default = "0.0,0.0|1.0,1.0";

using enum ParamId;
using S = Setting;
using O = ChoiceOptions;

// clang-format off
inline constexpr auto rows = std::to_array<ParamRow>({
    group("cameragroup", "Camera Settings"),
    group("film_group", "Film Settings"),
    group("graingroup", "Grain Settings", {}, S::on),
    group("halationgroup", "Halation Settings", {}, S::on),
    boolean(hal_enable, "hal_enable", "Enable", false, "halationgroup"),
    boolean(hal_view_map, "hal_view_map", "View Halation Alone", false, "halationgroup",
            "See the halation blended onto a black background to clarify what effect it is having."),
    [] {
        ParamRow r = real(hal_exposure, "hal_exposure", "Sensitivity", 50, 0, 100, "halationgroup",
                          "Sensitivity determines what parts of the image are bright enough to cause halation.");
        r.increment_width = 50;  // 0.002 where the range alone would give 0.001
        return r;
    }(),
    real(hal_blend_amount, "hal_blend_amount", "Strength", 50, 0, 100, "halationgroup",
         "Strength determines how much of the halation is blended into the image. See also the 'Highlights' and 'Brightness' sliders."),
    real(hal_hue, "hal_hue", "Hue", 0, -100, 100, "halationgroup",
         "Shift the hue of the halaltion. You may want a more magenta or yellow halation. See also the 'Green Channel' slider."),
    real(hal_soften, "hal_soften", "Soften", 10, 0, 100, "halationgroup",
         "Soften the halation map to smooth and widen it's effect. See also the 'Spread' slider."),
    group("halationgroup2", "Additional Settings", "halationgroup", S::off),
    real(hal_blend_falloff, "hal_blend_falloff", "Highlights", 65, 0, 100, "halationgroup2",
         "Determines if only dark areas are modified by the halation... or highlights as well."),
    real(hal_green_bias, "hal_green_bias", "Green Channel", 30, 0, 100, "halationgroup2",
         "Increase the contribution of the green channel. This will make the halation brighter and 'hotter'."),
    real(hal_blend_brightness, "hal_blend_brightness", "Brightness", 50, 0, 100, "halationgroup2",
         "Brightness controls whether the halation adds only to the chroma of the image or the luma as well."),
    real(hal_blend_saturation, "hal_blend_saturation", "Saturation", 100, 0, 200, "halationgroup2",
         "Saturation will make the halation more colorful and vivid, or completely white, for a simple bloom effect."),
    real(hal_radius, "hal_radius", "Spread", 10, 0, 100, "halationgroup2",
         "Spread will widen the affected areas, without as much softening as the 'Soften' slider."),
    real(hal_blend_boost, "hal_blend_boost", "Boost", 0, 0, 100, "halationgroup2",
         "You might need the 'Boost' slider when the 'Sensitivity' is set very low, but you still want a strong effect."),
    [] {
        ParamRow r = with_hint(choice(hal_proxy_size, "hal_proxy_size", "Quality", 0, O::halation_quality, S::off,
                                      "halationgroup2"),
                               "The 'Quality' setting can be used if any artifacts are seen. Should not generally be needed.");
        r.secret = S::off;
        return r;
    }(),
    hidden(boolean(none, "debug3", "2 pass blur", false, "halationgroup")),
    hidden(boolean(none, "debug4", "2 half blurs", false, "halationgroup")),
    hidden(with_hint({.id = download_camera_profile, .name = "Download Camera Profile",
                      .kind = ParamKind::push_button, .parent = "cameragroup"},
                     "Download the source camera profile.")),
    choice(make, "Make", {}, 0, O::none, S::off, "cameragroup"),
    choice(model, "Model", {}, 0, O::none, S::off, "cameragroup"),
    choice(profile, "Profile", {}, 0, O::none, S::off, "cameragroup"),
    {.id = profile_id, .name = "ProfileID", .kind = ParamKind::integer, .parent = "cameragroup",
     .default_value = 1, .min = 0, .max = 5000, .secret = S::on, .animates = S::off, .evaluate_on_change = S::on},
    boolean(primary_enable, "primary_enable", "Enable", true, "cameragroup"),
    real(exposure, "Exposure", {}, 0, -4, 4, "cameragroup"),
    real(temp, "Temp", {}, 0, -100, 100, "cameragroup"),
    real(tint, "Tint", {}, 0, -100, 100, "cameragroup"),
    boolean(film_stock_enable, "film_stock_enable", "Enable", true, "film_group"),
    choice(film_stock, "Film Stock", {}, 0, O::film_stocks, S::on, "film_group"),
    real(vibrance, "vibrance", "Vibrance", 0, 0, 100, "film_group"),
    hidden(boolean(none, "debug1", "vibrance enable", false, "film_group")),
    hidden(boolean(none, "debug2", "green clamp", false, "film_group")),
    real(film_saturation, "film_saturation", "Saturation", 100, 50, 150, "film_group"),
    real(film_chroma, "Film Chroma", {}, 100, 0, 100, "film_group"),
    real(film_luma, "Film Luma", {}, 100, 0, 100, "film_group"),
    hidden(real(film_color, "Film Color", {}, 100, 0, 100, "film_group")),
    hidden(real(print_film, "Cineon to Print Film", {}, 100, 0, 100, "film_group")),
    choice(film_size, "Film Size", {}, 7, O::film_sizes, S::on, "film_group"),
    boolean(grain_enable, "grain_enable", "Enable", true, "graingroup"),
    real(grain_strength, "Grain Strength", {}, 100, 0, 200, "graingroup"),
    real(grain_size, "Grain Size", {}, 4, 1, 100, "graingroup"),
    real(grain_saturation, "Grain Saturation", {}, 100, 0, 200, "graingroup"),
    real(image_softness, "Image Softness", {}, 0, 0, 100, "graingroup"),
    group("color-corrector-group-levels", "Levels", {}, S::on),
    boolean(levels_enable, "levels_enable", "Enable", true, "color-corrector-group-levels"),
    real(black_point, "Black Point", {}, 0, 0, 100, "color-corrector-group-levels"),
    real(mid_point, "Mid Point", {}, 50, 0, 100, "color-corrector-group-levels"),
    real(white_point, "White Point", {}, 100, 0, 100, "color-corrector-group-levels"),
    group("lut-export-group", "LUT Export"),
    choice(lut_size, "3D LUT Size", {}, 0, O::lut_sizes, S::off, "lut-export-group"),
    {.id = reset_osc_position, .name = "Reset OSC UI Position", .kind = ParamKind::push_button,
     .parent = "lut-export-group"},
    group("overlay-stnd-controls-group", "Overlay params", {}, S::off),
    [] {
        ParamRow r = text(overlay_controls, "Overlay Controls",
                          "  Choose \"OpenFX Overlay\" from the view menu to use overlay controls",
                          "overlay-stnd-controls-group", S::off);
        r.disabled = true;
        return r;
    }(),
    group("rgb-curves-group", "Curves", "overlay-stnd-controls-group", S::off),
    boolean(curves_enable, "curves_enable", "Enable", true, "rgb-curves-group"),
    group("color-wheels-group", "Wheels", "overlay-stnd-controls-group", S::off),
    group("color-corrector-group-shadows", "Shadows", "color-wheels-group"),
    group("color-corrector-group-mids", "Midtones", "color-wheels-group"),
    group("color-corrector-group-highs", "Highlights", "color-wheels-group"),
    boolean(wheels_enable, "wheels_enable", "Enable", true, "color-wheels-group"),
    real(saturation, "Saturation", {}, 100, 0, 200, "color-wheels-group"),
    group("grain-curve-group", "Grain Curve", "overlay-stnd-controls-group", S::off),
    real(grain_shadows, "Grain Shadows", {}, grain_zone_default(0.022088f), 0, 100, "grain-curve-group"),
    real(grain_mid_shadows, "Grain Mid Shadows", {}, grain_zone_default(0.14483f), 0, 100, "grain-curve-group"),
    real(grain_midtones, "Grain Midtones", {}, grain_zone_default(0.154967f), 0, 100, "grain-curve-group"),
    real(grain_mid_highlights, "Grain Mid Highlights", {}, grain_zone_default(0.105537f), 0, 100, "grain-curve-group"),
    real(grain_highlights, "Grain Highlights", {}, grain_zone_default(0.00767f), 0, 100, "grain-curve-group"),
    real(lift, "Lift", {}, 0, -50, 50, "color-corrector-group-shadows"),
    real(shadows_angle, "Shadows Angle", {}, 0, -180, 180, "color-corrector-group-shadows"),
    real(shadows_amount, "Shadows Amount", {}, 0, 0, 100, "color-corrector-group-shadows"),
    real(gamma, "Gamma", {}, 0, -50, 50, "color-corrector-group-mids"),
    real(midtones_angle, "Midtones Angle", {}, 0, -180, 180, "color-corrector-group-mids"),
    real(midtones_amount, "Midtones Amount", {}, 0, 0, 100, "color-corrector-group-mids"),
    real(gain, "Gain", {}, 0, -50, 50, "color-corrector-group-highs"),
    real(highlights_angle, "Highlights Angle", {}, 0, -180, 180, "color-corrector-group-highs"),
    real(highlights_amount, "Highlights Amount", {}, 0, 0, 100, "color-corrector-group-highs"),
    text(osc_grain_curve, "OSC Grain Curve", "0.022088|0.14483|0.154967|0.105537|0.00767", {}, S::on),
    text(osc_luma_curve, "OSC Luma Curve", curve_default, "rgb-curves-group", S::off),
    text(osc_red_curve, "OSC Red Curve", curve_default, "rgb-curves-group", S::off),
    text(osc_green_curve, "OSC Green Curve", curve_default, "rgb-curves-group", S::off),
    text(osc_blue_curve, "OSC Blue Curve", curve_default, "rgb-curves-group", S::off),
    text(osc_wheels, "OSC Wheels", "0,0,1|0,0,1|0,0,1", {}, S::on),
    {.id = compatibility_version, .name = "Compatibility Version Number", .kind = ParamKind::integer,
     .default_value = -1, .min = -1, .max = 10000, .secret = S::on, .animates = S::off, .evaluate_on_change = S::off},
    {.id = plugin_version, .name = "Plugin Version Number", .kind = ParamKind::integer,
     .default_value = -1, .min = -1, .max = 10000, .secret = S::on, .animates = S::off, .evaluate_on_change = S::off},
    {.id = choose_camera_profile, .name = "Choose Camera Profile", .kind = ParamKind::reserved},
});
// clang-format on

}  // namespace param_rows

// The five grain zones, from the shadows up.
inline constexpr std::array<ParamId, 5> grain_zone_ids = {
    ParamId::grain_shadows, ParamId::grain_mid_shadows, ParamId::grain_midtones,
    ParamId::grain_mid_highlights, ParamId::grain_highlights};

// The parameters of one colour wheel; the wheels' level sliders are "Lift", "Gamma" and "Gain".
struct WheelParamIds {
    ParamId amount;
    ParamId angle;
    ParamId level;
};

// Shadows, midtones, highlights.
inline constexpr std::array<WheelParamIds, 3> wheel_param_ids = {
    WheelParamIds{ParamId::shadows_amount, ParamId::shadows_angle, ParamId::lift},
    WheelParamIds{ParamId::midtones_amount, ParamId::midtones_angle, ParamId::gamma},
    WheelParamIds{ParamId::highlights_amount, ParamId::highlights_angle, ParamId::gain}};

// The nine wheel sliders in the order of the wheels text: per wheel its amount, angle and level.
inline constexpr std::array<ParamId, 3 * wheel_param_ids.size()> wheel_slider_ids = [] {
    std::array<ParamId, 3 * wheel_param_ids.size()> ids{};
    for (std::size_t w = 0; w < wheel_param_ids.size(); ++w) {
        ids[w * 3 + 0] = wheel_param_ids[w].amount;
        ids[w * 3 + 1] = wheel_param_ids[w].angle;
        ids[w * 3 + 2] = wheel_param_ids[w].level;
    }
    return ids;
}();

// Lists of ids end to end, in order.
template <std::size_t... N>
constexpr std::array<ParamId, (N + ...)> joined_ids(const std::array<ParamId, N>&... lists)
{
    std::array<ParamId, (N + ...)> ids{};
    std::size_t at = 0;
    for (std::span<const ParamId> list : {std::span<const ParamId>(lists)...}) {
        for (ParamId id : list) ids[at++] = id;
    }
    return ids;
}

// What each enable switch greys out, in two lists side by side on purpose. The first render
// brings only the own sliders of the film, grain, camera, levels and halation stages in line with
// their switches; the grain zones, the curves, the wheels and the texts the on-screen controls
// edit are left as they are. A change of a switch greys out everything that belongs to it, those
// included. Where the two lists are the same, one array serves both.
inline constexpr std::array film_stage_ids = {ParamId::film_chroma, ParamId::film_luma,
                                              ParamId::film_color,  ParamId::print_film,
                                              ParamId::vibrance,    ParamId::film_saturation};
inline constexpr std::array grain_stage_ids = {ParamId::grain_size, ParamId::grain_strength,
                                               ParamId::image_softness, ParamId::grain_saturation};
inline constexpr std::array primary_stage_ids = {ParamId::exposure, ParamId::temp, ParamId::tint};
inline constexpr std::array levels_stage_ids = {ParamId::black_point, ParamId::mid_point,
                                                ParamId::white_point};
inline constexpr std::array halation_stage_ids = {
    ParamId::hal_green_bias,    ParamId::hal_exposure,    ParamId::hal_hue,
    ParamId::hal_radius,        ParamId::hal_soften,      ParamId::hal_blend_brightness,
    ParamId::hal_blend_amount,  ParamId::hal_blend_boost, ParamId::hal_blend_saturation,
    ParamId::hal_blend_falloff, ParamId::hal_view_map,    ParamId::hal_proxy_size};
// The grain stage's sliders, then the grain text and the five zones.
inline constexpr std::array grain_switch_ids =
    joined_ids(grain_stage_ids, std::array{ParamId::osc_grain_curve}, grain_zone_ids);
inline constexpr std::array curve_text_ids = {ParamId::osc_luma_curve, ParamId::osc_red_curve,
                                              ParamId::osc_green_curve, ParamId::osc_blue_curve};
// The wheels text, the nine wheel sliders, "Saturation".
inline constexpr std::array wheels_switch_ids =
    joined_ids(std::array{ParamId::osc_wheels}, wheel_slider_ids, std::array{ParamId::saturation});

struct EnableSwitchFollowers {
    ParamId enable_switch;
    std::span<const ParamId> at_first_render;  // empty: the first render leaves them as they are
    std::span<const ParamId> on_change;
    // The on-screen controls flip it too, and their writes come back as the plug-in's own: its
    // followers follow every change of it, not only the user's.
    bool on_screen = false;
};

inline constexpr std::array<EnableSwitchFollowers, 7> enable_switches = {{
    {ParamId::film_stock_enable, film_stage_ids, film_stage_ids},
    {ParamId::grain_enable, grain_stage_ids, grain_switch_ids, true},
    {ParamId::primary_enable, primary_stage_ids, primary_stage_ids},
    {ParamId::levels_enable, levels_stage_ids, levels_stage_ids},
    {ParamId::hal_enable, halation_stage_ids, halation_stage_ids},
    {ParamId::curves_enable, {}, curve_text_ids, true},
    {ParamId::wheels_enable, {}, wheels_switch_ids, true},
}};

// The followers of an enable switch; none (both lists empty) for any other id.
constexpr EnableSwitchFollowers followers_of(ParamId enable_switch)
{
    for (const EnableSwitchFollowers& followers : enable_switches) {
        if (followers.enable_switch == enable_switch) return followers;
    }
    return {enable_switch, {}, {}};
}

// The row of an id; throws std::out_of_range "invalid unordered_map<K, T> key" for an id no row
// has (the text the name look-up has always reported).
const ParamRow& param_row(ParamId id);

// The id-to-name map: every id that has a row.
class ParamNameTable {
public:
    // The name of `id`; throws as param_row does.
    static std::string_view at(ParamId id);
    static std::string_view at(std::int32_t id);
};

// The name of `id` as the support library takes it.
std::string param_name(ParamId id);

// A double slider's increment: 0.1 over the width of its range (single precision, the quotient in
// double, rounded to single), or over the row's own increment width where it has one.
float slider_increment(const ParamRow& row);

// The id of a parameter name; ParamId::none for a name without id (groups, the hidden switches)
// or no row at all.
ParamId param_id_of(std::string_view name);

}  // namespace BrellixCore
