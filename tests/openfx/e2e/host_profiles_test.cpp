// TestInvert under each host profile: a host of OpenFX 1.4 does not know the GPU-render
// properties its describe action sets, and it must still describe, instantiate, edit and render
// it as the newer host does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "invert_reference.h"
#include <ofxGPURender.h>
#include <ofxhost/host.h>

namespace {

using ofxhost::HostProfile;

std::string profileName(const testing::TestParamInfo<HostProfile>& info)
{
    return info.param == HostProfile::OpenFX14 ? "OpenFX14" : "Current";
}

class TestInvertUnderHostProfile : public testing::TestWithParam<HostProfile> {
protected:
    static ofxhost::Plugin load()
    {
        ofxhost::HostSettings settings;
        settings.profile = GetParam();
        return ofxhost::Plugin::load(invert_test::kBundle, {}, settings);
    }
};

TEST_P(TestInvertUnderHostProfile, DescribesInstantiatesAndRenders)
{
    const ofxhost::Plugin plugin = load();
    const bool gpu = GetParam() == HostProfile::Current;
    EXPECT_EQ(plugin.profile(), GetParam());
    EXPECT_EQ(plugin.host_properties().has(kOfxImageEffectPropOpenCLRenderSupported), gpu);
    EXPECT_EQ(plugin.descriptor().get_string(kOfxPropLabel), "Test Invert");
    EXPECT_EQ(plugin.descriptor().get_strings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthFloat});
    // The plug-in's OpenCL support reaches only the host that knows the property.
    EXPECT_EQ(plugin.descriptor().has(kOfxImageEffectPropOpenCLRenderSupported), gpu);
    EXPECT_EQ(plugin.supports_opencl(), gpu);

    const std::unique_ptr<ofxhost::Instance> instance = plugin.create_instance();
    EXPECT_EQ(instance->param("Preset").options, (std::vector<std::string>{"Custom", "Half", "Full"}));
    instance->user_edit("Preset", std::vector<int>{1});
    EXPECT_EQ(std::get<std::vector<double>>(instance->value("Amount")), std::vector<double>{0.5});

    const invert_test::Settings settings{0.25, 2.0, 5, true};
    invert_test::apply(*instance, settings);
    const ofxhost::Image source = invert_test::gradient(9, 7);
    ofxhost::Image output(source.width, source.height);
    ASSERT_EQ(instance->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    EXPECT_EQ(output.rgba, invert_test::reference(source, settings).rgba);
    EXPECT_EQ(instance->unreleased_images(), 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, TestInvertUnderHostProfile,
                         testing::Values(HostProfile::Current, HostProfile::OpenFX14), profileName);

}  // namespace
