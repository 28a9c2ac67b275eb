#include "fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fakehost {

// ---------------------------------------------------------------------------------------------
// Props

void Props::set(const std::string& name, PropValue value, int index)
{
    auto& list = values[name];
    if (list.size() <= static_cast<std::size_t>(index)) list.resize(static_cast<std::size_t>(index) + 1);
    list[static_cast<std::size_t>(index)] = std::move(value);
}

const PropValue* Props::find(const std::string& name, int index) const
{
    auto found = values.find(name);
    if (found == values.end() || index < 0 || static_cast<std::size_t>(index) >= found->second.size()) {
        return nullptr;
    }
    return &found->second[static_cast<std::size_t>(index)];
}

std::string Props::str(const std::string& name, int index) const
{
    const PropValue* v = find(name, index);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
}
int Props::integer(const std::string& name, int index) const
{
    const PropValue* v = find(name, index);
    return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : -999;
}
double Props::real(const std::string& name, int index) const
{
    const PropValue* v = find(name, index);
    return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : -999.0;
}
void* Props::pointer(const std::string& name, int index) const
{
    const PropValue* v = find(name, index);
    return v && std::holds_alternative<void*>(*v) ? std::get<void*>(*v) : nullptr;
}
int Props::dimension(const std::string& name) const
{
    auto found = values.find(name);
    return found == values.end() ? 0 : static_cast<int>(found->second.size());
}
std::vector<std::string> Props::strings(const std::string& name) const
{
    std::vector<std::string> result;
    for (int i = 0; i < dimension(name); ++i) result.push_back(str(name, i));
    return result;
}

// ---------------------------------------------------------------------------------------------
// The suites

Host* Host::current = nullptr;

namespace {

void assign(void** out, void* value)
{
    *out = value;
}
void assign(char** out, const std::string& value)
{
    *out = const_cast<char*>(value.c_str());
}
void assign(double* out, double value)
{
    *out = value;
}
void assign(int* out, int value)
{
    *out = value;
}

template <class Stored, class In>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, In value)
{
    if (!h || !name) return kOfxStatErrBadHandle;
    if (index < 0) return kOfxStatErrBadIndex;
    Props::from(h)->set(name, PropValue(Stored(value)), index);
    return kOfxStatOK;
}

template <class Stored, class In>
OfxStatus setMany(OfxPropertySetHandle h, const char* name, int count, const In* values)
{
    for (int i = 0; i < count; ++i) {
        if (OfxStatus s = setOne<Stored>(h, name, i, values[i]); s != kOfxStatOK) return s;
    }
    return kOfxStatOK;
}

template <class Stored, class Out>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, Out* out)
{
    if (!h || !name || !out) return kOfxStatErrBadHandle;
    Props* props = Props::from(h);
    if (props->values.find(name) == props->values.end()) return kOfxStatErrUnknown;
    const PropValue* value = props->find(name, index);
    if (!value) return kOfxStatErrBadIndex;
    if (!std::holds_alternative<Stored>(*value)) return kOfxStatErrValue;
    assign(out, std::get<Stored>(*value));
    return kOfxStatOK;
}

template <class Stored, class Out>
OfxStatus getMany(OfxPropertySetHandle h, const char* name, int count, Out* out)
{
    for (int i = 0; i < count; ++i) {
        if (OfxStatus s = getOne<Stored>(h, name, i, &out[i]); s != kOfxStatOK) return s;
    }
    return kOfxStatOK;
}

OfxStatus propReset(OfxPropertySetHandle h, const char* name)
{
    if (!h || !name) return kOfxStatErrBadHandle;
    Props::from(h)->values.erase(name);
    return kOfxStatOK;
}

OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count)
{
    if (!h || !name || !count) return kOfxStatErrBadHandle;
    *count = Props::from(h)->dimension(name);
    return kOfxStatOK;
}

const OfxPropertySuiteV1 kPropertySuite{
    &setOne<void*, void*>,
    &setOne<std::string, const char*>,
    &setOne<double, double>,
    &setOne<int, int>,
    &setMany<void*, void*>,
    &setMany<std::string, const char*>,
    &setMany<double, double>,
    &setMany<int, int>,
    &getOne<void*, void*>,
    &getOne<std::string, char*>,
    &getOne<double, double>,
    &getOne<int, int>,
    &getMany<void*, void*>,
    &getMany<std::string, char*>,
    &getMany<double, double>,
    &getMany<int, int>,
    &propReset,
    &propGetDimension,
};

}  // namespace

struct Suites {
    static Host& host() { return *Host::current; }

    // Image effect suite.
    static OfxStatus getPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* props)
    {
        if (!effect) return kOfxStatErrBadHandle;
        *props = reinterpret_cast<OfxPropertySetHandle>(effect);
        return kOfxStatOK;
    }
    static OfxStatus getParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* paramSet)
    {
        if (!effect) return kOfxStatErrBadHandle;
        *paramSet = reinterpret_cast<OfxParamSetHandle>(&host());
        return kOfxStatOK;
    }
    static OfxStatus clipDefine(OfxImageEffectHandle, const char* name, OfxPropertySetHandle* props)
    {
        auto& clip = host().clips_[name];
        if (!clip) clip = std::make_unique<Clip>();
        clip->props.set(kOfxPropName, std::string(name));
        *props = clip->props.handle();
        return kOfxStatOK;
    }
    static OfxStatus clipGetHandle(OfxImageEffectHandle, const char* name, OfxImageClipHandle* clip,
                                   OfxPropertySetHandle* props)
    {
        auto found = host().clips_.find(name);
        if (found == host().clips_.end()) return kOfxStatErrUnknown;
        *clip = reinterpret_cast<OfxImageClipHandle>(found->second.get());
        if (props) *props = found->second->props.handle();
        return kOfxStatOK;
    }
    static OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props)
    {
        *props = reinterpret_cast<Clip*>(clip)->props.handle();
        return kOfxStatOK;
    }
    static OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime, const OfxRectD*,
                                  OfxPropertySetHandle* image)
    {
        Clip* c = reinterpret_cast<Clip*>(clip);
        if (!c->image) return kOfxStatFailed;
        *image = c->image->handle();
        return kOfxStatOK;
    }
    static OfxStatus clipReleaseImage(OfxPropertySetHandle)
    {
        ++host().imagesReleased;
        return kOfxStatOK;
    }
    static OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle, OfxTime, OfxRectD*)
    {
        return kOfxStatErrUnsupported;
    }
    static int abort(OfxImageEffectHandle) { return 0; }
    static OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*)
    {
        return kOfxStatErrUnsupported;
    }
    static OfxStatus imageMemory(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }
    static OfxStatus imageMemoryLock(OfxImageMemoryHandle, void**) { return kOfxStatErrUnsupported; }

    // Parameter suite.
    static OfxStatus paramDefine(OfxParamSetHandle, const char* type, const char* name,
                                 OfxPropertySetHandle* props)
    {
        auto& param = host().params_[name];
        if (param) return kOfxStatErrExists;
        param = std::make_unique<Param>();
        param->type = type;
        param->props.set(kOfxParamPropType, std::string(type));
        param->props.set(kOfxPropName, std::string(name));
        param->props.set(kOfxParamPropSecret, 0);
        param->props.set(kOfxParamPropEnabled, 1);
        host().paramOrder_.push_back(name);
        if (props) *props = param->props.handle();
        return kOfxStatOK;
    }
    static OfxStatus paramGetHandle(OfxParamSetHandle, const char* name, OfxParamHandle* handle,
                                    OfxPropertySetHandle* props)
    {
        Param* param = host().param(name);
        if (!param) return kOfxStatErrUnknown;
        *handle = reinterpret_cast<OfxParamHandle>(param);
        if (props) *props = param->props.handle();
        return kOfxStatOK;
    }
    static OfxStatus paramSetGetPropertySet(OfxParamSetHandle, OfxPropertySetHandle* props)
    {
        *props = host().effectProps_.handle();
        return kOfxStatOK;
    }
    static OfxStatus paramGetPropertySet(OfxParamHandle handle, OfxPropertySetHandle* props)
    {
        *props = reinterpret_cast<Param*>(handle)->props.handle();
        return kOfxStatOK;
    }

    // A parameter's value is its default until something sets it.
    static const PropValue& current(Param& param)
    {
        if (param.value.index() == 0 && std::get<void*>(param.value) == nullptr) {
            if (const PropValue* d = param.props.find(kOfxParamPropDefault)) return *d;
        }
        return param.value;
    }

    static OfxStatus readValue(Param& param, va_list args)
    {
        const PropValue& value = current(param);
        if (param.type == kOfxParamTypeDouble) {
            *va_arg(args, double*) = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
        } else if (param.type == kOfxParamTypeString) {
            static thread_local std::string text;
            text = std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
            *va_arg(args, char**) = text.data();
        } else {
            *va_arg(args, int*) = std::holds_alternative<int>(value) ? std::get<int>(value) : 0;
        }
        return kOfxStatOK;
    }

    static OfxStatus writeValue(Param& param, const std::string& name, va_list args)
    {
        if (param.type == kOfxParamTypeDouble)
            param.value = va_arg(args, double);
        else if (param.type == kOfxParamTypeString)
            param.value = std::string(va_arg(args, const char*));
        else
            param.value = va_arg(args, int);
        return host().deliverChange(name, kOfxChangePluginEdited);
    }

    static OfxStatus paramGetValue(OfxParamHandle handle, ...)
    {
        va_list args;
        va_start(args, handle);
        OfxStatus s = readValue(*reinterpret_cast<Param*>(handle), args);
        va_end(args);
        return s;
    }
    static OfxStatus paramGetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
    {
        va_list args;
        va_start(args, time);
        OfxStatus s = readValue(*reinterpret_cast<Param*>(handle), args);
        va_end(args);
        return s;
    }
    static OfxStatus paramSetValue(OfxParamHandle handle, ...)
    {
        Param& param = *reinterpret_cast<Param*>(handle);
        va_list args;
        va_start(args, handle);
        OfxStatus s = writeValue(param, param.props.str(kOfxPropName), args);
        va_end(args);
        return s;
    }
    static OfxStatus paramSetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
    {
        Param& param = *reinterpret_cast<Param*>(handle);
        va_list args;
        va_start(args, time);
        OfxStatus s = writeValue(param, param.props.str(kOfxPropName), args);
        va_end(args);
        return s;
    }
    static OfxStatus unsupportedAtTime(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
    static OfxStatus unsupportedIntegral(OfxParamHandle, OfxTime, OfxTime, ...)
    {
        return kOfxStatErrUnsupported;
    }
    static OfxStatus numKeys(OfxParamHandle, unsigned int* keys)
    {
        *keys = 0;
        return kOfxStatOK;
    }
    static OfxStatus keyTime(OfxParamHandle, unsigned int, OfxTime*) { return kOfxStatErrBadIndex; }
    static OfxStatus keyIndex(OfxParamHandle, OfxTime, int, int*) { return kOfxStatFailed; }
    static OfxStatus deleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrBadIndex; }
    static OfxStatus deleteAllKeys(OfxParamHandle) { return kOfxStatOK; }
    static OfxStatus copy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*)
    {
        return kOfxStatErrUnsupported;
    }
    static OfxStatus editBegin(OfxParamSetHandle, const char*) { return kOfxStatOK; }
    static OfxStatus editEnd(OfxParamSetHandle) { return kOfxStatOK; }

    // Interact suite.
    static OfxStatus swapBuffers(OfxInteractHandle) { return kOfxStatOK; }
    static OfxStatus redraw(OfxInteractHandle)
    {
        ++host().redraws;
        return kOfxStatOK;
    }
    static OfxStatus interactProps(OfxInteractHandle handle, OfxPropertySetHandle* props)
    {
        if (!handle) return kOfxStatErrBadHandle;
        *props = reinterpret_cast<OfxPropertySetHandle>(handle);
        return kOfxStatOK;
    }

    // Message suite.
    static OfxStatus message(void*, const char* type, const char* id, const char* format, ...)
    {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        host().messages.push_back(std::string(type) + "|" + (id ? id : "") + "|" + text);
        return kOfxStatOK;
    }
};

namespace {

const OfxImageEffectSuiteV1 kEffectSuite{
    &Suites::getPropertySet,
    &Suites::getParamSet,
    &Suites::clipDefine,
    &Suites::clipGetHandle,
    &Suites::clipGetPropertySet,
    &Suites::clipGetImage,
    &Suites::clipReleaseImage,
    &Suites::clipGetRegionOfDefinition,
    &Suites::abort,
    &Suites::imageMemoryAlloc,
    &Suites::imageMemory,
    &Suites::imageMemoryLock,
    &Suites::imageMemory,
};

const OfxParameterSuiteV1 kParamSuite{
    &Suites::paramDefine,
    &Suites::paramGetHandle,
    &Suites::paramSetGetPropertySet,
    &Suites::paramGetPropertySet,
    &Suites::paramGetValue,
    &Suites::paramGetValueAtTime,
    &Suites::unsupportedAtTime,
    &Suites::unsupportedIntegral,
    &Suites::paramSetValue,
    &Suites::paramSetValueAtTime,
    &Suites::numKeys,
    &Suites::keyTime,
    &Suites::keyIndex,
    &Suites::deleteKey,
    &Suites::deleteAllKeys,
    &Suites::copy,
    &Suites::editBegin,
    &Suites::editEnd,
};

const OfxInteractSuiteV1 kInteractSuite{&Suites::swapBuffers, &Suites::redraw, &Suites::interactProps};

const OfxMessageSuiteV1 kMessageSuite{&Suites::message};

const void* fetchSuite(OfxPropertySetHandle, const char* name, int version)
{
    if (version != 1) return nullptr;
    const std::string suite = name;
    if (suite == kOfxPropertySuite) return &kPropertySuite;
    if (suite == kOfxImageEffectSuite) return &kEffectSuite;
    if (suite == kOfxParameterSuite) return &kParamSuite;
    if (suite == kOfxInteractSuite) return &kInteractSuite;
    if (suite == kOfxMessageSuite) return &kMessageSuite;
    return nullptr;  // no memory or multi-thread suite: the library must cope without them
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Host

Host::Host()
{
    current = this;
    host_.host = hostProps_.handle();
    host_.fetchSuite = &fetchSuite;
    hostProps_.set(kOfxPropName, std::string("fakehost"));
    hostProps_.set(kOfxPropLabel, std::string("Fake Host"));
    hostProps_.set(kOfxPropVersion, 1, 0);
    hostProps_.set(kOfxPropVersion, 2, 1);
    hostProps_.set(kOfxPropVersion, 3, 2);
    hostProps_.set(kOfxImageEffectPropSupportsOverlays, 1);
    hostProps_.set(kOfxImageEffectPropOpenCLRenderSupported, std::string("true"));
    effectProps_.set(kOfxImageEffectPropContext, std::string(kOfxImageEffectContextFilter));
    interactProps_.set(kOfxPropEffectInstance, static_cast<void*>(effect()));
}

Host::~Host()
{
    current = nullptr;
}

Param* Host::param(const std::string& name)
{
    auto found = params_.find(name);
    return found == params_.end() ? nullptr : found->second.get();
}

Clip* Host::clip(const std::string& name)
{
    auto found = clips_.find(name);
    return found == clips_.end() ? nullptr : found->second.get();
}

OfxStatus Host::run(const char* action, const void* handle, Props* in, Props* out)
{
    return entry_(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
}

OfxStatus Host::deliverChange(const std::string& name, const char* reason)
{
    if (depth_ >= maxDepth) return kOfxStatFailed;
    ++depth_;
    changes.push_back({name, reason});
    Props in;
    in.set(kOfxPropType, std::string(kOfxTypeParameter));
    in.set(kOfxPropName, name);
    in.set(kOfxPropChangeReason, std::string(reason));
    in.set(kOfxPropTime, 0.0);
    in.set(kOfxImageEffectPropRenderScale, 1.0, 0);
    in.set(kOfxImageEffectPropRenderScale, 1.0, 1);
    OfxStatus status = run(kOfxActionInstanceChanged, effect(), &in);
    --depth_;
    return status == kOfxStatReplyDefault ? kOfxStatOK : status;
}

OfxStatus Host::userEdit(const std::string& name, PropValue value)
{
    Param* p = param(name);
    if (!p) return kOfxStatErrUnknown;
    p->value = std::move(value);
    return deliverChange(name, kOfxChangeUserEdited);
}

TestImage::TestImage(int x1, int y1, int x2, int y2, const char* depth, const char* components)
    : pixels(static_cast<std::size_t>(x2 - x1) * static_cast<std::size_t>(y2 - y1) * 4, 0.0f)
{
    props.set(kOfxImagePropData, static_cast<void*>(pixels.data()));
    props.set(kOfxImagePropBounds, x1, 0);
    props.set(kOfxImagePropBounds, y1, 1);
    props.set(kOfxImagePropBounds, x2, 2);
    props.set(kOfxImagePropBounds, y2, 3);
    props.set(kOfxImagePropRowBytes, (x2 - x1) * 16);
    props.set(kOfxImageEffectPropPixelDepth, std::string(depth));
    props.set(kOfxImageEffectPropComponents, std::string(components));
    props.set(kOfxImagePropField, std::string(kOfxImageFieldNone));
}

}  // namespace fakehost
