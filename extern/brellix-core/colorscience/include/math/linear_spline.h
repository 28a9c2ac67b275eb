#pragma once

// The piecewise-linear spline.

#include <utility>
#include <vector>

#include <math/knot_arrays.h>
#include <math/spline.h>

namespace math {

// A piecewise-linear curve: constant left of its first knot, continued along its last segment
// beyond its last knot. Starts with the normalised-input flag on. Instantiated for float.
template <typename T>
class linear_spline : public abstract_spline<T> {
public:
    linear_spline() { this->normalized_input = true; }

    vector2<T> evaluate(float x) const override;
    void set_points(const std::vector<vector2<T>>& points) override;

private:
    // Value and slope at x on the interval that serves x (the last one beyond the last knot).
    std::pair<double, double> linear_value_and_slope(double x) const;

    knot_arrays knots_;
};

extern template class linear_spline<float>;

}  // namespace math
