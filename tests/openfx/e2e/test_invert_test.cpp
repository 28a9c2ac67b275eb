// TestInvert loaded from its bundle by the headless host: described, instantiated, edited,
// rendered in host memory and through cl_mem buffers, refusing bad images, and its overlay.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "invert_reference.h"
#include <ofxGPURender.h>
#include <ofxhost/host.h>

namespace {

using invert_test::Settings;
using ofxhost::ChangeRecord;

class TestInvertE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugin_ = ofxhost::Plugin::load(invert_test::kBundle); }
    static void TearDownTestSuite() { plugin_.reset(); }

    void SetUp() override { instance_ = plugin_->create_instance(); }

    static std::vector<std::pair<std::string, std::string>> changesOf(const ofxhost::Instance& i)
    {
        std::vector<std::pair<std::string, std::string>> result;
        for (const ChangeRecord& c : i.changes()) result.emplace_back(c.name, c.reason);
        return result;
    }

    static double doubleValue(const ofxhost::Instance& i, const std::string& name)
    {
        return std::get<std::vector<double>>(i.value(name)).at(0);
    }
    static int intValue(const ofxhost::Instance& i, const std::string& name)
    {
        return std::get<std::vector<int>>(i.value(name)).at(0);
    }

    static inline std::optional<ofxhost::Plugin> plugin_;
    std::unique_ptr<ofxhost::Instance> instance_;
};

TEST_F(TestInvertE2E, IsDescribedAsAFloatFilterWithOpenCL)
{
    EXPECT_EQ(plugin_->identifier(), "com.brellix.test:TestInvert");
    EXPECT_EQ(plugin_->version_major(), 1u);
    EXPECT_EQ(plugin_->version_minor(), 0u);
    ofxhost::PropertySet& d = plugin_->descriptor();
    EXPECT_EQ(d.get_string(kOfxPropLabel), "Test Invert");
    EXPECT_EQ(d.get_strings(kOfxImageEffectPropSupportedContexts),
              std::vector<std::string>{kOfxImageEffectContextFilter});
    EXPECT_EQ(d.get_strings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthFloat});
    EXPECT_EQ(d.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(d.get_string(kOfxImageEffectPropOpenCLRenderSupported), "true");
    EXPECT_NE(d.get_pointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
    EXPECT_TRUE(plugin_->supports_opencl());
}

TEST_F(TestInvertE2E, InstanceHasItsParametersWithDefaultsRangesAndStates)
{
    const ofxhost::ParamInfo gain = instance_->param("Gain");
    EXPECT_EQ(gain.type, kOfxParamTypeDouble);
    EXPECT_EQ(std::get<std::vector<double>>(gain.default_value), std::vector<double>{1.0});
    EXPECT_EQ(gain.min, std::vector<double>{0.0});
    EXPECT_EQ(gain.max, std::vector<double>{4.0});
    EXPECT_EQ(gain.parent, "Advanced");
    EXPECT_EQ(instance_->param("Preset").options, (std::vector<std::string>{"Custom", "Half", "Full"}));
    EXPECT_EQ(intValue(*instance_, "Preset"), 2);
    // "Mode" is described without options; the instance resets and fills them.
    EXPECT_EQ(instance_->param("Mode").options, (std::vector<std::string>{"Invert", "Pass Through"}));
    EXPECT_EQ(std::get<std::string>(instance_->value("Label")), "inverted");
    EXPECT_FALSE(instance_->param("Label").enabled);
    EXPECT_EQ(instance_->param("Channel Mask").type, kOfxParamTypeInteger);
    EXPECT_EQ(instance_->param("Reset").type, kOfxParamTypePushButton);
}

TEST_F(TestInvertE2E, PluginEditsArriveAsNestedPluginEditedCalls)
{
    instance_->clear_changes();
    instance_->user_edit("Preset", std::vector<int>{1});
    EXPECT_EQ(doubleValue(*instance_, "Amount"), 0.5);
    EXPECT_EQ(changesOf(*instance_),
              (std::vector<std::pair<std::string, std::string>>{{"Preset", kOfxChangeUserEdited},
                                                                {"Amount", kOfxChangePluginEdited}}));
    ASSERT_EQ(instance_->changes().size(), 2u);
    EXPECT_EQ(instance_->changes()[1].depth, 2);

    instance_->clear_changes();
    instance_->user_edit("Amount", std::vector<double>{0.3});
    EXPECT_EQ(intValue(*instance_, "Preset"), 0);
    EXPECT_EQ(changesOf(*instance_),
              (std::vector<std::pair<std::string, std::string>>{{"Amount", kOfxChangeUserEdited},
                                                                {"Preset", kOfxChangePluginEdited}}));

    // The button writes two parameters; their follow-up calls settle without further writes.
    instance_->clear_changes();
    instance_->user_press("Reset");
    EXPECT_EQ(intValue(*instance_, "Preset"), 2);
    EXPECT_EQ(doubleValue(*instance_, "Amount"), 1.0);
    EXPECT_EQ(changesOf(*instance_),
              (std::vector<std::pair<std::string, std::string>>{{"Reset", kOfxChangeUserEdited},
                                                                {"Preset", kOfxChangePluginEdited},
                                                                {"Amount", kOfxChangePluginEdited}}));
}

TEST_F(TestInvertE2E, EditsChangeEnabledAndSecretStates)
{
    EXPECT_TRUE(instance_->param("Gain").enabled);
    instance_->user_edit("Lock Gain", std::vector<int>{1});
    EXPECT_FALSE(instance_->param("Gain").enabled);
    instance_->user_edit("Lock Gain", std::vector<int>{0});
    EXPECT_TRUE(instance_->param("Gain").enabled);

    EXPECT_FALSE(instance_->param("Channel Mask").secret);
    instance_->user_edit("Show Advanced", std::vector<int>{0});
    EXPECT_TRUE(instance_->param("Gain").secret);
    EXPECT_TRUE(instance_->param("Channel Mask").secret);
}

TEST_F(TestInvertE2E, RendersInHostMemoryAsTheReferenceSays)
{
    const ofxhost::Image source = invert_test::gradient(9, 7);
    const Settings cases[] = {{}, {0.25, 2.0, 5, true}, {0.0, 1.0, 7, false}};
    for (const Settings& s : cases) {
        invert_test::apply(*instance_, s);
        ofxhost::Image output(source.width, source.height);
        ASSERT_EQ(instance_->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
        EXPECT_EQ(output.rgba, invert_test::reference(source, s).rgba) << "amount " << s.amount;
    }
    instance_->user_edit("Mode", std::vector<int>{1});
    ofxhost::Image output(source.width, source.height);
    ASSERT_EQ(instance_->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    EXPECT_EQ(output.rgba, source.rgba);
    EXPECT_EQ(instance_->unreleased_images(), 0);
}

TEST_F(TestInvertE2E, OpenCLAndHostMemoryRendersGiveTheSamePixels)
{
    const ofxhost::Image source = invert_test::gradient(33, 17, 0.1f);
    invert_test::apply(*instance_, {0.7, 1.5, 3, true});
    ofxhost::Image onHost(source.width, source.height);
    ofxhost::Image onDevice(source.width, source.height, 9, 9, 9, 9);
    plugin_->enable_opencl();
    ASSERT_EQ(instance_->render_image(source, onHost, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    ASSERT_EQ(instance_->render_image(source, onDevice, ofxhost::RenderPlace::OpenCL), kOfxStatOK);
    EXPECT_EQ(onDevice.rgba, onHost.rgba);
    EXPECT_EQ(onHost.rgba, invert_test::reference(source, {0.7, 1.5, 3, true}).rgba);
}

// Several threads render through cl_mem buffers on the host's one queue; the plug-in builds its
// kernel program once and gives each render its own kernel object.
TEST_F(TestInvertE2E, ParallelOpenCLRendersStayCorrect)
{
    const Settings settings{0.4, 1.0, 6, false};
    invert_test::apply(*instance_, settings);
    plugin_->enable_opencl();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < 3; ++r) {
                const ofxhost::Image source = invert_test::gradient(16, 8, 0.2f * static_cast<float>(t + r));
                ofxhost::Image output(source.width, source.height);
                if (instance_->render_image(source, output, ofxhost::RenderPlace::OpenCL) != kOfxStatOK ||
                    output.rgba != invert_test::reference(source, settings).rgba) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TestInvertE2E, BadImagesGiveTheStandardStatus)
{
    ofxhost::Image source(4, 4, 0.5f, 0.5f, 0.5f, 1);
    ofxhost::Image output(4, 4);
    auto request = [&] {
        ofxhost::RenderRequest r;
        r.source = source.view();
        r.output = output.view();
        return r;
    };
    {
        ofxhost::RenderRequest r = request();
        ASSERT_EQ(instance_->render(r), kOfxStatOK);
    }
    {
        ofxhost::RenderRequest r = request();
        r.source.reset();  // the "Source" clip is not connected
        EXPECT_EQ(instance_->render(r), kOfxStatErrValue);
    }
    std::vector<unsigned char> bytes(4 * 4 * 16);
    {
        ofxhost::RenderRequest r = request();
        r.source = ofxhost::ImageView{bytes.data(), 4, 4, 16, kOfxBitDepthByte, kOfxImageComponentRGBA};
        EXPECT_EQ(instance_->render(r), kOfxStatErrUnsupported);
    }
    {
        ofxhost::RenderRequest r = request();
        r.source->components = kOfxImageComponentRGB;
        r.source->row_bytes = 4 * 12;
        EXPECT_EQ(instance_->render(r), kOfxStatErrUnsupported);
    }
    {
        ofxhost::RenderRequest r = request();
        r.output = ofxhost::ImageView{bytes.data(), 4, 4, 32, kOfxBitDepthHalf, kOfxImageComponentRGBA};
        EXPECT_EQ(instance_->render(r), kOfxStatErrValue);
    }
    {
        ofxhost::RenderRequest r = request();
        r.window = OfxRectI{0, 0, 5, 4};  // one column past the images
        EXPECT_EQ(instance_->render(r), kOfxStatErrValue);
    }
    EXPECT_EQ(instance_->unreleased_images(), 0);
}

TEST_F(TestInvertE2E, OverlayEditsTheAmountAndAsksForRedraws)
{
    std::unique_ptr<ofxhost::Overlay> overlay = instance_->create_overlay();
    EXPECT_EQ(overlay->properties().get_strings(kOfxInteractPropSlaveToParam),
              (std::vector<std::string>{"Amount", "Preset"}));
    EXPECT_EQ(overlay->draw(), kOfxStatReplyDefault);
    EXPECT_EQ(overlay->pen_down(25, 0), kOfxStatOK);
    EXPECT_EQ(doubleValue(*instance_, "Amount"), 0.25);
    EXPECT_EQ(intValue(*instance_, "Preset"), 0);  // no longer the "Full" preset
    EXPECT_EQ(overlay->redraw_requests(), 1);
    EXPECT_EQ(overlay->pen_up(25, 0), kOfxStatOK);
}

}  // namespace
