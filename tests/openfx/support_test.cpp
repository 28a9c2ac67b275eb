// The support library driven by the headless host, the plug-in linked into the test:
// registration, description, parameters, clips and images, render arguments, instance changes,
// overlays, hosts without optional properties, and the rule that no exception crosses the C
// boundary. Where a test needs arguments the host's own calls would not make (a render without
// a window, GPU state this host lacks), it runs the action through the plug-in's entry point on
// the host's objects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <ofxhost/host.h>
#include <ofxsImageEffect.h>
#include <ofxsInteract.h>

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
    // Run at the end of describe-in-context, and during a render, when set.
    std::function<void(OFX::ImageEffectDescriptor&)> duringDescribeInContext;
    std::function<void(OFX::ImageEffect&)> duringRender;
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
        if (observed.duringRender) observed.duringRender(*this);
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
        if (observed.duringDescribeInContext) observed.duringDescribeInContext(desc);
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

const ofxhost::PluginEntryPoints kLinkedPlugin{OfxGetNumberOfPlugins, OfxGetPlugin};

class SupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        observed = Observed{};
        ofxhost::clear_messages();
        ASSERT_NO_THROW(plugin_ =
                            std::make_unique<ofxhost::Plugin>(ofxhost::Plugin::load_linked(kLinkedPlugin)));
        entry_ = OfxGetPlugin(0)->mainEntry;
    }

    void TearDown() override
    {
        host_instance_.reset();
        plugin_.reset();
        // The unload action succeeded: the library forgot the host.
        EXPECT_TRUE(OFX::getImageEffectHostDescription()->hostName.empty());
    }

    // Throws HostError (failing the test) when the create action fails.
    void create() { host_instance_ = plugin_->create_instance(); }
    OFX::ImageEffect* instance()
    {
        return static_cast<OFX::ImageEffect*>(host_instance_->properties().get_pointer(kOfxPropInstanceData));
    }
    // An action on the instance through the plug-in's entry point, with arguments made here.
    OfxStatus run(const char* action, ofxhost::PropertySet* in = nullptr, ofxhost::PropertySet* out = nullptr)
    {
        return entry_(action, host_instance_->handle(), in != nullptr ? in->handle() : nullptr,
                      out != nullptr ? out->handle() : nullptr);
    }

    OfxStatus render(ofxhost::PropertySet& in) { return run(kOfxImageEffectActionRender, &in); }
    static ofxhost::PropertySet renderArgs(int x1, int y1, int x2, int y2)
    {
        ofxhost::PropertySet in;
        in.define_double(kOfxPropTime, {12.0});
        in.define_int(kOfxImageEffectPropRenderWindow, {x1, y1, x2, y2});
        return in;
    }

    // Renders through the host with source and output images of the given views, running body
    // on the plug-in's effect while the render is in progress.
    OfxStatus renderWith(const ofxhost::ImageView& source, const std::function<void(OFX::ImageEffect&)>& body)
    {
        std::vector<float> pixels(static_cast<std::size_t>(source.width * source.height) * 4);
        ofxhost::RenderRequest request;
        request.source = source;
        request.output = ofxhost::ImageView{pixels.data(), source.width, source.height,
                                            static_cast<std::ptrdiff_t>(source.width) * 16};
        observed.duringRender = body;
        const OfxStatus status = host_instance_->render(request);
        observed.duringRender = nullptr;
        return status;
    }

    std::unique_ptr<ofxhost::Plugin> plugin_;
    std::unique_ptr<ofxhost::Instance> host_instance_;
    OfxPluginEntryPoint* entry_ = nullptr;
};

// A float RGBA image lent to the plug-in from memory the test owns; rows from the bottom up.
struct TestImage {
    TestImage(int x1, int y1, int x2, int y2, const char* depth = kOfxBitDepthFloat,
              const char* components = kOfxImageComponentRGBA)
        : pixels(static_cast<std::size_t>(x2 - x1) * static_cast<std::size_t>(y2 - y1) * 4, 0.0f),
          view{pixels.data(), x2 - x1, y2 - y1, (x2 - x1) * 16, depth, components, x1, y1}
    {}
    std::vector<float> pixels;
    ofxhost::ImageView view;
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
    const ofxhost::PropertySet& p = plugin_->descriptor();
    EXPECT_EQ(p.get_string(kOfxPropLabel), "Probe");
    EXPECT_EQ(p.get_string(kOfxImageEffectPluginPropGrouping), "Tests");
    EXPECT_EQ(p.get_strings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    EXPECT_EQ(p.get_strings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthFloat});
    EXPECT_EQ(p.get_string(kOfxImageEffectPropOpenCLRenderSupported), "true");
    EXPECT_EQ(p.get_string(kOfxImageEffectPropCudaRenderSupported), "false");
    EXPECT_EQ(p.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(p.get_int("OfxImageEffectPropMultipleClipDepths"), 0);
    EXPECT_NE(p.get_pointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
    EXPECT_EQ(observed.describedContext, OFX::eContextFilter);
    const ofxhost::PropertySet& host = plugin_->host_properties();
    EXPECT_EQ(OFX::getImageEffectHostDescription()->hostLabel, host.get_string(kOfxPropLabel));
    EXPECT_EQ(OFX::getImageEffectHostDescription()->versionMicro, host.get_int(kOfxPropVersion, 2));
    EXPECT_EQ(OFX::getImageEffectHostDescription()->versionLabel, host.get_string(kOfxPropVersionLabel));
    EXPECT_TRUE(OFX::getImageEffectHostDescription()->supportsOpenCLRender);
}

TEST_F(SupportTest, DescribeInContextDefinesClipsAndParameters)
{
    EXPECT_EQ(plugin_->clip_descriptor("Source").get_strings(kOfxImageEffectPropSupportedComponents),
              std::vector<std::string>{kOfxImageComponentRGBA});
    const ofxhost::PropertySet& source = plugin_->param_descriptor("Source Value");
    EXPECT_EQ(source.get_string(kOfxParamPropType), kOfxParamTypeDouble);
    EXPECT_EQ(source.get_double(kOfxParamPropDefault), 0.25);
    EXPECT_EQ(source.get_double(kOfxParamPropMin), -1.0);
    EXPECT_EQ(source.get_double(kOfxParamPropMax), 1.0);
    EXPECT_EQ(source.get_double(kOfxParamPropDisplayMax), 1.0);
    EXPECT_EQ(source.get_string(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
    EXPECT_EQ(source.get_string(kOfxParamPropParent), "Group");
    EXPECT_EQ(plugin_->param_descriptor("Group").get_int(kOfxParamPropGroupOpen), 1);
    EXPECT_EQ(plugin_->param_descriptor("Controls").get_strings(kOfxParamPropPageChild),
              (std::vector<std::string>{"Source Value", "Target Value", "Count"}));
    EXPECT_EQ(plugin_->param_descriptor("Choice").get_strings(kOfxParamPropChoiceOption),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(plugin_->param_descriptor("Text").get_int(kOfxParamPropSecret), 1);
    EXPECT_EQ(plugin_->param_descriptor("Text").get_int(kOfxParamPropEnabled), 0);
    EXPECT_EQ(plugin_->param_descriptor("Button").get_string(kOfxParamPropType), kOfxParamTypePushButton);
    EXPECT_EQ(plugin_->param_descriptor("Flag").get_int(kOfxParamPropDefault), 1);
}
TEST_F(SupportTest, InstanceReadsAndWritesEveryParameterType)
{
    create();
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
    create();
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
    create();
    ASSERT_NO_THROW(host_instance_->user_edit("Source Value", std::vector<double>{0.4}));
    ASSERT_EQ(observed.changes.size(), 2u);
    EXPECT_EQ(observed.changes[0], std::make_pair(std::string("Source Value"), OFX::eChangeUserEdit));
    EXPECT_EQ(observed.changes[1], std::make_pair(std::string("Target Value"), OFX::eChangePluginEdit));
    EXPECT_EQ(instance()->fetchDoubleParam("Target Value")->getValue(), 0.8);
    // A change of a clip is not a parameter change.
    ofxhost::PropertySet in;
    in.define_string(kOfxPropType, {kOfxTypeClip});
    in.define_string(kOfxPropName, {"Source"});
    in.define_string(kOfxPropChangeReason, {kOfxChangeUserEdited});
    EXPECT_EQ(run(kOfxActionInstanceChanged, &in), kOfxStatOK);
    EXPECT_EQ(observed.changes.size(), 2u);
}

TEST_F(SupportTest, RenderArgumentsCarryTheHostQueueOnlyWhenEnabled)
{
    create();
    int queue = 0;
    int stream = 0;
    ofxhost::PropertySet in = renderArgs(1, 2, 30, 40);
    in.define_pointer(kOfxImageEffectPropOpenCLCommandQueue, &queue);
    in.define_pointer(kOfxImageEffectPropCudaStream, &stream);
    in.define_int(kOfxImageEffectPropOpenCLEnabled, {0});
    in.define_int(kOfxImageEffectPropCudaEnabled, {0});
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_EQ(observed.render.time, 12.0);
    EXPECT_EQ(observed.render.renderWindow.x1, 1);
    EXPECT_EQ(observed.render.renderWindow.y2, 40);
    EXPECT_FALSE(observed.render.isEnabledOpenCLRender);
    EXPECT_EQ(observed.render.pOpenCLCmdQ, nullptr);
    EXPECT_EQ(observed.render.pCudaStream, nullptr);

    in.set(kOfxImageEffectPropOpenCLEnabled, 0, 1);
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_TRUE(observed.render.isEnabledOpenCLRender);
    EXPECT_EQ(observed.render.pOpenCLCmdQ, &queue);

    in.set(kOfxImageEffectPropOpenCLEnabled, 0, 0);
    in.set(kOfxImageEffectPropCudaEnabled, 0, 1);
    ASSERT_EQ(render(in), kOfxStatOK);
    EXPECT_TRUE(observed.render.isEnabledCudaRender);
    EXPECT_EQ(observed.render.pCudaStream, &stream);
}

TEST_F(SupportTest, IsIdentityNamesTheClipAndTime)
{
    create();
    ofxhost::PropertySet in = renderArgs(0, 0, 8, 8);
    ofxhost::PropertySet out;
    out.define_string(kOfxPropName, {""});
    out.define_double(kOfxPropTime, {0.0});
    EXPECT_EQ(run(kOfxImageEffectActionIsIdentity, &in, &out), kOfxStatReplyDefault);
    observed.identity = true;
    ASSERT_EQ(run(kOfxImageEffectActionIsIdentity, &in, &out), kOfxStatOK);
    EXPECT_EQ(out.get_string(kOfxPropName), "Source");
    EXPECT_EQ(out.get_double(kOfxPropTime), 13.0);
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
    create();
    for (const Case& c : cases) {
        observed.renderFailure = c.failure;
        ofxhost::PropertySet in = renderArgs(0, 0, 4, 4);
        EXPECT_EQ(render(in), c.expected);
    }
    // A render without its required window fails with the host's refusal, not a crash.
    observed.renderFailure = Failure::None;
    ofxhost::PropertySet noWindow;
    EXPECT_EQ(render(noWindow), kOfxStatErrUnknown);
}

// The create action replayed on the handle of a host instance whose effect is gone.
TEST_F(SupportTest, FailedInstanceCreationLeavesNoInstanceBehind)
{
    create();
    ASSERT_EQ(run(kOfxActionDestroyInstance), kOfxStatOK);
    observed.createFailure = Failure::BadAlloc;
    EXPECT_EQ(run(kOfxActionCreateInstance), kOfxStatErrMemory);
    EXPECT_EQ(instance(), nullptr);
    observed.createFailure = Failure::None;
    observed.failAfterBase = true;
    EXPECT_EQ(run(kOfxActionCreateInstance), kOfxStatFailed);
    EXPECT_EQ(instance(), nullptr);  // the half-built effect took its pointer with it
    ofxhost::PropertySet in = renderArgs(0, 0, 1, 1);
    EXPECT_EQ(render(in), kOfxStatErrBadHandle);
    // An effect again, for the host's destroy action.
    observed.failAfterBase = false;
    EXPECT_EQ(run(kOfxActionCreateInstance), kOfxStatOK);
}

TEST_F(SupportTest, ClipsHandOutImagesAndTakeThemBack)
{
    create();
    OFX::ImageEffect* effect = instance();
    EXPECT_EQ(effect->fetchClip("Nope"), nullptr);
    OFX::Clip* clip = effect->fetchClip("Source");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->fetchImage(0), nullptr);  // no render, so no image

    TestImage pixels(10, 20, 14, 23);
    ASSERT_EQ(renderWith(pixels.view,
                         [&](OFX::ImageEffect&) {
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
                                 EXPECT_EQ(image->getPixelAddress(13, 22),
                                           pixels.pixels.data() + (2 * 4 + 3) * 4);
                                 EXPECT_EQ(image->getPixelAddress(14, 20), nullptr);
                                 EXPECT_EQ(image->getPixelAddress(10, 23), nullptr);
                                 EXPECT_EQ(image->getPixelAddress(9, 20), nullptr);
                                 EXPECT_EQ(host_instance_->unreleased_images(), 1);
                             }
                             EXPECT_EQ(host_instance_->unreleased_images(), 0);  // released by the delete
                         }),
              kOfxStatOK);

    TestImage half(0, 0, 2, 2, kOfxBitDepthHalf, "OfxImageComponentYUVA");
    ASSERT_EQ(renderWith(half.view,
                         [&](OFX::ImageEffect&) {
                             std::unique_ptr<OFX::Image> image(clip->fetchImage(0));
                             ASSERT_NE(image, nullptr);
                             EXPECT_EQ(image->getPixelDepth(), OFX::eBitDepthHalf);
                             EXPECT_EQ(image->getPixelComponents(), OFX::ePixelComponentCustom);
                             EXPECT_EQ(image->getPixelAddress(0, 0), nullptr);  // unknown layout: no address
                         }),
              kOfxStatOK);
}

TEST_F(SupportTest, ImagesStoredTopDownAddressRowsBackwards)
{
    create();
    TestImage pixels(0, 0, 3, 2);
    // Row y = 0 is the last row in memory: data points at it and rows step back.
    pixels.view.data = pixels.pixels.data() + 3 * 4;
    pixels.view.row_bytes = -3 * 16;
    ASSERT_EQ(renderWith(pixels.view,
                         [&](OFX::ImageEffect& effect) {
                             std::unique_ptr<OFX::Image> image(effect.fetchClip("Source")->fetchImage(0));
                             ASSERT_NE(image, nullptr);
                             EXPECT_EQ(image->getPixelAddress(0, 0), pixels.pixels.data() + 3 * 4);
                             EXPECT_EQ(image->getPixelAddress(2, 1), pixels.pixels.data() + 2 * 4);
                         }),
              kOfxStatOK);
}

// Describes the plug-in once more, with a second descriptor object on the same handle.
TEST_F(SupportTest, RedefiningKeepsOneDescriptorPerName)
{
    observed.duringDescribeInContext = [](OFX::ImageEffectDescriptor& described) {
        OFX::ImageEffectDescriptor desc(described.getHandle());
        OFX::IntParamDescriptor* first = desc.defineIntParam("Again");
        EXPECT_EQ(desc.defineIntParam("Again"), first);
        EXPECT_THROW(desc.defineDoubleParam("Again"), OFX::Exception::TypeRequest);
        OFX::ClipDescriptor* clip = desc.defineClip("Extra");
        EXPECT_EQ(desc.defineClip("Extra"), clip);
        // The host refuses a second parameter of an existing name defined elsewhere.
        try {
            desc.defineDoubleParam("Source Value");
            ADD_FAILURE() << "no exception";
        } catch (const OFX::Exception::Suite& e) {
            EXPECT_EQ(e.status(), kOfxStatErrExists);
        }
    };
    const ofxhost::Plugin again = ofxhost::Plugin::load_linked(kLinkedPlugin);
    EXPECT_EQ(again.param_descriptor("Again").get_string(kOfxParamPropType), kOfxParamTypeInteger);
}

TEST_F(SupportTest, MessagesReachTheHostAsPlainText)
{
    create();
    EXPECT_EQ(instance()->sendMessage(OFX::eMessageError, "id1", "50% done"), kOfxStatOK);
    const std::vector<ofxhost::HostMessage> messages = ofxhost::messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type + "|" + messages[0].id + "|" + messages[0].text,
              std::string(kOfxMessageError) + "|id1|50% done");
}

TEST_F(SupportTest, OverlayIsCreatedOnTheEffectAndForwardsEvents)
{
    create();
    auto* entry = reinterpret_cast<OfxPluginEntryPoint*>(
        plugin_->context_descriptor().get_pointer(kOfxImageEffectPluginPropOverlayInteractV1));
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<ofxhost::Overlay> overlay;
    ASSERT_NO_THROW(overlay = host_instance_->create_overlay());  // describe, then create
    auto run = [&](const char* action, ofxhost::PropertySet* in = nullptr) {
        return entry(action, overlay->handle(), in ? in->handle() : nullptr, nullptr);
    };
    EXPECT_EQ(observed.overlayEffect, instance());
    const ofxhost::PropertySet& props = overlay->properties();
    EXPECT_EQ(props.get_strings(kOfxInteractPropSlaveToParam),
              (std::vector<std::string>{"Source Value", "Flag"}));

    EXPECT_EQ(overlay->pen_down(12.5, -3.0, 0.75), kOfxStatOK);
    EXPECT_EQ(ProbeOverlay::lastPen.penPosition.x, 12.5);
    EXPECT_EQ(ProbeOverlay::lastPen.penPosition.y, -3.0);
    EXPECT_EQ(ProbeOverlay::lastPen.penPressure, 0.75);
    EXPECT_EQ(overlay->redraw_requests(), 1);
    EXPECT_EQ(overlay->pen_up(12.5, -3.0, 0.75), kOfxStatReplyDefault);  // not handled
    EXPECT_EQ(overlay->draw(), kOfxStatReplyDefault);
    // A failing event handler fails its action; nothing crosses the C boundary.
    const std::pair<Failure, OfxStatus> failures[] = {{Failure::Status, kOfxStatErrValue},
                                                      {Failure::BadAlloc, kOfxStatErrMemory},
                                                      {Failure::Runtime, kOfxStatFailed},
                                                      {Failure::NonStd, kOfxStatFailed}};
    for (const auto& [failure, status] : failures) {
        observed.drawFailure = failure;
        EXPECT_EQ(overlay->draw(), status);
    }
    observed.drawFailure = Failure::None;
    EXPECT_EQ(overlay->gain_focus(), kOfxStatOK);
    auto* interact = static_cast<OFX::Interact*>(props.get_pointer(kOfxPropInstanceData));
    interact->removeParamToSlaveTo(instance()->fetchBooleanParam("Flag"));
    EXPECT_EQ(props.get_strings(kOfxInteractPropSlaveToParam), std::vector<std::string>{"Source Value"});

    // Destroyed, the interact has no instance to take events; made again for the host's destroy.
    EXPECT_EQ(run(kOfxActionDestroyInstance), kOfxStatOK);
    EXPECT_EQ(props.get_pointer(kOfxPropInstanceData), nullptr);
    ofxhost::PropertySet pen;
    pen.define_double(kOfxInteractPropPenPosition, {12.5, -3.0});
    pen.define_double(kOfxInteractPropPenPressure, {0.75});
    EXPECT_EQ(run(kOfxInteractActionPenDown, &pen), kOfxStatErrBadHandle);
    EXPECT_EQ(run(kOfxActionCreateInstance), kOfxStatOK);
}

// A host of OpenFX 1.4 lacks the GPU-render properties: the library goes on where a property
// may be missing and still fails loudly where it may not.
TEST(SupportOnAnOpenFX14Host, SkipsOptionalPropertiesAndFailsOnRequiredOnes)
{
    observed = Observed{};
    ofxhost::HostSettings settings;
    settings.profile = ofxhost::HostProfile::OpenFX14;
    const ofxhost::Plugin plugin = ofxhost::Plugin::load_linked(kLinkedPlugin, {}, settings);
    EXPECT_FALSE(plugin.descriptor().has(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_FALSE(OFX::getImageEffectHostDescription()->supportsOpenCLRender);
    const auto host_instance = plugin.create_instance();
    auto* effect =
        static_cast<OFX::ImageEffect*>(host_instance->properties().get_pointer(kOfxPropInstanceData));
    ASSERT_NE(effect, nullptr);
    OFX::PropertySet& props = effect->getPropertySet();
    EXPECT_NO_THROW(props.propSetString(kOfxImageEffectPropCudaRenderSupported, "true"));
    EXPECT_EQ(props.propGetString(kOfxImageEffectPropCudaRenderSupported), "");  // reads as off
    EXPECT_THROW(props.propSetInt("OfxNoSuchProperty", 1), OFX::Exception::PropertyUnknownToHost);
    EXPECT_THROW(props.propGetInt("OfxNoSuchProperty"), OFX::Exception::PropertyUnknownToHost);
    EXPECT_THROW(props.propSetInt(kOfxPropLabel, 1), OFX::Exception::PropertyValueIllegalToHost);

    // Renders read no GPU state: OpenCL counts as off.
    std::vector<float> pixels(4 * 4 * 4, 0.5f);
    ofxhost::RenderRequest request;
    request.source = ofxhost::ImageView{pixels.data(), 4, 4, 64};
    request.output = *request.source;
    ASSERT_EQ(host_instance->render(request), kOfxStatOK);
    EXPECT_FALSE(observed.render.isEnabledOpenCLRender);
    EXPECT_EQ(observed.render.pOpenCLCmdQ, nullptr);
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
