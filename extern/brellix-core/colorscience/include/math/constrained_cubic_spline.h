#pragma once

// The constrained cubic spline (no overshoot between its knots) of the curve controls.

#include <cstddef>

#include <math/spline.h>

namespace math {

// Kruger's constrained cubic spline: a cubic per interval whose knot slopes never overshoot
// (a knot between rising and falling secants gets slope 0). Clamped flat outside its knots and
// evaluated in single precision. Instantiated for float.
template <typename T>
class constrained_cubic_spline : public abstract_spline<T> {
public:
    constrained_cubic_spline() = default;

    vector2<T> evaluate(float x) const override;

    // The slope at knot k (needs at least two points). With exactly two points both end slopes
    // are the secant, so the curve is the straight line through them.
    T evaluate_slope(std::size_t k) const;
};

extern template class constrained_cubic_spline<float>;

}  // namespace math
