/*
 * Converts between the support library's enumerations and the standard's strings, builds the
 * exception types from host status codes, holds the host suites fetched on load, and implements
 * PropertySet on top of the property suite. Each enumeration mapping scans a small constant table,
 * with its own fallback for text or values the table does not list. loadHostSuites stores the
 * host's suites in process-wide pointers and then reads the host description through the property
 * suite it has just fetched; clearHostSuites resets both. Every PropertySet call goes through
 * checkProperty, which either throws the matching exception or lets the call count as not made, so
 * a read gives the type's empty value.
 */
#include <ofxsCore.h>

#include <array>
#include <string_view>
#include <utility>

#include "ofx_status_name.h"
#include "ofxsPrivate.h"

namespace OFX {

// ---------------------------------------------------------------------------------------------
// String <-> enumeration tables

namespace {

// A fixed list of enum-string pairs; toString and toEnum scan it linearly, which costs little for
// at most six entries.
template <class Enum, std::size_t N>
using StringTable = std::array<std::pair<Enum, const char*>, N>;

constexpr StringTable<ContextEnum, 6> kContexts{{
    {eContextGenerator, kOfxImageEffectContextGenerator},
    {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition},
    {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},
    {eContextRetimer, kOfxImageEffectContextRetimer},
}};

constexpr StringTable<BitDepthEnum, 5> kBitDepths{{
    {eBitDepthNone, kOfxBitDepthNone},
    {eBitDepthUByte, kOfxBitDepthByte},
    {eBitDepthUShort, kOfxBitDepthShort},
    {eBitDepthHalf, kOfxBitDepthHalf},
    {eBitDepthFloat, kOfxBitDepthFloat},
}};

constexpr StringTable<PixelComponentEnum, 4> kComponents{{
    {ePixelComponentNone, kOfxImageComponentNone},
    {ePixelComponentRGBA, kOfxImageComponentRGBA},
    {ePixelComponentRGB, kOfxImageComponentRGB},
    {ePixelComponentAlpha, kOfxImageComponentAlpha},
}};

constexpr StringTable<FieldEnum, 6> kFields{{
    {eFieldNone, kOfxImageFieldNone},
    {eFieldBoth, kOfxImageFieldBoth},
    {eFieldLower, kOfxImageFieldLower},
    {eFieldUpper, kOfxImageFieldUpper},
    {eFieldSingle, kOfxImageFieldSingle},
    {eFieldDoubled, kOfxImageFieldDoubled},
}};

constexpr StringTable<InstanceChangeReason, 3> kReasons{{
    {eChangeUserEdit, kOfxChangeUserEdited},
    {eChangePluginEdit, kOfxChangePluginEdited},
    {eChangeTime, kOfxChangeTime},
}};

// The first pair whose enum value matches wins; a value absent from the table gives the fallback.
template <class Enum, std::size_t N>
const char* toString(const StringTable<Enum, N>& table, Enum value, const char* fallback)
{
    for (const auto& [member, text] : table) {
        if (member == value) return text;
    }
    return fallback;
}

// Text is compared by content against each standard string, and any text that matches none gives
// the fallback.
template <class Enum, std::size_t N>
Enum toEnum(const StringTable<Enum, N>& table, const std::string& text, Enum fallback)
{
    for (const auto& [member, name] : table) {
        if (text == name) return member;
    }
    return fallback;
}

}  // namespace

const char* mapContextEnumToString(ContextEnum context)
{
    // An unlisted context gives an empty string rather than null, so the result can go straight to
    // a string setter such as propAppendString.
    return toString(kContexts, context, "");
}
ContextEnum mapContextStringToEnum(const std::string& text)
{
    return toEnum(kContexts, text, eContextNone);
}
const char* mapBitDepthEnumToString(BitDepthEnum depth)
{
    return toString(kBitDepths, depth, kOfxBitDepthNone);
}
BitDepthEnum mapBitDepthStringToEnum(const std::string& text)
{
    // Empty text means no depth, while unlisted non-empty text becomes eBitDepthCustom, so a
    // host's own depth string is told apart from a missing one.
    return text.empty() ? eBitDepthNone : toEnum(kBitDepths, text, eBitDepthCustom);
}
const char* mapPixelComponentEnumToString(PixelComponentEnum components)
{
    return toString(kComponents, components, kOfxImageComponentNone);
}
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& text)
{
    // The same split as for bit depths: empty text gives none, unlisted text gives
    // ePixelComponentCustom.
    return text.empty() ? ePixelComponentNone : toEnum(kComponents, text, ePixelComponentCustom);
}
FieldEnum mapFieldStringToEnum(const std::string& text)
{
    return toEnum(kFields, text, eFieldNone);
}
InstanceChangeReason mapChangeReasonStringToEnum(const std::string& text)
{
    // An unlisted reason is treated as a user edit.
    return toEnum(kReasons, text, eChangeUserEdit);
}

const char* mapStatusToString(OfxStatus status)
{
    const char* name = ofx_common::status_name(status);
    // A status the name lookup does not know still yields printable text.
    return name != nullptr ? name : "unknown status";
}

// ---------------------------------------------------------------------------------------------
// Exceptions

namespace Exception {

// The text is the status's name, followed by ": " and the detail when there is one; the detail is
// copied into text_, so a temporary string passed as the detail stays readable after the throw.
Suite::Suite(OfxStatus status, const std::string& detail) : status_(status), text_(mapStatusToString(status))
{
    if (!detail.empty()) text_ += ": " + detail;
}

PropertyUnknownToHost::PropertyUnknownToHost(const std::string& property)
    : Suite(kOfxStatErrUnknown, "property unknown to the host: " + property)
{}

PropertyValueIllegalToHost::PropertyValueIllegalToHost(const std::string& property)
    : Suite(kOfxStatErrValue, "property value refused by the host: " + property)
{}

TypeRequest::TypeRequest(const std::string& detail) : Suite(kOfxStatErrValue, detail) {}

HostInadequate::HostInadequate(const std::string& detail) : Suite(kOfxStatErrMissingHostFeature, detail) {}

}  // namespace Exception

// Reply statuses count as success alongside kOfxStatOK, because they are answers rather than
// errors; any other status throws Exception::Suite with what as its detail.
void throwSuiteStatusException(OfxStatus status, const char* what)
{
    switch (status) {
        case kOfxStatOK:
        case kOfxStatReplyYes:
        case kOfxStatReplyNo:
        case kOfxStatReplyDefault:
            return;
        default:
            throw Exception::Suite(status, what);
    }
}

// ---------------------------------------------------------------------------------------------
// Host suites and description

namespace Private {

// Set through setHost before the load action; every suite below is fetched through it.
OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gPropSuite = nullptr;
const OfxImageEffectSuiteV1* gEffectSuite = nullptr;
const OfxParameterSuiteV1* gParamSuite = nullptr;
const OfxInteractSuiteV1* gInteractSuite = nullptr;
const OfxMemorySuiteV1* gMemorySuite = nullptr;
const OfxMultiThreadSuiteV1* gThreadSuite = nullptr;
const OfxMessageSuiteV1* gMessageSuite = nullptr;

namespace {

// Filled by loadHostSuites and reset by clearHostSuites; getImageEffectHostDescription hands out
// its address.
ImageEffectHostDescription gHostDescription;

template <class SuiteType>
const SuiteType* fetchSuite(const char* name, int version, bool required)
{
    // With no host, or a host without fetchSuite, the suite is null, and that throws only for a
    // required suite, with text naming it.
    const void* suite = gHost && gHost->fetchSuite ? gHost->fetchSuite(gHost->host, name, version) : nullptr;
    if (!suite && required) throw Exception::HostInadequate(std::string("missing suite ") + name);
    return static_cast<const SuiteType*>(suite);
}

ImageEffectHostDescription readHostDescription(const PropertySet& host)
{
    ImageEffectHostDescription d;
    // Every host property is read without throwing, so a missing one leaves its field at the empty
    // value the read returns: zero, false or an empty string.
    constexpr bool kOptional = false;
    d.hostName = host.propGetString(kOfxPropName, 0, kOptional);
    d.hostLabel = host.propGetString(kOfxPropLabel, 0, kOptional);
    // Version numbers are read only up to the dimension the host reports; a host giving two values
    // sets major and minor and leaves micro at its default.
    int versions = host.propGetDimension(kOfxPropVersion, kOptional);
    if (versions > 0) d.versionMajor = host.propGetInt(kOfxPropVersion, 0, kOptional);
    if (versions > 1) d.versionMinor = host.propGetInt(kOfxPropVersion, 1, kOptional);
    if (versions > 2) d.versionMicro = host.propGetInt(kOfxPropVersion, 2, kOptional);
    d.versionLabel = host.propGetString(kOfxPropVersionLabel, 0, kOptional);
    d.hostIsBackground = host.propGetInt(kOfxImageEffectHostPropIsBackground, 0, kOptional) != 0;
    d.supportsOverlays = host.propGetInt(kOfxImageEffectPropSupportsOverlays, 0, kOptional) != 0;
    d.supportsMultiResolution =
        host.propGetInt(kOfxImageEffectPropSupportsMultiResolution, 0, kOptional) != 0;
    d.supportsTiles = host.propGetInt(kOfxImageEffectPropSupportsTiles, 0, kOptional) != 0;
    d.temporalClipAccess = host.propGetInt(kOfxImageEffectPropTemporalClipAccess, 0, kOptional) != 0;
    d.supportsMultipleClipDepths =
        host.propGetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, kOptional) != 0;
    d.supportsMultipleClipPARs =
        host.propGetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0, kOptional) != 0;
    // These two are string properties compared with "true", matching what setSupportsOpenCLRender
    // and setSupportsCudaRender write.
    d.supportsOpenCLRender =
        host.propGetString(kOfxImageEffectPropOpenCLRenderSupported, 0, kOptional) == "true";
    d.supportsCudaRender = host.propGetString(kOfxImageEffectPropCudaRenderSupported, 0, kOptional) == "true";
    // A host that reports no limit leaves maxParameters at the struct's default.
    if (host.propGetDimension(kOfxParamHostPropMaxParameters, kOptional) > 0) {
        d.maxParameters = host.propGetInt(kOfxParamHostPropMaxParameters, 0, kOptional);
    }
    return d;
}

}  // namespace

void loadHostSuites()
{
    // The property suite is fetched first because readHostDescription, at the end of this
    // function, reads through it.
    gPropSuite = fetchSuite<OfxPropertySuiteV1>(kOfxPropertySuite, 1, true);
    gEffectSuite = fetchSuite<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1, true);
    gParamSuite = fetchSuite<OfxParameterSuiteV1>(kOfxParameterSuite, 1, true);
    // Optional suites stay null on hosts without them; sendMessage, for one, checks for null
    // before using its suite.
    gInteractSuite = fetchSuite<OfxInteractSuiteV1>(kOfxInteractSuite, 1, false);
    gMemorySuite = fetchSuite<OfxMemorySuiteV1>(kOfxMemorySuite, 1, false);
    gThreadSuite = fetchSuite<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite, 1, false);
    gMessageSuite = fetchSuite<OfxMessageSuiteV1>(kOfxMessageSuite, 1, false);
    // gHost is dereferenced only here; with no host, the first required fetch has already thrown.
    gHostDescription = readHostDescription(PropertySet(gHost->host));
}

// gHost is left as it was; only the suites and the description return to their empty state, so a
// later load fetches them again.
void clearHostSuites()
{
    gPropSuite = nullptr;
    gEffectSuite = nullptr;
    gParamSuite = nullptr;
    gInteractSuite = nullptr;
    gMemorySuite = nullptr;
    gThreadSuite = nullptr;
    gMessageSuite = nullptr;
    gHostDescription = ImageEffectHostDescription{};
}

}  // namespace Private

const ImageEffectHostDescription* getImageEffectHostDescription()
{
    return &Private::gHostDescription;
}

// ---------------------------------------------------------------------------------------------
// PropertySet

bool hostMayLackProperty(const char* property)
{
    // Absent here, and so required: what the host needs to run the effect right (contexts,
    // depths, components, thread safety, tiles, parameter types, double and string kinds,
    // defaults, ranges, choice options, secret and enabled states, instance data).
    static constexpr std::string_view kOptional[] = {
        // GPU rendering, newer than OpenFX 1.4; OpenGL is optional on every host.
        kOfxImageEffectPropOpenGLRenderSupported,
        kOfxImageEffectPropOpenCLRenderSupported,
        kOfxImageEffectPropOpenCLSupported,
        kOfxImageEffectPropCudaRenderSupported,
        kOfxImageEffectPropCudaStreamSupported,
        kOfxImageEffectPropMetalRenderSupported,
        // Labels, hints and grouping: how the host presents the effect and its parameters.
        kOfxPropLabel,
        kOfxPropShortLabel,
        kOfxPropLongLabel,
        kOfxPropPluginDescription,
        kOfxImageEffectPluginPropGrouping,
        kOfxParamPropHint,
        kOfxParamPropScriptName,
        kOfxParamPropParent,
        kOfxParamPropGroupOpen,
        kOfxParamPropPageChild,
        kOfxParamPropDisplayMin,
        kOfxParamPropDisplayMax,
        kOfxParamPropIncrement,
        kOfxParamPropDigits,
        kOfxParamPropDimensionLabel,
        // Overlays: a host without them has no viewer to draw on.
        kOfxImageEffectPluginPropOverlayInteractV1,
        kOfxInteractPropSlaveToParam,
    };
    // A null name counts as a property the host must have.
    if (property == nullptr) return false;
    const std::string_view name = property;
    // Compared by content, not by pointer.
    for (std::string_view optional : kOptional) {
        if (name == optional) return true;
    }
    return false;
}

namespace {

const OfxPropertySuiteV1& propertySuite()
{
    return Private::requiredSuite(Private::gPropSuite, "property");
}

// Whether a property call succeeded. A refusal throws the matching exception, unless told not
// to throw or the host merely lacks a property it may lack: the call then counts as not made
// (a read gives the empty value).
bool checkProperty(OfxStatus status, const char* property, bool throwOnFailure)
{
    if (status == kOfxStatOK) return true;
    // Reading kOfxPropLabel when the host answers kOfxStatErrUnknown returns false, and the caller
    // gets an empty string; the same answer for kOfxImagePropData throws PropertyUnknownToHost;
    // kOfxStatErrBadIndex on a required property falls through to the generic Suite throw.
    const bool missing = status == kOfxStatErrUnknown || status == kOfxStatErrBadIndex;
    if (!throwOnFailure || (missing && hostMayLackProperty(property))) return false;
    if (status == kOfxStatErrUnknown) throw Exception::PropertyUnknownToHost(property);
    if (status == kOfxStatErrValue) throw Exception::PropertyValueIllegalToHost(property);
    throw Exception::Suite(status, std::string("property ") + property);
}

// One value through one of the suite's typed getters; the type's empty value when refused.
template <class Value>
Value getProperty(OfxStatus (*getter)(OfxPropertySetHandle, const char*, int, Value*),
                  OfxPropertySetHandle handle, const char* property, int index, bool throwOnFailure)
{
    Value value{};
    if (!checkProperty(getter(handle, property, index, &value), property, throwOnFailure)) {
        // Returns a fresh empty value rather than value, so nothing the host wrote before refusing
        // reaches the caller.
        return Value{};
    }
    return value;
}

}  // namespace

void PropertySet::propSetPointer(const char* property, void* value, int index, bool throwOnFailure)
{
    checkProperty(propertySuite().propSetPointer(handle_, property, index, value), property, throwOnFailure);
}

void PropertySet::propSetString(const char* property, const std::string& value, int index,
                                bool throwOnFailure)
{
    checkProperty(propertySuite().propSetString(handle_, property, index, value.c_str()), property,
                  throwOnFailure);
}

void PropertySet::propSetDouble(const char* property, double value, int index, bool throwOnFailure)
{
    checkProperty(propertySuite().propSetDouble(handle_, property, index, value), property, throwOnFailure);
}

void PropertySet::propSetInt(const char* property, int value, int index, bool throwOnFailure)
{
    checkProperty(propertySuite().propSetInt(handle_, property, index, value), property, throwOnFailure);
}

void* PropertySet::propGetPointer(const char* property, int index, bool throwOnFailure) const
{
    return getProperty(propertySuite().propGetPointer, handle_, property, index, throwOnFailure);
}

std::string PropertySet::propGetString(const char* property, int index, bool throwOnFailure) const
{
    // A successful call that yields a null pointer also gives the empty string; otherwise the
    // host's text is copied into the returned string.
    char* value = nullptr;
    if (!checkProperty(propertySuite().propGetString(handle_, property, index, &value), property,
                       throwOnFailure) ||
        value == nullptr) {
        return {};
    }
    return value;
}

double PropertySet::propGetDouble(const char* property, int index, bool throwOnFailure) const
{
    return getProperty(propertySuite().propGetDouble, handle_, property, index, throwOnFailure);
}

int PropertySet::propGetInt(const char* property, int index, bool throwOnFailure) const
{
    return getProperty(propertySuite().propGetInt, handle_, property, index, throwOnFailure);
}

int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const
{
    int count = 0;
    if (!checkProperty(propertySuite().propGetDimension(handle_, property, &count), property,
                       throwOnFailure)) {
        // Zero on a quiet refusal, which readHostDescription and Image treat as absent before they
        // read indexed values.
        return 0;
    }
    return count;
}

void PropertySet::propAppendString(const char* property, const std::string& value)
{
    // Writing at the index equal to the current count appends: with two supported contexts already
    // set, the third is written at index 2.
    propSetString(property, value, propGetDimension(property));
}

void PropertySet::propReset(const char* property)
{
    // Passes throwOnFailure as true, so only a property listed by hostMayLackProperty can fail
    // here without an exception.
    checkProperty(propertySuite().propReset(handle_, property), property, true);
}

}  // namespace OFX
