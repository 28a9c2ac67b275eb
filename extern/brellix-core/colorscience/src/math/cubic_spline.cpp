/*
 * Fits and evaluates a one-dimensional spline through sorted knots, using a small banded linear
 * solver for its coefficients. banded_matrix stores each diagonal as its own vector, factorizes in
 * place by row scaling and elimination without pivoting, then solves by forward and backward
 * substitution. cubic_spline::set_points reads the end conditions and the extrapolation flag, so
 * those must be set before it. It builds and solves a tridiagonal system for b_ and derives a_ and
 * c_ from it, which evaluate then uses.
 */
#include <math/cubic_spline.h>

#include <algorithm>
#include <cassert>

namespace math {

// Each diagonal offset gets its own vector of length dimension, indexed by row, and negative
// counts act as 0. Row 0 of lower_ is never reached by operator(), because i > j there means i - j
// >= 1.
void banded_matrix::resize(std::int32_t dimension, std::int32_t upper_diagonals, std::int32_t lower_diagonals)
{
    const auto size = static_cast<std::size_t>(std::max(dimension, 0));
    upper_.assign(static_cast<std::size_t>(std::max(upper_diagonals, 0)) + 1, std::vector<double>(size, 0.0));
    lower_.assign(static_cast<std::size_t>(std::max(lower_diagonals, 0)) + 1, std::vector<double>(size, 0.0));
}

double& banded_matrix::operator()(std::size_t i, std::size_t j)
{
    if (j >= i) {
        assert(j - i <= upper_count());
        return upper_[j - i][i];
    }
    assert(i - j <= lower_count());
    return lower_[i - j][i];
}

double banded_matrix::operator()(std::size_t i, std::size_t j) const
{
    if (j >= i) {
        assert(j - i <= upper_count());
        return upper_[j - i][i];
    }
    assert(i - j <= lower_count());
    return lower_[i - j][i];
}

void banded_matrix::factorize()
{
    const std::size_t n = dimension();
    const std::size_t nu = upper_count();
    const std::size_t nl = lower_count();
    auto& a = *this;

    // Each row is divided by its diagonal and the reciprocal is kept in the spare lower_[0];
    // solve_lower scales the right-hand side to match through reciprocal_diagonal.
    for (std::size_t i = 0; i < n; ++i) {
        const double scale = 1.0 / a(i, i);
        lower_[0][i] = scale;
        for (std::size_t j = i - std::min(i, nl); j <= std::min(n - 1, i + nu); ++j) a(i, j) *= scale;
        a(i, i) = 1.0;
    }

    // Band elimination without pivoting stores each multiplier below the diagonal as a unit lower
    // factor, and the rows above become the upper factor; a zero pivot yields inf or NaN.
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = k + 1; i <= std::min(n - 1, k + nl); ++i) {
            const double factor = -a(i, k) / a(k, k);
            a(i, k) = -factor;  // kept for L
            for (std::size_t j = k + 1; j <= std::min(n - 1, k + nu); ++j) a(i, j) += factor * a(k, j);
        }
    }
}

std::vector<double> banded_matrix::solve_lower(const std::vector<double>& b) const
{
    const std::size_t n = dimension();
    assert(b.size() == n);
    const auto& a = *this;
    std::vector<double> y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t j = i - std::min(i, lower_count()); j < i; ++j) sum += a(i, j) * y[j];
        y[i] = b[i] * reciprocal_diagonal(i) - sum;
    }
    return y;
}

std::vector<double> banded_matrix::solve_upper(const std::vector<double>& y) const
{
    const std::size_t n = dimension();
    assert(y.size() == n);
    const auto& a = *this;
    std::vector<double> x(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double sum = 0.0;
        for (std::size_t j = i + 1; j <= std::min(n - 1, i + upper_count()); ++j) sum += a(i, j) * x[j];
        x[i] = (y[i] - sum) / a(i, i);
    }
    return x;
}

std::vector<double> banded_matrix::solve(const std::vector<double>& b, bool is_factorized)
{
    // factorize overwrites the matrix with its factors, so pass true only when the matrix already
    // holds them.
    if (!is_factorized) factorize();
    return solve_upper(solve_lower(b));
}

void cubic_spline::set_end_conditions(end_condition left, double left_value, end_condition right,
                                      double right_value)
{
    left_kind_ = left;
    left_value_ = left_value;
    right_kind_ = right;
    right_value_ = right_value;
}

void cubic_spline::set_points(const std::vector<double>& x, const std::vector<double>& y, bool cubic)
{
    // Entries past the shorter vector are dropped; x must strictly increase, because each interval
    // width is a divisor.
    const std::size_t n = std::min(x.size(), y.size());
    knots_.x.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    knots_.y.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    a_.assign(n, 0.0);
    b_.assign(n, 0.0);
    c_.assign(n, 0.0);
    left_quadratic_ = 0.0;
    left_linear_ = 0.0;
    if (n < 2) return;  // nothing to fit; evaluate holds the single value (or 0)

    constexpr double one_third = 0.3333333333333333;
    constexpr double two_thirds = 0.6666666666666666;
    const auto h = [&](std::size_t i) {
        return knots_.x[i + 1] - knots_.x[i];
    };
    const auto secant = [&](std::size_t i) {
        return (knots_.y[i + 1] - knots_.y[i]) / h(i);
    };

    // On each interval y = a h^3 + b h^2 + c h + y_i, with h the offset from knot i; the interior
    // rows make the second derivative continuous.
    if (cubic) {
        // The tridiagonal system for b (half the second derivative at each knot).
        banded_matrix m;
        m.resize(static_cast<std::int32_t>(n), 1, 1);
        std::vector<double> rhs(n, 0.0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            m(i, i - 1) = h(i - 1) * one_third;
            m(i, i) = (knots_.x[i + 1] - knots_.x[i - 1]) * two_thirds;
            m(i, i + 1) = h(i) * one_third;
            rhs[i] = secant(i) - secant(i - 1);
        }
        // A second_derivative end fixes 2 b_0 to the given value; any other kind is treated as a
        // fixed slope, with 2 h b_0 + h b_1 = 3 (secant - slope).
        if (left_kind_ == end_condition::second_derivative) {
            m(0, 0) = 2.0;
            m(0, 1) = 0.0;
            rhs[0] = left_value_;
        } else {
            m(0, 0) = 2.0 * h(0);
            m(0, 1) = h(0);
            rhs[0] = 3.0 * (secant(0) - left_value_);
        }
        if (right_kind_ == end_condition::second_derivative) {
            m(n - 1, n - 1) = 2.0;
            m(n - 1, n - 2) = 0.0;
            rhs[n - 1] = right_value_;
        } else {
            m(n - 1, n - 1) = 2.0 * h(n - 2);
            m(n - 1, n - 2) = h(n - 2);
            rhs[n - 1] = 3.0 * (right_value_ - secant(n - 2));
        }
        b_ = m.solve(rhs, false);
        // a_ and c_ follow from b_ at both ends of the interval, so each piece passes through both
        // of its knots.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            a_[i] = (b_[i + 1] - b_[i]) * one_third / h(i);
            c_[i] = secant(i) - (b_[i] + b_[i] + b_[i + 1]) * one_third * h(i);
        }
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) c_[i] = secant(i);
    }

    // Left of the first knot the curve keeps that knot's slope, and also its curvature unless
    // extrapolation is linear.
    left_quadratic_ = linear_extrapolation_ ? 0.0 : b_[0];
    left_linear_ = c_[0];

    const double last_h = h(n - 2);
    a_[n - 1] = 0.0;
    // The last knot has no interval of its own, so its slot holds the end slope, plus the
    // curvature b_[n-1], for extrapolation to the right.
    c_[n - 1] =
        a_[n - 2] * 3.0 * last_h * last_h + b_[n - 2] * 2.0 * last_h + c_[n - 2];  // slope at the last knot
    if (linear_extrapolation_) b_[n - 1] = 0.0;
}

double cubic_spline::evaluate(double x) const
{
    const std::size_t n = knots_.size();
    if (n == 0) return 0.0;
    if (n == 1) return knots_.y[0];

    // The interval starting at the knot before the first knot not below x (at least knot 0).
    const auto first_not_below = std::lower_bound(knots_.x.begin(), knots_.x.end(), x);
    // With knots 0, 1, 2: x = 1.5 finds knot 2 and uses interval 1 with h = 0.5. x = 1 uses
    // interval 0 with h = 1, which gives the same knot value. Any x above 2 gives idx 2 and the
    // right extrapolation.
    const std::size_t idx =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(first_not_below - knots_.x.begin() - 1, 0));
    const double h = x - knots_.x[idx];

    if (x < knots_.x[0]) return (left_quadratic_ * h + left_linear_) * h + knots_.y[0];
    if (x > knots_.x[n - 1]) return (b_[n - 1] * h + c_[n - 1]) * h + knots_.y[n - 1];
    return ((a_[idx] * h + b_[idx]) * h + c_[idx]) * h + knots_.y[idx];
}

}  // namespace math
