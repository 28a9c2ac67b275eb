#pragma once
// Launch geometry of the CUDA launchers: 16 x 16 blocks over width x height for image kernels,
// blocks of 64 over one dimension for the others. A pure function, so it is tested on its own.

#include <array>
#include <cstddef>
#include <cstdint>

namespace BrellixCore::kernels {

struct launch_geometry {
    std::array<std::uint32_t, 3> block{1, 1, 1};
    std::array<std::uint32_t, 3> grid{1, 1, 1};
};

// Blocks needed to cover `extent` (integer ceiling), as a 32-bit grid dimension.
constexpr std::uint32_t blocks_covering(std::size_t extent, std::uint32_t block)
{
    return static_cast<std::uint32_t>(extent / block + (extent % block != 0 ? 1 : 0));
}

template <std::size_t N>
constexpr launch_geometry geometry_for(const std::array<std::size_t, N>& dims)
{
    static_assert(N == 1 || N == 2, "kernels run over one or two dimensions");
    launch_geometry geometry;
    if constexpr (N == 2) {
        geometry.block = {16, 16, 1};
        geometry.grid = {blocks_covering(dims[0], 16), blocks_covering(dims[1], 16), 1};
    } else {
        geometry.block = {64, 1, 1};
        geometry.grid = {blocks_covering(dims[0], 64), 1, 1};
    }
    return geometry;
}

}  // namespace BrellixCore::kernels
