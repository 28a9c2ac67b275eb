#pragma once

// Knots split into x and y arrays of doubles, the form the spline routines compute on.

#include <cstddef>
#include <vector>

#include <math/vector.h>

namespace math {

// Knots as the numeric routines work on them: the x and the y values in two arrays, widened to
// double. The linear, PCHIP and natural cubic splines keep their knots in this form.
struct knot_arrays {
    std::vector<double> x;
    std::vector<double> y;

    knot_arrays() = default;

    // Splits control points, in their given order.
    template <typename T>
    explicit knot_arrays(const std::vector<vector2<T>>& points)
    {
        x.reserve(points.size());
        y.reserve(points.size());
        for (const vector2<T>& point : points) {
            x.push_back(static_cast<double>(point.x));
            y.push_back(static_cast<double>(point.y));
        }
    }

    std::size_t size() const { return x.size(); }
};

}  // namespace math
