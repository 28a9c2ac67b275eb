// The support library against the in-process fake host: registration, description, parameters,
// clips and images, render arguments, instance changes, overlays, and the rule that no exception
// crosses the C boundary.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_host.h"
#include <ofxsImageEffect.h>
#include <ofxsInteract.h>

using fakehost::Props;

namespace {

enum class Failure { None, Status, BadAlloc, Runtime, NonStd };

[[noreturn]] void fail(Failure failure)
{
    switch (failure) {
        case Failure::Status:
            throw OFX::Exception::Suite(kOfxStatErrValue);
        case Failure::BadAlloc:
            throw std::bad_alloc();
        case Failure::Runtime:
            throw std::runtime_error("boom");
        default:
            throw 42;
    }
}

// What the probe effect saw, for the tests to check.
struct Observed {
    OFX::RenderArguments render;
    std::vector<std::pair<std::string, OFX::InstanceChangeReason>> changes;
    Failure renderFailure = Failure::None;
    Failure createFailure = Failure::None;
    Failure drawFailure = Failure::None;
    bool failAfterBase = false;
    OFX::ImageEffect* overlayEffect = nullptr;
    OFX::ContextEnum describedContext = OFX::eContextNone;
    bool identity = false;
};
Observed observed;

class ProbeEffect : public OFX::ImageEffect {
public:
    explicit ProbeEffect(OfxImageEffectHandle handle) : ImageEffect(handle)
    {
        if (observed.failAfterBase) throw std::runtime_error("constructor failed");
    }

    void render(const OFX::RenderArguments& args) override
    {
        observed.render = args;
        if (observed.renderFailure != Failure::None) fail(observed.renderFailure);
    }

    // Passes "Source" one frame later through when told to.
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& clip, double& time) override
    {
        if (!observed.identity) return false;
        clip = fetchClip("Source");
        time = args.time + 1;
        return true;
    }

    // "Source Value" edited by the user sets "Target Value" to twice its value.
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override
    {
        observed.changes.emplace_back(name, args.reason);
        if (name == "Source Value" && args.reason == OFX::eChangeUserEdit) {
            fetchDoubleParam("Target Value")->setValue(fetchDoubleParam("Source Value")->getValue() * 2);
        }
    }
};

class ProbeOverlay : public OFX::OverlayInteract {
public:
    ProbeOverlay(OfxInteractHandle handle, OFX::ImageEffect* effect) : OverlayInteract(handle)
    {
        observed.overlayEffect = getEffect();
        addParamToSlaveTo(effect->fetchDoubleParam("Source Value"));
        addParamToSlaveTo(effect->fetchDoubleParam("Source Value"));
        addParamToSlaveTo(effect->fetchBooleanParam("Flag"));
    }
    bool draw(const OFX::DrawArgs&) override
    {
        if (observed.drawFailure != Failure::None) fail(observed.drawFailure);
        return false;
    }
    bool penDown(const OFX::PenArgs& args) override
    {
        lastPen = args;
        requestRedraw();
        return true;
    }
    static inline OFX::PenArgs lastPen;
};

class ProbeOverlayDescriptor
    : public OFX::DefaultEffectOverlayDescriptor<ProbeOverlayDescriptor, ProbeOverlay> {};

class ProbeFactory : public OFX::PluginFactoryHelper<ProbeFactory> {
public:
    ProbeFactory() : PluginFactoryHelper("org.test:Probe", 2, 7) {}

    void describe(OFX::ImageEffectDescriptor& desc) override
    {
        desc.setLabel("Probe");
        desc.setPluginGrouping("Tests");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedContext(OFX::eContextGeneral);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setSupportsOpenCLRender(true);
        desc.setSupportsCudaRender(false);
        desc.setRenderThreadSafety(OFX::eRenderFullySafe);
        desc.setSupportsMultipleClipDepths(false);
        desc.setOverlayInteractDescriptor(new ProbeOverlayDescriptor);
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override
    {
        observed.describedContext = context;
        desc.defineClip("Source")->addSupportedComponent(OFX::ePixelComponentRGBA);
        desc.defineClip("Output")->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
        OFX::GroupParamDescriptor* group = desc.defineGroupParam("Group");
        group->setOpen(true);
        OFX::DoubleParamDescriptor* source = desc.defineDoubleParam("Source Value");
        source->setDefault(0.25);
        source->setRange(-1, 1);
        source->setDisplayRange(0, 1);
        source->setDoubleType(OFX::eDoubleTypeScale);
        source->setParent(*group);
        page->addChild(*source);
        OFX::DoubleParamDescriptor* target = desc.defineDoubleParam("Target Value");
        target->setDefault(0);
        page->addChild(*target);
        OFX::IntParamDescriptor* count = desc.defineIntParam("Count");
        count->setDefault(3);
        count->setRange(0, 10);
        page->addChild(*count);
        desc.defineBooleanParam("Flag")->setDefault(true);
        OFX::ChoiceParamDescriptor* choice = desc.defineChoiceParam("Choice");
        choice->appendOption("A");
        choice->appendOption("B");
        choice->setDefault(1);
        OFX::StringParamDescriptor* text = desc.defineStringParam("Text");
        text->setDefault("hello");
        text->setIsSecret(true);
        text->setEnabled(false);
        desc.definePushButtonParam("Button");
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override
    {
        if (observed.createFailure != Failure::None) fail(observed.createFailure);
        return new ProbeEffect(handle);
    }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    static ProbeFactory factory;
    ids.push_back(&factory);
}

namespace {

class SupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        observed = Observed{};
        plugin_ = OfxGetPlugin(0);
        ASSERT_NE(plugin_, nullptr);
        host_.setPluginEntry(plugin_->mainEntry);
        plugin_->setHost(host_.ofxHost());
        ASSERT_EQ(host_.run(kOfxActionLoad, nullptr), kOfxStatOK);
        ASSERT_EQ(host_.run(kOfxActionDescribe, host_.effect()), kOfxStatOK);
        Props in;
        in.set(kOfxImageEffectPropContext, std::string(kOfxImageEffectContextFilter));
        ASSERT_EQ(host_.run(kOfxImageEffectActionDescribeInContext, host_.effect(), &in), kOfxStatOK);
    }

    void TearDown() override
    {
        if (instance()) host_.run(kOfxActionDestroyInstance, host_.effect());
        EXPECT_EQ(host_.run(kOfxActionUnload, nullptr), kOfxStatOK);
    }

    OfxStatus create() { return host_.run(kOfxActionCreateInstance, host_.effect()); }
    OFX::ImageEffect* instance()
    {
        return static_cast<OFX::ImageEffect*>(host_.effectProps().pointer(kOfxPropInstanceData));
    }

    OfxStatus render(Props& in) { return host_.run(kOfxImageEffectActionRender, host_.effect(), &in); }
    static Props renderArgs(int x1, int y1, int x2, int y2)
    {
        Props in;
        in.set(kOfxPropTime, 12.0);
        for (int i = 0; i < 4; ++i)
            in.set(kOfxImageEffectPropRenderWindow, std::vector{x1, y1, x2, y2}[i], i);
        return in;
    }

    fakehost::Host host_;
    OfxPlugin* plugin_ = nullptr;
};

TEST(SupportRegistration, PublishesOnePluginThroughTheEntryPoints)
{
    ASSERT_EQ(OfxGetNumberOfPlugins(), 1);
    OfxPlugin* plugin = OfxGetPlugin(0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(plugin->apiVersion, 1);
    EXPECT_STREQ(plugin->pluginIdentifier, "org.test:Probe");
    EXPECT_EQ(plugin->pluginVersionMajor, 2u);
    EXPECT_EQ(plugin->pluginVersionMinor, 7u);
    EXPECT_NE(plugin->setHost, nullptr);
    EXPECT_NE(plugin->mainEntry, nullptr);
    EXPECT_EQ(OfxGetPlugin(1), nullptr);
    EXPECT_EQ(OfxGetPlugin(-1), nullptr);
}

TEST_F(SupportTest, DescribeWritesTheEffectProperties)
{
    const Props& p = host_.effectProps();
    EXPECT_EQ(p.str(kOfxPropLabel), "Probe");
    EXPECT_EQ(p.str(kOfxImageEffectPluginPropGrouping), "Tests");
    EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthFloat});
    EXPECT_EQ(p.str(kOfxImageEffectPropOpenCLRenderSupported), "true");
    EXPECT_EQ(p.str(kOfxImageEffectPropCudaRenderSupported), "false");
    EXPECT_EQ(p.str(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(p.integer("OfxImageEffectPropMultipleClipDepths"), 0);
    EXPECT_NE(p.pointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
    EXPECT_EQ(observed.describedContext, OFX::eContextFilter);
    EXPECT_EQ(OFX::getImageEffectHostDescription()->hostLabel, "Fake Host");
    EXPECT_EQ(OFX::getImageEffectHostDescription()->versionMicro, 3);
    EXPECT_TRUE(OFX::getImageEffectHostDescription()->supportsOpenCLRender);
}

TEST_F(SupportTest, DescribeInContextDefinesClipsAndParameters)
{
    EXPECT_EQ(host_.clip("Source")->props.strings(kOfxImageEffectPropSupportedComponents),
              std::vector<std::string>{kOfxImageComponentRGBA});
    const Props& source = host_.param("Source Value")->props;
    EXPECT_EQ(source.str(kOfxParamPropType), kOfxParamTypeDouble);
    EXPECT_EQ(source.real(kOfxParamPropDefault), 0.25);
    EXPECT_EQ(source.real(kOfxParamPropMin), -1.0);
    EXPECT_EQ(source.real(kOfxParamPropMax), 1.0);
    EXPECT_EQ(source.real(kOfxParamPropDisplayMax), 1.0);
    EXPECT_EQ(source.str(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
    EXPECT_EQ(source.str(kOfxParamPropParent), "Group");
    EXPECT_EQ(host_.param("Group")->props.integer(kOfxParamPropGroupOpen), 1);
    EXPECT_EQ(host_.param("Controls")->props.strings(kOfxParamPropPageChild),
              (std::vector<std::string>{"Source Value", "Target Value", "Count"}));
    EXPECT_EQ(host_.param("Choice")->props.strings(kOfxParamPropChoiceOption),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(host_.param("Text")->props.integer(kOfxParamPropSecret), 1);
    EXPECT_EQ(host_.param("Text")->props.integer(kOfxParamPropEnabled), 0);
    EXPECT_EQ(host_.param("Button")->type, kOfxParamTypePushButton);
    EXPECT_EQ(host_.param("Flag")->props.integer(kOfxParamPropDefault), 1);
}

TEST_F(SupportTest, InstanceReadsAndWritesEveryParameterType)
{
    ASSERT_EQ(create(), kOfxStatOK);
    OFX::ImageEffect* effect = instance();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getContext(), OFX::eContextFilter);

    OFX::DoubleParam* source = effect->fetchDoubleParam("Source Value");
    EXPECT_EQ(effect->fetchDoubleParam("Source Value"), source);  // cached
    EXPECT_EQ(source->getValue(), 0.25);
    EXPECT_EQ(source->getValueAtTime(5), 0.25);
    EXPECT_EQ(source->getDefault(), 0.25);
    double min = 0, max = 0;
    source->getRange(min, max);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, 1);
    source->setDefault(0.5);
    EXPECT_EQ(source->getDefault(), 0.5);

    OFX::IntParam* count = effect->fetchIntParam("Count");
    EXPECT_EQ(count->getValue(), 3);
    count->setValueAtTime(1, 7);
    EXPECT_EQ(count->getValue(), 7);
    EXPECT_TRUE(effect->fetchBooleanParam("Flag")->getValue());
    effect->fetchBooleanParam("Flag")->setValue(false);
    EXPECT_FALSE(effect->fetchBooleanParam("Flag")->getValue());

    OFX::StringParam* text = effect->fetchStringParam("Text");
    EXPECT_EQ(text->getValue(), "hello");
    text->setValue("a|b");
    std::string readBack;
    text->getValueAtTime(0, readBack);
    EXPECT_EQ(readBack, "a|b");
    EXPECT_TRUE(text->getIsSecret());
    EXPECT_FALSE(text->getIsEnable());
    text->setIsSecret(false);
    text->setEnabled(true);
    EXPECT_FALSE(text->getIsSecret());
    EXPECT_TRUE(text->getIsEnable());

    OFX::ChoiceParam* choice = effect->fetchChoiceParam("Choice");
    EXPECT_EQ(choice->getValue(), 1);
    EXPECT_EQ(choice->getNOptions(), 2);
    choice->resetOptions();
    EXPECT_EQ(choice->getNOptions(), 0);
    choice->appendOption("X");
    choice->appendOption("Y");
    choice->appendOption("Z", "");
    std::string option;
    choice->getOption(2, option);
    EXPECT_EQ(option, "Z");
    EXPECT_EQ(choice->getNOptions(), 3);
    EXPECT_NE(effect->fetchPushButtonParam("Button"), nullptr);
}

TEST_F(SupportTest, FetchingAMissingOrMistypedParameterThrows)
{
    ASSERT_EQ(create(), kOfxStatOK);
    OFX::ImageEffect* effect = instance();
    EXPECT_FALSE(effect->paramExists("Nope"));
    EXPECT_TRUE(effect->paramExists("Count"));
    try {
        effect->fetchDoubleParam("Nope");
        FAIL() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrUnknown);
    }
    EXPECT_THROW(effect->fetchIntParam("Source Value"), OFX::Exception::TypeRequest);
    effect->fetchDoubleParam("Source Value");
    EXPECT_THROW(effect->fetchBooleanParam("Source Value"), OFX::Exception::TypeRequest);
}

TEST_F(SupportTest, PluginEditsComeBackNestedWithThePluginReason)
{
    ASSERT_EQ(create(), kOfxStatOK);
    ASSERT_EQ(host_.userEdit("Source Value", 0.4), kOfxStatOK);
    ASSERT_EQ(observed.changes.size(), 2u);
    EXPECT_EQ(observed.changes[0], std::make_pair(std::string("Source Value"), OFX::eChangeUserEdit));
    EXPECT_EQ(observed.changes[1], std::make_pair(std::string("Target Value"), OFX::eChangePluginEdit));
    EXPECT_EQ(instance()->fetchDoubleParam("Target Value")->getValue(), 0.8);
    // A change of a clip is not a parameter change.
    Props in;
    in.set(kOfxPropType, std::string(kOfxTypeClip));
    in.set(kOfxPropName, std::string("Source"));
    in.set(kOfxPropChangeReason, std::string(kOfxChangeUserEdited));
    EXPECT_EQ(host_.run(kOfxActionInstanceChanged, host_.effect(), &in), kOfxStatOK);
    EXPECT_EQ(observed.changes.size(), 2u);
}

TEST_F(SupportTest, RenderArgumentsCarryTheHostQueueOnlyWhenEnabled)
{
    ASSERT_EQ(create(), kOfxStatOK);
    int queue = 0;
    int stream = 0;
    Props in = renderArgs(1, 2, 30, 40);
    in.set(kOfxImageEffectPropOpenCLCommandQueue, static_cast<void*>(&queue));
    in.set(kOfxImageEffectPropCudaStream, static_cast<void*>(&stream));
    in.set(kOfxImageEffectPropOpenCLEnabled, 0);
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_EQ(observed.render.time, 12.0);
    EXPECT_EQ(observed.render.renderWindow.x1, 1);
    EXPECT_EQ(observed.render.renderWindow.y2, 40);
    EXPECT_FALSE(observed.render.isEnabledOpenCLRender);
    EXPECT_EQ(observed.render.pOpenCLCmdQ, nullptr);
    EXPECT_EQ(observed.render.pCudaStream, nullptr);

    in.set(kOfxImageEffectPropOpenCLEnabled, 1);
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_TRUE(observed.render.isEnabledOpenCLRender);
    EXPECT_EQ(observed.render.pOpenCLCmdQ, &queue);

    in.set(kOfxImageEffectPropOpenCLEnabled, 0);
    in.set(kOfxImageEffectPropCudaEnabled, 1);
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_TRUE(observed.render.isEnabledCudaRender);
    EXPECT_EQ(observed.render.pCudaStream, &stream);
}

TEST_F(SupportTest, IsIdentityNamesTheClipAndTime)
{
    ASSERT_EQ(create(), kOfxStatOK);
    Props in = renderArgs(0, 0, 8, 8);
    Props out;
    EXPECT_EQ(host_.run(kOfxImageEffectActionIsIdentity, host_.effect(), &in, &out), kOfxStatReplyDefault);
    observed.identity = true;
    ASSERT_EQ(host_.run(kOfxImageEffectActionIsIdentity, host_.effect(), &in, &out), kOfxStatOK);
    EXPECT_EQ(out.str(kOfxPropName), "Source");
    EXPECT_EQ(out.real(kOfxPropTime), 13.0);
}

TEST_F(SupportTest, NoExceptionCrossesTheCBoundary)
{
    struct Case {
        Failure failure;
        OfxStatus expected;
    };
    const Case cases[] = {{Failure::Status, kOfxStatErrValue},
                          {Failure::BadAlloc, kOfxStatErrMemory},
                          {Failure::Runtime, kOfxStatFailed},
                          {Failure::NonStd, kOfxStatFailed}};
    ASSERT_EQ(create(), kOfxStatOK);
    for (const Case& c : cases) {
        observed.renderFailure = c.failure;
        Props in = renderArgs(0, 0, 4, 4);
        EXPECT_EQ(render(in), c.expected);
    }
    // A render without its required window fails with the host's refusal, not a crash.
    observed.renderFailure = Failure::None;
    Props noWindow;
    EXPECT_EQ(render(noWindow), kOfxStatErrUnknown);
}

TEST_F(SupportTest, FailedInstanceCreationLeavesNoInstanceBehind)
{
    observed.createFailure = Failure::BadAlloc;
    EXPECT_EQ(create(), kOfxStatErrMemory);
    EXPECT_EQ(instance(), nullptr);
    observed.createFailure = Failure::None;
    observed.failAfterBase = true;
    EXPECT_EQ(create(), kOfxStatFailed);
    EXPECT_EQ(instance(), nullptr);  // the half-built effect took its pointer with it
    Props in = renderArgs(0, 0, 1, 1);
    EXPECT_EQ(render(in), kOfxStatErrBadHandle);
}

TEST_F(SupportTest, ClipsHandOutImagesAndTakeThemBack)
{
    ASSERT_EQ(create(), kOfxStatOK);
    OFX::ImageEffect* effect = instance();
    EXPECT_EQ(effect->fetchClip("Nope"), nullptr);
    OFX::Clip* clip = effect->fetchClip("Source");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->fetchImage(0), nullptr);  // nothing connected

    fakehost::TestImage pixels(10, 20, 14, 23);
    host_.clip("Source")->image = &pixels.props;
    {
        std::unique_ptr<OFX::Image> image(clip->fetchImage(0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getPixelDepth(), OFX::eBitDepthFloat);
        EXPECT_EQ(image->getPixelComponents(), OFX::ePixelComponentRGBA);
        EXPECT_EQ(image->getPixelComponentCount(), 4);
        EXPECT_EQ(image->getRowBytes(), 64);
        EXPECT_EQ(image->getBounds().x2, 14);
        EXPECT_EQ(image->getField(), OFX::eFieldNone);
        EXPECT_EQ(image->getPixelAddress(10, 20), pixels.pixels.data());
        EXPECT_EQ(image->getPixelAddress(13, 22), pixels.pixels.data() + (2 * 4 + 3) * 4);
        EXPECT_EQ(image->getPixelAddress(14, 20), nullptr);
        EXPECT_EQ(image->getPixelAddress(10, 23), nullptr);
        EXPECT_EQ(image->getPixelAddress(9, 20), nullptr);
        EXPECT_EQ(host_.imagesReleased, 0);
    }
    EXPECT_EQ(host_.imagesReleased, 1);

    fakehost::TestImage half(0, 0, 2, 2, kOfxBitDepthHalf, "OfxImageComponentYUVA");
    host_.clip("Source")->image = &half.props;
    std::unique_ptr<OFX::Image> image(clip->fetchImage(0));
    EXPECT_EQ(image->getPixelDepth(), OFX::eBitDepthHalf);
    EXPECT_EQ(image->getPixelComponents(), OFX::ePixelComponentCustom);
    EXPECT_EQ(image->getPixelAddress(0, 0), nullptr);  // unknown layout: no address
}

TEST_F(SupportTest, ImagesStoredTopDownAddressRowsBackwards)
{
    ASSERT_EQ(create(), kOfxStatOK);
    fakehost::TestImage pixels(0, 0, 3, 2);
    // Row y = 0 is the last row in memory: data points at it and rows step back.
    pixels.props.set(kOfxImagePropData, static_cast<void*>(pixels.pixels.data() + 3 * 4));
    pixels.props.set(kOfxImagePropRowBytes, -3 * 16);
    host_.clip("Source")->image = &pixels.props;
    std::unique_ptr<OFX::Image> image(instance()->fetchClip("Source")->fetchImage(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAddress(0, 0), pixels.pixels.data() + 3 * 4);
    EXPECT_EQ(image->getPixelAddress(2, 1), pixels.pixels.data() + 2 * 4);
}

TEST_F(SupportTest, RedefiningKeepsOneDescriptorPerName)
{
    OFX::ImageEffectDescriptor desc(host_.effect());
    OFX::IntParamDescriptor* first = desc.defineIntParam("Again");
    EXPECT_EQ(desc.defineIntParam("Again"), first);
    EXPECT_THROW(desc.defineDoubleParam("Again"), OFX::Exception::TypeRequest);
    OFX::ClipDescriptor* clip = desc.defineClip("Extra");
    EXPECT_EQ(desc.defineClip("Extra"), clip);
    // The host refuses a second parameter of an existing name defined elsewhere.
    try {
        desc.defineDoubleParam("Source Value");
        FAIL() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrExists);
    }
}

TEST_F(SupportTest, MessagesReachTheHostAsPlainText)
{
    ASSERT_EQ(create(), kOfxStatOK);
    EXPECT_EQ(instance()->sendMessage(OFX::eMessageError, "id1", "50% done"), kOfxStatOK);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], std::string(kOfxMessageError) + "|id1|50% done");
}

TEST_F(SupportTest, OverlayIsCreatedOnTheEffectAndForwardsEvents)
{
    ASSERT_EQ(create(), kOfxStatOK);
    auto* entry = reinterpret_cast<OfxPluginEntryPoint*>(
        host_.effectProps().pointer(kOfxImageEffectPluginPropOverlayInteractV1));
    ASSERT_NE(entry, nullptr);
    auto run = [&](const char* action, Props* in = nullptr) {
        return entry(action, host_.interact(), in ? in->handle() : nullptr, nullptr);
    };
    Props pen;
    pen.set(kOfxInteractPropPenPosition, 12.5, 0);
    pen.set(kOfxInteractPropPenPosition, -3.0, 1);
    pen.set(kOfxInteractPropPenPressure, 0.75);
    EXPECT_EQ(run(kOfxInteractActionPenDown, &pen), kOfxStatErrBadHandle);  // no instance yet

    ASSERT_EQ(run(kOfxActionDescribe), kOfxStatOK);
    ASSERT_EQ(run(kOfxActionCreateInstance), kOfxStatOK);
    EXPECT_EQ(observed.overlayEffect, instance());
    EXPECT_EQ(host_.interactProps().strings(kOfxInteractPropSlaveToParam),
              (std::vector<std::string>{"Source Value", "Flag"}));

    EXPECT_EQ(run(kOfxInteractActionPenDown, &pen), kOfxStatOK);
    EXPECT_EQ(ProbeOverlay::lastPen.penPosition.x, 12.5);
    EXPECT_EQ(ProbeOverlay::lastPen.penPosition.y, -3.0);
    EXPECT_EQ(ProbeOverlay::lastPen.penPressure, 0.75);
    EXPECT_EQ(host_.redraws, 1);
    EXPECT_EQ(run(kOfxInteractActionPenUp, &pen), kOfxStatReplyDefault);  // not handled
    EXPECT_EQ(run(kOfxInteractActionDraw), kOfxStatReplyDefault);
    // A failing event handler fails its action; nothing crosses the C boundary.
    const std::pair<Failure, OfxStatus> failures[] = {{Failure::Status, kOfxStatErrValue},
                                                      {Failure::BadAlloc, kOfxStatErrMemory},
                                                      {Failure::Runtime, kOfxStatFailed},
                                                      {Failure::NonStd, kOfxStatFailed}};
    for (const auto& [failure, status] : failures) {
        observed.drawFailure = failure;
        EXPECT_EQ(run(kOfxInteractActionDraw), status);
    }
    observed.drawFailure = Failure::None;
    EXPECT_EQ(run(kOfxInteractActionGainFocus), kOfxStatOK);
    auto* interact = static_cast<OFX::Interact*>(host_.interactProps().pointer(kOfxPropInstanceData));
    interact->removeParamToSlaveTo(instance()->fetchBooleanParam("Flag"));
    EXPECT_EQ(host_.interactProps().strings(kOfxInteractPropSlaveToParam),
              std::vector<std::string>{"Source Value"});
    EXPECT_EQ(run(kOfxActionDestroyInstance), kOfxStatOK);
    EXPECT_EQ(host_.interactProps().pointer(kOfxPropInstanceData), nullptr);
}

TEST(SupportStatusException, CarriesItsStatusAndName)
{
    const OFX::Exception::Suite e(kOfxStatErrUnsupported, "8-bit source");
    EXPECT_EQ(e.status(), kOfxStatErrUnsupported);
    EXPECT_STREQ(e.what(), "kOfxStatErrUnsupported: 8-bit source");
    EXPECT_NO_THROW(OFX::throwSuiteStatusException(kOfxStatReplyDefault));
    EXPECT_THROW(OFX::throwSuiteStatusException(kOfxStatErrBadIndex), OFX::Exception::Suite);
}

}  // namespace
