/*
 * Piecewise-linear spline. set_points stores the points in the base class and copies them into
 * knot arrays, which evaluate then reads. Evaluate maps the input and uses the base's few-points
 * value when there are under two knots. Otherwise it interpolates on the segment that holds the
 * input.
 */
#include <math/linear_spline.h>

namespace math {

template <typename T>
void linear_spline<T>::set_points(const std::vector<vector2<T>>& points)
{
    abstract_spline<T>::set_points(points);
    knots_ = knot_arrays(points);
}

template <typename T>
std::pair<double, double> linear_spline<T>::linear_value_and_slope(double x) const
{
    const std::size_t n = knots_.size();
    // The last segment is the default, so inputs at or past the second-to-last knot use it and
    // extrapolate beyond the last knot. For example, with knots x = {0, 1, 3}, an input of 2 gives
    // right = 2.
    std::size_t right = n - 1;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (x < knots_.x[k]) {
            right = k;
            break;
        }
    }
    const std::size_t left = right - 1;
    const double dx = knots_.x[right] - knots_.x[left];
    if (dx == 0.0) return {knots_.y[right], 0.0};  // a vertical step: no division
    const double rise = knots_.y[right] - knots_.y[left];
    return {knots_.y[left] + (x - knots_.x[left]) * rise / dx, rise / dx};
}

template <typename T>
vector2<T> linear_spline<T>::evaluate(float x) const
{
    const T mapped = this->mapped_input(x);
    if (knots_.size() < 2) return this->few_points_value(mapped);

    const double input = static_cast<double>(mapped);
    // Below the first knot the output stays at the first knot's y instead of extrapolating.
    const double y = knots_.x.front() > input ? knots_.y.front() : linear_value_and_slope(input).first;
    return {mapped, static_cast<T>(y)};
}

template class linear_spline<float>;

}  // namespace math
