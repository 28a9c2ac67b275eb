/*
 * Wraps the host parameter suite and parameter property sets in typed C++ objects. At describe
 * time, a ParamSetDescriptor defines each named parameter once through paramDefine and keeps the
 * resulting descriptor, whose setters write default, range, label and flag properties directly. At
 * run time, ParamSet fetches named parameters through paramGetHandle and checks the host's type
 * string against the requested class. It caches one Param object per name under a mutex. Value
 * reads and writes go through the variadic suite calls, with CValue converting booleans and
 * strings to the C forms those calls pass.
 */
#include <ofxsParam.h>

#include <type_traits>
#include <utility>

#include "ofxsPrivate.h"

namespace OFX {

namespace {

const OfxParameterSuiteV1& paramSuite()
{
    return Private::requiredSuite(Private::gParamSuite, "parameter");
}

// How a value travels through the variadic parameter-suite calls: booleans as int, texts as
// char pointers owned by the host.
template <class Value>
struct CValue {
    using type = Value;
    // Numeric types pass through unchanged in both directions.
    static Value fromC(type value) { return value; }
    static type toC(const Value& value) { return value; }
};
template <>
struct CValue<bool> {
    using type = int;
    // Booleans travel as int: any nonzero int reads as true, and true is always written as 1.
    static bool fromC(int value) { return value != 0; }
    static int toC(bool value) { return value ? 1 : 0; }
};
template <>
struct CValue<std::string> {
    using type = char*;
    // A null host pointer becomes an empty string; otherwise the text is copied into the
    // std::string, so the result outlives the host buffer.
    static std::string fromC(const char* value) { return value ? value : ""; }
    // The pointer stays valid only while value lives unchanged, which covers the suite call it is
    // passed to.
    static const char* toC(const std::string& value) { return value.c_str(); }
};

// Typed access to the value-like properties (default, range) of one parameter.
template <class Value>
Value readValueProperty(const PropertySet& props, const char* property, int index)
{
    // Dispatch happens at compile time. bool reads an int and treats nonzero as true, and every
    // other type falls through to propGetInt, so Value must be constructible from int.
    if constexpr (std::is_same_v<Value, double>) {
        return props.propGetDouble(property, index);
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return props.propGetString(property, index);
    } else if constexpr (std::is_same_v<Value, bool>) {
        return props.propGetInt(property, index) != 0;
    } else {
        return props.propGetInt(property, index);
    }
}

template <class Value>
void writeValueProperty(PropertySet& props, const char* property, const Value& value, int index)
{
    // bool and other integral values are written through propSetInt after a cast to int, so true
    // is stored as 1.
    if constexpr (std::is_same_v<Value, double>) {
        props.propSetDouble(property, value, index);
    } else if constexpr (std::is_same_v<Value, std::string>) {
        props.propSetString(property, value, index);
    } else {
        props.propSetInt(property, static_cast<int>(value), index);
    }
}

template <class Value>
void writeRange(PropertySet& props, const char* minProperty, const char* maxProperty, Value min, Value max)
{
    // Min and max are separate properties, each written at index 0.
    writeValueProperty(props, minProperty, min, 0);
    writeValueProperty(props, maxProperty, max, 0);
}

void checkParamStatus(OfxStatus status, const std::string& paramName)
{
    // The name is prefixed with "parameter " to label the status passed on to
    // throwSuiteStatusException.
    throwSuiteStatusException(status, ("parameter " + paramName).c_str());
}

const char* mapDoubleTypeToString(DoubleTypeEnum type)
{
    // eDoubleTypePlain and any value outside the listed enumerators map to
    // kOfxParamDoubleTypePlain.
    switch (type) {
        case eDoubleTypeAngle:
            return kOfxParamDoubleTypeAngle;
        case eDoubleTypeScale:
            return kOfxParamDoubleTypeScale;
        case eDoubleTypeTime:
            return kOfxParamDoubleTypeTime;
        case eDoubleTypeAbsoluteTime:
            return kOfxParamDoubleTypeAbsoluteTime;
        case eDoubleTypeX:
            return kOfxParamDoubleTypeX;
        case eDoubleTypeXAbsolute:
            return kOfxParamDoubleTypeXAbsolute;
        case eDoubleTypeY:
            return kOfxParamDoubleTypeY;
        case eDoubleTypeYAbsolute:
            return kOfxParamDoubleTypeYAbsolute;
        case eDoubleTypeXY:
            return kOfxParamDoubleTypeXY;
        case eDoubleTypeXYAbsolute:
            return kOfxParamDoubleTypeXYAbsolute;
        case eDoubleTypePlain:
            break;
    }
    return kOfxParamDoubleTypePlain;
}

const char* mapStringTypeToString(StringTypeEnum type)
{
    // eStringTypeSingleLine and any unlisted value fall through to kOfxParamStringIsSingleLine.
    switch (type) {
        case eStringTypeMultiLine:
            return kOfxParamStringIsMultiLine;
        case eStringTypeFilePath:
            return kOfxParamStringIsFilePath;
        case eStringTypeDirectoryPath:
            return kOfxParamStringIsDirectoryPath;
        case eStringTypeLabel:
            return kOfxParamStringIsLabel;
        case eStringTypeRichTextFormat:
            return kOfxParamStringIsRichTextFormat;
        case eStringTypeSingleLine:
            break;
    }
    return kOfxParamStringIsSingleLine;
}

}  // namespace

const char* mapParamTypeEnumToString(ParamTypeEnum type)
{
    // eDummyParam and any unlisted value map to an empty string, so callers comparing type strings
    // get no match for them.
    switch (type) {
        case eStringParam:
            return kOfxParamTypeString;
        case eIntParam:
            return kOfxParamTypeInteger;
        case eDoubleParam:
            return kOfxParamTypeDouble;
        case eBooleanParam:
            return kOfxParamTypeBoolean;
        case eChoiceParam:
            return kOfxParamTypeChoice;
        case eGroupParam:
            return kOfxParamTypeGroup;
        case ePageParam:
            return kOfxParamTypePage;
        case ePushButtonParam:
            return kOfxParamTypePushButton;
        case eDummyParam:
            break;
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Descriptors

ParamDescriptor::ParamDescriptor(std::string name, ParamTypeEnum type, OfxPropertySetHandle props)
    : props_(props), name_(std::move(name)), type_(type)
{}

// Each descriptor setter writes one property straight into the host's property set; nothing is
// kept on the C++ side.
void ParamDescriptor::setLabel(const std::string& label)
{
    props_.propSetString(kOfxPropLabel, label);
}

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel)
{
    // The three label variants are written together by Private::writeLabels.
    Private::writeLabels(props_, label, shortLabel, longLabel);
}

void ParamDescriptor::setHint(const std::string& hint)
{
    props_.propSetString(kOfxParamPropHint, hint);
}
void ParamDescriptor::setScriptName(const std::string& scriptName)
{
    props_.propSetString(kOfxParamPropScriptName, scriptName);
}
void ParamDescriptor::setIsSecret(bool secret)
{
    // The bool converts to int for propSetInt, so the property holds 0 or 1; the other flag
    // setters below work the same way.
    props_.propSetInt(kOfxParamPropSecret, secret);
}
void ParamDescriptor::setEnabled(bool enabled)
{
    props_.propSetInt(kOfxParamPropEnabled, enabled);
}
void ParamDescriptor::setParent(const GroupParamDescriptor& group)
{
    // The parent is recorded by the group's name, so the link holds only while that name stays the
    // same.
    props_.propSetString(kOfxParamPropParent, group.getName());
}
void ParamDescriptor::setIsPersistant(bool persistant)
{
    props_.propSetInt(kOfxParamPropPersistant, persistant);
}
void ParamDescriptor::setEvaluateOnChange(bool evaluate)
{
    props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate);
}
void ParamDescriptor::setCanUndo(bool canUndo)
{
    props_.propSetInt(kOfxParamPropCanUndo, canUndo);
}

void ValueParamDescriptor::setAnimates(bool animates)
{
    props_.propSetInt(kOfxParamPropAnimates, animates);
}

DoubleParamDescriptor::DoubleParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eDoubleParam, props)
{}
void DoubleParamDescriptor::setDefault(double value)
{
    // writeValueProperty picks propSetDouble for a double value.
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}
void DoubleParamDescriptor::setRange(double min, double max)
{
    // Sets the hard limits; setDisplayRange below writes the separate display properties instead.
    writeRange(props_, kOfxParamPropMin, kOfxParamPropMax, min, max);
}
void DoubleParamDescriptor::setDisplayRange(double min, double max)
{
    writeRange(props_, kOfxParamPropDisplayMin, kOfxParamPropDisplayMax, min, max);
}
void DoubleParamDescriptor::setIncrement(double increment)
{
    props_.propSetDouble(kOfxParamPropIncrement, increment);
}
void DoubleParamDescriptor::setDigits(int digits)
{
    props_.propSetInt(kOfxParamPropDigits, digits);
}
void DoubleParamDescriptor::setDoubleType(DoubleTypeEnum type)
{
    // The enum is stored as the host type string chosen by mapDoubleTypeToString, so unlisted
    // values are stored as plain.
    props_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeToString(type));
}

IntParamDescriptor::IntParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eIntParam, props)
{}
void IntParamDescriptor::setDefault(int value)
{
    // int defaults reach propSetInt through writeValueProperty's integral branch.
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}
void IntParamDescriptor::setRange(int min, int max)
{
    writeRange(props_, kOfxParamPropMin, kOfxParamPropMax, min, max);
}
void IntParamDescriptor::setDisplayRange(int min, int max)
{
    writeRange(props_, kOfxParamPropDisplayMin, kOfxParamPropDisplayMax, min, max);
}

BooleanParamDescriptor::BooleanParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eBooleanParam, props)
{}
void BooleanParamDescriptor::setDefault(bool value)
{
    // Stored as int 0 or 1 by writeValueProperty's integral branch.
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}

ChoiceParamDescriptor::ChoiceParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eChoiceParam, props)
{}
void ChoiceParamDescriptor::setDefault(int value)
{
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}
void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& /*label*/)
{
    // Each call adds the option after the existing ones, so option indices follow call order; the
    // third append becomes option 2.
    props_.propAppendString(kOfxParamPropChoiceOption, option);
}
int ChoiceParamDescriptor::getNOptions()
{
    // The count is the dimension of the option property, so it is 0 before any append or after
    // resetOptions.
    return props_.propGetDimension(kOfxParamPropChoiceOption);
}
void ChoiceParamDescriptor::resetOptions()
{
    props_.propReset(kOfxParamPropChoiceOption);
}

StringParamDescriptor::StringParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eStringParam, props)
{}
void StringParamDescriptor::setDefault(const std::string& value)
{
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}
void StringParamDescriptor::setStringType(StringTypeEnum type)
{
    // The mode string comes from mapStringTypeToString, which stores unlisted values as single
    // line.
    props_.propSetString(kOfxParamPropStringMode, mapStringTypeToString(type));
}

PushButtonParamDescriptor::PushButtonParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ParamDescriptor(name, ePushButtonParam, props)
{}

GroupParamDescriptor::GroupParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ParamDescriptor(name, eGroupParam, props)
{}
void GroupParamDescriptor::setOpen(bool open)
{
    props_.propSetInt(kOfxParamPropGroupOpen, open);
}

PageParamDescriptor::PageParamDescriptor(const std::string& name, OfxPropertySetHandle props)
    : ParamDescriptor(name, ePageParam, props)
{}
void PageParamDescriptor::addChild(const ParamDescriptor& child)
{
    // Children are listed by name in the order they are added.
    props_.propAppendString(kOfxParamPropPageChild, child.getName());
}

template <class Descriptor>
Descriptor* ParamSetDescriptor::defineParam(const std::string& name, ParamTypeEnum type)
{
    // Descriptors are cached by name. Asking again with the same type returns the existing
    // descriptor, and asking with a different type throws TypeRequest. The static_cast relies on
    // each ParamTypeEnum being defined through one Descriptor class only.
    if (auto found = defined_.find(name); found != defined_.end()) {
        if (found->second->getType() != type) {
            throw Exception::TypeRequest("parameter " + name + " already defined with another type");
        }
        return static_cast<Descriptor*>(found->second.get());
    }
    OfxPropertySetHandle props = nullptr;
    // The host define runs before the map insert, so if checkParamStatus throws, defined_ is
    // unchanged. The returned pointer stays valid as long as defined_ owns the descriptor.
    checkParamStatus(
        paramSuite().paramDefine(paramSet_, mapParamTypeEnumToString(type), name.c_str(), &props), name);
    auto descriptor = std::make_unique<Descriptor>(name, props);
    Descriptor* result = descriptor.get();
    defined_.emplace(name, std::move(descriptor));
    return result;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& name)
{
    // Each define function pairs one type enum with one descriptor class, which keeps the cast in
    // defineParam consistent.
    return defineParam<DoubleParamDescriptor>(name, eDoubleParam);
}
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& name)
{
    return defineParam<IntParamDescriptor>(name, eIntParam);
}
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& name)
{
    return defineParam<BooleanParamDescriptor>(name, eBooleanParam);
}
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& name)
{
    return defineParam<ChoiceParamDescriptor>(name, eChoiceParam);
}
StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& name)
{
    return defineParam<StringParamDescriptor>(name, eStringParam);
}
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& name)
{
    return defineParam<PushButtonParamDescriptor>(name, ePushButtonParam);
}
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& name)
{
    return defineParam<GroupParamDescriptor>(name, eGroupParam);
}
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& name)
{
    return defineParam<PageParamDescriptor>(name, ePageParam);
}

// ---------------------------------------------------------------------------------------------
// Instances

Param::Param(std::string name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props)
    : props_(props), name_(std::move(name)), type_(type), handle_(handle)
{}

std::string Param::getLabel() const
{
    // Instance property accessors read and write the live host property set on every call, so they
    // see host-side changes.
    return props_.propGetString(kOfxPropLabel);
}
void Param::setLabel(const std::string& label)
{
    props_.propSetString(kOfxPropLabel, label);
}
std::string Param::getHint() const
{
    return props_.propGetString(kOfxParamPropHint);
}
void Param::setHint(const std::string& hint)
{
    props_.propSetString(kOfxParamPropHint, hint);
}
bool Param::getIsSecret() const
{
    // Any nonzero value counts as true.
    return props_.propGetInt(kOfxParamPropSecret) != 0;
}
void Param::setIsSecret(bool secret)
{
    props_.propSetInt(kOfxParamPropSecret, secret);
}
bool Param::getIsEnable() const
{
    return props_.propGetInt(kOfxParamPropEnabled) != 0;
}
void Param::setEnabled(bool enabled)
{
    props_.propSetInt(kOfxParamPropEnabled, enabled);
}

bool ValueParam::getIsAnimating() const
{
    // Nonzero means the host reports the parameter as animating.
    return props_.propGetInt(kOfxParamPropIsAnimating, 0, false) != 0;
}

unsigned int ValueParam::getNumKeys() const
{
    // Starts at 0 and is overwritten by the host through the pointer.
    unsigned int keys = 0;
    checkParamStatus(paramSuite().paramGetNumKeys(getHandle(), &keys), getName());
    return keys;
}

template <class Value>
Value TypedValueParam<Value>::getValue() const
{
    // raw is value-initialised (0, or a null pointer for strings), filled by the variadic call,
    // then converted by CValue; an int 2 read for a bool parameter becomes true.
    typename CValue<Value>::type raw{};
    checkParamStatus(paramSuite().paramGetValue(getHandle(), &raw), getName());
    return CValue<Value>::fromC(raw);
}

template <class Value>
Value TypedValueParam<Value>::getValueAtTime(double time) const
{
    typename CValue<Value>::type raw{};
    // Same conversion as getValue, with the time passed before the output pointer.
    checkParamStatus(paramSuite().paramGetValueAtTime(getHandle(), time, &raw), getName());
    return CValue<Value>::fromC(raw);
}

template <class Value>
void TypedValueParam<Value>::setValue(const Value& value)
{
    // toC yields the C form for the variadic argument; for strings it is the c_str of the caller's
    // string, which lives through the call.
    checkParamStatus(paramSuite().paramSetValue(getHandle(), CValue<Value>::toC(value)), getName());
}

template <class Value>
void TypedValueParam<Value>::setValueAtTime(double time, const Value& value)
{
    checkParamStatus(paramSuite().paramSetValueAtTime(getHandle(), time, CValue<Value>::toC(value)),
                     getName());
}

template <class Value>
Value TypedValueParam<Value>::getDefault() const
{
    // The default is read from the property set, not through the value suite calls.
    return readValueProperty<Value>(props_, kOfxParamPropDefault, 0);
}

template <class Value>
void TypedValueParam<Value>::setDefault(const Value& value)
{
    writeValueProperty(props_, kOfxParamPropDefault, value, 0);
}

template <class Value>
void RangedParam<Value>::getRange(Value& min, Value& max) const
{
    // this-> is required because props_ lives in a dependent base class template.
    min = readValueProperty<Value>(this->props_, kOfxParamPropMin, 0);
    max = readValueProperty<Value>(this->props_, kOfxParamPropMax, 0);
}

template <class Value>
void RangedParam<Value>::setRange(Value min, Value max)
{
    writeRange(this->props_, kOfxParamPropMin, kOfxParamPropMax, min, max);
}

template <class Value>
void RangedParam<Value>::getDisplayRange(Value& min, Value& max) const
{
    min = readValueProperty<Value>(this->props_, kOfxParamPropDisplayMin, 0);
    max = readValueProperty<Value>(this->props_, kOfxParamPropDisplayMax, 0);
}

template <class Value>
void RangedParam<Value>::setDisplayRange(Value min, Value max)
{
    writeRange(this->props_, kOfxParamPropDisplayMin, kOfxParamPropDisplayMax, min, max);
}

// The template members are defined only in this file, so every Value used elsewhere must be
// instantiated here; these are the typed and ranged variants available to link against.
template class TypedValueParam<double>;
template class TypedValueParam<int>;
template class TypedValueParam<bool>;
template class TypedValueParam<std::string>;
template class RangedParam<double>;
template class RangedParam<int>;

DoubleParam::DoubleParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : RangedParam<double>(name, eDoubleParam, handle, props)
{}
void DoubleParam::setIncrement(double increment)
{
    // Writes the live property, so the change applies to the running instance.
    props_.propSetDouble(kOfxParamPropIncrement, increment);
}

IntParam::IntParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : RangedParam<int>(name, eIntParam, handle, props)
{}

BooleanParam::BooleanParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : TypedValueParam<bool>(name, eBooleanParam, handle, props)
{}

ChoiceParam::ChoiceParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : TypedValueParam<int>(name, eChoiceParam, handle, props)
{}
int ChoiceParam::getNOptions() const
{
    // The count equals the option property's dimension; getOption accepts indices from 0 to that
    // count minus one.
    return props_.propGetDimension(kOfxParamPropChoiceOption);
}
void ChoiceParam::getOption(int index, std::string& option) const
{
    option = props_.propGetString(kOfxParamPropChoiceOption, index);
}
void ChoiceParam::appendOption(const std::string& option, const std::string& /*label*/)
{
    // Appends to the live option list after the existing entries.
    props_.propAppendString(kOfxParamPropChoiceOption, option);
}
void ChoiceParam::resetOptions()
{
    // Empties the option list, after which getNOptions returns 0.
    props_.propReset(kOfxParamPropChoiceOption);
}

StringParam::StringParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : TypedValueParam<std::string>(name, eStringParam, handle, props)
{}

PushButtonParam::PushButtonParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(name, ePushButtonParam, handle, props)
{}

GroupParam::GroupParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(name, eGroupParam, handle, props)
{}
bool GroupParam::getIsOpen() const
{
    // Nonzero means open.
    return props_.propGetInt(kOfxParamPropGroupOpen, 0, false) != 0;
}

PageParam::PageParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(name, ePageParam, handle, props)
{}

// ---------------------------------------------------------------------------------------------
// ParamSet

ParamSet::~ParamSet() = default;

bool ParamSet::paramExists(const std::string& name) const
{
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    // Only a kOfxStatOK reply counts as existing; the handles are discarded and nothing is added
    // to fetched_.
    return paramSuite().paramGetHandle(paramSet_, name.c_str(), &handle, &props) == kOfxStatOK;
}

template <class ParamClass>
ParamClass* ParamSet::fetchParam(const std::string& name, ParamTypeEnum type)
{
    // The lock makes concurrent fetches of the same name share one cached object instead of racing
    // on fetched_.
    std::lock_guard lock(fetchedMutex_);
    if (auto found = fetched_.find(name); found != fetched_.end()) {
        // A cached parameter requested as another type throws TypeRequest rather than returning a
        // pointer of the wrong class.
        if (found->second->getType() != type) {
            throw Exception::TypeRequest("parameter " + name + " is not of type " +
                                         mapParamTypeEnumToString(type));
        }
        return static_cast<ParamClass*>(found->second.get());
    }
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    checkParamStatus(paramSuite().paramGetHandle(paramSet_, name.c_str(), &handle, &props), name);
    // The host's own type string is checked against the requested one; fetchIntParam on a double
    // parameter compares kOfxParamTypeDouble with kOfxParamTypeInteger and throws.
    if (PropertySet(props).propGetString(kOfxParamPropType) != mapParamTypeEnumToString(type)) {
        throw Exception::TypeRequest("parameter " + name + " is not of type " +
                                     mapParamTypeEnumToString(type));
    }
    // The cached object lives as long as fetched_ holds it; callers get a non-owning pointer.
    auto param = std::make_unique<ParamClass>(name, handle, props);
    ParamClass* result = param.get();
    fetched_.emplace(name, std::move(param));
    return result;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& name)
{
    return fetchParam<DoubleParam>(name, eDoubleParam);
}
IntParam* ParamSet::fetchIntParam(const std::string& name)
{
    return fetchParam<IntParam>(name, eIntParam);
}
BooleanParam* ParamSet::fetchBooleanParam(const std::string& name)
{
    return fetchParam<BooleanParam>(name, eBooleanParam);
}
ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name)
{
    return fetchParam<ChoiceParam>(name, eChoiceParam);
}
StringParam* ParamSet::fetchStringParam(const std::string& name)
{
    return fetchParam<StringParam>(name, eStringParam);
}
PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name)
{
    return fetchParam<PushButtonParam>(name, ePushButtonParam);
}
GroupParam* ParamSet::fetchGroupParam(const std::string& name)
{
    return fetchParam<GroupParam>(name, eGroupParam);
}
PageParam* ParamSet::fetchPageParam(const std::string& name)
{
    return fetchParam<PageParam>(name, ePageParam);
}

void ParamSet::beginEditBlock(const std::string& name)
{
    // Edit blocks only group undo steps; a host without them loses nothing, so failure is ignored.
    paramSuite().paramEditBegin(paramSet_, name.c_str());
}

void ParamSet::endEditBlock()
{
    // The end status is ignored as well, matching beginEditBlock.
    paramSuite().paramEditEnd(paramSet_);
}

}  // namespace OFX
