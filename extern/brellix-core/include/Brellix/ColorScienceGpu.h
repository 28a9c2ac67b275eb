#pragma once

// The GPU form of a camera pack's colour science, as the colour-science cache holds it: per
// direction (camera code value to linear, linear to code value) a 1-D single-channel float texture
// of 4096 texels split at a mid value, and the four boundary points through which values outside
// the textures' range are extrapolated; the pack's data range; its camera-RGB-to-XYZ and
// XYZ-to-camera-RGB matrices as 4 x 4 float buffers. The render pipeline builds it; moving it
// hands over the device objects, destroying it releases them (each through its own release path,
// which never throws).

#include <colorscience/transfer_functions.h>
#include <gpu/buffer.h>
#include <gpu/texture.h>

#include <array>

namespace BrellixCore {

struct ColorScienceGpu {
    using float4 = std::array<float, 4>;  // two points (x, y), one after the other

    float to_linear_mid = 0.0f;  // the code value of 18 % grey, where the to-linear texture splits
    gpu::texture<1> to_linear_texture;
    gpu::texture<1> from_linear_texture;  // splits at linear 0.18
    float4 to_linear_left_bounds{};
    float4 to_linear_right_bounds{};
    float4 from_linear_left_bounds{};
    float4 from_linear_right_bounds{};
    colorscience::data_range::type data_range = colorscience::data_range::full;
    gpu::buffer to_xyz_matrix;    // sixteen floats, row by row
    gpu::buffer from_xyz_matrix;  // sixteen floats, row by row
};

}  // namespace BrellixCore
