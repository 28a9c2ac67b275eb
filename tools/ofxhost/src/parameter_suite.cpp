// The parameter suite: definitions on descriptors, values on instances, plug-in edits reported
// as instance-changed calls.
#include <cstdarg>
#include <string>
#include <thread>
#include <utility>

#include "objects.h"

namespace ofxhost {

namespace {

// Defines a parameter on a descriptor's set only; an instance's set or one with no owning effect
// is a bad handle. Checks run in order (null set, null arguments, unknown type, taken name), so a
// duplicate name never replaces the earlier parameter.
OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* props)
{
    ParamSet* set = object_from<ParamSet>(h);
    if (set == nullptr || set->owner == nullptr || set->owner->kind == EffectKind::Instance)
        return kOfxStatErrBadHandle;
    if (type == nullptr || name == nullptr) return kOfxStatErrValue;
    const ParamKind* kind = param_kind(type);
    if (kind == nullptr) return kOfxStatErrUnsupported;
    if (set->find(name) != nullptr) return kOfxStatErrExists;
    // Each Param lives behind its own unique_ptr, so its address, and the handle given out below,
    // stays put as the vector grows.
    auto param = std::make_unique<Param>();
    param->name = name;
    param->kind = kind;
    param->owner = set;
    define_param_descriptor(param->props, *kind, name);
    if (props != nullptr) *props = param->props.handle();
    set->params.push_back(std::move(param));
    return kOfxStatOK;
}

// Unlike paramDefine this accepts any set, descriptor or instance; an unknown name gives
// kOfxStatErrUnknown and leaves out untouched.
OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* out,
                         OfxPropertySetHandle* props)
{
    ParamSet* set = object_from<ParamSet>(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrValue;
    Param* param = set->find(name);
    if (param == nullptr) return kOfxStatErrUnknown;
    *out = param->handle();
    if (props != nullptr) *props = param->props.handle();
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* props)
{
    ParamSet* set = object_from<ParamSet>(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (props == nullptr) return kOfxStatErrValue;
    *props = set->props.handle();
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* props)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    if (props == nullptr) return kOfxStatErrValue;
    *props = param->props.handle();
    return kOfxStatOK;
}

// Writes the value through the pointers of a getter's argument list. The variadic suite
// functions call it and write_value through guarded(), as the suite table cannot.
OfxStatus read_value(Param& param, va_list args, double scale = 1.0)
{
    // One pointer is taken from the argument list per held element, so a 2D double reads two
    // double pointers; a null pointer stops with kOfxStatErrValue after the earlier ones were
    // already written. The lock keeps a concurrent store from changing the value mid-read.
    std::lock_guard lock(param.value_mutex);
    // Int vectors are read as int only for an Int kind; any other pairing falls to the later cases
    // and ends as kOfxStatErrUnsupported.
    if (const auto* ints = std::get_if<std::vector<int>>(&param.value);
        ints && param.kind->kind == ValueKind::Int) {
        for (int v : *ints) {
            int* out = va_arg(args, int*);
            if (out == nullptr) return kOfxStatErrValue;
            *out = v;
        }
        return kOfxStatOK;
    }
    if (const auto* doubles = std::get_if<std::vector<double>>(&param.value)) {
        for (double v : *doubles) {
            double* out = va_arg(args, double*);
            if (out == nullptr) return kOfxStatErrValue;
            *out = v * scale;
        }
        return kOfxStatOK;
    }
    if (const auto* text = std::get_if<std::string>(&param.value)) {
        char** out = va_arg(args, char**);
        if (out == nullptr) return kOfxStatErrValue;
        // This thread's copy; the one it replaces is freed, so that a plug-in still using an
        // earlier pointer reads freed memory (which the sanitizers report), not a changed text.
        std::string& held = param.texts_read[std::this_thread::get_id()];
        const std::string previous = std::exchange(held, *text);
        *out = held.data();
        return kOfxStatOK;
    }
    return kOfxStatErrUnsupported;
}

// Stores a value the plug-in set and reports it to the plug-in as its own edit.
OfxStatus store_plugin_value(Param& param, ParamValue value)
{
    {
        // The lock is dropped before the change is delivered, so a plug-in that reads this
        // parameter from its instance-changed action does not run under it.
        std::lock_guard lock(param.value_mutex);
        param.value = std::move(value);
    }
    Effect* effect = param.owner != nullptr ? param.owner->owner : nullptr;
    // Descriptors, and parameters with no owning effect, take the value silently; only instances
    // hear of it.
    if (effect == nullptr || effect->kind != EffectKind::Instance) return kOfxStatOK;
    return effect->deliver_change(param.name, kOfxChangePluginEdited);
}

// Reads a value from a setter's argument list, stores it and reports the change.
OfxStatus write_value(Param& param, va_list args)
{
    ParamValue value;
    switch (param.kind->kind) {
        case ValueKind::Int: {
            std::vector<int> v;
            // Boolean and choice parameters take this int path too; exactly dimension ints are
            // read.
            for (int i = 0; i < param.kind->dimension; ++i) v.push_back(va_arg(args, int));
            value = v;
            break;
        }
        case ValueKind::Double: {
            std::vector<double> v;
            // A float passed to the variadic setter arrives promoted to double, so double is the
            // type to read.
            for (int i = 0; i < param.kind->dimension; ++i) v.push_back(va_arg(args, double));
            value = v;
            break;
        }
        case ValueKind::String: {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) return kOfxStatErrValue;
            value = std::string(text);
            break;
        }
        case ValueKind::None:
            return kOfxStatErrUnsupported;
    }
    // Clamping is on, so an out-of-range number is pulled to its bound (12 with a maximum of 10
    // stores 10), while a non-finite number, a bad choice index or a wrong type stores nothing and
    // gives kOfxStatErrValue.
    if (!fit_value(param, value, true).empty()) return kOfxStatErrValue;
    return store_plugin_value(param, std::move(value));
}

OfxStatus paramGetValue(OfxParamHandle h, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, h);
    const OfxStatus status = guarded([&] { return read_value(*param, args); });
    va_end(args);
    return status;
}

// Values do not animate here: every time holds the current value.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    va_list args;
    // va_start is anchored on the last named argument, time, so the output pointers follow it; the
    // time itself is ignored.
    va_start(args, time);
    const OfxStatus status = guarded([&] { return read_value(*param, args); });
    va_end(args);
    return status;
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime time, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    // Only double parameters have a derivative or integral; others are turned away as a bad
    // handle.
    if (param->kind->kind != ValueKind::Double) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time);
    // A value that never changes over time has derivative 0, so every output is written as 0.
    const OfxStatus status = guarded([&] { return read_value(*param, args, 0.0); });
    va_end(args);
    return status;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime time1, OfxTime time2, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    if (param->kind->kind != ValueKind::Double) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time2);
    // The integral of a constant is value times span: a value 2 from time 1 to 4 gives 6, and a
    // reversed span gives a negative result.
    const OfxStatus status = guarded([&] { return read_value(*param, args, time2 - time1); });
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle h, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, h);
    const OfxStatus status = guarded([&] { return write_value(*param, args); });
    va_end(args);
    return status;
}

OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...)
{
    Param* param = object_from<Param>(h);
    if (param == nullptr) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time);
    // The time is ignored: the value set becomes the value at every time.
    const OfxStatus status = guarded([&] { return write_value(*param, args); });
    va_end(args);
    return status;
}

// No parameter keeps keyframes, so the key functions below report zero keys, no key at any index
// or time, and deleting all keys has nothing to do.
OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* count)
{
    if (object_from<Param>(h) == nullptr) return kOfxStatErrBadHandle;
    if (count == nullptr) return kOfxStatErrValue;
    *count = 0;
    return kOfxStatOK;
}
OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int, OfxTime*)
{
    return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatErrBadIndex;
}
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime, int, int*)
{
    return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatFailed;
}
OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime)
{
    return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatErrBadIndex;
}
OfxStatus paramDeleteAllKeys(OfxParamHandle h)
{
    return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime, const OfxRangeD*)
{
    Param* target = object_from<Param>(to);
    Param* source = object_from<Param>(from);
    if (target == nullptr || source == nullptr) return kOfxStatErrBadHandle;
    // Kinds are compared by pointer, so both parameters must share one ParamKind entry; the time
    // and range arguments are ignored and the whole current value is copied.
    if (target->kind != source->kind) return kOfxStatErrValue;
    // A self-copy returns before store_plugin_value, so no change is reported for it.
    if (target == source) return kOfxStatOK;
    return store_plugin_value(*target, source->current());
}
// Edit brackets only validate the set handle; each edit made inside them is still reported as it
// happens.
OfxStatus paramEditBegin(OfxParamSetHandle h, const char*)
{
    return object_from<ParamSet>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}
OfxStatus paramEditEnd(OfxParamSetHandle h)
{
    return object_from<ParamSet>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

}  // namespace

// Positional aggregate initialisation: the entries must follow the field order of
// OfxParameterSuiteV1. The table is built once, on the first call, and every caller shares it by
// reference.
const OfxParameterSuiteV1& parameter_suite()
{
    // The value functions are variadic and guard their bodies themselves.
    static const OfxParameterSuiteV1 suite = {
        Guard<paramDefine>::call,
        Guard<paramGetHandle>::call,
        Guard<paramSetGetPropertySet>::call,
        Guard<paramGetPropertySet>::call,
        paramGetValue,
        paramGetValueAtTime,
        paramGetDerivative,
        paramGetIntegral,
        paramSetValue,
        paramSetValueAtTime,
        Guard<paramGetNumKeys>::call,
        Guard<paramGetKeyTime>::call,
        Guard<paramGetKeyIndex>::call,
        Guard<paramDeleteKey>::call,
        Guard<paramDeleteAllKeys>::call,
        Guard<paramCopy>::call,
        Guard<paramEditBegin>::call,
        Guard<paramEditEnd>::call,
    };
    return suite;
}

}  // namespace ofxhost
