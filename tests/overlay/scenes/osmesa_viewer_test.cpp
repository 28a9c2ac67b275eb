// The off-screen viewer refuses a viewport size outside its limits before it allocates the
// viewport's pixels, and makes a context for sizes inside them.
#include <offscreen_gl/osmesa_viewer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(OsmesaViewer, ViewportSizesOutsideTheLimitsAreRefused)
{
    const struct {
        int width;
        int height;
    } refused[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {-8, -8}, {8193, 1}, {1, 8193}, {-1, -1}};
    for (const auto& size : refused) {
        EXPECT_THROW(offscreen_gl::osmesa_viewer(size.width, size.height), std::runtime_error)
            << size.width << " x " << size.height;
    }
}

TEST(OsmesaViewer, SmallestViewportHasItsSize)
{
    const offscreen_gl::osmesa_viewer viewer(1, 1);
    EXPECT_EQ(viewer.width(), 1);
    EXPECT_EQ(viewer.height(), 1);
}

}  // namespace
