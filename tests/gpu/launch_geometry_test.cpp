// The CUDA launchers' grid and block sizes.

#include <gtest/gtest.h>

#include <array>

#include <kernel_library/launch_geometry.h>

namespace BrellixCore::kernels {
namespace {

TEST(LaunchGeometry, ImageKernelsUse16By16BlocksOverTheRoundedUpImage)
{
    struct row {
        std::size_t width, height;
        std::uint32_t grid_x, grid_y;
    };
    // The grid is the size divided by 16 and rounded up. 1920/16 = 120, and 1080/16 = 67.5, which
    // rounds up to 68. 17x15 gives 2x1. A zero side gives a zero grid in that axis.
    for (const row& r : {row{1920, 1080, 120, 68}, row{1, 1, 1, 1}, row{16, 16, 1, 1}, row{17, 15, 2, 1},
                         row{0, 5, 0, 1}, row{33, 0, 3, 0}}) {
        const launch_geometry g = geometry_for(std::array<std::size_t, 2>{r.width, r.height});
        EXPECT_EQ(g.block, (std::array<std::uint32_t, 3>{16, 16, 1}));
        EXPECT_EQ(g.grid, (std::array<std::uint32_t, 3>{r.grid_x, r.grid_y, 1}))
            << r.width << "x" << r.height;
    }
}

TEST(LaunchGeometry, OneDimensionalKernelsUseBlocksOf64)
{
    for (const auto& [count, grid] :
         {std::pair<std::size_t, std::uint32_t>{1, 1}, {64, 1}, {65, 2}, {1080, 17}, {0, 0}}) {
        const launch_geometry g = geometry_for(std::array<std::size_t, 1>{count});
        EXPECT_EQ(g.block, (std::array<std::uint32_t, 3>{64, 1, 1}));
        EXPECT_EQ(g.grid, (std::array<std::uint32_t, 3>{grid, 1, 1})) << count;
    }
    // Shows that geometry_for can be evaluated at compile time; 129/64 rounds up to 3.
    static_assert(geometry_for(std::array<std::size_t, 1>{129}).grid[0] == 3);
}

}  // namespace
}  // namespace BrellixCore::kernels
