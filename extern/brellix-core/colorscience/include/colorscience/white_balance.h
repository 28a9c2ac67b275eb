#pragma once
// The white-balance model of camera-pack profiles: the temperature and tint controls applied as a
// Bradford chromatic adaptation in the pack's gamut.
//
// The gamut's white gets a correlated colour temperature (CCT) and a tint by Robertson's
// isotemperature method in the CIE 1960 (u, v) diagram (tint = distance along the isotemperature
// line x -3000). The user's offsets are added to both, the resulting illuminant is kept inside the
// spectrum locus, and the adaptation maps that illuminant onto the gamut's white.

#include <cstdint>
#include <utility>

#include <math/matrix.h>
#include <math/vector.h>

namespace colorscience {

// (CCT in kelvin, tint) of a CIE 1931 xy chromaticity, computed in double precision. A
// chromaticity beyond the 600-mired line gives that line's CCT (1666.7 K), one beyond the
// 10-mired line 100000 K.
std::pair<float, float> cct_from_xy(const math::vector2<float>& xy);

// Whether the segment p1 q1 meets the segment p2 q2 (touching and collinear overlap count).
bool segments_intersect(const math::vector2<float>& p1, const math::vector2<float>& q1,
                        const math::vector2<float>& p2, const math::vector2<float>& q2);

class white_balance_model {
public:
    // The model for a gamut id that gamut_ciexyz holds: its white is the XYZ of RGB (1, 1, 1).
    // Any other id (0, 28, or outside 1 to 34) throws std::out_of_range; no table is changed.
    explicit white_balance_model(std::int32_t gamut);

    // Temperature offset in kelvin, added to the white's CCT. Positive makes the image warmer.
    void set_temperature(float kelvin) { temperature_ = kelvin; }
    // Tint offset in the model's tint unit, added to the white's tint. Positive makes the image
    // more magenta.
    void set_tint(float tint) { tint_ = tint; }

    const math::vector3<float>& white() const { return white_; }
    std::int32_t gamut() const { return gamut_; }
    float temperature() const { return temperature_; }
    float tint() const { return tint_; }

    // The CIE xy of the illuminant that the adaptation maps onto the white: the white's CCT and
    // tint moved by the offsets, kept 0.05 inside the spectrum locus.
    math::vector2<float> target_chromaticity() const;

    // XYZ to XYZ: Bradford adaptation from the target illuminant (at Y = 1) to the white; row and
    // column 3 are those of the identity. Degenerate offsets (CCT + offset = 0) give non-finite
    // elements.
    math::matrix4<float> adaptation_matrix() const;

private:
    math::vector3<float> white_;
    std::int32_t gamut_;
    float temperature_ = 0.0f;
    float tint_ = 0.0f;
};

}  // namespace colorscience
