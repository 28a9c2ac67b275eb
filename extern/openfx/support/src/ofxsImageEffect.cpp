/*
 * Wraps the host's clips, images, effect descriptors and effect instances, and routes the host's
 * actions to the plug-in factories. The host reaches the plug-ins through OfxGetNumberOfPlugins
 * and OfxGetPlugin, which read a registry built once from Plugin::getPluginIDs; mainEntryStr finds
 * a factory by its UID, and dispatch picks the action by its string. The load action fetches the
 * host suites, the describe actions build a descriptor that lives only for the call, and
 * create-instance lets the factory build an ImageEffect, whose constructor stores itself as the
 * host's instance data. Every later action finds the instance through that pointer, and
 * destroy-instance deletes it, which clears the pointer.
 */
#include <ofxsImageEffect.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include <ofxsInteract.h>
#include "ofxsPrivate.h"

namespace OFX {

namespace {

// Every effect-suite call in this file goes through this one accessor.
const OfxImageEffectSuiteV1& effectSuite()
{
    return Private::requiredSuite(Private::gEffectSuite, "image-effect");
}

// A refused call throws Exception::Suite with the given text, so the descriptor and instance
// constructors fail instead of wrapping a handle the host did not provide.
OfxPropertySetHandle effectPropertySet(OfxImageEffectHandle handle)
{
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effectSuite().getPropertySet(handle, &props), "effect properties");
    return props;
}

OfxParamSetHandle effectParamSet(OfxImageEffectHandle handle)
{
    OfxParamSetHandle paramSet = nullptr;
    throwSuiteStatusException(effectSuite().getParamSet(handle, &paramSet), "effect parameters");
    return paramSet;
}

// Bytes in one component of a pixel; none, custom and any other depth give 0, which
// getPixelAddress treats as unaddressable.
int bytesPerComponent(BitDepthEnum depth)
{
    switch (depth) {
        case eBitDepthUByte:
            return 1;
        case eBitDepthUShort:
        case eBitDepthHalf:
            return 2;
        case eBitDepthFloat:
            return 4;
        default:
            return 0;
    }
}

// Passed as throwOnFailure for reads that may fail quietly and yield the empty value.
constexpr bool kOptional = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips and images

ClipDescriptor::ClipDescriptor(std::string name, OfxPropertySetHandle props)
    : name_(std::move(name)), props_(props)
{}

void ClipDescriptor::setLabel(const std::string& label)
{
    props_.propSetString(kOfxPropLabel, label);
}
void ClipDescriptor::addSupportedComponent(PixelComponentEnum components)
{
    props_.propAppendString(kOfxImageEffectPropSupportedComponents,
                            mapPixelComponentEnumToString(components));
}
void ClipDescriptor::setTemporalClipAccess(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled);
}
void ClipDescriptor::setSupportsTiles(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropSupportsTiles, enabled);
}
void ClipDescriptor::setIsMask(bool isMask)
{
    props_.propSetInt(kOfxImageClipPropIsMask, isMask);
}
void ClipDescriptor::setOptional(bool optional)
{
    props_.propSetInt(kOfxImageClipPropOptional, optional);
}

// Every read except the field throws on failure. The reads go through props_, so props_ must be
// declared before the members initialised from it; if a read throws, the destructor never runs.
Image::Image(OfxPropertySetHandle props)
    : props_(props),
      data_(props_.propGetPointer(kOfxImagePropData)),
      bounds_{props_.propGetInt(kOfxImagePropBounds, 0), props_.propGetInt(kOfxImagePropBounds, 1),
              props_.propGetInt(kOfxImagePropBounds, 2), props_.propGetInt(kOfxImagePropBounds, 3)},
      rowBytes_(props_.propGetInt(kOfxImagePropRowBytes)),
      depth_(mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth))),
      components_(mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents))),
      field_(mapFieldStringToEnum(props_.propGetString(kOfxImagePropField, 0, kOptional)))
{}

// The image goes back to the host only while the effect suite is loaded; the suite pointer is
// checked because clearHostSuites may already have reset it.
Image::~Image()
{
    if (Private::gEffectSuite) Private::gEffectSuite->clipReleaseImage(props_.propSetHandle());
}

int Image::getPixelComponentCount() const
{
    switch (components_) {
        case ePixelComponentRGBA:
            return 4;
        case ePixelComponentRGB:
            return 3;
        case ePixelComponentAlpha:
            return 1;
        default:
            return 0;
    }
}

// Returns null outside the bounds or for an unknown format. For RGBA float, pixelBytes is 16; with
// bounds starting at (10, 20) and rowBytes 4096, pixel (12, 21) lies at 1 * 4096 + 2 * 16 = 4128.
// The ptrdiff_t casts come before the multiplications, so a negative row stride and large offsets
// are computed without int overflow.
void* Image::getPixelAddress(int x, int y) const
{
    const int pixelBytes = getPixelComponentCount() * bytesPerComponent(depth_);
    if (data_ == nullptr || pixelBytes == 0 || x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 ||
        y >= bounds_.y2) {
        return nullptr;
    }
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
                                  static_cast<std::ptrdiff_t>(x - bounds_.x1) * pixelBytes;
    return static_cast<std::byte*>(data_) + offset;
}

OfxRectI Image::getRegionOfDefinition() const
{
    // Falls back to the bounds when the host gives no region of definition or fewer than four
    // values.
    if (props_.propGetDimension(kOfxImagePropRegionOfDefinition, kOptional) < 4) return bounds_;
    return {props_.propGetInt(kOfxImagePropRegionOfDefinition, 0),
            props_.propGetInt(kOfxImagePropRegionOfDefinition, 1),
            props_.propGetInt(kOfxImagePropRegionOfDefinition, 2),
            props_.propGetInt(kOfxImagePropRegionOfDefinition, 3)};
}

OfxPointD Image::getRenderScale() const
{
    return Private::readPointD(props_, kOfxImageEffectPropRenderScale, {1, 1});
}

double Image::getPixelAspectRatio() const
{
    // A host that gives no pixel aspect ratio is taken to mean square pixels.
    return props_.propGetDimension(kOfxImagePropPixelAspectRatio, kOptional) > 0
               ? props_.propGetDouble(kOfxImagePropPixelAspectRatio)
               : 1.0;
}

std::string Image::getUniqueIdentifier() const
{
    // Empty when the host gives no identifier.
    return props_.propGetString(kOfxImagePropUniqueIdentifier, 0, kOptional);
}

Clip::Clip(std::string name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : name_(std::move(name)), handle_(handle), props_(props)
{}

BitDepthEnum Clip::getPixelDepth() const
{
    return mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth));
}

PixelComponentEnum Clip::getPixelComponents() const
{
    return mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents));
}

bool Clip::isConnected() const
{
    // Reads as not connected when the host lacks the property.
    return props_.propGetInt(kOfxImageClipPropConnected, 0, kOptional) != 0;
}

OfxRectD Clip::getRegionOfDefinition(double time) const
{
    OfxRectD rod{0, 0, 0, 0};
    // The temporary string lives until the end of this full expression, and Exception::Suite
    // copies the text, so passing its c_str is valid.
    throwSuiteStatusException(effectSuite().clipGetRegionOfDefinition(handle_, time, &rod),
                              ("region of definition of clip " + name_).c_str());
    return rod;
}

namespace {

// Wraps a fetched image; a host image whose properties cannot be read goes straight back.
Image* wrapImage(OfxStatus status, OfxPropertySetHandle imageProps)
{
    // A refused fetch returns null without throwing; otherwise the caller owns the Image, and
    // deleting it gives the image back to the host.
    if (status != kOfxStatOK || imageProps == nullptr) return nullptr;
    try {
        return new Image(imageProps);
    } catch (...) {
        // Released here and rethrown, because the Image destructor never runs when the Image
        // constructor throws.
        effectSuite().clipReleaseImage(imageProps);
        throw;
    }
}

}  // namespace

Image* Clip::fetchImage(double time)
{
    OfxPropertySetHandle imageProps = nullptr;
    // Passes no region, unlike the overload below that passes one.
    const OfxStatus status = effectSuite().clipGetImage(handle_, time, nullptr, &imageProps);
    return wrapImage(status, imageProps);
}

Image* Clip::fetchImage(double time, const OfxRectD& region)
{
    OfxPropertySetHandle imageProps = nullptr;
    const OfxStatus status = effectSuite().clipGetImage(handle_, time, &region, &imageProps);
    return wrapImage(status, imageProps);
}

// ---------------------------------------------------------------------------------------------
// The effect descriptor

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle)
    : handle_(handle), props_(effectPropertySet(handle))
{
    // Set in the body because the ParamSetDescriptor base is already default-constructed by now;
    // if effectParamSet throws, construction stops.
    setParamSetHandle(effectParamSet(handle));
}

ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label)
{
    props_.propSetString(kOfxPropLabel, label);
}
void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel)
{
    Private::writeLabels(props_, label, shortLabel, longLabel);
}
void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping)
{
    props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}
void ImageEffectDescriptor::setPluginDescription(const std::string& description)
{
    props_.propSetString(kOfxPropPluginDescription, description);
}
void ImageEffectDescriptor::addSupportedContext(ContextEnum context)
{
    props_.propAppendString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context));
}
void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth)
{
    props_.propAppendString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth));
}
void ImageEffectDescriptor::setSingleInstance(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPluginPropSingleInstance, enabled);
}
void ImageEffectDescriptor::setHostFrameThreading(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, enabled);
}
void ImageEffectDescriptor::setSupportsMultiResolution(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, enabled);
}
void ImageEffectDescriptor::setSupportsTiles(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropSupportsTiles, enabled);
}
void ImageEffectDescriptor::setTemporalClipAccess(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled);
}
void ImageEffectDescriptor::setRenderTwiceAlways(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, enabled);
}
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, enabled);
}
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool enabled)
{
    props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, enabled);
}
void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety)
{
    // Any value other than fully safe or instance safe is written as unsafe.
    const char* text = safety == eRenderFullySafe      ? kOfxImageEffectRenderFullySafe
                       : safety == eRenderInstanceSafe ? kOfxImageEffectRenderInstanceSafe
                                                       : kOfxImageEffectRenderUnsafe;
    props_.propSetString(kOfxImageEffectPluginRenderThreadSafety, text);
}
void ImageEffectDescriptor::setSupportsOpenCLRender(bool enabled)
{
    // Written as the string "true" or "false", the form readHostDescription compares against.
    props_.propSetString(kOfxImageEffectPropOpenCLRenderSupported, enabled ? "true" : "false");
}
void ImageEffectDescriptor::setSupportsCudaRender(bool enabled)
{
    props_.propSetString(kOfxImageEffectPropCudaRenderSupported, enabled ? "true" : "false");
}

void ImageEffectDescriptor::setOverlayInteractDescriptor(EffectOverlayDescriptor* descriptor)
{
    // Owned from the first line, so that nothing below can leak it.
    std::unique_ptr<EffectOverlayDescriptor> owned(descriptor);
    // The property holds a plain pointer, so the entry function is cast to void*. It is the static
    // overlayMain, which builds its own descriptor on each call, so the pointer stays valid after
    // this descriptor is destroyed.
    props_.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV1,
                          reinterpret_cast<void*>(owned->getMainEntry()));
    // Keeps the descriptor alive as long as this effect descriptor.
    overlays_.push_back(std::move(owned));
}

ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name)
{
    // A name defined before returns the same descriptor without asking the host again.
    if (auto found = clips_.find(name); found != clips_.end()) return found->second.get();
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effectSuite().clipDefine(handle_, name.c_str(), &props),
                              ("clip " + name).c_str());
    auto clip = std::make_unique<ClipDescriptor>(name, props);
    ClipDescriptor* result = clip.get();
    clips_.emplace(name, std::move(clip));
    return result;
}

// ---------------------------------------------------------------------------------------------
// The effect instance

ImageEffect::ImageEffect(OfxImageEffectHandle handle)
    : ParamSet(effectParamSet(handle)),
      handle_(handle),
      props_(effectPropertySet(handle)),
      context_(mapContextStringToEnum(props_.propGetString(kOfxImageEffectPropContext, 0, kOptional)))
{
    // Stores this object as the host's instance data, so that retrieveImageEffectPointer can find
    // it for every later action; a derived constructor has not run yet at this point.
    props_.propSetPointer(kOfxPropInstanceData, this);
}

// Also runs when a derived constructor throws: the host's instance data must not keep pointing
// at a destroyed object.
ImageEffect::~ImageEffect()
{
    // Calls the suite directly and ignores its status, so the destructor never throws; it is
    // skipped once the suites have been cleared.
    if (Private::gPropSuite) {
        Private::gPropSuite->propSetPointer(props_.propSetHandle(), kOfxPropInstanceData, 0, nullptr);
    }
}

Clip* ImageEffect::fetchClip(const std::string& name)
{
    // The lock covers both the lookup and the insertion, so two threads fetching the same name get
    // one Clip.
    std::lock_guard lock(clipsMutex_);
    if (auto found = clips_.find(name); found != clips_.end()) return found->second.get();
    OfxImageClipHandle clipHandle = nullptr;
    OfxPropertySetHandle props = nullptr;
    if (effectSuite().clipGetHandle(handle_, name.c_str(), &clipHandle, &props) != kOfxStatOK ||
        clipHandle == nullptr) {
        // A failed fetch returns null and is not cached, so a later call asks the host again.
        return nullptr;
    }
    auto clip = std::make_unique<Clip>(name, clipHandle, props);
    Clip* result = clip.get();
    clips_.emplace(name, std::move(clip));
    return result;
}

OfxStatus ImageEffect::sendMessage(MessageTypeEnum type, const std::string& id, const std::string& message)
{
    // Without a message suite, nothing is sent and the missing-feature status is returned.
    if (!Private::gMessageSuite) return kOfxStatErrMissingHostFeature;
    // A type other than the four listed is sent as a plain message.
    const char* typeText = type == eMessageFatal      ? kOfxMessageFatal
                           : type == eMessageError    ? kOfxMessageError
                           : type == eMessageLog      ? kOfxMessageLog
                           : type == eMessageQuestion ? kOfxMessageQuestion
                                                      : kOfxMessageMessage;
    // The text goes through "%s" so that a '%' in it is never read as a format.
    return Private::gMessageSuite->message(handle_, typeText, id.c_str(), "%s", message.c_str());
}

bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&)
{
    // By default the effect is never an identity, so the dispatcher replies with the default
    // status and the host renders.
    return false;
}
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::changedClip(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::beginChanged(InstanceChangeReason) {}
void ImageEffect::endChanged(InstanceChangeReason) {}
void ImageEffect::purgeCaches() {}
void ImageEffect::syncPrivateData() {}

ImageEffect* retrieveImageEffectPointer(OfxImageEffectHandle handle)
{
    // A null handle gives null without asking the host; missing instance data is read quietly and
    // also gives null, while a refused property-set lookup throws.
    if (handle == nullptr) return nullptr;
    PropertySet props(effectPropertySet(handle));
    return static_cast<ImageEffect*>(props.propGetPointer(kOfxPropInstanceData, 0, kOptional));
}

// ---------------------------------------------------------------------------------------------
// Registration and action dispatch

namespace Private {
namespace {

struct Registry {
    // Filled by Plugin::getPluginIDs; the entries may include nulls, which buildRegistry skips.
    PluginFactoryArray factories;
    // Handed out by pointer through OfxGetPlugin; no code changes the vector after buildRegistry
    // fills it, so those pointers stay valid.
    std::vector<OfxPlugin> plugins;
    // Lets mainEntryStr map the UID it is given back to its factory.
    std::map<std::string, PluginFactory*> byUid;
    // Counts load actions across all plug-ins of the binary, so the suites are cleared only at the
    // last unload.
    int loadCount = 0;
};

void setHost(OfxHost* host)
{
    // Every OfxPlugin entry carries this function; loadHostSuites reads the host stored here.
    gHost = host;
}

Registry buildRegistry()
{
    Registry registry;
    Plugin::getPluginIDs(registry.factories);
    for (PluginFactory* factory : registry.factories) {
        // Null factories are skipped, so there can be fewer plug-ins than factories.
        if (factory == nullptr) continue;
        registry.plugins.push_back(OfxPlugin{kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion,
                                             factory->getID().c_str(), factory->getMajorVersion(),
                                             factory->getMinorVersion(), &setHost, factory->getMainEntry()});
        // With a duplicate UID, emplace keeps the first factory.
        registry.byUid.emplace(factory->getUID(), factory);
    }
    return registry;
}

// Built once, on the first call of either exported entry point, with thread-safe static
// initialisation.
Registry& registry()
{
    // If buildRegistry throws, the static stays uninitialised and the next call tries again.
    static Registry instance = buildRegistry();
    return instance;
}

InstanceChangedArgs readInstanceChangedArgs(const PropertySet& inArgs)
{
    InstanceChangedArgs args;
    // The reason is required here and throws when missing; the time is optional and defaults to 0.
    args.reason = mapChangeReasonStringToEnum(inArgs.propGetString(kOfxPropChangeReason));
    args.time = inArgs.propGetDouble(kOfxPropTime, 0, kOptional);
    args.renderScale = readPointD(inArgs, kOfxImageEffectPropRenderScale, {1, 1});
    return args;
}

OfxRectI readRenderWindow(const PropertySet& inArgs)
{
    // All four coordinates are required.
    return {inArgs.propGetInt(kOfxImageEffectPropRenderWindow, 0),
            inArgs.propGetInt(kOfxImageEffectPropRenderWindow, 1),
            inArgs.propGetInt(kOfxImageEffectPropRenderWindow, 2),
            inArgs.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

// The frame fields that the render and is-identity actions share.
template <class FrameArguments>
FrameArguments readFrameArguments(const PropertySet& inArgs)
{
    FrameArguments args;
    // The time is required for both render and is-identity.
    args.time = inArgs.propGetDouble(kOfxPropTime);
    args.renderScale = readPointD(inArgs, kOfxImageEffectPropRenderScale, {1, 1});
    args.renderWindow = readRenderWindow(inArgs);
    args.fieldToRender =
        mapFieldStringToEnum(inArgs.propGetString(kOfxImageEffectPropFieldToRender, 0, kOptional));
    return args;
}

RenderArguments readRenderArguments(const PropertySet& inArgs)
{
    auto args = readFrameArguments<RenderArguments>(inArgs);
    args.sequentialRenderStatus =
        inArgs.propGetInt(kOfxImageEffectPropSequentialRenderStatus, 0, kOptional) != 0;
    args.interactiveRenderStatus =
        inArgs.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, 0, kOptional) != 0;
    args.isEnabledOpenCLRender = inArgs.propGetInt(kOfxImageEffectPropOpenCLEnabled, 0, kOptional) != 0;
    args.isEnabledCudaRender = inArgs.propGetInt(kOfxImageEffectPropCudaEnabled, 0, kOptional) != 0;
    // The command queue and the stream are read only when the matching render mode is enabled;
    // otherwise they keep the struct's defaults.
    if (args.isEnabledOpenCLRender) {
        args.pOpenCLCmdQ = inArgs.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, kOptional);
    }
    if (args.isEnabledCudaRender) {
        args.pCudaStream = inArgs.propGetPointer(kOfxImageEffectPropCudaStream, 0, kOptional);
    }
    return args;
}

// The actions that run on an existing effect instance.
OfxStatus instanceAction(const std::string& action, ImageEffect& effect, const PropertySet& inArgs,
                         PropertySet& outArgs)
{
    if (action == kOfxImageEffectActionRender) {
        effect.render(readRenderArguments(inArgs));
        return kOfxStatOK;
    }
    if (action == kOfxActionInstanceChanged) {
        const InstanceChangedArgs args = readInstanceChangedArgs(inArgs);
        const std::string type = inArgs.propGetString(kOfxPropType);
        const std::string name = inArgs.propGetString(kOfxPropName);
        // Instance-changed actions for other kinds of object are ignored but still answered with
        // kOfxStatOK.
        if (type == kOfxTypeParameter)
            effect.changedParam(args, name);
        else if (type == kOfxTypeClip)
            effect.changedClip(args, name);
        return kOfxStatOK;
    }
    if (action == kOfxActionBeginInstanceChanged || action == kOfxActionEndInstanceChanged) {
        // Unlike instance-changed, the reason is optional here: a missing one reads as an empty
        // string, matches no table entry, and becomes eChangeUserEdit.
        const InstanceChangeReason reason =
            mapChangeReasonStringToEnum(inArgs.propGetString(kOfxPropChangeReason, 0, kOptional));
        if (action == kOfxActionBeginInstanceChanged)
            effect.beginChanged(reason);
        else
            effect.endChanged(reason);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionIsIdentity) {
        Clip* identityClip = nullptr;
        double identityTime = 0;
        // When the effect is not an identity, or names no clip, the host gets the default reply
        // and renders normally; otherwise the clip's name and the time go into outArgs.
        if (!effect.isIdentity(readFrameArguments<IsIdentityArguments>(inArgs), identityClip, identityTime) ||
            identityClip == nullptr) {
            return kOfxStatReplyDefault;
        }
        outArgs.propSetString(kOfxPropName, identityClip->getName());
        outArgs.propSetDouble(kOfxPropTime, identityTime);
        return kOfxStatOK;
    }
    if (action == kOfxActionPurgeCaches) {
        effect.purgeCaches();
        return kOfxStatOK;
    }
    if (action == kOfxActionSyncPrivateData) {
        effect.syncPrivateData();
        return kOfxStatOK;
    }
    // Unhandled actions get the default reply, so the host uses its own behaviour.
    return kOfxStatReplyDefault;
}

OfxStatus dispatch(PluginFactory& factory, const std::string& action, OfxImageEffectHandle handle,
                   const PropertySet& inArgs, PropertySet& outArgs)
{
    if (action == kOfxActionLoad) {
        // The suites are fetched before the count goes up and before factory.load, so a failed
        // fetch is not counted and load can already use the suites.
        loadHostSuites();
        ++registry().loadCount;
        factory.load();
        return kOfxStatOK;
    }
    if (action == kOfxActionUnload) {
        factory.unload();
        // With two plug-ins loaded, the count is 2; the first unload takes it to 1 and keeps the
        // suites, the second takes it to 0 and clears them. The <= also covers an unload without a
        // load.
        if (--registry().loadCount <= 0) clearHostSuites();
        return kOfxStatOK;
    }
    if (action == kOfxActionDescribe) {
        // The descriptor lives only for this call; the clip and overlay descriptors it owns are
        // destroyed when the action returns.
        ImageEffectDescriptor descriptor(handle);
        factory.describe(descriptor);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionDescribeInContext) {
        ImageEffectDescriptor descriptor(handle);
        factory.describeInContext(descriptor,
                                  mapContextStringToEnum(inArgs.propGetString(kOfxImageEffectPropContext)));
        return kOfxStatOK;
    }
    if (action == kOfxActionCreateInstance) {
        const ContextEnum context = mapContextStringToEnum(
            PropertySet(effectPropertySet(handle)).propGetString(kOfxImageEffectPropContext, 0, kOptional));
        // A factory that returns no instance makes the action fail.
        return factory.createInstance(handle, context) != nullptr ? kOfxStatOK : kOfxStatFailed;
    }
    // Looked up only after create-instance and the actions above, because those run when no
    // instance exists yet.
    ImageEffect* effect = retrieveImageEffectPointer(handle);
    if (action == kOfxActionDestroyInstance) {
        if (effect == nullptr) return kOfxStatErrBadHandle;
        // Deleting runs ~ImageEffect, which clears the instance data on the host.
        delete effect;
        return kOfxStatOK;
    }
    if (effect == nullptr) return kOfxStatErrBadHandle;
    return instanceAction(action, *effect, inArgs, outArgs);
}

}  // namespace

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const std::string& uid)
{
    return callTranslatingExceptions([&]() -> OfxStatus {
        // A null action string is refused before any lookup, and an unknown UID is reported as
        // unknown.
        if (action == nullptr) return kOfxStatErrValue;
        auto found = registry().byUid.find(uid);
        if (found == registry().byUid.end()) return kOfxStatErrUnknown;
        PropertySet outProps(outArgs);
        // The handle arrives as const void*, as the entry-point signature gives it, and is cast to
        // the effect handle type the suites take.
        return dispatch(*found->second, action, static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)),
                        PropertySet(inArgs), outProps);
    });
}

}  // namespace Private
}  // namespace OFX

// The two functions every plug-in binary exports (declared with default visibility by ofxCore.h).
extern "C" {

int OfxGetNumberOfPlugins(void)
{
    try {
        return static_cast<int>(OFX::Private::registry().plugins.size());
    } catch (...) {
        // If building the registry throws, the host sees no plug-ins.
        return 0;
    }
}

OfxPlugin* OfxGetPlugin(int nth)
{
    try {
        auto& plugins = OFX::Private::registry().plugins;
        // An index outside the registry gives null rather than reading past the vector.
        if (nth < 0 || static_cast<std::size_t>(nth) >= plugins.size()) return nullptr;
        return &plugins[static_cast<std::size_t>(nth)];
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
