#include <math/pchip_spline.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace math {

namespace {

// The numeric routines report bad input on standard output, never through the logger, and carry on.
// One call writes all three lines, so reports of concurrent splines do not interleave.
void report_fatal(const char* routine, const char* reason)
{
    std::printf("\n%s - Fatal error!\n  %s\n", routine, reason);
    std::fflush(stdout);
}

constexpr const char* too_few_points = "Number of data points less than 2.";
constexpr const char* not_increasing = "X array not strictly increasing.";

// NaN knots count as not increasing, so they are reported instead of producing NaN tables.
bool strictly_increasing(std::span<const double> x)
{
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (!(x[k - 1] < x[k])) return false;
    }
    return true;
}

// sign(a) * sign(b), with sign(0) = 0.
int sign_product(double a, double b)
{
    const auto sign = [](double v) {
        return (v > 0) - (v < 0);
    };
    return sign(a) * sign(b);
}

// The end-knot estimate (a three-point formula) limited so it keeps the shape: 0 when it
// disagrees in sign with its secant, at most three times the secant next to an extremum.
double end_derivative(double estimate, double near_secant, double far_secant)
{
    if (sign_product(estimate, near_secant) <= 0) return 0.0;
    if (sign_product(near_secant, far_secant) < 0 && std::abs(estimate) > std::abs(3 * near_secant)) {
        return 3 * near_secant;
    }
    return estimate;
}

// Clamps a floating table coordinate into 0 .. last before it becomes an index; NaN gives 0.
template <typename T>
std::size_t table_index(T coordinate, std::size_t last)
{
    if (!(coordinate > 0)) return 0;
    if (coordinate >= static_cast<T>(last)) return last;
    return static_cast<std::size_t>(coordinate);
}

}  // namespace

void spline_pchip_set(std::span<const double> x, std::span<const double> f, std::span<double> d)
{
    const std::size_t n = std::min({x.size(), f.size(), d.size()});
    if (n < 2) return report_fatal("SPLINE_PCHIP_SET", too_few_points);
    if (!strictly_increasing(x.first(n))) return report_fatal("SPLINE_PCHIP_SET", not_increasing);

    const auto h = [&](std::size_t k) {
        return x[k + 1] - x[k];
    };
    const auto del = [&](std::size_t k) {
        return (f[k + 1] - f[k]) / h(k);
    };

    if (n == 2) {  // a straight line
        d[0] = d[1] = del(0);
        return;
    }

    {
        const double h0 = h(0);
        const double h_sum = h0 + h(1);
        const double estimate = ((h0 + h_sum) / h_sum) * del(0) - (h0 / h_sum) * del(1);
        d[0] = end_derivative(estimate, del(0), del(1));
    }

    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double h_left = h(k - 1);
        const double h_right = h(k);
        const double s_left = del(k - 1);
        const double s_right = del(k);
        if (sign_product(s_left, s_right) <= 0) {
            d[k] = 0.0;  // an extremum or a flat neighbour
            continue;
        }
        // Weighted harmonic mean of the secants (Brodlie's form), scaled to avoid overflow.
        const double h_sum = h_left + h_right;
        const double s_max = std::max(std::abs(s_left), std::abs(s_right));
        const double s_min = std::min(std::abs(s_left), std::abs(s_right));
        d[k] = s_min / (((h_sum + h_left) / (3 * h_sum)) * (s_left / s_max) +
                        ((h_sum + h_right) / (3 * h_sum)) * (s_right / s_max));
    }

    {
        const double h_left = h(n - 3);
        const double h_right = h(n - 2);
        const double h_sum = h_left + h_right;
        const double estimate = ((h_sum + h_right) / h_sum) * del(n - 2) - (h_right / h_sum) * del(n - 3);
        d[n - 1] = end_derivative(estimate, del(n - 2), del(n - 3));
    }
}

void spline_pchip_val(std::span<const double> x, std::span<const double> f, std::span<const double> d,
                      std::span<const double> positions, std::span<double> values)
{
    const std::size_t n = std::min({x.size(), f.size(), d.size()});
    const std::size_t count = std::min(positions.size(), values.size());
    if (n < 2) return report_fatal("SPLINE_PCHIP_VAL", too_few_points);
    if (!strictly_increasing(x.first(n))) return report_fatal("SPLINE_PCHIP_VAL", not_increasing);
    if (count < 1) return report_fatal("SPLINE_PCHIP_VAL", "Number of evaluation points less than 1.");

    const auto interior_knots = x.subspan(1, n - 2);
    for (std::size_t j = 0; j < count; ++j) {
        const double p = positions[j];
        // The interval [x_k, x_(k+1)) holding p; the first one below x_0 and the last one at or
        // beyond x_(n-1), so the end cubics extrapolate. k stays within 0 .. n - 2.
        const std::size_t k = static_cast<std::size_t>(
            std::upper_bound(interior_knots.begin(), interior_knots.end(), p) - interior_knots.begin());
        const double h = x[k + 1] - x[k];
        const double delta = (f[k + 1] - f[k]) / h;
        const double e1 = (d[k] - delta) / h;
        const double e2 = (d[k + 1] - delta) / h;
        const double c2 = -(e1 + e1 + e2);
        const double c3 = (e1 + e2) / h;
        const double t = p - x[k];
        values[j] = ((c3 * t + c2) * t + d[k]) * t + f[k];
    }
}

template <typename T>
void pchip_spline<T>::set_points(const std::vector<vector2<T>>& points)
{
    abstract_spline<T>::set_points(points);
    knots_ = knot_arrays(points);
    compute();
}

template <typename T>
void pchip_spline<T>::set_range(T minimum, T maximum)
{
    abstract_spline<T>::set_range(minimum, maximum);
    if (!this->points_.empty()) compute();
}

template <typename T>
void pchip_spline<T>::set_table_size(std::uint32_t size)
{
    table_size_ = size;
    if (!this->points_.empty()) compute();
}

template <typename T>
void pchip_spline<T>::compute()
{
    derivatives_.resize(knots_.size());
    spline_pchip_set(knots_.x, knots_.y, derivatives_);

    const double minimum = static_cast<double>(this->minimum_);
    const double maximum = static_cast<double>(this->maximum_);
    table_positions_.clear();
    table_positions_.reserve(table_size_);
    for (std::uint32_t i = 0; i < table_size_; ++i) {
        // A one-entry table sits at the minimum instead of dividing 0 by 0.
        const double t =
            table_size_ > 1 ? static_cast<double>(i) / static_cast<double>(table_size_ - 1) : 0.0;
        table_positions_.push_back(minimum + t * (maximum - minimum));
    }

    table_values_.resize(table_size_);
    spline_pchip_val(knots_.x, knots_.y, derivatives_, table_positions_, table_values_);
}

template <typename T>
vector2<T> pchip_spline<T>::evaluate(float x) const
{
    const T input = this->mapped_input(x);
    if (this->points_.size() < 2) return this->few_points_value(input);
    if (table_values_.empty()) return {input, 0};

    const std::size_t last = table_values_.size() - 1;
    // NaN (a NaN input, or the input on an empty range) and values below the range take the
    // first entry, values above it the last: indices never leave the table.
    const T coordinate =
        ((input - this->minimum_) * static_cast<T>(last)) / (this->maximum_ - this->minimum_);
    const std::size_t low = table_index(std::floor(coordinate), last);
    const std::size_t high = table_index(std::ceil(coordinate), last);

    double y = table_values_[low];
    if (low != high) {
        const double slope =
            (table_values_[high] - table_values_[low]) / (table_positions_[high] - table_positions_[low]);
        y = table_values_[low] + slope * (static_cast<double>(input) - table_positions_[low]);
    }
    return {input, static_cast<T>(y)};
}

template class pchip_spline<float>;
template class pchip_spline<double>;

}  // namespace math
