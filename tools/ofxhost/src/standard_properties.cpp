// The properties the host puts on each object it makes, with the standard's defaults.
#include <cfloat>
#include <climits>

#include <ofxGPURender.h>
#include "objects.h"

namespace ofxhost {

namespace {
constexpr int kVar = PropertySet::kVariable;
}  // namespace

const ParamKind* param_kind(const std::string& type)
{
    static const ParamKind kinds[] = {
        {kOfxParamTypeInteger, ValueKind::Int, 1},     {kOfxParamTypeDouble, ValueKind::Double, 1},
        {kOfxParamTypeBoolean, ValueKind::Int, 1},     {kOfxParamTypeChoice, ValueKind::Int, 1},
        {kOfxParamTypeRGBA, ValueKind::Double, 4},     {kOfxParamTypeRGB, ValueKind::Double, 3},
        {kOfxParamTypeDouble2D, ValueKind::Double, 2}, {kOfxParamTypeInteger2D, ValueKind::Int, 2},
        {kOfxParamTypeDouble3D, ValueKind::Double, 3}, {kOfxParamTypeInteger3D, ValueKind::Int, 3},
        {kOfxParamTypeString, ValueKind::String, 1},   {kOfxParamTypeCustom, ValueKind::String, 1},
        {kOfxParamTypeGroup, ValueKind::None, 0},      {kOfxParamTypePage, ValueKind::None, 0},
        {kOfxParamTypePushButton, ValueKind::None, 0},
    };
    for (const ParamKind& kind : kinds)
        if (type == kind.type) return &kind;
    return nullptr;
}

bool has_gpu_render_properties(HostProfile profile)
{
    return profile != HostProfile::OpenFX14;
}

bool animates_on_this_host(const ParamKind& kind)
{
    // Booleans, choices, strings and custom parameters animate only on hosts that say so; this one
    // says not (kOfxParamHostPropSupports...Animation = 0). Numbers animate everywhere.
    const std::string type = kind.type;
    return kind.kind != ValueKind::None && type != kOfxParamTypeBoolean && type != kOfxParamTypeChoice &&
           kind.kind != ValueKind::String;
}

void define_host_properties(PropertySet& p, HostProfile profile)
{
    const bool gpu = has_gpu_render_properties(profile);
    p.define_string(kOfxPropType, {kOfxTypeImageEffectHost});
    p.define_string(kOfxPropName, {"org.palvoro.brellix.headless"});
    p.define_string(kOfxPropLabel, {"Brellix headless host"});
    p.define_int(kOfxPropAPIVersion, {1, gpu ? 5 : 4});
    p.define_int(kOfxPropVersion, {1, 0, 0});
    p.define_string(kOfxPropVersionLabel, {"1.0.0"});
    p.define_pointer(kOfxPropHostOSHandle, nullptr);
    p.define_int(kOfxImageEffectHostPropIsBackground, {1});
    p.define_string(kOfxImageEffectHostPropNativeOrigin, {kOfxHostNativeOriginBottomLeft});
    p.define_int(kOfxImageEffectPropSupportsOverlays, {1});
    p.define_int(kOfxImageEffectPropSupportsMultiResolution, {1});
    p.define_int(kOfxImageEffectPropSupportsTiles, {1});
    p.define_int(kOfxImageEffectPropTemporalClipAccess, {0});
    p.define_string(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA}, kVar);
    p.define_string(kOfxImageEffectPropSupportedContexts, {kOfxImageEffectContextFilter}, kVar);
    p.define_string(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat}, kVar);
    p.define_int(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
    p.define_int(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    p.define_int(kOfxImageEffectPropSetableFrameRate, {0});
    p.define_int(kOfxImageEffectPropSetableFielding, {0});
    p.define_int(kOfxImageEffectInstancePropSequentialRender, {0});
    p.define_int(kOfxParamHostPropSupportsCustomInteract, {0});
    p.define_int(kOfxParamHostPropSupportsStringAnimation, {0});
    p.define_int(kOfxParamHostPropSupportsChoiceAnimation, {0});
    p.define_int(kOfxParamHostPropSupportsBooleanAnimation, {0});
    p.define_int(kOfxParamHostPropSupportsCustomAnimation, {0});
    p.define_int(kOfxParamHostPropMaxParameters, {-1});
    p.define_int(kOfxParamHostPropMaxPages, {0});
    p.define_int(kOfxParamHostPropPageRowColumnCount, {0, 0});
    p.define_string(kOfxImageEffectPropOpenGLRenderSupported, {"false"});
    if (!gpu) return;
    p.define_string(kOfxImageEffectPropOpenCLRenderSupported, {"true"});
    p.define_string(kOfxImageEffectPropCudaRenderSupported, {"false"});
    p.define_string(kOfxImageEffectPropCudaStreamSupported, {"false"});
    p.define_string(kOfxImageEffectPropMetalRenderSupported, {"false"});
}

void define_effect_descriptor(PropertySet& p, const std::string& file_path, HostProfile profile)
{
    p.define_string(kOfxPropType, {kOfxTypeImageEffect});
    p.define_string(kOfxPropLabel, {""});
    p.define_string(kOfxPropShortLabel, {""});
    p.define_string(kOfxPropLongLabel, {""});
    p.define_int(kOfxPropVersion, {}, kVar);
    p.define_string(kOfxPropVersionLabel, {""});
    p.define_string(kOfxPropPluginDescription, {""});
    p.define_string(kOfxImageEffectPropSupportedContexts, {}, kVar);
    p.define_string(kOfxImageEffectPluginPropGrouping, {""});
    p.define_int(kOfxImageEffectPluginPropSingleInstance, {0});
    p.define_string(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe});
    p.define_int(kOfxImageEffectPluginPropHostFrameThreading, {1});
    p.define_pointer(kOfxImageEffectPluginPropOverlayInteractV1, nullptr);
    p.define_int(kOfxImageEffectPropSupportsMultiResolution, {1});
    p.define_int(kOfxImageEffectPropSupportsTiles, {1});
    p.define_int(kOfxImageEffectPropTemporalClipAccess, {0});
    p.define_string(kOfxImageEffectPropSupportedPixelDepths, {}, kVar);
    p.define_int(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
    p.define_int(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
    p.define_int(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    p.define_string(kOfxImageEffectPropClipPreferencesSlaveParam, {}, kVar);
    p.define_string(kOfxPluginPropFilePath, {file_path});
    p.define_string(kOfxImageEffectPropOpenGLRenderSupported, {"false"});
    if (!has_gpu_render_properties(profile)) return;
    p.define_string(kOfxImageEffectPropOpenCLRenderSupported, {"false"});
    p.define_string(kOfxImageEffectPropCudaRenderSupported, {"false"});
    p.define_string(kOfxImageEffectPropCudaStreamSupported, {"false"});
}

void define_clip_descriptor(PropertySet& p, const std::string& name)
{
    p.define_string(kOfxPropType, {kOfxTypeClip});
    p.define_string(kOfxPropName, {name});
    p.define_string(kOfxPropLabel, {name});
    p.define_string(kOfxPropShortLabel, {name});
    p.define_string(kOfxPropLongLabel, {name});
    p.define_string(kOfxImageEffectPropSupportedComponents, {}, kVar);
    p.define_int(kOfxImageEffectPropTemporalClipAccess, {0});
    p.define_int(kOfxImageClipPropOptional, {0});
    p.define_string(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled});
    p.define_int(kOfxImageClipPropIsMask, {0});
    p.define_int(kOfxImageEffectPropSupportsTiles, {1});
}

void define_clip_instance(PropertySet& p)
{
    p.define_string(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat});
    p.define_string(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA});
    p.define_string(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat});
    p.define_string(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA});
    p.define_string(kOfxImageEffectPropPreMultiplication, {kOfxImageUnPreMultiplied});
    p.define_double(kOfxImagePropPixelAspectRatio, {1.0});
    p.define_double(kOfxImageEffectPropFrameRate, {24.0});
    p.define_double(kOfxImageEffectPropFrameRange, {0.0, 0.0});
    p.define_string(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
    p.define_int(kOfxImageClipPropConnected, {1});
    p.define_double(kOfxImageEffectPropUnmappedFrameRange, {0.0, 0.0});
    p.define_double(kOfxImageEffectPropUnmappedFrameRate, {24.0});
    p.define_int(kOfxImageClipPropContinuousSamples, {0});
}

void define_param_descriptor(PropertySet& p, const ParamKind& kind, const std::string& name)
{
    p.define_string(kOfxPropType, {kOfxTypeParameter});
    p.define_string(kOfxPropName, {name});
    p.define_string(kOfxPropLabel, {name});
    p.define_string(kOfxPropShortLabel, {name});
    p.define_string(kOfxPropLongLabel, {name});
    p.define_string(kOfxParamPropType, {kind.type});
    p.define_int(kOfxParamPropSecret, {0});
    p.define_int(kOfxParamPropCanUndo, {1});
    p.define_string(kOfxParamPropHint, {""});
    p.define_string(kOfxParamPropScriptName, {name});
    p.define_string(kOfxParamPropParent, {""});
    p.define_int(kOfxParamPropEnabled, {1});
    p.define_pointer(kOfxParamPropDataPtr, nullptr);
    p.define_pointer(kOfxParamPropInteractV1, nullptr);
    p.define_double(kOfxParamPropInteractSize, {0.0, 0.0});
    p.define_double(kOfxParamPropInteractSizeAspect, {1.0});
    p.define_double(kOfxParamPropInteractMinimumSize, {10.0, 10.0});
    p.define_int(kOfxParamPropInteractPreferedSize, {10, 10});
    const std::string type = kind.type;
    if (type == kOfxParamTypeGroup) {
        p.define_int(kOfxParamPropGroupOpen, {1});
        return;
    }
    if (type == kOfxParamTypePage) {
        p.define_string(kOfxParamPropPageChild, {}, kVar);
        return;
    }
    if (kind.kind == ValueKind::None) return;

    p.define_int(kOfxParamPropAnimates, {animates_on_this_host(kind) ? 1 : 0});
    p.define_int(kOfxParamPropIsAnimating, {0});
    p.define_int(kOfxParamPropIsAutoKeying, {0});
    p.define_int(kOfxParamPropPersistant, {1});
    p.define_int(kOfxParamPropEvaluateOnChange, {1});
    p.define_int(kOfxParamPropPluginMayWrite, {0});
    p.define_string(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange});
    const int n = kind.dimension;
    switch (kind.kind) {
        case ValueKind::Int: {
            p.define_int(kOfxParamPropDefault, std::vector<int>(static_cast<size_t>(n), 0));
            if (type == kOfxParamTypeChoice) {
                p.define_string(kOfxParamPropChoiceOption, {}, kVar);
            } else if (type != kOfxParamTypeBoolean) {
                p.define_int(kOfxParamPropMin, std::vector<int>(static_cast<size_t>(n), INT_MIN));
                p.define_int(kOfxParamPropMax, std::vector<int>(static_cast<size_t>(n), INT_MAX));
                p.define_int(kOfxParamPropDisplayMin, std::vector<int>(static_cast<size_t>(n), INT_MIN));
                p.define_int(kOfxParamPropDisplayMax, std::vector<int>(static_cast<size_t>(n), INT_MAX));
            }
            break;
        }
        case ValueKind::Double: {
            const bool colour = type == kOfxParamTypeRGBA || type == kOfxParamTypeRGB;
            p.define_double(kOfxParamPropDefault, std::vector<double>(static_cast<size_t>(n), 0.0));
            p.define_double(kOfxParamPropMin, std::vector<double>(static_cast<size_t>(n), -DBL_MAX));
            p.define_double(kOfxParamPropMax, std::vector<double>(static_cast<size_t>(n), DBL_MAX));
            p.define_double(kOfxParamPropDisplayMin,
                            std::vector<double>(static_cast<size_t>(n), colour ? 0.0 : -DBL_MAX));
            p.define_double(kOfxParamPropDisplayMax,
                            std::vector<double>(static_cast<size_t>(n), colour ? 1.0 : DBL_MAX));
            p.define_double(kOfxParamPropIncrement, {1.0});
            p.define_int(kOfxParamPropDigits, {2});
            p.define_string(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain});
            p.define_string(kOfxParamPropDefaultCoordinateSystem, {kOfxParamCoordinatesCanonical});
            p.define_int(kOfxParamPropShowTimeMarker, {0});
            break;
        }
        case ValueKind::String:
            p.define_string(kOfxParamPropDefault, {""});
            if (type == kOfxParamTypeString) {
                p.define_string(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine});
                p.define_int(kOfxParamPropStringFilePathExists, {1});
            } else {
                p.define_pointer(kOfxParamPropCustomInterpCallbackV1, nullptr);
            }
            break;
        case ValueKind::None:
            break;
    }
    if (n > 1) {
        const bool colour = type == kOfxParamTypeRGBA || type == kOfxParamTypeRGB;
        std::vector<std::string> labels =
            colour ? std::vector<std::string>{"r", "g", "b", "a"} : std::vector<std::string>{"x", "y", "z"};
        labels.resize(static_cast<size_t>(n));
        p.define_string(kOfxParamPropDimensionLabel, labels);
    }
}

void define_effect_instance(PropertySet& p, const InstanceSettings& s, OfxImageEffectHandle plugin_handle)
{
    p.set(kOfxPropType, 0, std::string(kOfxTypeImageEffectInstance));
    p.define_pointer(kOfxImageEffectPropPluginHandle, plugin_handle);
    p.define_string(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
    p.define_pointer(kOfxPropInstanceData, nullptr);
    p.define_int(kOfxPropIsInteractive, {0});
    p.define_double(kOfxImageEffectPropProjectSize, {double(s.project_width), double(s.project_height)});
    p.define_double(kOfxImageEffectPropProjectOffset, {0.0, 0.0});
    p.define_double(kOfxImageEffectPropProjectExtent, {double(s.project_width), double(s.project_height)});
    p.define_double(kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
    p.define_double(kOfxImageEffectInstancePropEffectDuration, {1.0});
    p.define_int(kOfxImageEffectInstancePropSequentialRender, {0});
    p.define_double(kOfxImageEffectPropFrameRate, {24.0});
}

void define_interact(PropertySet& p, Effect& effect)
{
    p.define_pointer(kOfxPropEffectInstance, effect.handle());
    p.define_pointer(kOfxPropInstanceData, nullptr);
    p.define_double(kOfxInteractPropPixelScale, {1.0, 1.0});
    p.define_double(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0});
    p.define_double(kOfxInteractPropSuggestedColour, {1.0, 1.0, 1.0});
    p.define_int(kOfxInteractPropBitDepth, {8});
    p.define_int(kOfxInteractPropHasAlpha, {1});
    p.define_string(kOfxInteractPropSlaveToParam, {}, kVar);
}

}  // namespace ofxhost
