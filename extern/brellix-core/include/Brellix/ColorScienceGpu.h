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
    using float4 = std::array<float, 4>;  // two points (x, y), one after the other

    float to_linear_mid = 0.0f;  // the code value of 18 % grey, where the to-linear texture splits
    gpu::texture<1> to_linear_texture;
    gpu::texture<1> from_linear_texture;
    float4 to_linear_left_bounds{};
    float4 to_linear_right_bounds{};
    float4 from_linear_left_bounds{};
    float4 from_linear_right_bounds{};
};

}  // namespace BrellixCore
