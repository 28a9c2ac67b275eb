/*
 * Builds a RenderSettings record for one frame size and profile kind from a set of parameter
 * values. make_render_settings first fills in the size, the profile and the film stock. It then
 * runs one fill step per enabled stage in a fixed order, and a disabled stage keeps the values
 * RenderSettings starts with. Each step maps raw percentages or normalised values into the ranges
 * its stage takes. It sets the stage's active flag only when those values sit more than a small
 * threshold from neutral. The film and grain steps also read the chosen stock's catalogue entry,
 * and several steps switch to other mappings when log_profile is set.
 */
#include <plugin/render_settings_builder.h>

#include <plugin/effect_texts.h>

#include <colorscience/catalogue.h>
#include <math/curve.h>
#include <paramtext/curve_ends.h>
#include <paramtext/param_text.h>
#include <render/halation_resources.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace BrellixCore {

namespace {

constexpr double active_threshold = 0.000001;  // a stage acts once a value is this far from neutral

// Measures distance from zero, so 0.0000005 still counts as neutral while 0.00001 does not.
bool beyond_threshold(float value)
{
    return std::fabs(static_cast<double>(value)) > active_threshold;
}

// The value is truncated to an index, so 2.7 picks entry 2. A negative, too large or NaN choice
// throws, because the negated test is true for NaN too.
const FilmStock& film_stock_of(double choice)
{
    if (!(choice >= 0.0 && choice < static_cast<double>(film_stock_count))) {
        throw std::out_of_range("film stock choice outside the catalogue");
    }
    return FilmStockTable[static_cast<std::size_t>(choice)];
}

// Turns the film percentages into fractions. Saturation is normalised and shifted by 0.5, so its
// range runs from 0.5 to 1.5 and the midpoint gives 1.0.
void fill_film(RenderSettings& s, const ParamValues& v, const FilmStock& stock)
{
    s.monochrome = stock.monochrome;
    s.vibrance = static_cast<float>(norm(v, ParamId::vibrance));
    s.film_saturation = static_cast<float>(norm(v, ParamId::film_saturation) + 0.5);
    s.film_chroma = static_cast<float>(v(ParamId::film_chroma) / 100.0);
    s.film_luma = static_cast<float>(v(ParamId::film_luma) / 100.0);
    s.print_film = static_cast<float>(v(ParamId::print_film) / 100.0);
    s.film_color = static_cast<float>(v(ParamId::film_color) / 100.0);
    if (s.log_profile) {
        // A camera-pack profile has one film weight, "Film Color", for chroma and luma alike.
        s.film_chroma = s.film_color;
        s.film_luma = s.film_color;
        // A positive print amount turns on the view LUT that matches the stock: the 1D one for a
        // single-channel stock, the 3D one otherwise.
        if (s.print_film > 0.0f) {
            (stock.channels == 1 ? s.view_lut_1d_active : s.view_lut_3d_active) = true;
        }
    } else {
        // Print film applies only to log profiles, so the display path forces it to 0 whatever the
        // parameter holds.
        s.print_film = 0.0f;
    }
    // After the log branch both weights equal film_color, so there the LUT runs exactly when
    // film_color is positive.
    s.film_lut_active = s.film_chroma > 0.0f || s.film_luma > 0.0f;
}

void fill_camera(RenderSettings& s, const ParamValues& v)
{
    const double temp = norm(v, ParamId::temp);
    const double tint = norm(v, ParamId::tint);
    // Spans -4 to +4 over the parameter's range; the midpoint (norm 0.5) gives 0.
    s.exposure = static_cast<float>(norm(v, ParamId::exposure) * 8.0 - 4.0);
    // Log profiles take temperature in ±4000 and tint in ±100, display profiles ±0.5 and ±0.3. A
    // tint at norm 0.75 gives 50 on log and 0.15 otherwise.
    s.temp = static_cast<float>(s.log_profile ? temp * 8000.0 - 4000.0 : temp - 0.5);
    s.tint = static_cast<float>(s.log_profile ? tint * 200.0 - 100.0 : tint * 0.6 - 0.3);
    s.exposure_active = beyond_threshold(s.exposure);
    s.temp_tint_active = beyond_threshold(s.temp) || beyond_threshold(s.tint);
}

void fill_halation(RenderSettings& s, const ParamValues& v)
{
    const bool log = s.log_profile;
    s.hal_view_map = v.on(ParamId::hal_view_map);
    // The proxy dimensions come from the frame size and the proxy-size parameter, which is
    // truncated to an integer first.
    const halation_size proxy =
        halation_proxy_size(s.width, s.height, static_cast<std::int32_t>(v(ParamId::hal_proxy_size)));
    s.hal_proxy_width = proxy.width;
    s.hal_proxy_height = proxy.height;
    const double radius = norm(v, ParamId::hal_radius);
    // Runs from 0.0017 at the minimum to 0.017 at the maximum.
    s.hal_radius = static_cast<float>(radius * 0.0153 + 0.0017);
    // A larger radius also softens more: the radius part adds 1.05 to 1.5 on top of up to 15 from
    // the soften control.
    s.hal_soften =
        static_cast<float>(norm(v, ParamId::hal_soften) * 15.0) + static_cast<float>(radius * 0.45 + 1.05);
    // Turns the hue into a rotation between -π/4 and +π/4, with 0 at the midpoint.
    s.hal_rotation =
        static_cast<float>(norm(v, ParamId::hal_hue) * std::numbers::pi / 2.0 - std::numbers::pi / 4.0);
    s.hal_brightness = static_cast<float>(norm(v, ParamId::hal_blend_brightness) * 0.75);
    s.hal_green = static_cast<float>(norm(v, ParamId::hal_green_bias));
    // Squaring gives finer steps near the low end. The result spans 0 to 6 on log and -1 to 2.5 on
    // display, so a display exposure at its minimum still counts as active.
    const double sensitivity = std::pow(norm(v, ParamId::hal_exposure), 2.0);
    s.hal_exposure = static_cast<float>(log ? sensitivity * 6.0 : sensitivity * 3.5 - 1.0);
    s.hal_exposure_active = beyond_threshold(s.hal_exposure);
    s.hal_kernel_power = log ? 30.0f : 11.0f;
    s.hal_falloff = static_cast<float>(4.0 - norm(v, ParamId::hal_blend_falloff) * 4.0);
    const double amount = norm(v, ParamId::hal_blend_amount);
    const double boost = norm(v, ParamId::hal_blend_boost);
    // On log the curve starts near 0 (about 0.0007 at amount 0) and reaches about 1.5 at amount 1.
    // On display it is linear from 0 to 2.4.
    const float strength = static_cast<float>(log ? std::pow(amount + 0.356, 1.7) - 0.172 : amount * 2.4);
    s.hal_strength = strength + static_cast<float>(boost * (log ? 3.0 : 4.0));
    s.hal_saturation = static_cast<float>(norm(v, ParamId::hal_blend_saturation) * (log ? 2.0 : 1.33));
    // The view-map switch keeps halation active even at zero strength, so the map can still be
    // shown.
    s.hal_active = s.hal_strength > 0.0f || s.hal_view_map;
}

void fill_grain(RenderSettings& s, const ParamValues& v, const FilmStock& stock)
{
    // The normalised size (0.5 to 5.5) is scaled by the stock's grain-size factor and then
    // clamped. For example, norm 0.5 with a factor of 1.2 gives 3.6.
    const float size = static_cast<float>((norm(v, ParamId::grain_size) * 5.0 + 0.5) *
                                          static_cast<double>(stock.look[film_look::grain_size]));
    s.grain_size = std::clamp(size, 0.5f, 5.5f);
    s.grain_strength = static_cast<float>(v(ParamId::grain_strength) / 100.0 *
                                          static_cast<double>(stock.look[film_look::grain_strength]));
    s.grain_saturation = static_cast<float>(v(ParamId::grain_saturation) / 100.0);
    // Camera-pack footage sits lower on the tone scale, so its zones sit at other tones.
    constexpr std::array<float, 5> log_tones = {0.098f, 0.226f, 0.383f, 0.534f, 0.678f};
    constexpr std::array<float, 5> display_tones = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // A reference is safe here because both arrays live until the end of the function.
    const auto& tones = s.log_profile ? log_tones : display_tones;
    std::vector<math::vector2<float>> points;
    // Adds one curve point per grain zone, with its tone on x and the zone's percentage as a
    // fraction on y. The loop indexes five-entry tone arrays, so grain_zone_ids may hold at most
    // five ids.
    for (std::size_t i = 0; i < grain_zone_ids.size(); ++i) {
        points.push_back({tones[i], static_cast<float>(v(grain_zone_ids[i]) / 100.0)});
    }
    s.grain_curve.set_points(points);
    // Softness is set here, so it changes only when grain is enabled.
    s.softness = static_cast<float>(v(ParamId::image_softness) / 100.0);
}

void fill_levels(RenderSettings& s, const ParamValues& v)
{
    // Each level is neutral at its own row default rather than at zero. A black point left at its
    // default stays inactive whatever that default is.
    const auto level = [&](ParamId id, float& out) {
        out = static_cast<float>(v(id) / 100.0);
        const double neutral = param_row(id).default_value / 100.0;
        return std::fabs(static_cast<double>(out) - neutral) > active_threshold;
    };
    // All three calls run before the OR. Combining them inline with || would short-circuit and
    // leave the later points unwritten once one is active.
    const bool black = level(ParamId::black_point, s.black_point);
    const bool mid = level(ParamId::mid_point, s.mid_point);
    const bool white = level(ParamId::white_point, s.white_point);
    s.levels_active = black || mid || white;
}

void fill_wheels(RenderSettings& s, const ParamValues& v)
{
    for (std::size_t w = 0; w < wheel_param_ids.size(); ++w) {
        const WheelParamIds& ids = wheel_param_ids[w];
        // Stores the amount as a fraction and the angle converted from degrees to radians; 90
        // becomes π/2.
        s.wheels[w] = {static_cast<float>(v(ids.amount) / 100.0),
                       static_cast<float>(v(ids.angle) * std::numbers::pi / 180.0)};
        // The flag accumulates over the wheels, starting from the value RenderSettings already
        // holds.
        s.wheels_active =
            s.wheels_active || beyond_threshold(s.wheels[w].x) || beyond_threshold(s.wheels[w].y);
    }
    // The conversion runs only when some wheel is active. A wheel of 0.5 at π/2 becomes (0.25,
    // -π/2).
    if (s.wheels_active) {
        // The kernels take the squared amount and the angle turned the other way.
        for (auto& wheel : s.wheels) wheel = {wheel.x * wheel.x, -wheel.y};
    }
    s.lift = static_cast<float>(v(ParamId::lift) / 100.0);
    s.gamma = static_cast<float>(v(ParamId::gamma) / 100.0);
    s.gain = static_cast<float>(v(ParamId::gain) / 100.0);
    s.lgg_active = beyond_threshold(s.lift) || beyond_threshold(s.gamma) || beyond_threshold(s.gain);
    s.saturation = static_cast<float>(v(ParamId::saturation) / 100.0);
    // Saturation is neutral at 100 (1.0), so activity is measured from 1 rather than from 0.
    s.saturation_active = beyond_threshold(1.0f - s.saturation);
}

void fill_curves(RenderSettings& s, const ParamValues& v)
{
    s.rgb_curves[0] = parse_curve(v.text_of(ParamId::osc_red_curve));
    s.rgb_curves[1] = parse_curve(v.text_of(ParamId::osc_green_curve));
    s.rgb_curves[2] = parse_curve(v.text_of(ParamId::osc_blue_curve));
    // The RGB curves are active when any one of the three parsed curves is not the identity.
    s.rgb_curves_active =
        find_non_identity_curve(s.rgb_curves.begin(), s.rgb_curves.end()) != s.rgb_curves.end();
    s.luma_curve = parse_curve(v.text_of(ParamId::osc_luma_curve));
    s.luma_curve_active = !is_identity_curve(s.luma_curve);
}

}  // namespace

// Every row except the none row gives its default number and default text, stored at the slot
// index_of gives its id.
ParamValues ParamValues::defaults()
{
    ParamValues values;
    for (const ParamRow& row : param_rows::rows) {
        if (row.id == ParamId::none) continue;
        values.number[index_of(row.id)] = row.default_value;
        values.text[index_of(row.id)] = std::string(row.default_text);
    }
    return values;
}

// Maps a value onto 0..1 across its row's min..max. With min -100 and max 100, a value of 50 gives
// 0.75.
double norm(const ParamValues& values, ParamId id)
{
    const ParamRow& row = param_row(id);
    return (values(id) - row.min) / (row.max - row.min);
}

RenderSettings make_render_settings(const ParamValues& v, bool log_profile, std::uint32_t width,
                                    std::uint32_t height)
{
    RenderSettings s;
    s.width = width;
    s.height = height;
    s.profile_id = static_cast<std::int32_t>(v(ParamId::profile_id));
    s.log_profile = log_profile;
    // The stock is looked up before any stage runs, so an out-of-range choice throws even when
    // film and grain are both off.
    const FilmStock& stock = film_stock_of(v(ParamId::film_stock));
    s.film_stock = static_cast<std::int32_t>(v(ParamId::film_stock));

    s.film_stock_enable = v.on(ParamId::film_stock_enable);
    if (s.film_stock_enable) fill_film(s, v, stock);
    s.primary_enable = v.on(ParamId::primary_enable);
    if (s.primary_enable) fill_camera(s, v);
    s.hal_enable = v.on(ParamId::hal_enable);
    if (s.hal_enable) fill_halation(s, v);
    s.grain_enable = v.on(ParamId::grain_enable);
    if (s.grain_enable) fill_grain(s, v, stock);
    s.levels_enable = v.on(ParamId::levels_enable);
    if (s.levels_enable) fill_levels(s, v);
    s.wheels_enable = v.on(ParamId::wheels_enable);
    if (s.wheels_enable) fill_wheels(s, v);
    s.curves_enable = v.on(ParamId::curves_enable);
    if (s.curves_enable) fill_curves(s, v);
    return s;
}

}  // namespace BrellixCore
