#include "math/linear_spline.h"

namespace math {

template <typename T>
void linear_spline<T>::set_points(const std::vector<vector2<T>>& points) {
    abstract_spline<T>::set_points(points);
    knot_x_.resize(points.size());
    knot_y_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        knot_x_[i] = static_cast<double>(points[i].x);
        knot_y_[i] = static_cast<double>(points[i].y);
    }
}

template <typename T>
std::pair<double, double> linear_spline<T>::linear_value_and_slope(double x) const {
    const std::size_t n = knot_x_.size();
    std::size_t right = n - 1;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (x < knot_x_[k]) {
            right = k;
            break;
        }
    }
    const std::size_t left = right - 1;
    const double dx = knot_x_[right] - knot_x_[left];
    if (dx == 0.0) return {knot_y_[right], 0.0};  // a vertical step: no division
    const double rise = knot_y_[right] - knot_y_[left];
    return {knot_y_[left] + (x - knot_x_[left]) * rise / dx, rise / dx};
}

template <typename T>
vector2<T> linear_spline<T>::evaluate(float x) const {
    const T mapped = this->mapped_input(x);
    if (knot_x_.size() < 2) return this->few_points_value(mapped);

    const double input = static_cast<double>(mapped);
    const double y = knot_x_.front() > input ? knot_y_.front() : linear_value_and_slope(input).first;
    return {mapped, static_cast<T>(y)};
}

template class linear_spline<float>;

}  // namespace math
