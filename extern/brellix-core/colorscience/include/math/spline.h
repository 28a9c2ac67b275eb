#pragma once

// The interface and the common base of the spline family (linear, constrained cubic, PCHIP).

#include <cstdint>
#include <utility>
#include <vector>

#include <math/vector.h>

namespace math {

// A function of one variable built from control points. T is float or double; the input is
// always a float (widened for double).
template <typename T>
class ispline {
public:
    virtual ~ispline() = default;

    // Both return the point (x', y): x' is the input after the normalised mapping, y the value.
    virtual vector2<T> operator()(float x) const = 0;
    virtual vector2<T> evaluate(float x) const = 0;

    virtual void set_range(T minimum, T maximum) = 0;
    // The points must be ordered by increasing x; nothing sorts them.
    virtual void set_points(const std::vector<vector2<T>>& points) = 0;
    virtual const std::vector<vector2<T>>& points() const = 0;
    virtual std::pair<T, T> range() const = 0;

protected:
    ispline() = default;
    ispline(const ispline&) = default;
    ispline(ispline&&) = default;
    ispline& operator=(const ispline&) = default;
    ispline& operator=(ispline&&) = default;
};

// Holds the control points, the input range and the normalised-input flag. The spline classes
// are plain values: their implicit copies and moves take every member.
template <typename T>
class abstract_spline : public ispline<T> {
public:
    vector2<T> operator()(float x) const override { return this->evaluate(x); }

    void set_range(T minimum, T maximum) override
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }

    void set_points(const std::vector<vector2<T>>& points) override
    {
        points_ = points;
        point_count_ = points_.size();
    }

    const std::vector<vector2<T>>& points() const override { return points_; }
    std::pair<T, T> range() const override { return {minimum_, maximum_}; }
    std::uint64_t point_count() const { return point_count_; }

    // When set, every evaluation first maps its input from [0, 1] onto the input range. The
    // owner of a spline sets it directly.
    bool normalized_input = false;

protected:
    abstract_spline() = default;

    T mapped_input(float x) const
    {
        const T input = static_cast<T>(x);
        return normalized_input ? (maximum_ - minimum_) * input + minimum_ : input;
    }

    // The value of a spline that has fewer than two points: (0, 0) without points, the point's
    // y at x' with one. Only meaningful while point_count() < 2.
    vector2<T> few_points_value(T mapped_x) const
    {
        if (points_.empty()) return {0, 0};
        return {mapped_x, points_.front().y};
    }

    std::vector<vector2<T>> points_;
    std::uint64_t point_count_ = 0;
    T minimum_ = 0;
    T maximum_ = 1;
};

}  // namespace math
