// The host driving HostProbe through its C entry points: life cycle, parameter store, edits and
// their instance-changed calls, renders in host memory and cl_mem buffers, bad images, overlay
// actions and messages.
#include <gtest/gtest.h>
#include <test_support/comma_locale.h>
#include <test_support/scoped_environment.h>

#include <cmath>
#include <filesystem>

#include <ofxGPURender.h>
#include <ofxhost/host.h>
#include <ofxhost/opencl_device.h>
#include "probe_access.h"

namespace {

using ofxhost::HostError;
using ofxhost::Image;
using ofxhost::Instance;
using ofxhost::ParamValue;
using ofxhost::Plugin;

// Each test starts with the probe's event counts cleared, a plug-in loaded from the probe bundle
// and one instance made from it, so counts such as "load" and "describe_in_context" are the ones
// this fixture's own load produced.
class HostTest : public testing::Test {
protected:
    void SetUp() override
    {
        probe::reset();
        plugin_ = std::make_unique<Plugin>(Plugin::load(probe::bundle()));
        instance_ = plugin_->create_instance();
    }
    // The instance goes before the plug-in, the order the first test checks: one destroy-instance
    // action, then one unload.
    void TearDown() override
    {
        instance_.reset();
        plugin_.reset();
    }

    // Red rises with x as x/width, green with y as y/height, blue stays 0.25, and alpha steps as
    // 0.5 + 0.01·(x mod 7), between 0.5 and 0.56, so an alpha that is passed through unchanged can
    // be told from one that is recomputed; for gradient(37, 23), pixel (10, 5) has green 5/23.
    static Image gradient(int width, int height)
    {
        Image image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float* p = image.pixel(x, y);
                p[0] = float(x) / float(width);
                p[1] = float(y) / float(height);
                p[2] = 0.25f;
                p[3] = 0.5f + 0.01f * float(x % 7);
            }
        return image;
    }

    std::unique_ptr<Plugin> plugin_;
    std::unique_ptr<Instance> instance_;
};

// Load, describe and refusal events are checked with EXPECT_GE, since a load may count them more
// than once; after the reset, destroying and unloading are each expected exactly once. TearDown
// then finds both pointers already empty.
TEST_F(HostTest, LoadsDescribesAndCreatesThroughTheEntryPoints)
{
    EXPECT_EQ(plugin_->identifier(), "org.palvoro.tests.HostProbe");
    EXPECT_EQ(plugin_->version_major(), 1u);
    EXPECT_EQ(plugin_->version_minor(), 2u);
    EXPECT_GE(probe::count("load"), 1);
    EXPECT_GE(probe::count("unknown_version_refused"), 1);
    EXPECT_GE(probe::count("file_path_set"), 1);
    EXPECT_GE(probe::count("describe_in_context:OfxImageEffectContextFilter"), 1);
    EXPECT_GE(probe::count("duplicate_refused"), 1);
    EXPECT_EQ(plugin_->descriptor().get_string(kOfxPropLabel), "Host Probe");
    EXPECT_TRUE(plugin_->supports_opencl());
    EXPECT_EQ(instance_->properties().get_string(kOfxPropType), kOfxTypeImageEffectInstance);
    EXPECT_EQ(instance_->properties().get_string(kOfxImageEffectPropContext), kOfxImageEffectContextFilter);

    probe::reset();
    instance_.reset();
    EXPECT_EQ(probe::count(kOfxActionDestroyInstance), 1);
    plugin_.reset();
    EXPECT_EQ(probe::count(kOfxActionUnload), 1);
}

// A second Plugin on a binary that is already loaded adds no load and no unload when it goes out
// of scope; only releasing the fixture's plug-in unloads it.
TEST_F(HostTest, ABinaryLoadedTwiceIsLoadedAndUnloadedOnce)
{
    probe::reset();
    {
        const Plugin second = Plugin::load(probe::bundle());
        auto other = second.create_instance();
        Image output;
        EXPECT_EQ(other->render_image(gradient(4, 4), output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    }
    EXPECT_EQ(probe::count("load"), 0);
    EXPECT_EQ(probe::count(kOfxActionUnload), 0);
    // The first load still works, with the host it was given.
    instance_->user_edit("Chain", std::vector<int>{1});
    // Chain 1 gives Echo 2, the same doubling that turns Chain 5 into Echo 10 in the nested-edit
    // test.
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Echo")), std::vector<int>{2});
    instance_.reset();
    plugin_.reset();
    EXPECT_EQ(probe::count(kOfxActionUnload), 1);
}

// While the fixture holds the binary under the Current profile, loading it under OpenFX14 throws;
// only after both fixture objects are released does the OpenFX14 load succeed.
TEST_F(HostTest, ABinaryMeetsOneHostProfileAtATime)
{
    ofxhost::HostSettings openfx14;
    openfx14.profile = ofxhost::HostProfile::OpenFX14;
    EXPECT_THROW(Plugin::load(probe::bundle(), {}, openfx14), HostError);  // loaded under Current
    instance_.reset();
    plugin_.reset();
    const Plugin older = Plugin::load(probe::bundle(), {}, openfx14);
    EXPECT_EQ(older.profile(), ofxhost::HostProfile::OpenFX14);
    EXPECT_EQ(older.host_properties().get_ints(kOfxPropAPIVersion), (std::vector<int>{1, 4}));
    EXPECT_FALSE(older.host_properties().has(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_TRUE(older.host_properties().has(kOfxImageEffectPropOpenGLRenderSupported));
    // The probe's own setting of OpenCL support found no property to set.
    EXPECT_FALSE(older.descriptor().has(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_FALSE(older.supports_opencl());
    auto instance = older.create_instance();
    Image output;
    // An OpenFX14 plug-in has no OpenCL support, so a cl_mem render throws, while a host-memory
    // render of the same source still succeeds.
    EXPECT_THROW(instance->render_image(gradient(4, 4), output, ofxhost::RenderPlace::OpenCL), HostError);
    EXPECT_EQ(instance->render_image(gradient(4, 4), output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
}

TEST_F(HostTest, InstancesCarryThePluginHandleOfTheDescribeAction)
{
    EXPECT_EQ(probe::count("plugin_handle_is_the_described_effect"), 1);
}

TEST_F(HostTest, NormalisedDefaultsBecomeCanonicalInTheInstancesProject)
{
    const auto doubles = [](const ParamValue& value) {
        return std::get<std::vector<double>>(value);
    };
    EXPECT_EQ(doubles(instance_->value("Corner")), (std::vector<double>{0.4 * 1920, 0.6 * 1080}));
    EXPECT_EQ(doubles(instance_->value("Height")), std::vector<double>{0.25 * 1080});
    ofxhost::InstanceSettings small;
    small.project_width = 200;
    small.project_height = 100;
    const auto other = plugin_->create_instance(small);
    EXPECT_EQ(doubles(other->value("Corner")), (std::vector<double>{80, 60}));
    EXPECT_EQ(doubles(other->param("Corner").default_value), (std::vector<double>{80, 60}));
    EXPECT_EQ(other->param_properties("Height").get_double(kOfxParamPropDefault), 25);
    // The descriptor keeps what the plug-in wrote.
    EXPECT_EQ(plugin_->param_descriptor("Corner").get_doubles(kOfxParamPropDefault),
              (std::vector<double>{0.4, 0.6}));
}

TEST_F(HostTest, ParameterPropertiesHaveTheStandardsTypesAndAnimation)
{
    const ofxhost::PropertySet& gain = plugin_->param_descriptor("Gain");
    EXPECT_EQ(gain.type(kOfxParamPropInteractMinimumSize), ofxhost::PropType::Double);
    EXPECT_EQ(gain.dimension(kOfxParamPropInteractMinimumSize), 2);
    EXPECT_EQ(gain.type(kOfxParamPropInteractPreferedSize), ofxhost::PropType::Int);
    // Numbers animate by default; booleans, choices and strings do not on a host that cannot
    // animate them, even when the plug-in asks.
    EXPECT_EQ(instance_->param_properties("Gain").get_int(kOfxParamPropAnimates), 1);
    EXPECT_EQ(plugin_->param_descriptor("Mode").get_int(kOfxParamPropAnimates), 0);
    EXPECT_EQ(plugin_->param_descriptor("Label").get_int(kOfxParamPropAnimates), 0);
    EXPECT_EQ(plugin_->param_descriptor("Enabled").get_int(kOfxParamPropAnimates), 1);
    // Enabled's descriptor says it animates, but the instance's property is 0, so the host
    // overrides the request for a boolean.
    EXPECT_EQ(instance_->param_properties("Enabled").get_int(kOfxParamPropAnimates), 0);
}

// Three refusals: a path with nothing at it, the folder holding the bundle (not a bundle itself),
// and a real bundle asked for an identifier it does not hold.
TEST_F(HostTest, RefusesBundlesItCannotLoad)
{
    const auto missing = std::filesystem::temp_directory_path() / "NoSuch.ofx.bundle";
    EXPECT_THROW(Plugin::load(missing), HostError);
    EXPECT_THROW(Plugin::load(std::filesystem::path(probe::bundle()).parent_path()),
                 HostError);  // not a bundle
    EXPECT_THROW(Plugin::load(probe::bundle(), "org.palvoro.tests.Other"), HostError);
}

TEST_F(HostTest, FindsBundlesOnThePluginPath)
{
    // Why the search for `identifier` found nothing (empty: it found a bundle).
    const auto refusal_of = [](const std::string& identifier) {
        try {
            Plugin::find_bundle(identifier);
        } catch (const HostError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    const auto folder = std::filesystem::path(probe::bundle()).parent_path();
    // A missing folder is put first on the path so that the search has to pass over it before it
    // reaches the folder above the probe bundle's folder.
    const std::string path = "/nonexistent-folder:" + folder.parent_path().string();
    {
        const test_support::scoped_environment plugin_path("OFX_PLUGIN_PATH", path);
        EXPECT_EQ(Plugin::find_bundle("org.palvoro.tests.HostProbe"), std::filesystem::path(probe::bundle()));
        // An identifier of none is refused naming those found (the probe among the test bundles
        // beside it), so the user learns what to ask for.
        for (const std::string unknown : {"org.palvoro.tests.Other", ""}) {
            const std::string refusal = refusal_of(unknown);
            // rfind with position 0 matches only at the start, so this checks that the refusal
            // begins with the fixed text and lists the effects after it.
            EXPECT_EQ(refusal.rfind("no bundle of \"" + unknown + "\" on OFX_PLUGIN_PATH; the image effects found there: \"", 0), 0u)
                << refusal;
            EXPECT_NE(refusal.find("\"org.palvoro.tests.HostProbe\""), std::string::npos) << refusal;
        }
    }
    {
        // A path that names only a missing folder gives the other wording, in which no effect was
        // found at all.
        const test_support::scoped_environment plugin_path("OFX_PLUGIN_PATH", "/nonexistent-folder");
        EXPECT_EQ(refusal_of("org.palvoro.tests.HostProbe"),
                  "no bundle of \"org.palvoro.tests.HostProbe\" on OFX_PLUGIN_PATH; no image effect was found there");
    }
    // With the variable unset (nullopt), the refusal says so instead of listing anything.
    const test_support::scoped_environment no_plugin_path("OFX_PLUGIN_PATH", std::nullopt);
    EXPECT_EQ(refusal_of("org.palvoro.tests.HostProbe"),
              "no bundle of \"org.palvoro.tests.HostProbe\" on OFX_PLUGIN_PATH, which is not set");
}

// Mode's default is index 1, "Invert", which is the mode the render test relies on.
TEST_F(HostTest, StoresParametersWithTypesDefaultsRangesAndOptions)
{
    const auto gain = instance_->param("Gain");
    EXPECT_EQ(gain.type, kOfxParamTypeDouble);
    EXPECT_EQ(std::get<std::vector<double>>(gain.value), std::vector<double>{1.0});
    EXPECT_EQ(gain.min, std::vector<double>{0.0});
    EXPECT_EQ(gain.max, std::vector<double>{10.0});
    const auto mode = instance_->param("Mode");
    EXPECT_EQ(mode.options, (std::vector<std::string>{"Plain", "Invert"}));
    EXPECT_EQ(std::get<std::vector<int>>(mode.value), std::vector<int>{1});
    EXPECT_EQ(std::get<std::vector<double>>(instance_->value("Tint")), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(std::get<std::string>(instance_->value("Label")), "probe");
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Enabled")), std::vector<int>{1});
    // A value the plug-in set while the instance was made is kept, without a change call.
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Echo2")), std::vector<int>{7});
    EXPECT_TRUE(instance_->changes().empty());
    EXPECT_THROW(instance_->param("Nope"), HostError);
    // Lists longer than a few thousand values, as real hosts take them.
    const auto many = instance_->param("Many");
    // All 5000 options are kept, and the last index, 4999, is accepted as an edit.
    ASSERT_EQ(many.options.size(), 5000u);
    EXPECT_EQ(many.options[4999], "4999");
    EXPECT_NO_THROW(instance_->user_edit("Many", std::vector<int>{4999}));
}

TEST_F(HostTest, UserEditsAreCheckedAgainstTheParameter)
{
    // Gain's range is 0 to 10 and Mode has two options, so 11.0 and index 2 each fall just
    // outside; HUGE_VAL and "nan" are refused as not finite.
    EXPECT_THROW(instance_->user_edit("Gain", std::vector<double>{11.0}), HostError);  // above max
    EXPECT_THROW(instance_->user_edit("Gain", std::vector<int>{1}), HostError);        // wrong kind
    EXPECT_THROW(instance_->user_edit("Mode", std::vector<int>{2}), HostError);        // no such option
    EXPECT_THROW(instance_->user_edit("Tint", std::vector<double>{1, 1}), HostError);  // too few
    EXPECT_THROW(instance_->user_edit_text("Gain", "nan"), HostError);                 // not finite
    EXPECT_THROW(instance_->user_edit("Tint", std::vector<double>{HUGE_VAL, 0, 0}), HostError);
    EXPECT_THROW(instance_->user_edit_text("Count", "3x"), HostError);
    EXPECT_THROW(instance_->user_edit_text("Enabled", "maybe"), HostError);
    EXPECT_THROW(instance_->user_edit_text("Mode", "Sideways"), HostError);
    // Refused edits record no change and make no change call.
    EXPECT_TRUE(instance_->changes().empty());

    instance_->user_edit_text("Gain", "2.5");
    // Text for a multi-value parameter is split on commas, one number for each component.
    instance_->user_edit_text("Tint", "0.5,0.25,1");
    instance_->user_edit_text("Enabled", "false");
    // A choice edited as text takes the option's label, and "Plain" becomes index 0.
    instance_->user_edit_text("Mode", "Plain");
    // A string value is kept whole, with its '=' and comma, so string edits are not split on
    // commas.
    instance_->user_edit_text("Label", "a=b, c");
    EXPECT_EQ(std::get<std::vector<double>>(instance_->value("Gain")), std::vector<double>{2.5});
    EXPECT_EQ(std::get<std::vector<double>>(instance_->value("Tint")), (std::vector<double>{0.5, 0.25, 1}));
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Enabled")), std::vector<int>{0});
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Mode")), std::vector<int>{0});
    EXPECT_EQ(std::get<std::string>(instance_->value("Label")), "a=b, c");
    EXPECT_EQ(probe::count("changed:Label:OfxChangeUserEdited"), 1);
}

// A host process under a decimal-comma locale (as GUI hosts set it) still reads "2.5" as 2.5.
TEST_F(HostTest, TextEditsReadNumbersWhateverTheLocale)
{
    // The same edits are run under both the C locale and a decimal-comma locale, and each time
    // they must read the same numbers.
    test_support::in_c_and_comma_locales([&] {
        instance_->user_edit_text("Gain", "2.5");
        instance_->user_edit_text("Tint", "0.5,0.25,1");
        EXPECT_EQ(std::get<std::vector<double>>(instance_->value("Gain")), std::vector<double>{2.5});
        EXPECT_EQ(std::get<std::vector<double>>(instance_->value("Tint")),
                  (std::vector<double>{0.5, 0.25, 1}));
        // "2,5" is refused even under the comma locale, so a comma is never taken as a decimal
        // point; Tint already uses commas to separate its values.
        EXPECT_THROW(instance_->user_edit_text("Gain", "2,5"), HostError);
    });
}

// A user edit of Chain makes the plug-in edit Echo (5 → 10) inside the change call, and that edit
// makes it set Echo2 (11). Each change is logged with its reason and a depth one deeper than the
// call that caused it: 1, 2 and 3.
TEST_F(HostTest, PluginEditsComeBackNestedWithTheirReason)
{
    instance_->user_edit("Chain", std::vector<int>{5});
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Echo")), std::vector<int>{10});
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Echo2")), std::vector<int>{11});
    const auto changes = instance_->changes();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].name, "Chain");
    EXPECT_EQ(changes[0].reason, kOfxChangeUserEdited);
    EXPECT_EQ(changes[0].depth, 1);
    EXPECT_EQ(changes[1].name, "Echo");
    EXPECT_EQ(changes[1].reason, kOfxChangePluginEdited);
    EXPECT_EQ(changes[1].depth, 2);
    EXPECT_EQ(changes[2].name, "Echo2");
    EXPECT_EQ(changes[2].reason, kOfxChangePluginEdited);
    EXPECT_EQ(changes[2].depth, 3);
    EXPECT_EQ(probe::count("changed:Echo:OfxChangePluginEdited"), 1);
}

TEST_F(HostTest, AnEndlessChainOfPluginEditsFailsLoudlyAtTheDepthCap)
{
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the HostError.
    EXPECT_THROW(
        {
            try {
                instance_->user_edit("Loop", std::vector<int>{1});
            } catch (const HostError& error) {
                EXPECT_NE(std::string(error.what()).find("nested deeper than 16 levels"), std::string::npos);
                throw;
            }
        },
        HostError);
    // Sixteen changes are logged before the seventeenth level is refused, and the probe counts its
    // refusal once.
    EXPECT_EQ(instance_->changes().size(), 16u);
    EXPECT_EQ(probe::count("loop_refused"), 1);
    // The instance stays usable afterwards.
    instance_->user_edit("Chain", std::vector<int>{1});
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Echo")), std::vector<int>{2});
}

TEST_F(HostTest, PluginChangesOptionsSecretAndEnabledStates)
{
    // Pressing the button makes the plug-in change Mode's options, hide Gain and disable Count.
    // Pressing Gain, which is not a button, throws.
    instance_->user_press("Press");
    const auto mode = instance_->param("Mode");
    EXPECT_EQ(mode.options, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(instance_->param("Gain").secret);
    EXPECT_FALSE(instance_->param("Count").enabled);
    EXPECT_THROW(instance_->user_press("Gain"), HostError);
    bool seen = false;
    // The message counts only if its id, its text and the instance's handle all match, so a
    // message sent on another handle does not pass.
    for (const auto& message : ofxhost::messages())
        seen |= message.id == "press" && message.text == "pressed 1 time(s)" &&
                message.handle == instance_->handle();
    EXPECT_TRUE(seen);
    // Only the standard's message types, and only on an effect or on nothing.
    EXPECT_EQ(probe::count("unknown_message_type_refused"), 1);
    EXPECT_EQ(probe::count("message_on_a_parameter_refused"), 1);
    for (const auto& message : ofxhost::messages()) EXPECT_NE(message.text, "refused");
    EXPECT_EQ(probe::count("image_outside_render_refused"), 1);
}

TEST_F(HostTest, RendersHostMemoryAndClMemToTheSamePixels)
{
    const Image source = gradient(37, 23);
    Image host_output, cl_output;
    // cl_mem renders are refused until OpenCL rendering is enabled.
    EXPECT_THROW(instance_->render_image(source, cl_output, ofxhost::RenderPlace::OpenCL),
                 ofxhost::HostError);
    plugin_->enable_opencl();
    ASSERT_EQ(instance_->render_image(source, host_output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    ASSERT_EQ(instance_->render_image(source, cl_output, ofxhost::RenderPlace::OpenCL), kOfxStatOK);
    EXPECT_GE(probe::count("render:host"), 1);
    EXPECT_GE(probe::count("render:opencl"), 1);
    // Comparing the whole rgba buffers means the host-memory and cl_mem paths agree on every
    // pixel, not just within a tolerance.
    EXPECT_EQ(host_output.rgba, cl_output.rgba);
    // Each render is bracketed by begin and end sequence render.
    EXPECT_EQ(probe::count(kOfxImageEffectActionBeginSequenceRender), 2);
    EXPECT_EQ(probe::count(kOfxImageEffectActionEndSequenceRender), 2);
    // The probe tries a second release in each render, and each attempt is refused, once per
    // render.
    EXPECT_EQ(probe::count("double_release_refused"), 2);
    // Invert with gain 1: the bottom-left pixel of the source is the first in memory.
    EXPECT_FLOAT_EQ(host_output.pixel(0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(host_output.pixel(10, 5)[1], 1.0f - 5.0f / 23.0f);
    EXPECT_FLOAT_EQ(host_output.pixel(3, 3)[3], source.pixel(3, 3)[3]);
    EXPECT_EQ(instance_->unreleased_images(), 0);
}

TEST_F(HostTest, PassesThePluginsStatusForBadImages)
{
    // Each check puts in a fresh view of the source before altering one field, so only one defect
    // is tested at a time.
    Image source = gradient(8, 8), output(8, 8);
    ofxhost::RenderRequest request;
    request.output = output.view();
    // No source connected.
    EXPECT_EQ(instance_->render(request), kOfxStatErrValue);
    // A source of the wrong depth or components.
    request.source = source.view();
    request.source->pixel_depth = kOfxBitDepthByte;
    EXPECT_EQ(instance_->render(request), kOfxStatErrUnsupported);
    request.source = source.view();
    request.source->components = kOfxImageComponentAlpha;
    EXPECT_EQ(instance_->render(request), kOfxStatErrUnsupported);
    request.source = source.view();
    EXPECT_EQ(instance_->render(request), kOfxStatOK);
    EXPECT_EQ(instance_->unreleased_images(), 0);
    // The host refuses views it cannot describe.
    request.output.row_bytes = 4;
    EXPECT_THROW(instance_->render(request), HostError);
}

TEST_F(HostTest, FreesImagesAPluginDoesNotRelease)
{
    // Leak makes the probe keep the images it fetches; the count grows by one for each render,
    // which reaches 2 after two renders.
    instance_->user_edit("Leak", std::vector<int>{1});
    const Image source = gradient(4, 4);
    Image output;
    EXPECT_EQ(instance_->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    EXPECT_EQ(instance_->render_image(source, output, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    EXPECT_EQ(instance_->unreleased_images(), 2);  // counted, and freed by the host after each render
}

TEST_F(HostTest, DrivesTheOverlayInteract)
{
    // Making the overlay runs the interact's describe and create-instance actions; each pen, focus
    // and draw call below must reach the probe exactly once.
    auto overlay = instance_->create_overlay();
    EXPECT_GE(probe::count("overlay:" + std::string(kOfxActionDescribe)), 1);
    EXPECT_EQ(probe::count("overlay:" + std::string(kOfxActionCreateInstance)), 1);
    EXPECT_EQ(overlay->properties().get_int(kOfxInteractPropHasAlpha), 1);
    EXPECT_EQ(overlay->draw(), kOfxStatOK);
    // The pen-down x, 42, is what the probe writes into Count, which gives the one plug-in edit
    // and the one redraw request checked below.
    EXPECT_EQ(overlay->pen_down(42, 7), kOfxStatOK);
    EXPECT_EQ(overlay->pen_motion(43, 8), kOfxStatOK);
    EXPECT_EQ(overlay->pen_up(43, 8), kOfxStatOK);
    EXPECT_EQ(overlay->gain_focus(), kOfxStatOK);
    EXPECT_EQ(overlay->lose_focus(), kOfxStatOK);
    // The probe does not handle key 65 and answers ReplyDefault, yet the key is still counted as
    // received.
    EXPECT_EQ(overlay->key_down(65, "A"), kOfxStatReplyDefault);
    EXPECT_EQ(probe::count("overlay:key:65"), 1);
    for (const char* action :
         {kOfxInteractActionDraw, kOfxInteractActionPenDown, kOfxInteractActionPenMotion,
          kOfxInteractActionPenUp, kOfxInteractActionGainFocus, kOfxInteractActionLoseFocus})
        EXPECT_EQ(probe::count("overlay:" + std::string(action)), 1) << action;
    // The press edited Count through the host: a plug-in edit with its follow-up call.
    EXPECT_EQ(std::get<std::vector<int>>(instance_->value("Count")), std::vector<int>{42});
    ASSERT_EQ(instance_->changes().size(), 1u);
    EXPECT_EQ(instance_->changes()[0].reason, kOfxChangePluginEdited);
    EXPECT_EQ(overlay->redraw_requests(), 1);
    // A loop started from an overlay event fails as loudly as one from a user edit.
    EXPECT_THROW(overlay->key_down('L', "L"), HostError);
    overlay.reset();
    EXPECT_EQ(probe::count("overlay:" + std::string(kOfxActionDestroyInstance)), 1);
}

}  // namespace
