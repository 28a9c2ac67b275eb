#pragma once

// The GPU form of a camera pack's colour science, as the colour-science cache holds it: per
// direction (camera code value to linear, linear to code value) a 1-D single-channel float texture
// of 4096 texels split at a mid value, and the four boundary points through which values outside
// the textures' range are extrapolated. The render pipeline builds it; moving it hands over the
// textures, destroying it releases them (from-linear first).

#include <gpu/texture.h>

#include <array>

namespace BrellixCore {

struct ColorScienceGpu {
    // Two points (x, y), one after the other, as the transfer kernel takes them.
    using boundary_points = std::array<float, 4>;

    float to_linear_mid = 0.0f;  // the code value of 18 % grey, where the to-linear texture splits
    gpu::texture<1> to_linear_texture;
    gpu::texture<1> from_linear_texture;
    boundary_points to_linear_left_bounds{};
    boundary_points to_linear_right_bounds{};
    boundary_points from_linear_left_bounds{};
    boundary_points from_linear_right_bounds{};
};

}  // namespace BrellixCore
