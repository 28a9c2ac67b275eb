// The standard name of an OpenFX status code, shared by the plug-in support library and the
// host so both report statuses in the same words.
#pragma once

#include <ofxCore.h>
#include <ofxGPURender.h>

namespace ofx_common {

// The name of `status`, or nullptr for a code the standard does not define.
inline const char* status_name(OfxStatus status) noexcept
{
    switch (status) {
        case kOfxStatOK:
            return "kOfxStatOK";
        case kOfxStatFailed:
            return "kOfxStatFailed";
        case kOfxStatErrFatal:
            return "kOfxStatErrFatal";
        case kOfxStatErrUnknown:
            return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature:
            return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported:
            return "kOfxStatErrUnsupported";
        case kOfxStatErrExists:
            return "kOfxStatErrExists";
        case kOfxStatErrFormat:
            return "kOfxStatErrFormat";
        case kOfxStatErrMemory:
            return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle:
            return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex:
            return "kOfxStatErrBadIndex";
        case kOfxStatErrValue:
            return "kOfxStatErrValue";
        case kOfxStatReplyYes:
            return "kOfxStatReplyYes";
        case kOfxStatReplyNo:
            return "kOfxStatReplyNo";
        case kOfxStatReplyDefault:
            return "kOfxStatReplyDefault";
        case kOfxStatErrImageFormat:
            return "kOfxStatErrImageFormat";
        case kOfxStatGPUOutOfMemory:
            return "kOfxStatGPUOutOfMemory";
        case kOfxStatGPURenderFailed:
            return "kOfxStatGPURenderFailed";
        default:
            return nullptr;
    }
}

}  // namespace ofx_common
