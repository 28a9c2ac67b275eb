#include <math/constrained_cubic_spline.h>

#include <cmath>

namespace math {

namespace {

template <typename T>
T secant(const vector2<T>& left, const vector2<T>& right)
{
    return (right.y - left.y) / (right.x - left.x);
}

}  // namespace

template <typename T>
T constrained_cubic_spline<T>::evaluate_slope(std::size_t k) const
{
    const auto& p = this->points_;
    const std::size_t n = p.size();
    // Each end slope is defined through its neighbour's slope; with two points that neighbour is
    // the other end, so the secant is used instead.
    if (n == 2) return secant(p[0], p[1]);

    if (k == 0) {
        return 3 * (p[1].y - p[0].y) / (2 * (p[1].x - p[0].x)) - evaluate_slope(1) / 2;
    }
    if (k == n - 1) {
        return 3 * (p[n - 1].y - p[n - 2].y) / (2 * (p[n - 1].x - p[n - 2].x)) - evaluate_slope(n - 2) / 2;
    }
    const T left = secant(p[k - 1], p[k]);
    const T right = secant(p[k], p[k + 1]);
    if (std::signbit(left) != std::signbit(right)) return 0;  // a local extremum stays flat
    // Harmonic mean of the secants; a flat neighbour makes its term infinite and the slope 0.
    return 2 /
           ((p[k].x - p[k - 1].x) / (p[k].y - p[k - 1].y) + (p[k + 1].x - p[k].x) / (p[k + 1].y - p[k].y));
}

template <typename T>
vector2<T> constrained_cubic_spline<T>::evaluate(float x) const
{
    const T input = this->mapped_input(x);
    const auto& p = this->points_;
    const std::size_t n = p.size();
    if (n < 2) return this->few_points_value(input);

    if (input <= p.front().x) return {input, p.front().y};
    if (input >= p.back().x) return {input, p.back().y};

    // Bisection for p[i - 1].x <= input < p[i].x. An input that compares with nothing (NaN) ends
    // in the last interval, so i stays within 1 .. n - 1.
    std::size_t low = 0;
    std::size_t i = n - 1;
    while (i - low > 1) {
        const std::size_t middle = low + (i - low) / 2;
        if (input < p[middle].x) {
            i = middle;
        } else {
            low = middle;
        }
    }

    const T x0 = p[i - 1].x;
    const T x1 = p[i].x;
    const T h = x1 - x0;
    const T rise = p[i].y - p[i - 1].y;
    const T s0 = evaluate_slope(i - 1);
    const T s1 = evaluate_slope(i);
    const T two = 2;
    const T three = 3;

    // Second derivatives at both knots, then the global cubic a + b x + c x^2 + d x^3.
    const T second_left = 6 * rise / std::pow(h, two) - 2 * (2 * s0 + s1) / h;
    const T second_right = 2 * (2 * s1 + s0) / h - 6 * rise / std::pow(h, two);
    const T d = (second_right - second_left) / (6 * h);
    const T c = (second_left * x1 - second_right * x0) / (2 * h);
    const T b = (rise - c * (std::pow(x1, two) - std::pow(x0, two)) -
                 d * (std::pow(x1, three) - std::pow(x0, three))) /
                h;
    const T a = p[i - 1].y - b * x0 - c * std::pow(x0, two) - d * std::pow(x0, three);

    const T y = std::fma(std::fma(std::fma(d, input, c), input, b), input, a);
    return {input, y};
}

template class constrained_cubic_spline<float>;

}  // namespace math
