// The effect in a host of OpenFX 1.4, which defines none of the GPU-render properties the effect's
// describe action sets: the effect must still describe itself, make an instance and render on its
// own device, as it does in a newer host (the other tests of this folder use the newer host).
#include "brellix_host.h"

#include <ofxGPURender.h>

#include <gtest/gtest.h>

#include <cmath>

namespace brellix_e2e {
namespace {

TEST(EffectInAnOpenFX14Host, DescribesInstantiatesAndRenders)
{
    Session legacy(ofxhost::HostProfile::OpenFX14);
    const ofxhost::Plugin& plugin = *legacy.plugin;
    ASSERT_EQ(plugin.profile(), ofxhost::HostProfile::OpenFX14);
    EXPECT_EQ(plugin.descriptor().get_string(kOfxPropLabel), "Palvoro Brellix 3.68");
    EXPECT_FALSE(plugin.descriptor().has(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_FALSE(plugin.descriptor().has(kOfxImageEffectPropCudaRenderSupported));
    EXPECT_FALSE(plugin.supports_opencl());

    const std::unique_ptr<ofxhost::Instance> instance = plugin.create_instance();
    EXPECT_FALSE(instance->param("Film Stock").options.empty());
    instance->user_edit("grain_enable", std::vector<int>{0});
    instance->user_edit("hal_enable", std::vector<int>{1});

    ofxhost::Image source(24, 16);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            float* p = source.pixel(x, y);
            p[0] = p[1] = p[2] = static_cast<float>(x) / static_cast<float>(source.width - 1);
            p[3] = 1.0f;
        }
    }
    ofxhost::Image output(source.width, source.height, -1, -1, -1, -1);
    ASSERT_EQ(instance->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    EXPECT_NE(output.rgba, source.rgba);
    for (float v : output.rgba) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(instance->unreleased_images(), 0);
    EXPECT_TRUE(lines_starting(legacy.log_text(), "[ERR]").empty()) << legacy.log_text();
}

}  // namespace
}  // namespace brellix_e2e
