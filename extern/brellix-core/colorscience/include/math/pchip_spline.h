#pragma once

// The monotone piecewise cubic (PCHIP) spline, evaluated through a table of samples.

#include <cstdint>
#include <span>
#include <vector>

#include <math/knot_arrays.h>
#include <math/spline.h>

namespace math {

// Monotone piecewise cubic Hermite interpolation (Fritsch-Butland derivatives). The curve is
// sampled into a table of evenly spaced entries over the input range whenever the points, the
// range or the table size change; evaluation interpolates linearly in that table and is held
// constant outside the range. Instantiated for float and double.
template <typename T>
class pchip_spline : public abstract_spline<T> {
public:
    static constexpr std::uint32_t default_table_size = 500;

    pchip_spline() = default;

    vector2<T> evaluate(float x) const override;
    // Stores the range; resamples when the spline has points.
    void set_range(T minimum, T maximum) override;
    // Copies the points and resamples, also with fewer than two points (which reports on stdout).
    void set_points(const std::vector<vector2<T>>& points) override;

    // Stores the number of table entries; resamples when the spline has points. Sizes below 2
    // give no usable table (evaluation then holds the first entry, or 0 without entries).
    void set_table_size(std::uint32_t size);
    std::uint32_t table_size() const { return table_size_; }

    // Rebuilds the derivatives and the table. Bad knots are reported on stdout and leave the
    // earlier derivatives and table values in place.
    void compute();

private:
    knot_arrays knots_;
    std::vector<double> derivatives_;
    std::vector<double> table_values_;
    std::vector<double> table_positions_;
    std::uint32_t table_size_ = default_table_size;
};

extern template class pchip_spline<float>;
extern template class pchip_spline<double>;

// The monotone derivative estimate at each knot. The knots are the first
// min(x, f, d sizes) entries. Fewer than two knots or x not strictly increasing: three lines on
// standard output and d is left untouched.
void spline_pchip_set(std::span<const double> x, std::span<const double> f, std::span<double> d);

// Evaluates the piecewise cubic Hermite curve of the knots (x, f) with derivatives d at each
// position into values (the first min(positions, values sizes) of them). Positions outside the
// knots extrapolate the end cubics. Bad input: three lines on standard output, values untouched.
void spline_pchip_val(std::span<const double> x, std::span<const double> f, std::span<const double> d,
                      std::span<const double> positions, std::span<double> values);

}  // namespace math
