#pragma once

// The host form of one float4 of device memory (a pixel of a float4 buffer, a texel of an RGBA
// float texture, a matrix row): x, y, z, w one after the other (red, green, blue, alpha for a
// colour), 16 bytes, as the device stores it. A float4 passed to a kernel by value is a
// kernels::float4_argument instead.

#include <array>

namespace BrellixCore {

using host_float4 = std::array<float, 4>;

}  // namespace BrellixCore
