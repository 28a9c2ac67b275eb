/*
 * Fills the LookBake recipes for the film, view and log-style film 3-D LUTs, and turns a recipe
 * into the two 1-D lookup tables that the look kernels sample. Each *_bake function reads percent
 * offsets and a vibrance factor from the stock's look array and picks one fixed set of
 * hue-rotation control points. look_tables builds PCHIP curves from those points and from the skin
 * points. It evaluates them, together with three weight functions built on weight_base, at
 * look_table_size evenly spaced positions in [0, 1]. Each table entry is a float4, so both tables
 * upload as RGBA textures.
 */
#include <render/LookBake.h>

#include <cmath>
#include <span>

#include <math/curve.h>
#include <math/pchip_spline.h>

namespace BrellixCore {

namespace {

using film_look::rgb_offset;
using film_look::rgb_offset_log;
using film_look::rgb_offset_view;

constexpr std::array<math::vector2<float>, 5> film_hue_rotation{
    {{20, 0}, {23, 0}, {28, 20}, {33, 0}, {39, 0}}};
constexpr std::array<math::vector2<float>, 5> film_ty_hue_rotation{
    {{20, 0}, {23, 0}, {28, 20}, {33, 0}, {37, 0}}};
constexpr std::array<math::vector2<float>, 5> view_hue_rotation{
    {{20, 0}, {23, 0}, {28, 8}, {33, 0}, {37, 0}}};
constexpr std::array<math::vector2<float>, 5> skin_pairs{{{1, 0}, {5, 25}, {16, 100}, {27, 25}, {31, 0}}};

// G = e / (0.4 * sqrt(2 pi)), the base of the three weight functions.
const double weight_base = (1.0 / (std::sqrt(6.283185307179586) * 0.4)) * 2.718281828459045;

// Takes three consecutive look entries starting at `first` and divides them by 100, so a stored 5
// becomes 0.05. `first` + 2 must lie inside stock.look.
std::array<float, 3> percent_offset(const FilmStock& stock, std::size_t first)
{
    return {stock.look[first] / 100.0f, stock.look[first + 1] / 100.0f, stock.look[first + 2] / 100.0f};
}

// The bake of load_film_lut and of the view LUT: offsets in two steps, blend up to vibrance 0.5.
LookBake two_step_bake(const std::array<math::vector2<float>, 5>& hue_rotation, std::array<float, 3> offset,
                       float vibrance_scale, float vibrance, float film_saturation)
{
    LookBake bake;
    bake.hue_rotation_pairs = hue_rotation;
    bake.vibrance = vibrance;
    bake.offset = offset;
    bake.vibrance_inc = vibrance * vibrance_scale;
    // Above 0.5 blend stays unset, and the kernel recipe launches apply_image_blend only when
    // blend has a value. For example, vibrance 0.3 gives blend 0.6 and vibrance 0.5 gives 1.0.
    if (vibrance <= 0.5f) bake.blend = 2.0f * vibrance;
    bake.saturation = film_saturation;
    return bake;
}

math::pchip_spline<float> hue_curve(std::span<const math::vector2<float>> pairs, bool resample)
{
    math::pchip_spline<float> curve = build_hue_curve(pairs);
    // The curve is given a table of look_table_size only on request. look_tables asks for none on
    // the vibrance-skin curve when the recipe's resample_vibrance_skin is false.
    if (resample) curve.set_table_size(look_table_size);
    return curve;
}

float texel_position(std::uint32_t n)
{
    // Maps texel n onto [0, 1] so the first texel samples 0 and the last samples exactly 1. This
    // needs look_table_size to be at least 2.
    return static_cast<float>(n) / static_cast<float>(look_table_size - 1);
}

}  // namespace

LookBake film_lut_bake(const FilmStock& stock, float vibrance, float film_saturation)
{
    return two_step_bake(film_hue_rotation, percent_offset(stock, rgb_offset),
                         stock.look[film_look::vibrance], vibrance, film_saturation);
}

LookBake view_lut_bake(const FilmStock& stock, float vibrance, float film_saturation)
{
    return two_step_bake(view_hue_rotation, percent_offset(stock, rgb_offset_view),
                         stock.look[film_look::vibrance_view], vibrance, film_saturation);
}

LookBake film_lut_ty_bake(const FilmStock& stock, float vibrance, float film_saturation)
{
    LookBake bake;
    bake.hue_rotation_pairs = film_ty_hue_rotation;
    bake.skin_curve = false;
    bake.resample_vibrance_skin = false;
    bake.vibrance = vibrance;
    bake.offset = percent_offset(stock, rgb_offset_log);
    bake.green_offset_by_curve = false;
    bake.vibrance_inc = vibrance * stock.look[film_look::vibrance_log];
    // The log recipe blends over half the vibrance range that two_step_bake uses: vibrance 0.1
    // gives blend 0.4, and above 0.25 no blend is set.
    if (vibrance <= 0.25f) bake.blend = 4.0f * vibrance;
    // 1.1f - 0.9f is 0.20000005f, so 0.5, 1.0 and 1.5 map exactly onto 0.9, 1.0 and 1.1.
    constexpr float low = 0.9f, high = 1.1f;
    bake.saturation = low + (film_saturation - 0.5f) * (high - low);
    return bake;
}

float look_luma_weight(float t)
{
    const double td = t;
    // Equals 1 at t = 0.5. The 18th power keeps it near 1 across the middle, and the 1e-6 divisor
    // makes it drop at the ends, to about 0.022 at t = 0 or t = 1.
    return static_cast<float>(std::pow(weight_base, -std::pow(td - 0.5, 18) / (0.001 * 0.001)));
}

float look_saturation_weight(float t)
{
    const double td = t;
    // Equals 1 at t = 0.56 and stays close to 1 until |t − 0.56| nears 0.55. It gives about 0.09
    // at t = 0 and almost exactly 1 at t = 1.
    return static_cast<float>(std::pow(weight_base, -std::pow(td - 0.56, 40) / (6e-6 * 6e-6)));
}

float look_saturation_curve(float t)
{
    const double td = t;
    // Starts at 1 for t = 0 and decays with t². At t = 0.6 the exponent is −1, which gives 1/G ≈
    // 0.37.
    return static_cast<float>(std::pow(weight_base, -(td * td) / (0.6 * 0.6)));
}

float vibrance_skin_peak(float vibrance)
{
    const float d = vibrance - 1.0f;
    // Gives the peak of the vibrance-skin curve: 50 at vibrance 1, rising to 100 at vibrance 0 or
    // 2. For example, vibrance 0.5 gives d² = 0.25 and (1 − 0.375) × 100 = 62.5.
    return (1.0f - (1.0f - d * d) * 0.5f) * 100.0f;
}

LookTables look_tables(const LookBake& bake)
{
    const auto hue_rotation = hue_curve(bake.hue_rotation_pairs, true);
    const auto skin = hue_curve(skin_pairs, true);
    // Only the middle control point depends on the recipe, so this curve is rebuilt from the
    // recipe's vibrance on every call.
    const std::array<math::vector2<float>, 5> vibrance_skin_pairs{
        {{1, 0}, {7, 0}, {16, vibrance_skin_peak(bake.vibrance)}, {25, 0}, {50, 0}}};
    const auto vibrance_skin = hue_curve(vibrance_skin_pairs, bake.resample_vibrance_skin);

    LookTables tables;
    tables.hue.resize(look_table_size);
    tables.weight.resize(look_table_size);
    for (std::uint32_t n = 0; n < look_table_size; ++n) {
        const float t = texel_position(n);
        // In the hue texel, x is the hue rotation and z is the skin curve, which is zero when the
        // recipe turns skin_curve off; y and w stay zero.
        tables.hue[n] = {hue_rotation(t).y, 0.0f, bake.skin_curve ? skin(t).y : 0.0f, 0.0f};
        // The weight texel holds the luma weight, saturation weight, vibrance-skin curve and
        // saturation curve, in that channel order.
        tables.weight[n] = {look_luma_weight(t), look_saturation_weight(t), vibrance_skin(t).y,
                            look_saturation_curve(t)};
    }
    return tables;
}

}  // namespace BrellixCore
