// Parameters: the descriptors a plug-in defines while it is described, and the parameter
// instances it reads and writes on an effect instance.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <ofxsCore.h>

namespace OFX {

// The kind each descriptor and instance records in its type field, passed to defineParam and
// fetchParam along with the class they build.
enum ParamTypeEnum {
    eDummyParam,
    eStringParam,
    eIntParam,
    eDoubleParam,
    eBooleanParam,
    eChoiceParam,
    eGroupParam,
    ePageParam,
    ePushButtonParam,
};

// The kinds that DoubleParamDescriptor::setDoubleType accepts.
enum DoubleTypeEnum {
    eDoubleTypePlain,
    eDoubleTypeAngle,
    eDoubleTypeScale,
    eDoubleTypeTime,
    eDoubleTypeAbsoluteTime,
    eDoubleTypeX,
    eDoubleTypeXAbsolute,
    eDoubleTypeY,
    eDoubleTypeYAbsolute,
    eDoubleTypeXY,
    eDoubleTypeXYAbsolute,
};

// The kinds that StringParamDescriptor::setStringType accepts.
enum StringTypeEnum {
    eStringTypeSingleLine,
    eStringTypeMultiLine,
    eStringTypeFilePath,
    eStringTypeDirectoryPath,
    eStringTypeLabel,
    eStringTypeRichTextFormat,
};

// The standard's type string of a parameter type ("OfxParamTypeDouble"); eDummyParam has none.
const char* mapParamTypeEnumToString(ParamTypeEnum type);

// Declared ahead so that ParamDescriptor::setParent can take a group before the group class is
// defined.
class GroupParamDescriptor;

// ---------------------------------------------------------------------------------------------
// Descriptors

class ParamDescriptor {
public:
    virtual ~ParamDescriptor() = default;
    // Copying is deleted: each descriptor exists once, owned by the ParamSetDescriptor map that
    // handed out its pointer, and wraps the host's property set for that one parameter.
    ParamDescriptor(const ParamDescriptor&) = delete;
    ParamDescriptor& operator=(const ParamDescriptor&) = delete;

    const std::string& getName() const { return name_; }
    ParamTypeEnum getType() const { return type_; }
    PropertySet& getPropertySet() { return props_; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setHint(const std::string& hint);
    void setScriptName(const std::string& scriptName);
    void setIsSecret(bool secret);
    void setEnabled(bool enabled);
    void setParent(const GroupParamDescriptor& group);
    void setIsPersistant(bool persistant);
    void setEvaluateOnChange(bool evaluate);
    void setCanUndo(bool canUndo);

protected:
    // Protected, so only the typed subclasses build descriptors; name and type have no setter and
    // stay as given for the object's whole life.
    ParamDescriptor(std::string name, ParamTypeEnum type, OfxPropertySetHandle props);
    PropertySet props_;

private:
    std::string name_;
    ParamTypeEnum type_;
};

// Base of the descriptors whose parameters hold a value; push buttons, groups and pages derive
// from ParamDescriptor directly and so have no setAnimates.
class ValueParamDescriptor : public ParamDescriptor {
public:
    void setAnimates(bool animates);

protected:
    ValueParamDescriptor(std::string name, ParamTypeEnum type, OfxPropertySetHandle props)
        : ParamDescriptor(std::move(name), type, props)
    {}
};

class DoubleParamDescriptor : public ValueParamDescriptor {
public:
    DoubleParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setDefault(double value);
    void setRange(double min, double max);
    void setDisplayRange(double min, double max);
    void setIncrement(double increment);
    void setDigits(int digits);
    void setDoubleType(DoubleTypeEnum type);
};

class IntParamDescriptor : public ValueParamDescriptor {
public:
    IntParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setDefault(int value);
    void setRange(int min, int max);
    void setDisplayRange(int min, int max);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
public:
    BooleanParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
public:
    // A choice's value is the index of an option, and appendOption adds options in order, so the
    // value passed to setDefault is an index as well.
    ChoiceParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setDefault(int value);
    // The label is for hosts that show options under another text; this host API has only the
    // option text, so an empty label is the usual call.
    void appendOption(const std::string& option, const std::string& label = "");
    int getNOptions();
    void resetOptions();
};

class StringParamDescriptor : public ValueParamDescriptor {
public:
    StringParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setDefault(const std::string& value);
    void setStringType(StringTypeEnum type);
};

class PushButtonParamDescriptor : public ParamDescriptor {
public:
    PushButtonParamDescriptor(const std::string& name, OfxPropertySetHandle props);
};

class GroupParamDescriptor : public ParamDescriptor {
public:
    GroupParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void setOpen(bool open);
};

class PageParamDescriptor : public ParamDescriptor {
public:
    PageParamDescriptor(const std::string& name, OfxPropertySetHandle props);
    void addChild(const ParamDescriptor& child);
};

// Owns the descriptors defined on one parameter set (the effect descriptor's).
class ParamSetDescriptor {
public:
    ParamSetDescriptor() = default;
    virtual ~ParamSetDescriptor() = default;
    ParamSetDescriptor(const ParamSetDescriptor&) = delete;
    ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

    DoubleParamDescriptor* defineDoubleParam(const std::string& name);
    IntParamDescriptor* defineIntParam(const std::string& name);
    BooleanParamDescriptor* defineBooleanParam(const std::string& name);
    ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
    StringParamDescriptor* defineStringParam(const std::string& name);
    PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
    GroupParamDescriptor* defineGroupParam(const std::string& name);
    PageParamDescriptor* definePageParam(const std::string& name);

protected:
    // Protected for the owning effect descriptor, which sets it in its constructor body; until
    // then paramSet_ is null.
    void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

private:
    // Shared body of the define methods, which pass their own class and matching type.
    template <class Descriptor>
    Descriptor* defineParam(const std::string& name, ParamTypeEnum type);

    OfxParamSetHandle paramSet_ = nullptr;
    // Owns every descriptor by name; map nodes do not move, so a returned pointer stays valid
    // while more names are added and lives as long as this set.
    std::map<std::string, std::unique_ptr<ParamDescriptor>> defined_;
};

// ---------------------------------------------------------------------------------------------
// Instances

class Param {
public:
    virtual ~Param() = default;
    // Copying is deleted; ParamSet's fetched_ map owns each instance and hands out plain pointers
    // to it.
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const std::string& getName() const { return name_; }
    ParamTypeEnum getType() const { return type_; }
    OfxParamHandle getHandle() const { return handle_; }
    PropertySet& getPropertySet() { return props_; }

    std::string getLabel() const;
    void setLabel(const std::string& label);
    std::string getHint() const;
    void setHint(const std::string& hint);
    bool getIsSecret() const;
    void setIsSecret(bool secret);
    bool getIsEnable() const;
    void setEnabled(bool enabled);

protected:
    // Protected, so only typed subclasses exist; name, type and handle are fixed at construction.
    Param(std::string name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props);
    PropertySet props_;

private:
    std::string name_;
    ParamTypeEnum type_;
    OfxParamHandle handle_;
};

// Base of the instances that hold a value, matching ValueParamDescriptor on the descriptor side.
class ValueParam : public Param {
public:
    bool getIsAnimating() const;
    unsigned int getNumKeys() const;

protected:
    ValueParam(std::string name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props)
        : Param(std::move(name), type, handle, props)
    {}
};

// Value access shared by every single-valued parameter type. Value is what the plug-in sees,
// the host passes the value through the parameter suite as int, double or char* (see the .cpp).
template <class Value>
class TypedValueParam : public ValueParam {
public:
    // Overload that assigns the result of the value-returning getValue; the getValueAtTime and
    // getDefault pairs below follow the same pattern.
    void getValue(Value& value) const { value = getValue(); }
    Value getValue() const;
    void getValueAtTime(double time, Value& value) const { value = getValueAtTime(time); }
    Value getValueAtTime(double time) const;
    // Setting a value makes the host run the instance-changed action with the reason
    // "OfxChangePluginEdited" before the call returns.
    void setValue(const Value& value);
    void setValueAtTime(double time, const Value& value);

    void getDefault(Value& value) const { value = getDefault(); }
    Value getDefault() const;
    void setDefault(const Value& value);

protected:
    TypedValueParam(std::string name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props)
        : ValueParam(std::move(name), type, handle, props)
    {}
};

// Numeric parameters add a hard range and a display range.
template <class Value>
class RangedParam : public TypedValueParam<Value> {
public:
    // The hard range and the display range are separate pairs, matching setRange and
    // setDisplayRange on the numeric descriptors.
    void getRange(Value& min, Value& max) const;
    void setRange(Value min, Value max);
    void getDisplayRange(Value& min, Value& max) const;
    void setDisplayRange(Value min, Value max);

protected:
    RangedParam(std::string name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props)
        : TypedValueParam<Value>(std::move(name), type, handle, props)
    {}
};

// RangedParam is used only for double and int, so only these two instance types have range
// methods.
class DoubleParam : public RangedParam<double> {
public:
    DoubleParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
    void setIncrement(double increment);
};

class IntParam : public RangedParam<int> {
public:
    IntParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
};

class BooleanParam : public TypedValueParam<bool> {
public:
    BooleanParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
};

// A choice reads and writes an int, the option index, through TypedValueParam<int>; getOption
// gives the text at an index.
class ChoiceParam : public TypedValueParam<int> {
public:
    ChoiceParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
    int getNOptions() const;
    void getOption(int index, std::string& option) const;
    // Options can be changed on an instance as well as on the descriptor.
    void appendOption(const std::string& option, const std::string& label = "");
    void resetOptions();
};

class StringParam : public TypedValueParam<std::string> {
public:
    StringParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
};

// Push buttons, groups and pages derive from Param directly, because they have no value to get or
// set.
class PushButtonParam : public Param {
public:
    PushButtonParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
};

class GroupParam : public Param {
public:
    GroupParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
    bool getIsOpen() const;
};

class PageParam : public Param {
public:
    PageParam(const std::string& name, OfxParamHandle handle, OfxPropertySetHandle props);
};

// The parameters of one effect instance, fetched by name and type and cached for the instance's
// lifetime. Fetching is safe from several threads.
class ParamSet {
public:
    // The handle may be null here; an ImageEffect passes its own through the base initialiser, and
    // setParamSetHandle can set it later.
    explicit ParamSet(OfxParamSetHandle handle = nullptr) : paramSet_(handle) {}
    virtual ~ParamSet();
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    bool paramExists(const std::string& name) const;

    // Each throws Exception::Suite when the host has no parameter of that name and
    // Exception::TypeRequest when it has one of another type.
    DoubleParam* fetchDoubleParam(const std::string& name);
    IntParam* fetchIntParam(const std::string& name);
    BooleanParam* fetchBooleanParam(const std::string& name);
    ChoiceParam* fetchChoiceParam(const std::string& name);
    StringParam* fetchStringParam(const std::string& name);
    PushButtonParam* fetchPushButtonParam(const std::string& name);
    GroupParam* fetchGroupParam(const std::string& name);
    PageParam* fetchPageParam(const std::string& name);

    // Groups several value changes into one undoable edit on hosts that support it.
    void beginEditBlock(const std::string& name);
    // Closes the block that beginEditBlock opened; the two calls go in pairs.
    void endEditBlock();

protected:
    void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

private:
    // Shared body of the fetch methods; the type argument is what the host's parameter is checked
    // against before Exception::TypeRequest is thrown.
    template <class ParamClass>
    ParamClass* fetchParam(const std::string& name, ParamTypeEnum type);

    OfxParamSetHandle paramSet_;
    // Guards fetched_, so that a lookup and an insertion from two threads cannot race on the map.
    std::mutex fetchedMutex_;
    // Owns each fetched instance by name; map nodes do not move, so pointers returned earlier stay
    // valid as more parameters are fetched.
    std::map<std::string, std::unique_ptr<Param>> fetched_;
};

}  // namespace OFX
