#include <colorscience/white_balance.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <colorscience/color_matrix.h>
#include <colorscience/gamut_tables.h>
#include <colorscience/white_balance_tables.h>

namespace colorscience {

namespace {

using BrellixCore::robertson_isotherm;
using BrellixCore::robertson_isotherms;
using BrellixCore::spectral_locus;

constexpr float float_epsilon = std::numeric_limits<float>::epsilon();

// Tint is measured in CIE 1960 uv distance along the isotemperature line, scaled by -3000.
constexpr float tint_scale = -3000.0f;

// The margin that keeps a target inside the spectrum locus.
constexpr float locus_margin = 0.05f;

struct uv_direction {
    double u;
    double v;
};

// Unit direction (1, t) / |(1, t)| of an isotemperature line.
uv_direction isotherm_direction(double slope)
{
    const double length = std::sqrt(1.0 + slope * slope);
    return {1.0 / length, slope / length};
}

uv_direction normalised(uv_direction d)
{
    const double length = std::hypot(d.u, d.v);
    return {d.u / length, d.v / length};
}

// Orientation of the ordered triple: 0 collinear, 1 and 2 the two turning senses. Products of
// float differences are exact in double, so the sign is that of the exact value.
int orientation(const math::vector2<float>& p, const math::vector2<float>& q, const math::vector2<float>& r)
{
    const double value =
        (double{q.y} - p.y) * (double{r.x} - q.x) - (double{q.x} - p.x) * (double{r.y} - q.y);
    if (value == 0.0) return 0;
    return value > 0.0 ? 1 : 2;
}

// Whether r lies in the closed bounding box of p and q.
bool in_box(const math::vector2<float>& p, const math::vector2<float>& q, const math::vector2<float>& r)
{
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&  //
           std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
}

math::vector2<float> xy_from_uv(double u, double v)
{
    const double denominator = u - 4.0 * v + 2.0;
    return {static_cast<float>(1.5 * u / denominator), static_cast<float>(v / denominator)};
}

// The point of the Planckian locus at a reciprocal temperature (mired), moved along the
// interpolated isotemperature line by `offset` in uv. Outside 0 to 600 mired the end lines are
// extrapolated.
math::vector2<float> robertson_point(double mired, double offset)
{
    const auto above =
        std::lower_bound(robertson_isotherms.begin(), robertson_isotherms.end(), mired,
                         [](const robertson_isotherm& row, double r) { return row.mired < r; });
    const robertson_isotherm* b = above == robertson_isotherms.end()     ? &robertson_isotherms.back()
                                  : above == robertson_isotherms.begin() ? &robertson_isotherms[1]
                                                                         : &*above;
    const robertson_isotherm* a = b - 1;
    const double f = (b->mired - mired) / (b->mired - a->mired);  // weight of row a

    const uv_direction dir_a = isotherm_direction(a->t);
    const uv_direction dir_b = isotherm_direction(b->t);
    const uv_direction w = normalised({f * dir_a.u + (1.0 - f) * dir_b.u, f * dir_a.v + (1.0 - f) * dir_b.v});
    const double u = f * a->u + (1.0 - f) * b->u + w.u * offset;
    const double v = f * a->v + (1.0 - f) * b->v + w.v * offset;
    return xy_from_uv(u, v);
}

// Keeps target inside the spectrum locus: when the segment from the source white to 0.05 beyond
// the target crosses a locus edge, the target becomes the crossing point moved 0.05 back towards
// the source. The line of purples is not an edge, so targets beyond it stay.
math::vector2<float> inside_spectrum_locus(const math::vector2<float>& source, math::vector2<float> target,
                                           float source_luminance)
{
    math::vector2<float> d{target.x - source.x, target.y - source.y};
    const float one_minus_y = 1.0f - source_luminance;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + one_minus_y * one_minus_y);
    if (length > float_epsilon) d = {d.x / length, d.y / length};
    const math::vector2<float> probe_end{target.x + locus_margin * d.x, target.y + locus_margin * d.y};

    for (std::size_t k = 0; k + 1 < spectral_locus.size(); ++k) {
        const math::vector2<float>& p = spectral_locus[k];
        const math::vector2<float>& q = spectral_locus[k + 1];
        if (!segments_intersect(source, probe_end, p, q)) continue;

        const float a1 = probe_end.y - source.y;
        const float b1 = source.x - probe_end.x;
        const float c1 = a1 * source.x + b1 * source.y;
        const float a2 = q.y - p.y;
        const float b2 = p.x - q.x;
        const float c2 = a2 * p.x + b2 * p.y;
        const float det = a1 * b2 - a2 * b1;
        if (det == 0.0f) return target;

        const math::vector2<float> crossing{(b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det};
        math::vector2<float> back{source.x - crossing.x, source.y - crossing.y};
        const float back_length = std::sqrt(back.x * back.x + back.y * back.y);
        if (back_length > float_epsilon) back = {back.x / back_length, back.y / back_length};
        return {crossing.x + locus_margin * back.x, crossing.y + locus_margin * back.y};
    }
    return target;
}

}  // namespace

std::pair<float, float> cct_from_xy(const math::vector2<float>& xy)
{
    const double x = xy.x;
    const double y = xy.y;
    const double denominator = -x + 6.0 * y + 1.5;
    const double u = 2.0 * x / denominator;
    const double v = 3.0 * y / denominator;

    // Walk the isotherms from 10 mired up to the first one the point does not lie beyond.
    double d_prev = 0.0;
    uv_direction dir_prev{0.0, 0.0};
    double d_i = 0.0;
    uv_direction dir_i{0.0, 0.0};
    std::size_t i = 1;
    for (;; ++i) {
        const robertson_isotherm& row = robertson_isotherms[i];
        dir_i = isotherm_direction(row.t);
        d_i = (v - row.v) * dir_i.u - (u - row.u) * dir_i.v;
        if (d_i <= 0.0 || i == robertson_isotherms.size() - 1) break;
        d_prev = d_i;
        dir_prev = dir_i;
    }

    const robertson_isotherm& row = robertson_isotherms[i];
    const robertson_isotherm& previous = robertson_isotherms[i - 1];
    const double d = d_i <= 0.0 ? -d_i : 0.0;
    const double f = i == 1 ? 0.0 : d / (d + d_prev);  // weight of the previous isotherm

    const float cct = static_cast<float>(1e6 / (f * previous.mired + (1.0 - f) * row.mired));
    const uv_direction direction =
        normalised({f * dir_prev.u + (1.0 - f) * dir_i.u, f * dir_prev.v + (1.0 - f) * dir_i.v});
    const double u_locus = f * previous.u + (1.0 - f) * row.u;
    const double v_locus = f * previous.v + (1.0 - f) * row.v;
    const float distance = static_cast<float>((u - u_locus) * direction.u + (v - v_locus) * direction.v);
    return {cct, distance * tint_scale};
}

bool segments_intersect(const math::vector2<float>& p1, const math::vector2<float>& q1,
                        const math::vector2<float>& p2, const math::vector2<float>& q2)
{
    const int o1 = orientation(p1, q1, p2);
    const int o2 = orientation(p1, q1, q2);
    const int o3 = orientation(p2, q2, p1);
    const int o4 = orientation(p2, q2, q1);
    if (o1 != o2 && o3 != o4) return true;
    // Collinear cases: an end point of one segment on the other.
    return (o1 == 0 && in_box(p1, q1, p2)) || (o2 == 0 && in_box(p1, q1, q2)) ||
           (o3 == 0 && in_box(p2, q2, p1)) || (o4 == 0 && in_box(p2, q2, q1));
}

white_balance_model::white_balance_model(std::int32_t gamut)
    : white_(BrellixCore::gamut_ciexyz.at(gamut).row_sums()), gamut_(gamut)
{}

math::vector2<float> white_balance_model::target_chromaticity() const
{
    const float sum = white_.x + white_.y + white_.z;
    const math::vector2<float> source{white_.x / sum, white_.y / sum};
    const auto [cct, white_tint] = cct_from_xy(source);

    const double target_mired = 1e6 / static_cast<double>(cct + temperature_);
    const double tint_offset = static_cast<double>(white_tint + tint_) * (-1.0 / 3000.0);
    return inside_spectrum_locus(source, robertson_point(target_mired, tint_offset), white_.y);
}

math::matrix4<float> white_balance_model::adaptation_matrix() const
{
    const math::vector2<float> target = target_chromaticity();
    const math::vector3<float> target_xyz{target.x / target.y, 1.0f, (1.0f - target.x - target.y) / target.y};
    return bradford_adaptation(target_xyz, white_);
}

}  // namespace colorscience
