// Core of the C++ OpenFX support library: the enumerations shared by every class, the status
// exception, the property-set wrapper, the host's suites and its description.
#pragma once

#include <exception>
#include <string>

#include <ofxCore.h>
#include <ofxGPURender.h>
#include <ofxImageEffect.h>
#include <ofxInteract.h>
#include <ofxMemory.h>
#include <ofxMessage.h>
#include <ofxMultiThread.h>
#include <ofxParam.h>
#include <ofxPixels.h>
#include <ofxProperty.h>

namespace OFX {

enum ContextEnum {
    eContextNone,
    eContextGenerator,
    eContextFilter,
    eContextTransition,
    eContextPaint,
    eContextGeneral,
    eContextRetimer,
};

enum BitDepthEnum {
    eBitDepthNone,
    eBitDepthUByte,
    eBitDepthUShort,
    eBitDepthHalf,
    eBitDepthFloat,
    eBitDepthCustom,
};

enum PixelComponentEnum {
    ePixelComponentNone,
    ePixelComponentRGBA,
    ePixelComponentRGB,
    ePixelComponentAlpha,
    ePixelComponentCustom,
};

enum FieldEnum {
    eFieldNone,
    eFieldBoth,
    eFieldLower,
    eFieldUpper,
    eFieldSingle,
    eFieldDoubled,
};

enum RenderSafetyEnum {
    eRenderUnsafe,
    eRenderInstanceSafe,
    eRenderFullySafe,
};

enum InstanceChangeReason {
    eChangeUserEdit,
    eChangePluginEdit,
    eChangeTime,
};

enum MessageTypeEnum {
    eMessageFatal,
    eMessageError,
    eMessageMessage,
    eMessageLog,
    eMessageQuestion,
};

// Conversions between the standard's strings and the enumerations. Unknown strings map to the
// "none" or "custom" member; the reverse direction never fails.
const char* mapContextEnumToString(ContextEnum context);
ContextEnum mapContextStringToEnum(const std::string& text);
const char* mapBitDepthEnumToString(BitDepthEnum depth);
BitDepthEnum mapBitDepthStringToEnum(const std::string& text);
const char* mapPixelComponentEnumToString(PixelComponentEnum components);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& text);
FieldEnum mapFieldStringToEnum(const std::string& text);
InstanceChangeReason mapChangeReasonStringToEnum(const std::string& text);
// The macro name of a status code ("kOfxStatErrValue"), or "unknown status".
const char* mapStatusToString(OfxStatus status);

namespace Exception {

// The status exception: what a plug-in throws to fail an action with a given status. The
// support library turns it into that status at the C boundary.
class Suite : public std::exception {
public:
    explicit Suite(OfxStatus status, const std::string& detail = {});
    OfxStatus status() const noexcept { return status_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    OfxStatus status_;
    std::string text_;
};

// A property the host does not know (kOfxStatErrUnknown) or a value it refuses.
class PropertyUnknownToHost : public Suite {
public:
    explicit PropertyUnknownToHost(const std::string& property);
};

class PropertyValueIllegalToHost : public Suite {
public:
    explicit PropertyValueIllegalToHost(const std::string& property);
};

// A parameter fetched with the operation of another type.
class TypeRequest : public Suite {
public:
    explicit TypeRequest(const std::string& detail);
};

// The host lacks a suite or feature the library needs.
class HostInadequate : public Suite {
public:
    explicit HostInadequate(const std::string& detail);
};

}  // namespace Exception

// Throws Exception::Suite (or its property subclasses) for any status other than OK and the
// three replies.
void throwSuiteStatusException(OfxStatus status, const char* what = "");

// Whether a host may lack the property: the GPU-render support properties (newer than OpenFX
// 1.4) and the descriptive ones (labels, hints, grouping, overlay, page layout, ...) that tell
// the host how to present the effect without changing what it computes. When the host answers
// kOfxStatErrUnknown (no such property) or kOfxStatErrBadIndex (fewer values) for one of them,
// PropertySet goes on silently: a write is skipped, a read gives the empty value. Every other
// property, and every other refusal, still fails loudly.
bool hostMayLackProperty(const char* property);

// A thin wrapper over one property set handle and the host's property suite. Every getter and
// setter throws the status exception when the host refuses, unless throwOnFailure is false or
// the host lacks a property hostMayLackProperty names; a refused get then returns the type's
// empty value.
class PropertySet {
public:
    explicit PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}
    OfxPropertySetHandle propSetHandle() const { return handle_; }
    bool isValid() const { return handle_ != nullptr; }

    void propSetPointer(const char* property, void* value, int index = 0, bool throwOnFailure = true);
    void propSetString(const char* property, const std::string& value, int index = 0,
                       bool throwOnFailure = true);
    void propSetDouble(const char* property, double value, int index = 0, bool throwOnFailure = true);
    void propSetInt(const char* property, int value, int index = 0, bool throwOnFailure = true);

    void* propGetPointer(const char* property, int index = 0, bool throwOnFailure = true) const;
    std::string propGetString(const char* property, int index = 0, bool throwOnFailure = true) const;
    double propGetDouble(const char* property, int index = 0, bool throwOnFailure = true) const;
    int propGetInt(const char* property, int index = 0, bool throwOnFailure = true) const;

    // Appends a value after the last index of a multi-valued string property.
    void propAppendString(const char* property, const std::string& value);

    int propGetDimension(const char* property, bool throwOnFailure = true) const;
    void propReset(const char* property);

private:
    OfxPropertySetHandle handle_;
};

// What the host says about itself, read once when the plug-in binary is loaded.
struct ImageEffectHostDescription {
    std::string hostName;
    std::string hostLabel;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionMicro = 0;
    std::string versionLabel;
    bool hostIsBackground = false;
    bool supportsOverlays = false;
    bool supportsMultiResolution = false;
    bool supportsTiles = false;
    bool temporalClipAccess = false;
    bool supportsMultipleClipDepths = false;
    bool supportsMultipleClipPARs = false;
    bool supportsOpenCLRender = false;
    bool supportsCudaRender = false;
    int maxParameters = -1;
};

// The description of the host that loaded the binary (empty before the load action).
const ImageEffectHostDescription* getImageEffectHostDescription();

namespace Private {

// The host and its suites, fetched by the load action. The property, image-effect and parameter
// suites are required; the others may be null when the host lacks them.
extern OfxHost* gHost;
extern const OfxPropertySuiteV1* gPropSuite;
extern const OfxImageEffectSuiteV1* gEffectSuite;
extern const OfxParameterSuiteV1* gParamSuite;
extern const OfxInteractSuiteV1* gInteractSuite;
extern const OfxMemorySuiteV1* gMemorySuite;
extern const OfxMultiThreadSuiteV1* gThreadSuite;
extern const OfxMessageSuiteV1* gMessageSuite;

// Fetches the suites and reads the host description; throws HostInadequate when a required
// suite is missing.
void loadHostSuites();
void clearHostSuites();

}  // namespace Private
}  // namespace OFX
