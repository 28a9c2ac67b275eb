// The property suite over the host's property sets.
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "objects.h"

namespace ofxhost {

namespace {

// Refuses a write that would give a property more values than the host holds, as any bad index,
// and says so on standard error: the status alone does not name the limit.
OfxStatus refuse_past_limit(const PropertySet& set, const char* name, long long values)
{
    // The set's own name is added to the message when it has a string kOfxPropName.
    std::string owner;
    if (set.has(kOfxPropName) && set.type(kOfxPropName) == PropType::String)
        owner = " of \"" + set.get_string(kOfxPropName) + "\"";
    std::cerr << "ofxhost: property " << (name != nullptr ? name : "(null)") << owner << " cannot take "
              << values << " values: the host holds at most " << PropertySet::kMaxDimension
              << " values per property\n";
    return kOfxStatErrBadIndex;
}

// The limit is checked here only so that it can be reported; a negative index goes on to
// set_value, which refuses it. Adding 1LL keeps index + 1 from overflowing int when the index is
// INT_MAX.
template <typename T>
OfxStatus prop_set(OfxPropertySetHandle h, const char* name, int index, T value)
{
    PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (index >= PropertySet::kMaxDimension) return refuse_past_limit(*set, name, index + 1LL);
    return set->set_value(name, index, PropValue(std::move(value)));
}

// The checks run in order: a count over the limit is reported, a count of 0 or less is a bad index
// and a null array is a bad value. A null string anywhere refuses the whole write before anything
// is stored, so nothing is half-written.
template <typename T, typename In>
OfxStatus prop_set_n(OfxPropertySetHandle h, const char* name, int count, const In* values)
{
    PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (count > PropertySet::kMaxDimension) return refuse_past_limit(*set, name, count);
    if (count <= 0) return kOfxStatErrBadIndex;
    if (values == nullptr) return kOfxStatErrValue;
    std::vector<PropValue> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (values[i] == nullptr) return kOfxStatErrValue;
        }
        list.emplace_back(T(values[i]));
    }
    return set->set_values(name, std::move(list));
}

OfxStatus setPointer(OfxPropertySetHandle h, const char* p, int i, void* v)
{
    return prop_set(h, p, i, v);
}
// std::string cannot be built from a null pointer, so a null value is refused first.
OfxStatus setString(OfxPropertySetHandle h, const char* p, int i, const char* v)
{
    if (v == nullptr) return kOfxStatErrValue;
    return prop_set(h, p, i, std::string(v));
}
OfxStatus setDouble(OfxPropertySetHandle h, const char* p, int i, double v)
{
    return prop_set(h, p, i, v);
}
OfxStatus setInt(OfxPropertySetHandle h, const char* p, int i, int v)
{
    return prop_set(h, p, i, v);
}
OfxStatus setPointerN(OfxPropertySetHandle h, const char* p, int n, void* const* v)
{
    return prop_set_n<void*>(h, p, n, v);
}
OfxStatus setStringN(OfxPropertySetHandle h, const char* p, int n, const char* const* v)
{
    return prop_set_n<std::string>(h, p, n, v);
}
OfxStatus setDoubleN(OfxPropertySetHandle h, const char* p, int n, const double* v)
{
    return prop_set_n<double>(h, p, n, v);
}
OfxStatus setIntN(OfxPropertySetHandle h, const char* p, int n, const int* v)
{
    return prop_set_n<int>(h, p, n, v);
}

// get_value has already matched the stored type to type, so std::get<T> matches. On failure out is
// left untouched.
template <typename T>
OfxStatus prop_get(OfxPropertySetHandle h, const char* name, int index, PropType type, T* out)
{
    const PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (out == nullptr) return kOfxStatErrValue;
    PropValue value;
    const OfxStatus status = set->get_value(name, index, type, value);
    if (status == kOfxStatOK) *out = std::get<T>(value);
    return status;
}

// out must have room for count values; nothing is written unless every check passes.
template <typename T>
OfxStatus prop_get_n(OfxPropertySetHandle h, const char* name, int count, PropType type, T* out)
{
    const PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (out == nullptr) return kOfxStatErrValue;
    std::vector<PropValue> values;
    const OfxStatus status = set->get_values(name, count, type, values);
    if (status == kOfxStatOK)
        for (size_t i = 0; i < values.size(); ++i) out[i] = std::get<T>(values[i]);
    return status;
}

OfxStatus getPointer(OfxPropertySetHandle h, const char* p, int i, void** v)
{
    return prop_get(h, p, i, PropType::Pointer, v);
}
// The plug-in gets a pointer into the stored string; the const_cast only meets the suite's char**
// signature. Because set_value keeps an equal value in place, rewriting the same string does not
// move it.
OfxStatus getString(OfxPropertySetHandle h, const char* p, int i, char** v)
{
    const PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (v == nullptr) return kOfxStatErrValue;
    PropValue unused;
    const char* text = nullptr;
    const OfxStatus status = set->get_value(p, i, PropType::String, unused, &text);
    if (status == kOfxStatOK) *v = const_cast<char*>(text);
    return status;
}
OfxStatus getDouble(OfxPropertySetHandle h, const char* p, int i, double* v)
{
    return prop_get(h, p, i, PropType::Double, v);
}
OfxStatus getInt(OfxPropertySetHandle h, const char* p, int i, int* v)
{
    return prop_get(h, p, i, PropType::Int, v);
}
OfxStatus getPointerN(OfxPropertySetHandle h, const char* p, int n, void** v)
{
    return prop_get_n(h, p, n, PropType::Pointer, v);
}
// Each v[i] points into a stored string, with the same lifetime as getString's pointer.
OfxStatus getStringN(OfxPropertySetHandle h, const char* p, int n, char** v)
{
    const PropertySet* set = PropertySet::from(h);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (v == nullptr) return kOfxStatErrValue;
    std::vector<PropValue> unused;
    std::vector<const char*> texts;
    const OfxStatus status = set->get_values(p, n, PropType::String, unused, &texts);
    if (status == kOfxStatOK)
        for (size_t i = 0; i < texts.size(); ++i) v[i] = const_cast<char*>(texts[i]);
    return status;
}
OfxStatus getDoubleN(OfxPropertySetHandle h, const char* p, int n, double* v)
{
    return prop_get_n(h, p, n, PropType::Double, v);
}
OfxStatus getIntN(OfxPropertySetHandle h, const char* p, int n, int* v)
{
    return prop_get_n(h, p, n, PropType::Int, v);
}
OfxStatus propReset(OfxPropertySetHandle h, const char* p)
{
    PropertySet* set = PropertySet::from(h);
    return set == nullptr ? kOfxStatErrBadHandle : set->reset(p);
}
// count receives the number of values held.
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* p, int* count)
{
    const PropertySet* set = PropertySet::from(h);
    return set == nullptr ? kOfxStatErrBadHandle : set->get_dimension(p, count);
}

}  // namespace

// Built once as a function-local static; the entries must follow the member order of
// OfxPropertySuiteV1, and each function goes through Guard<...>::call.
const OfxPropertySuiteV1& property_suite()
{
    static const OfxPropertySuiteV1 suite = {
        Guard<setPointer>::call,  Guard<setString>::call,   Guard<setDouble>::call,
        Guard<setInt>::call,      Guard<setPointerN>::call, Guard<setStringN>::call,
        Guard<setDoubleN>::call,  Guard<setIntN>::call,     Guard<getPointer>::call,
        Guard<getString>::call,   Guard<getDouble>::call,   Guard<getInt>::call,
        Guard<getPointerN>::call, Guard<getStringN>::call,  Guard<getDoubleN>::call,
        Guard<getIntN>::call,     Guard<propReset>::call,   Guard<propGetDimension>::call,
    };
    return suite;
}

}  // namespace ofxhost
