// The C API against a table written from the public OpenFX documentation: every action,
// property, value and status name with its standard string or number, and the layout of every
// suite and structure (function order and offsets), so that real hosts and plug-ins match ours.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <iterator>
#include <utility>
#include <string>

#include <ofxGPURender.h>
#include <ofxImageEffect.h>
#include <ofxPixels.h>

namespace {

// One row of kNames: the macro's spelling for failure messages, the string the header expands it
// to, and the string the table expects.
struct NameCase {
    // Produced by stringizing the macro argument, so it is the token as written, not its value.
    const char* macro;
    // The macro's expansion; a macro that does not expand to a string literal fails to compile
    // here, since a const char* is required.
    const char* header_value;
    // Not derived from the macro name; several rows below differ from it.
    const char* standard;
};
// Uses the one argument twice: #macro turns it into its own spelling, while the bare use lets the
// preprocessor expand it to the header's value, so each row carries both a label and the value
// under test.
#define NAME(macro, standard)   \
    NameCase                    \
    {                           \
#macro, macro, standard \
    }

// Several expected strings do not follow from the macro name: kOfxOpenGLRenderSuite expects
// "OfxImageEffectOpenGLRenderSuite", kOfxImageEffectPropSupportsMultipleClipDepths expects
// "OfxImageEffectPropMultipleClipDepths", kOfxImageEffectPropProjectPixelAspectRatio expects
// "OfxImageEffectPropPixelAspectRatio", and kOfxPropKeySym keeps a leading "k". Rows therefore
// cannot be generated from the names and must each be checked against the documentation. The
// grouping is only for reading; every row is tested on its own and order does not matter.
const NameCase kNames[] = {
    // Actions.
    NAME(kOfxActionLoad, "OfxActionLoad"),
    NAME(kOfxActionDescribe, "OfxActionDescribe"),
    NAME(kOfxActionUnload, "OfxActionUnload"),
    NAME(kOfxActionPurgeCaches, "OfxActionPurgeCaches"),
    NAME(kOfxActionSyncPrivateData, "OfxActionSyncPrivateData"),
    NAME(kOfxActionCreateInstance, "OfxActionCreateInstance"),
    NAME(kOfxActionDestroyInstance, "OfxActionDestroyInstance"),
    NAME(kOfxActionInstanceChanged, "OfxActionInstanceChanged"),
    NAME(kOfxActionBeginInstanceChanged, "OfxActionBeginInstanceChanged"),
    NAME(kOfxActionEndInstanceChanged, "OfxActionEndInstanceChanged"),
    NAME(kOfxActionBeginInstanceEdit, "OfxActionBeginInstanceEdit"),
    NAME(kOfxActionEndInstanceEdit, "OfxActionEndInstanceEdit"),
    NAME(kOfxImageEffectActionGetRegionOfDefinition, "OfxImageEffectActionGetRegionOfDefinition"),
    NAME(kOfxImageEffectActionGetRegionsOfInterest, "OfxImageEffectActionGetRegionsOfInterest"),
    NAME(kOfxImageEffectActionGetTimeDomain, "OfxImageEffectActionGetTimeDomain"),
    NAME(kOfxImageEffectActionGetFramesNeeded, "OfxImageEffectActionGetFramesNeeded"),
    NAME(kOfxImageEffectActionGetClipPreferences, "OfxImageEffectActionGetClipPreferences"),
    NAME(kOfxImageEffectActionIsIdentity, "OfxImageEffectActionIsIdentity"),
    NAME(kOfxImageEffectActionRender, "OfxImageEffectActionRender"),
    NAME(kOfxImageEffectActionBeginSequenceRender, "OfxImageEffectActionBeginSequenceRender"),
    NAME(kOfxImageEffectActionEndSequenceRender, "OfxImageEffectActionEndSequenceRender"),
    NAME(kOfxImageEffectActionDescribeInContext, "OfxImageEffectActionDescribeInContext"),
    NAME(kOfxInteractActionDraw, "OfxInteractActionDraw"),
    NAME(kOfxInteractActionPenMotion, "OfxInteractActionPenMotion"),
    NAME(kOfxInteractActionPenDown, "OfxInteractActionPenDown"),
    NAME(kOfxInteractActionPenUp, "OfxInteractActionPenUp"),
    NAME(kOfxInteractActionKeyDown, "OfxInteractActionKeyDown"),
    NAME(kOfxInteractActionKeyUp, "OfxInteractActionKeyUp"),
    NAME(kOfxInteractActionKeyRepeat, "OfxInteractActionKeyRepeat"),
    NAME(kOfxInteractActionGainFocus, "OfxInteractActionGainFocus"),
    NAME(kOfxInteractActionLoseFocus, "OfxInteractActionLoseFocus"),
    // Suites and the API.
    NAME(kOfxPropertySuite, "OfxPropertySuite"),
    NAME(kOfxImageEffectSuite, "OfxImageEffectSuite"),
    NAME(kOfxParameterSuite, "OfxParameterSuite"),
    NAME(kOfxInteractSuite, "OfxInteractSuite"),
    NAME(kOfxMemorySuite, "OfxMemorySuite"),
    NAME(kOfxMultiThreadSuite, "OfxMultiThreadSuite"),
    NAME(kOfxMessageSuite, "OfxMessageSuite"),
    NAME(kOfxOpenGLRenderSuite, "OfxImageEffectOpenGLRenderSuite"),
    NAME(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"),
    // Object types.
    NAME(kOfxTypeImageEffectHost, "OfxTypeImageEffectHost"),
    NAME(kOfxTypeImageEffect, "OfxTypeImageEffect"),
    NAME(kOfxTypeImageEffectInstance, "OfxTypeImageEffectInstance"),
    NAME(kOfxTypeClip, "OfxTypeClip"),
    NAME(kOfxTypeImage, "OfxTypeImage"),
    NAME(kOfxTypeParameter, "OfxTypeParameter"),
    NAME(kOfxTypeParameterInstance, "OfxTypeParameterInstance"),
    // Generic properties and their values.
    NAME(kOfxPropAPIVersion, "OfxPropAPIVersion"),
    NAME(kOfxPropTime, "OfxPropTime"),
    NAME(kOfxPropIsInteractive, "OfxPropIsInteractive"),
    NAME(kOfxPluginPropFilePath, "OfxPluginPropFilePath"),
    NAME(kOfxPropInstanceData, "OfxPropInstanceData"),
    NAME(kOfxPropType, "OfxPropType"),
    NAME(kOfxPropName, "OfxPropName"),
    NAME(kOfxPropVersion, "OfxPropVersion"),
    NAME(kOfxPropVersionLabel, "OfxPropVersionLabel"),
    NAME(kOfxPropPluginDescription, "OfxPropPluginDescription"),
    NAME(kOfxPropLabel, "OfxPropLabel"),
    NAME(kOfxPropIcon, "OfxPropIcon"),
    NAME(kOfxPropShortLabel, "OfxPropShortLabel"),
    NAME(kOfxPropLongLabel, "OfxPropLongLabel"),
    NAME(kOfxPropChangeReason, "OfxPropChangeReason"),
    NAME(kOfxPropEffectInstance, "OfxPropEffectInstance"),
    NAME(kOfxPropHostOSHandle, "OfxPropHostOSHandle"),
    NAME(kOfxPropParamSetNeedsSyncing, "OfxPropParamSetNeedsSyncing"),
    NAME(kOfxChangeUserEdited, "OfxChangeUserEdited"),
    NAME(kOfxChangePluginEdited, "OfxChangePluginEdited"),
    NAME(kOfxChangeTime, "OfxChangeTime"),
    NAME(kOfxBitDepthNone, "OfxBitDepthNone"),
    NAME(kOfxBitDepthByte, "OfxBitDepthByte"),
    NAME(kOfxBitDepthShort, "OfxBitDepthShort"),
    NAME(kOfxBitDepthHalf, "OfxBitDepthHalf"),
    NAME(kOfxBitDepthFloat, "OfxBitDepthFloat"),
    // Image-effect properties and values.
    NAME(kOfxImageEffectContextGenerator, "OfxImageEffectContextGenerator"),
    NAME(kOfxImageEffectContextFilter, "OfxImageEffectContextFilter"),
    NAME(kOfxImageEffectContextTransition, "OfxImageEffectContextTransition"),
    NAME(kOfxImageEffectContextPaint, "OfxImageEffectContextPaint"),
    NAME(kOfxImageEffectContextGeneral, "OfxImageEffectContextGeneral"),
    NAME(kOfxImageEffectContextRetimer, "OfxImageEffectContextRetimer"),
    NAME(kOfxImageEffectPropSupportedContexts, "OfxImageEffectPropSupportedContexts"),
    NAME(kOfxImageEffectPropPluginHandle, "OfxImageEffectPropPluginHandle"),
    NAME(kOfxImageEffectHostPropIsBackground, "OfxImageEffectHostPropIsBackground"),
    NAME(kOfxImageEffectPluginPropSingleInstance, "OfxImageEffectPluginPropSingleInstance"),
    NAME(kOfxImageEffectPluginRenderThreadSafety, "OfxImageEffectPluginRenderThreadSafety"),
    NAME(kOfxImageEffectRenderUnsafe, "OfxImageEffectRenderUnsafe"),
    NAME(kOfxImageEffectRenderInstanceSafe, "OfxImageEffectRenderInstanceSafe"),
    NAME(kOfxImageEffectRenderFullySafe, "OfxImageEffectRenderFullySafe"),
    NAME(kOfxImageEffectPluginPropHostFrameThreading, "OfxImageEffectPluginPropHostFrameThreading"),
    NAME(kOfxImageEffectPropSupportsMultiResolution, "OfxImageEffectPropSupportsMultiResolution"),
    NAME(kOfxImageEffectPropSupportsTiles, "OfxImageEffectPropSupportsTiles"),
    NAME(kOfxImageEffectPropTemporalClipAccess, "OfxImageEffectPropTemporalClipAccess"),
    NAME(kOfxImageEffectPropSupportedPixelDepths, "OfxImageEffectPropSupportedPixelDepths"),
    NAME(kOfxImageEffectPluginPropFieldRenderTwiceAlways, "OfxImageEffectPluginPropFieldRenderTwiceAlways"),
    NAME(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths"),
    NAME(kOfxImageEffectPropSupportsMultipleClipPARs, "OfxImageEffectPropSupportsMultipleClipPARs"),
    NAME(kOfxImageEffectPropClipPreferencesSlaveParam, "OfxImageEffectPropClipPreferencesSlaveParam"),
    NAME(kOfxImageEffectPropSetableFrameRate, "OfxImageEffectPropSetableFrameRate"),
    NAME(kOfxImageEffectPropSetableFielding, "OfxImageEffectPropSetableFielding"),
    NAME(kOfxImageEffectPluginPropOverlayInteractV1, "OfxImageEffectPluginPropOverlayInteractV1"),
    NAME(kOfxImageEffectPropSupportsOverlays, "OfxImageEffectPropSupportsOverlays"),
    NAME(kOfxImageEffectPluginPropGrouping, "OfxImageEffectPluginPropGrouping"),
    NAME(kOfxImageEffectPropContext, "OfxImageEffectPropContext"),
    NAME(kOfxImageEffectPropPixelDepth, "OfxImageEffectPropPixelDepth"),
    NAME(kOfxImageEffectPropComponents, "OfxImageEffectPropComponents"),
    NAME(kOfxImageEffectPropSupportedComponents, "OfxImageEffectPropSupportedComponents"),
    NAME(kOfxImageEffectPropPreMultiplication, "OfxImageEffectPropPreMultiplication"),
    NAME(kOfxImageEffectPropFrameRate, "OfxImageEffectPropFrameRate"),
    NAME(kOfxImageEffectPropUnmappedFrameRate, "OfxImageEffectPropUnmappedFrameRate"),
    NAME(kOfxImageEffectPropFrameStep, "OfxImageEffectPropFrameStep"),
    NAME(kOfxImageEffectPropFrameRange, "OfxImageEffectPropFrameRange"),
    NAME(kOfxImageEffectPropUnmappedFrameRange, "OfxImageEffectPropUnmappedFrameRange"),
    NAME(kOfxImageEffectFrameVarying, "OfxImageEffectFrameVarying"),
    NAME(kOfxImageEffectPropProjectSize, "OfxImageEffectPropProjectSize"),
    NAME(kOfxImageEffectPropProjectOffset, "OfxImageEffectPropProjectOffset"),
    NAME(kOfxImageEffectPropProjectExtent, "OfxImageEffectPropProjectExtent"),
    NAME(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio"),
    NAME(kOfxImageEffectInstancePropEffectDuration, "OfxImageEffectInstancePropEffectDuration"),
    NAME(kOfxImageEffectInstancePropSequentialRender, "OfxImageEffectInstancePropSequentialRender"),
    NAME(kOfxImageEffectPropSequentialRenderStatus, "OfxImageEffectPropSequentialRenderStatus"),
    NAME(kOfxImageEffectPropInteractiveRenderStatus, "OfxImageEffectPropInteractiveRenderStatus"),
    NAME(kOfxImageEffectPropRenderScale, "OfxImageEffectPropRenderScale"),
    NAME(kOfxImageEffectPropRenderQualityDraft, "OfxImageEffectPropRenderQualityDraft"),
    NAME(kOfxImageEffectPropRenderWindow, "OfxImageEffectPropRenderWindow"),
    NAME(kOfxImageEffectPropFieldToRender, "OfxImageEffectPropFieldToRender"),
    NAME(kOfxImageEffectPropRegionOfDefinition, "OfxImageEffectPropRegionOfDefinition"),
    NAME(kOfxImageEffectPropRegionOfInterest, "OfxImageEffectPropRegionOfInterest"),
    NAME(kOfxImageEffectHostPropNativeOrigin, "OfxImageEffectHostPropNativeOrigin"),
    NAME(kOfxHostNativeOriginBottomLeft, "kOfxImageEffectHostPropNativeOriginBottomLeft"),
    NAME(kOfxHostNativeOriginTopLeft, "kOfxImageEffectHostPropNativeOriginTopLeft"),
    NAME(kOfxHostNativeOriginCenter, "kOfxImageEffectHostPropNativeOriginCenter"),
    NAME(kOfxImageClipPropOptional, "OfxImageClipPropOptional"),
    NAME(kOfxImageClipPropIsMask, "OfxImageClipPropIsMask"),
    NAME(kOfxImageClipPropFieldExtraction, "OfxImageClipPropFieldExtraction"),
    NAME(kOfxImageClipPropFieldOrder, "OfxImageClipPropFieldOrder"),
    NAME(kOfxImageClipPropConnected, "OfxImageClipPropConnected"),
    NAME(kOfxImageClipPropUnmappedComponents, "OfxImageClipPropUnmappedComponents"),
    NAME(kOfxImageClipPropUnmappedPixelDepth, "OfxImageClipPropUnmappedPixelDepth"),
    NAME(kOfxImageClipPropContinuousSamples, "OfxImageClipPropContinuousSamples"),
    NAME(kOfxImagePropData, "OfxImagePropData"),
    NAME(kOfxImagePropBounds, "OfxImagePropBounds"),
    NAME(kOfxImagePropRegionOfDefinition, "OfxImagePropRegionOfDefinition"),
    NAME(kOfxImagePropRowBytes, "OfxImagePropRowBytes"),
    NAME(kOfxImagePropPixelAspectRatio, "OfxImagePropPixelAspectRatio"),
    NAME(kOfxImagePropField, "OfxImagePropField"),
    NAME(kOfxImagePropUniqueIdentifier, "OfxImagePropUniqueIdentifier"),
    NAME(kOfxImageComponentNone, "OfxImageComponentNone"),
    NAME(kOfxImageComponentRGBA, "OfxImageComponentRGBA"),
    NAME(kOfxImageComponentRGB, "OfxImageComponentRGB"),
    NAME(kOfxImageComponentAlpha, "OfxImageComponentAlpha"),
    NAME(kOfxImageOpaque, "OfxImageOpaque"),
    NAME(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"),
    NAME(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"),
    NAME(kOfxImageFieldNone, "OfxFieldNone"),
    NAME(kOfxImageFieldBoth, "OfxFieldBoth"),
    NAME(kOfxImageFieldLower, "OfxFieldLower"),
    NAME(kOfxImageFieldUpper, "OfxFieldUpper"),
    NAME(kOfxImageFieldSingle, "OfxFieldSingle"),
    NAME(kOfxImageFieldDoubled, "OfxFieldDoubled"),
    NAME(kOfxImageEffectOutputClipName, "Output"),
    NAME(kOfxImageEffectSimpleSourceClipName, "Source"),
    NAME(kOfxImageEffectTransitionSourceFromClipName, "SourceFrom"),
    NAME(kOfxImageEffectTransitionSourceToClipName, "SourceTo"),
    NAME(kOfxImageEffectTransitionParamName, "Transition"),
    NAME(kOfxImageEffectRetimerParamName, "SourceTime"),
    // Parameters.
    NAME(kOfxParamTypeInteger, "OfxParamTypeInteger"),
    NAME(kOfxParamTypeDouble, "OfxParamTypeDouble"),
    NAME(kOfxParamTypeBoolean, "OfxParamTypeBoolean"),
    NAME(kOfxParamTypeChoice, "OfxParamTypeChoice"),
    NAME(kOfxParamTypeRGBA, "OfxParamTypeRGBA"),
    NAME(kOfxParamTypeRGB, "OfxParamTypeRGB"),
    NAME(kOfxParamTypeDouble2D, "OfxParamTypeDouble2D"),
    NAME(kOfxParamTypeInteger2D, "OfxParamTypeInteger2D"),
    NAME(kOfxParamTypeDouble3D, "OfxParamTypeDouble3D"),
    NAME(kOfxParamTypeInteger3D, "OfxParamTypeInteger3D"),
    NAME(kOfxParamTypeString, "OfxParamTypeString"),
    NAME(kOfxParamTypeCustom, "OfxParamTypeCustom"),
    NAME(kOfxParamTypeGroup, "OfxParamTypeGroup"),
    NAME(kOfxParamTypePage, "OfxParamTypePage"),
    NAME(kOfxParamTypePushButton, "OfxParamTypePushButton"),
    NAME(kOfxParamHostPropSupportsCustomAnimation, "OfxParamHostPropSupportsCustomAnimation"),
    NAME(kOfxParamHostPropSupportsStringAnimation, "OfxParamHostPropSupportsStringAnimation"),
    NAME(kOfxParamHostPropSupportsBooleanAnimation, "OfxParamHostPropSupportsBooleanAnimation"),
    NAME(kOfxParamHostPropSupportsChoiceAnimation, "OfxParamHostPropSupportsChoiceAnimation"),
    NAME(kOfxParamHostPropSupportsCustomInteract, "OfxParamHostPropSupportsCustomInteract"),
    NAME(kOfxParamHostPropMaxParameters, "OfxParamHostPropMaxParameters"),
    NAME(kOfxParamHostPropMaxPages, "OfxParamHostPropMaxPages"),
    NAME(kOfxParamHostPropPageRowColumnCount, "OfxParamHostPropPageRowColumnCount"),
    NAME(kOfxParamPageSkipRow, "OfxParamPageSkipRow"),
    NAME(kOfxParamPageSkipColumn, "OfxParamPageSkipColumn"),
    NAME(kOfxParamPropInteractV1, "OfxParamPropInteractV1"),
    NAME(kOfxParamPropInteractSize, "OfxParamPropInteractSize"),
    NAME(kOfxParamPropInteractSizeAspect, "OfxParamPropInteractSizeAspect"),
    NAME(kOfxParamPropInteractMinimumSize, "OfxParamPropInteractMinimumSize"),
    NAME(kOfxParamPropInteractPreferedSize, "OfxParamPropInteractPreferedSize"),
    NAME(kOfxParamPropType, "OfxParamPropType"),
    NAME(kOfxParamPropAnimates, "OfxParamPropAnimates"),
    NAME(kOfxParamPropCanUndo, "OfxParamPropCanUndo"),
    NAME(kOfxParamPropIsAnimating, "OfxParamPropIsAnimating"),
    NAME(kOfxParamPropPluginMayWrite, "OfxParamPropPluginMayWrite"),
    NAME(kOfxParamPropPersistant, "OfxParamPropPersistant"),
    NAME(kOfxParamPropEvaluateOnChange, "OfxParamPropEvaluateOnChange"),
    NAME(kOfxParamPropSecret, "OfxParamPropSecret"),
    NAME(kOfxParamPropScriptName, "OfxParamPropScriptName"),
    NAME(kOfxParamPropCacheInvalidation, "OfxParamPropCacheInvalidation"),
    NAME(kOfxParamInvalidateValueChange, "OfxParamInvalidateValueChange"),
    NAME(kOfxParamInvalidateValueChangeToEnd, "OfxParamInvalidateValueChangeToEnd"),
    NAME(kOfxParamInvalidateAll, "OfxParamInvalidateAll"),
    NAME(kOfxParamPropHint, "OfxParamPropHint"),
    NAME(kOfxParamPropDefault, "OfxParamPropDefault"),
    NAME(kOfxParamPropDoubleType, "OfxParamPropDoubleType"),
    NAME(kOfxParamDoubleTypePlain, "OfxParamDoubleTypePlain"),
    NAME(kOfxParamDoubleTypeScale, "OfxParamDoubleTypeScale"),
    NAME(kOfxParamDoubleTypeAngle, "OfxParamDoubleTypeAngle"),
    NAME(kOfxParamDoubleTypeTime, "OfxParamDoubleTypeTime"),
    NAME(kOfxParamDoubleTypeAbsoluteTime, "OfxParamDoubleTypeAbsoluteTime"),
    NAME(kOfxParamDoubleTypeX, "OfxParamDoubleTypeX"),
    NAME(kOfxParamDoubleTypeXAbsolute, "OfxParamDoubleTypeXAbsolute"),
    NAME(kOfxParamDoubleTypeY, "OfxParamDoubleTypeY"),
    NAME(kOfxParamDoubleTypeYAbsolute, "OfxParamDoubleTypeYAbsolute"),
    NAME(kOfxParamDoubleTypeXY, "OfxParamDoubleTypeXY"),
    NAME(kOfxParamDoubleTypeXYAbsolute, "OfxParamDoubleTypeXYAbsolute"),
    NAME(kOfxParamPropDefaultCoordinateSystem, "OfxParamPropDefaultCoordinateSystem"),
    NAME(kOfxParamCoordinatesCanonical, "OfxParamCoordinatesCanonical"),
    NAME(kOfxParamCoordinatesNormalised, "OfxParamCoordinatesNormalised"),
    NAME(kOfxParamPropHasHostOverlayHandle, "OfxParamPropHasHostOverlayHandle"),
    NAME(kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle"),
    NAME(kOfxParamPropShowTimeMarker, "OfxParamPropShowTimeMarker"),
    NAME(kOfxPluginPropParamPageOrder, "OfxPluginPropParamPageOrder"),
    NAME(kOfxParamPropPageChild, "OfxParamPropPageChild"),
    NAME(kOfxParamPropParent, "OfxParamPropParent"),
    NAME(kOfxParamPropGroupOpen, "OfxParamPropGroupOpen"),
    NAME(kOfxParamPropEnabled, "OfxParamPropEnabled"),
    NAME(kOfxParamPropDataPtr, "OfxParamPropDataPtr"),
    NAME(kOfxParamPropChoiceOption, "OfxParamPropChoiceOption"),
    NAME(kOfxParamPropMin, "OfxParamPropMin"),
    NAME(kOfxParamPropMax, "OfxParamPropMax"),
    NAME(kOfxParamPropDisplayMin, "OfxParamPropDisplayMin"),
    NAME(kOfxParamPropDisplayMax, "OfxParamPropDisplayMax"),
    NAME(kOfxParamPropIncrement, "OfxParamPropIncrement"),
    NAME(kOfxParamPropDigits, "OfxParamPropDigits"),
    NAME(kOfxParamPropDimensionLabel, "OfxParamPropDimensionLabel"),
    NAME(kOfxParamPropIsAutoKeying, "OfxParamPropIsAutoKeying"),
    NAME(kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1"),
    NAME(kOfxParamPropStringMode, "OfxParamPropStringMode"),
    NAME(kOfxParamPropStringFilePathExists, "OfxParamPropStringFilePathExists"),
    NAME(kOfxParamStringIsSingleLine, "OfxParamStringIsSingleLine"),
    NAME(kOfxParamStringIsMultiLine, "OfxParamStringIsMultiLine"),
    NAME(kOfxParamStringIsFilePath, "OfxParamStringIsFilePath"),
    NAME(kOfxParamStringIsDirectoryPath, "OfxParamStringIsDirectoryPath"),
    NAME(kOfxParamStringIsLabel, "OfxParamStringIsLabel"),
    NAME(kOfxParamStringIsRichTextFormat, "OfxParamStringIsRichTextFormat"),
    NAME(kOfxParamPropCustomValue, "OfxParamPropCustomValue"),
    NAME(kOfxParamPropInterpolationTime, "OfxParamPropInterpolationTime"),
    NAME(kOfxParamPropInterpolationAmount, "OfxParamPropInterpolationAmount"),
    // Interacts.
    NAME(kOfxInteractPropHasAlpha, "OfxInteractPropHasAlpha"),
    NAME(kOfxInteractPropBitDepth, "OfxInteractPropBitDepth"),
    NAME(kOfxInteractPropSlaveToParam, "OfxInteractPropSlaveToParam"),
    NAME(kOfxInteractPropPixelScale, "OfxInteractPropPixelScale"),
    NAME(kOfxInteractPropBackgroundColour, "OfxInteractPropBackgroundColour"),
    NAME(kOfxInteractPropSuggestedColour, "OfxInteractPropSuggestedColour"),
    NAME(kOfxInteractPropPenPosition, "OfxInteractPropPenPosition"),
    NAME(kOfxInteractPropPenViewportPosition, "OfxInteractPropPenViewportPosition"),
    NAME(kOfxInteractPropPenPressure, "OfxInteractPropPenPressure"),
    NAME(kOfxPropKeySym, "kOfxPropKeySym"),
    NAME(kOfxPropKeyString, "kOfxPropKeyString"),
    // Messages.
    NAME(kOfxMessageFatal, "OfxMessageFatal"),
    NAME(kOfxMessageError, "OfxMessageError"),
    NAME(kOfxMessageWarning, "OfxMessageWarning"),
    NAME(kOfxMessageMessage, "OfxMessageMessage"),
    NAME(kOfxMessageLog, "OfxMessageLog"),
    NAME(kOfxMessageQuestion, "OfxMessageQuestion"),
    // GPU rendering.
    NAME(kOfxImageEffectPropOpenGLRenderSupported, "OfxImageEffectPropOpenGLRenderSupported"),
    NAME(kOfxImageEffectPropOpenGLEnabled, "OfxImageEffectPropOpenGLEnabled"),
    NAME(kOfxImageEffectPropOpenGLTextureIndex, "OfxImageEffectPropOpenGLTextureIndex"),
    NAME(kOfxImageEffectPropOpenGLTextureTarget, "OfxImageEffectPropOpenGLTextureTarget"),
    NAME(kOfxOpenGLPropPixelDepth, "OfxOpenGLPropPixelDepth"),
    NAME(kOfxActionOpenGLContextAttached, "OfxActionOpenGLContextAttached"),
    NAME(kOfxActionOpenGLContextDetached, "kOfxActionOpenGLContextDetached"),
    NAME(kOfxImageEffectPropCudaRenderSupported, "OfxImageEffectPropCudaRenderSupported"),
    NAME(kOfxImageEffectPropCudaEnabled, "OfxImageEffectPropCudaEnabled"),
    NAME(kOfxImageEffectPropCudaStreamSupported, "OfxImageEffectPropCudaStreamSupported"),
    NAME(kOfxImageEffectPropCudaStream, "OfxImageEffectPropCudaStream"),
    NAME(kOfxImageEffectPropMetalRenderSupported, "OfxImageEffectPropMetalRenderSupported"),
    NAME(kOfxImageEffectPropMetalEnabled, "OfxImageEffectPropMetalEnabled"),
    NAME(kOfxImageEffectPropMetalCommandQueue, "OfxImageEffectPropMetalCommandQueue"),
    NAME(kOfxImageEffectPropOpenCLRenderSupported, "OfxImageEffectPropOpenCLRenderSupported"),
    NAME(kOfxImageEffectPropOpenCLSupported, "OfxImageEffectPropOpenCLSupported"),
    NAME(kOfxImageEffectPropOpenCLEnabled, "OfxImageEffectPropOpenCLEnabled"),
    NAME(kOfxImageEffectPropOpenCLCommandQueue, "OfxImageEffectPropOpenCLCommandQueue"),
    NAME(kOfxImageEffectPropOpenCLImage, "OfxImageEffectPropOpenCLImage"),
};
#undef NAME

// Fails once per wrong row, so a single run reports every mismatch instead of stopping at the
// first.
TEST(ApiNames, EveryNameHasItsStandardString)
{
    // EXPECT_STREQ compares characters, not pointers, so the header's literal and the table's
    // match even though they are stored apart; the macro spelling is streamed so a failure names
    // its row.
    for (const NameCase& c : kNames) EXPECT_STREQ(c.header_value, c.standard) << c.macro;
}

// Covers the numeric macros: status codes, the plug-in API version and the two infinity flags.
TEST(ApiNames, StatusCodesAndNumbersHaveTheirStandardValues)
{
    // Both sides are held as int, so status codes, the API version, INT_MAX and INT_MIN all
    // compare as plain ints. The GPU and GL out-of-memory codes share 1001 and the two
    // render-failure codes share 1002, so each pair must keep the same number.
    const std::pair<int, int> codes[] = {
        {kOfxStatOK, 0},
        {kOfxStatFailed, 1},
        {kOfxStatErrFatal, 2},
        {kOfxStatErrUnknown, 3},
        {kOfxStatErrMissingHostFeature, 4},
        {kOfxStatErrUnsupported, 5},
        {kOfxStatErrExists, 6},
        {kOfxStatErrFormat, 7},
        {kOfxStatErrMemory, 8},
        {kOfxStatErrBadHandle, 9},
        {kOfxStatErrBadIndex, 10},
        {kOfxStatErrValue, 11},
        {kOfxStatReplyYes, 12},
        {kOfxStatReplyNo, 13},
        {kOfxStatReplyDefault, 14},
        {kOfxStatErrImageFormat, 1000},
        {kOfxStatGPUOutOfMemory, 1001},
        {kOfxStatGLOutOfMemory, 1001},
        {kOfxStatGPURenderFailed, 1002},
        {kOfxStatGLRenderFailed, 1002},
        {kOfxImageEffectPluginApiVersion, 1},
        {kOfxFlagInfiniteMax, INT_MAX},
        {kOfxFlagInfiniteMin, INT_MIN},
    };
    // The rows carry no names, so the index identifies a failure: entry 0 is kOfxStatOK, entry 17
    // is kOfxStatGLOutOfMemory and entry 22 is kOfxFlagInfiniteMin.
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i].first, codes[i].second) << "entry " << i;
}

// Suites are tables of function pointers: each function at its place in the standard's order,
// nothing else in between.
struct Slot {
    // "Suite::function", for failure messages.
    const char* name;
    // Byte offset of the member, as offsetof reports it.
    size_t offset;
    // Zero-based position the member must hold among the suite's pointers.
    size_t index;
};
// Adjacent string literals join, so SLOT(OfxMemorySuiteV1, memoryFree, 1) labels itself
// "OfxMemorySuiteV1::memoryFree", records offsetof(OfxMemorySuiteV1, memoryFree) and expects index
// 1.
#define SLOT(suite, function, index)                            \
    Slot                                                        \
    {                                                           \
#suite "::" #function, offsetof(suite, function), index \
    }

// Code built against different headers reaches a suite's functions through member offsets in the
// struct, so a member moved, dropped or inserted would call the wrong function even though
// everything still compiles.
TEST(ApiLayout, SuiteFunctionsSitInTheStandardOrder)
{
    // Indices restart at 0 for each suite. OfxMessageSuiteV1 and OfxMessageSuiteV2 both put
    // message first, and version 2 has its two further functions after it, so a version 2 suite
    // can also be read through the version 1 layout.
    const Slot slots[] = {
        SLOT(OfxPropertySuiteV1, propSetPointer, 0),
        SLOT(OfxPropertySuiteV1, propSetString, 1),
        SLOT(OfxPropertySuiteV1, propSetDouble, 2),
        SLOT(OfxPropertySuiteV1, propSetInt, 3),
        SLOT(OfxPropertySuiteV1, propSetPointerN, 4),
        SLOT(OfxPropertySuiteV1, propSetStringN, 5),
        SLOT(OfxPropertySuiteV1, propSetDoubleN, 6),
        SLOT(OfxPropertySuiteV1, propSetIntN, 7),
        SLOT(OfxPropertySuiteV1, propGetPointer, 8),
        SLOT(OfxPropertySuiteV1, propGetString, 9),
        SLOT(OfxPropertySuiteV1, propGetDouble, 10),
        SLOT(OfxPropertySuiteV1, propGetInt, 11),
        SLOT(OfxPropertySuiteV1, propGetPointerN, 12),
        SLOT(OfxPropertySuiteV1, propGetStringN, 13),
        SLOT(OfxPropertySuiteV1, propGetDoubleN, 14),
        SLOT(OfxPropertySuiteV1, propGetIntN, 15),
        SLOT(OfxPropertySuiteV1, propReset, 16),
        SLOT(OfxPropertySuiteV1, propGetDimension, 17),

        SLOT(OfxImageEffectSuiteV1, getPropertySet, 0),
        SLOT(OfxImageEffectSuiteV1, getParamSet, 1),
        SLOT(OfxImageEffectSuiteV1, clipDefine, 2),
        SLOT(OfxImageEffectSuiteV1, clipGetHandle, 3),
        SLOT(OfxImageEffectSuiteV1, clipGetPropertySet, 4),
        SLOT(OfxImageEffectSuiteV1, clipGetImage, 5),
        SLOT(OfxImageEffectSuiteV1, clipReleaseImage, 6),
        SLOT(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, 7),
        SLOT(OfxImageEffectSuiteV1, abort, 8),
        SLOT(OfxImageEffectSuiteV1, imageMemoryAlloc, 9),
        SLOT(OfxImageEffectSuiteV1, imageMemoryFree, 10),
        SLOT(OfxImageEffectSuiteV1, imageMemoryLock, 11),
        SLOT(OfxImageEffectSuiteV1, imageMemoryUnlock, 12),

        SLOT(OfxParameterSuiteV1, paramDefine, 0),
        SLOT(OfxParameterSuiteV1, paramGetHandle, 1),
        SLOT(OfxParameterSuiteV1, paramSetGetPropertySet, 2),
        SLOT(OfxParameterSuiteV1, paramGetPropertySet, 3),
        SLOT(OfxParameterSuiteV1, paramGetValue, 4),
        SLOT(OfxParameterSuiteV1, paramGetValueAtTime, 5),
        SLOT(OfxParameterSuiteV1, paramGetDerivative, 6),
        SLOT(OfxParameterSuiteV1, paramGetIntegral, 7),
        SLOT(OfxParameterSuiteV1, paramSetValue, 8),
        SLOT(OfxParameterSuiteV1, paramSetValueAtTime, 9),
        SLOT(OfxParameterSuiteV1, paramGetNumKeys, 10),
        SLOT(OfxParameterSuiteV1, paramGetKeyTime, 11),
        SLOT(OfxParameterSuiteV1, paramGetKeyIndex, 12),
        SLOT(OfxParameterSuiteV1, paramDeleteKey, 13),
        SLOT(OfxParameterSuiteV1, paramDeleteAllKeys, 14),
        SLOT(OfxParameterSuiteV1, paramCopy, 15),
        SLOT(OfxParameterSuiteV1, paramEditBegin, 16),
        SLOT(OfxParameterSuiteV1, paramEditEnd, 17),

        SLOT(OfxInteractSuiteV1, interactSwapBuffers, 0),
        SLOT(OfxInteractSuiteV1, interactRedraw, 1),
        SLOT(OfxInteractSuiteV1, interactGetPropertySet, 2),

        SLOT(OfxMemorySuiteV1, memoryAlloc, 0),
        SLOT(OfxMemorySuiteV1, memoryFree, 1),

        SLOT(OfxMultiThreadSuiteV1, multiThread, 0),
        SLOT(OfxMultiThreadSuiteV1, multiThreadNumCPUs, 1),
        SLOT(OfxMultiThreadSuiteV1, multiThreadIndex, 2),
        SLOT(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, 3),
        SLOT(OfxMultiThreadSuiteV1, mutexCreate, 4),
        SLOT(OfxMultiThreadSuiteV1, mutexDestroy, 5),
        SLOT(OfxMultiThreadSuiteV1, mutexLock, 6),
        SLOT(OfxMultiThreadSuiteV1, mutexUnLock, 7),
        SLOT(OfxMultiThreadSuiteV1, mutexTryLock, 8),

        SLOT(OfxMessageSuiteV1, message, 0),
        SLOT(OfxMessageSuiteV2, message, 0),
        SLOT(OfxMessageSuiteV2, setPersistentMessage, 1),
        SLOT(OfxMessageSuiteV2, clearPersistentMessage, 2),

        SLOT(OfxImageEffectOpenGLRenderSuiteV1, clipLoadTexture, 0),
        SLOT(OfxImageEffectOpenGLRenderSuiteV1, clipFreeTexture, 1),
        SLOT(OfxImageEffectOpenGLRenderSuiteV1, flushResources, 2),
    };
    // Each slot is one pointer wide with nothing in between: with 8-byte pointers,
    // OfxPropertySuiteV1::propGetInt at index 11 must sit at byte 88, and
    // OfxParameterSuiteV1::paramEditEnd at index 17 at byte 136.
    for (const Slot& slot : slots) EXPECT_EQ(slot.offset, slot.index * sizeof(void*)) << slot.name;

    // Offsets alone cannot catch an extra member after the last listed one; the total size does.
    // Each count equals the suite's last index plus one: OfxPropertySuiteV1 ends at index 17, so
    // 18 pointers, which is 144 bytes with 8-byte pointers.
    const std::pair<size_t, size_t> sizes[] = {
        {sizeof(OfxPropertySuiteV1), 18},
        {sizeof(OfxImageEffectSuiteV1), 13},
        {sizeof(OfxParameterSuiteV1), 18},
        {sizeof(OfxInteractSuiteV1), 3},
        {sizeof(OfxMemorySuiteV1), 2},
        {sizeof(OfxMultiThreadSuiteV1), 9},
        {sizeof(OfxMessageSuiteV1), 1},
        {sizeof(OfxMessageSuiteV2), 3},
        {sizeof(OfxImageEffectOpenGLRenderSuiteV1), 3},
    };
    // Rows are reported by index: suite 0 is OfxPropertySuiteV1, suite 7 is OfxMessageSuiteV2 and
    // suite 8 is OfxImageEffectOpenGLRenderSuiteV1.
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(sizes[i].first, sizes[i].second * sizeof(void*)) << "suite " << i;
}
#undef SLOT

// Checks the structures exchanged when a plug-in is loaded and the plain value types passed
// through properties, member by member, so that memory written by one side reads the same on the
// other.
TEST(ApiLayout, StructuresHaveTheStandardMembersInOrder)
{
    // OfxHost: the host's property set, then fetchSuite.
    EXPECT_EQ(offsetof(OfxHost, host), 0u);
    // fetchSuite follows directly after the single pointer-sized host member.
    EXPECT_EQ(offsetof(OfxHost, fetchSuite), sizeof(void*));
    // Nothing follows fetchSuite.
    EXPECT_EQ(sizeof(OfxHost), 2 * sizeof(void*));
    // OfxPlugin: pluginApi, apiVersion, pluginIdentifier, version major and minor, setHost, mainEntry.
    EXPECT_EQ(offsetof(OfxPlugin, pluginApi), 0u);
    // apiVersion comes straight after the pluginApi pointer.
    EXPECT_EQ(offsetof(OfxPlugin, apiVersion), sizeof(void*));
    // Starting pluginIdentifier two pointers in means apiVersion, with any padding, fills exactly
    // one pointer-wide slot: with 8-byte pointers and a 4-byte int, 4 bytes of value and 4 of
    // padding.
    EXPECT_EQ(offsetof(OfxPlugin, pluginIdentifier), 2 * sizeof(void*));
    // With 8-byte pointers the major version starts at byte 24.
    EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMajor), 3 * sizeof(void*));
    // The minor version follows with no gap, at byte 28 with a 4-byte unsigned.
    EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMinor), 3 * sizeof(void*) + sizeof(unsigned));
    // With 8-byte pointers setHost starts at byte 32, so the two 4-byte versions exactly fill the
    // fourth slot.
    EXPECT_EQ(offsetof(OfxPlugin, setHost), 4 * sizeof(void*));
    // mainEntry follows setHost, at byte 40 with 8-byte pointers.
    EXPECT_EQ(offsetof(OfxPlugin, mainEntry), 5 * sizeof(void*));
    // Six slots in all, 48 bytes with 8-byte pointers, so nothing trails mainEntry.
    EXPECT_EQ(sizeof(OfxPlugin), 6 * sizeof(void*));
    // Geometry: plain runs of their members.
    EXPECT_EQ(sizeof(OfxRectI), 4 * sizeof(int));
    // Members in the order x1, y1, x2, y2, each one int further on.
    EXPECT_EQ(offsetof(OfxRectI, x1), 0u);
    EXPECT_EQ(offsetof(OfxRectI, y1), sizeof(int));
    EXPECT_EQ(offsetof(OfxRectI, x2), 2 * sizeof(int));
    EXPECT_EQ(offsetof(OfxRectI, y2), 3 * sizeof(int));
    // The same four members as OfxRectI, held as doubles.
    EXPECT_EQ(sizeof(OfxRectD), 4 * sizeof(double));
    // The last member sits three doubles in, so the order still ends with y2.
    EXPECT_EQ(offsetof(OfxRectD, y2), 3 * sizeof(double));
    // Two ints and nothing else.
    EXPECT_EQ(sizeof(OfxPointI), 2 * sizeof(int));
    EXPECT_EQ(sizeof(OfxPointD), 2 * sizeof(double));
    // y comes second, one double in.
    EXPECT_EQ(offsetof(OfxPointD, y), sizeof(double));
    EXPECT_EQ(sizeof(OfxRangeI), 2 * sizeof(int));
    // max follows min, one double in.
    EXPECT_EQ(offsetof(OfxRangeD, max), sizeof(double));
    // A time is a bare double.
    EXPECT_EQ(sizeof(OfxTime), sizeof(double));
    // Status codes are passed as int, the type the status test compares them as.
    EXPECT_EQ(sizeof(OfxStatus), sizeof(int));
    EXPECT_EQ(sizeof(OfxRGBAColourF), 4 * sizeof(float));
    // Alpha is the last of the four, three floats in.
    EXPECT_EQ(offsetof(OfxRGBAColourF, a), 3 * sizeof(float));
    // One byte per channel, four channels.
    EXPECT_EQ(sizeof(OfxRGBAColourB), 4u);
    // Two bytes per channel, four channels.
    EXPECT_EQ(sizeof(OfxRGBAColourS), 8u);
    EXPECT_EQ(sizeof(OfxRGBAColourD), 4 * sizeof(double));
    // Three floats, with no alpha.
    EXPECT_EQ(sizeof(OfxRGBColourF), 3 * sizeof(float));
}

}  // namespace
