#pragma once

// Small value vectors of the colour science: xy chromaticities and spline control points
// (vector2), XYZ colours, whites and RGB triples (vector3).

namespace math {

template <typename T>
struct vector2 {
    T x{};
    T y{};

    friend bool operator==(const vector2&, const vector2&) = default;
};

template <typename T>
struct vector3 {
    T x{};
    T y{};
    T z{};

    // Component-wise division with IEEE semantics: dividing by 0 gives infinities (or NaN for a
    // zero component); nothing is checked.
    vector3 operator/(T s) const { return {x / s, y / s, z / s}; }

    friend bool operator==(const vector3&, const vector3&) = default;
};

}  // namespace math
