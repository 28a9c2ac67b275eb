// An overlay image missing from the resources: its slot is drawn as a half-transparent red
// rectangle, and the rest of the panel as usual (a process of its own: images load once).
#include "scene_harness.h"

namespace overlay_scenes {
namespace {

class MissingImageScene : public OverlayViewerTest {
protected:
    void SetUp() override { start(OVERLAY_TEST_BUNDLE, overlay_tree(), {"/Grain100.bin"}); }
};

TEST_F(MissingImageScene, TheGrainBackgroundIsARedRectangle)
{
    save("missing_image.png");
    const pixel red = probe_panel(30, 300);
    EXPECT_TRUE(near(red, {140, 13, 15}, 6)) << describe(red);
    EXPECT_EQ(draw(), kOfxStatReplyDefault);  // later draws go on without reading again
}

}  // namespace
}  // namespace overlay_scenes
