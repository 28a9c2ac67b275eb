#pragma once

// The cubic spline with configurable end conditions, and the banded matrix solver that fits it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <math/knot_arrays.h>

namespace math {

// A square band matrix that stores only its diagonals, with an LU solver without pivoting
// (enough for the diagonally dominant systems of spline fitting).
class banded_matrix {
public:
    // Sizes every band for a dimension x dimension matrix; all elements become 0.
    void resize(std::int32_t dimension, std::int32_t upper_diagonals, std::int32_t lower_diagonals);

    std::size_t dimension() const { return upper_.empty() ? 0 : upper_[0].size(); }

    // Element (i, j); it must lie within the bands.
    double& operator()(std::size_t i, std::size_t j);
    double operator()(std::size_t i, std::size_t j) const;

    // LU decomposition in place. Each row is first scaled by the reciprocal of its diagonal,
    // which is kept for solve_lower.
    void factorize();
    // Solves L y = b, then U x = y (b must have dimension() entries).
    std::vector<double> solve_lower(const std::vector<double>& b) const;
    std::vector<double> solve_upper(const std::vector<double>& y) const;
    std::vector<double> solve(const std::vector<double>& b, bool is_factorized);

private:
    std::size_t upper_count() const { return upper_.size() - 1; }
    std::size_t lower_count() const { return lower_.size() - 1; }
    double reciprocal_diagonal(std::size_t i) const { return lower_[0][i]; }

    // upper_[k][i] = element (i, i + k); lower_[k][i] = element (i, i - k) for k >= 1;
    // lower_[0][i] = 1 / the original diagonal of row i after factorize.
    std::vector<std::vector<double>> upper_;
    std::vector<std::vector<double>> lower_;
};

// A cubic spline with configurable end conditions; on interval i the curve is
// ((a_i h + b_i) h + c_i) h + y_i with h = x - x_i. Beyond the knots it continues with the end
// quadratics (or lines when linear extrapolation is on).
class cubic_spline {
public:
    enum class end_condition : std::int32_t { first_derivative = 1, second_derivative = 2 };

    // The default is a natural spline: second derivative 0 at both ends.
    void set_end_conditions(end_condition left, double left_value, end_condition right, double right_value);
    void set_linear_extrapolation(bool on) { linear_extrapolation_ = on; }

    // Knots with strictly increasing x and equal length (at least two); cubic selects cubic
    // rather than linear interpolation. Fills every coefficient.
    void set_points(const std::vector<double>& x, const std::vector<double>& y, bool cubic);

    double evaluate(double x) const;
    double operator()(double x) const { return evaluate(x); }

private:
    knot_arrays knots_;
    std::vector<double> a_;
    std::vector<double> b_;
    std::vector<double> c_;
    double left_quadratic_ = 0.0;
    double left_linear_ = 0.0;
    end_condition left_kind_ = end_condition::second_derivative;
    end_condition right_kind_ = end_condition::second_derivative;
    double left_value_ = 0.0;
    double right_value_ = 0.0;
    bool linear_extrapolation_ = false;
};

}  // namespace math
