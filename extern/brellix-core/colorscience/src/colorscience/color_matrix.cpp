#include <colorscience/color_matrix.h>

namespace colorscience {

const math::matrix4<float>& bradford_matrix()
{
    static const auto matrix = math::matrix4<float>::from_3x3({0.8951f, 0.2664f, -0.1614f,  //
                                                               -0.7502f, 1.7135f, 0.0367f,  //
                                                               0.0389f, -0.0685f, 1.0296f});
    return matrix;
}

const math::matrix4<float>& bradford_inverse_matrix()
{
    static const auto matrix = math::matrix4<float>::from_3x3({0.9869929f, -0.1470543f, 0.1599627f,  //
                                                               0.4323053f, 0.5183603f, 0.0492912f,   //
                                                               -0.0085287f, 0.0400428f, 0.9684867f});
    return matrix;
}

namespace {

// (x / y, 1, (1 - x - y) / y): the XYZ of a chromaticity at Y = 1.
math::vector3<float> xyz_at_unit_luminance(const math::vector2<float>& xy)
{
    return {xy.x / xy.y, 1.0f, (1.0f - xy.x - xy.y) / xy.y};
}

}  // namespace

math::matrix4<float> rgb_to_xyz_matrix(const math::vector2<float>& red, const math::vector2<float>& green,
                                       const math::vector2<float>& blue, const math::vector2<float>& white)
{
    const std::array<math::vector3<float>, 3> primaries = {
        xyz_at_unit_luminance(red), xyz_at_unit_luminance(green), xyz_at_unit_luminance(blue)};
    // P has the primaries' XYZ as its columns.
    auto p = math::matrix4<float>::identity();
    for (std::size_t i = 0; i < 3; ++i) {
        p(0, i) = primaries[i].x;
        p(1, i) = primaries[i].y;
        p(2, i) = primaries[i].z;
    }
    // S: the luminance each primary contributes to the white.
    const math::vector3<float> s = p.inverse() * xyz_at_unit_luminance(white);
    const std::array<float, 3> scale = {s.x, s.y, s.z};

    auto m = math::matrix4<float>::identity();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < 3; ++i) m(r, i) = p(r, i) * scale[i];
    }
    return m;
}

math::matrix4<float> rgb_to_xyz_matrix(const std::array<math::vector2<float>, 4>& primaries_and_white)
{
    return rgb_to_xyz_matrix(primaries_and_white[0], primaries_and_white[1], primaries_and_white[2],
                             primaries_and_white[3]);
}

math::matrix4<float> bradford_adaptation(const math::vector3<float>& src_white,
                                         const math::vector3<float>& dst_white)
{
    const math::vector3<float> src_cone = bradford_matrix() * src_white;
    const math::vector3<float> dst_cone = bradford_matrix() * dst_white;
    const auto d = math::matrix4<float>::from_3x3({dst_cone.x / src_cone.x, 0, 0,  //
                                                   0, dst_cone.y / src_cone.y, 0,  //
                                                   0, 0, dst_cone.z / src_cone.z});
    math::matrix4<float> result = bradford_inverse_matrix();
    result *= d;
    result *= bradford_matrix();
    return result;
}

}  // namespace colorscience
