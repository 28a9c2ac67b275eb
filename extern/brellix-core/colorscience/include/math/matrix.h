#pragma once

// The 4 x 4 matrix of the colour maths: its layout, products and inverse.

#include <array>
#include <cstddef>

#include <math/vector.h>

namespace math {

// A 4 x 4 matrix stored row by row (element (r, c) at position 4r + c), applied to column
// vectors: v' = M v. Colour matrices use the upper-left 3 x 3 block and carry the identity's
// row and column 3. This is also the layout of camera pack files and of the kernels' device
// buffers, so data() can be copied as it stands.
template <typename T>
class matrix4 {
public:
    // The zero matrix.
    matrix4() = default;

    // Sixteen elements, row by row.
    explicit matrix4(const std::array<T, 16>& row_major) : elements_(row_major) {}

    static matrix4 identity()
    {
        return matrix4({1, 0, 0, 0,  //
                        0, 1, 0, 0,  //
                        0, 0, 1, 0,  //
                        0, 0, 0, 1});
    }

    // A colour matrix: the given 3 x 3 block (row by row) with the identity's row and column 3.
    static matrix4 from_3x3(const std::array<T, 9>& rows)
    {
        return matrix4({rows[0], rows[1], rows[2], 0,  //
                        rows[3], rows[4], rows[5], 0,  //
                        rows[6], rows[7], rows[8], 0,  //
                        0, 0, 0, 1});
    }

    T& operator()(std::size_t row, std::size_t column) { return elements_[4 * row + column]; }
    T operator()(std::size_t row, std::size_t column) const { return elements_[4 * row + column]; }

    const T* data() const { return elements_.data(); }
    const std::array<T, 16>& elements() const { return elements_; }

    // this = this x rhs. The product is formed in a temporary first, so rhs may be *this.
    matrix4& operator*=(const matrix4& rhs)
    {
        std::array<T, 16> product{};
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                T sum = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    sum += (*this)(r, k) * rhs(k, c);
                }
                product[4 * r + c] = sum;
            }
        }
        elements_ = product;
        return *this;
    }

    // this x rhs: applied to a colour, rhs acts first.
    matrix4 operator*(const matrix4& rhs) const
    {
        matrix4 product = *this;
        product *= rhs;
        return product;
    }

    // The upper-left 3 x 3 block applied to v (what every colour matrix of the system does).
    vector3<T> operator*(const vector3<T>& v) const
    {
        const matrix4& m = *this;
        return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
    }

    // Sums of rows 0 to 2 over columns 0 to 2: for an RGB-to-XYZ matrix, the XYZ of its white.
    vector3<T> row_sums() const { return *this * vector3<T>{1, 1, 1}; }

    // The inverse through the adjugate, computed in double and rounded to T at the end. A
    // singular matrix is not detected: its elements come out infinite or NaN.
    matrix4 inverse() const;

    friend bool operator==(const matrix4&, const matrix4&) = default;

private:
    std::array<T, 16> elements_{};
};

namespace detail {

// Determinant of the 3 x 3 minor of m that leaves out one row and one column.
inline double minor3(const std::array<double, 16>& m, std::size_t skip_row, std::size_t skip_column)
{
    std::array<std::size_t, 3> rows{};
    std::array<std::size_t, 3> columns{};
    for (std::size_t i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != skip_row) rows[r++] = i;
        if (i != skip_column) columns[c++] = i;
    }
    const auto at = [&](std::size_t r, std::size_t c) {
        return m[4 * rows[r] + columns[c]];
    };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

}  // namespace detail

template <typename T>
matrix4<T> matrix4<T>::inverse() const
{
    std::array<double, 16> m{};
    for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<double>(elements_[i]);

    std::array<double, 16> cofactors{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            const double sign = ((r + c) % 2 == 0) ? 1.0 : -1.0;
            cofactors[4 * r + c] = sign * detail::minor3(m, r, c);
        }
    }
    double determinant = 0.0;  // expansion along the first column
    for (std::size_t r = 0; r < 4; ++r) determinant += m[4 * r] * cofactors[4 * r];

    const double reciprocal = 1.0 / determinant;
    matrix4 result;
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            // The adjugate is the transposed cofactor matrix.
            result(r, c) = static_cast<T>(cofactors[4 * c + r] * reciprocal);
        }
    }
    return result;
}

}  // namespace math
