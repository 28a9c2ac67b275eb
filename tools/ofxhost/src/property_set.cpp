/*
 * Holds a map of named properties under one mutex, each with a type, a declared dimension, the
 * values it holds now and the defaults it was defined with. Host code defines properties with the
 * define functions and reads them with getters that throw HostError. The plug-in-facing set_value,
 * set_values, get_value, get_values, reset and get_dimension return an OfxStatus instead of
 * throwing. A handle becomes a PropertySet again only through from(), which checks magic_. Values
 * are a PropValue variant, and type_of reads the variant's alternative index as the PropType, so
 * the alternatives must stay in the enum's order.
 */
#include <ofxhost/property_set.h>

#include <ofxhost/errors.h>

namespace ofxhost {

namespace {

// Names a type for error messages; "?" covers a value outside the four enumerators.
const char* type_name(PropType type)
{
    switch (type) {
        case PropType::Pointer:
            return "pointer";
        case PropType::String:
            return "string";
        case PropType::Double:
            return "double";
        case PropType::Int:
            return "int";
    }
    return "?";
}

// The value that fills new slots when a property grows past its held values. It has the property's
// own type, so later type checks on those slots still pass.
PropValue zero_of(PropType type)
{
    switch (type) {
        case PropType::Pointer:
            return static_cast<void*>(nullptr);
        case PropType::String:
            return std::string();
        case PropType::Double:
            return 0.0;
        case PropType::Int:
            return 0;
    }
    return 0;
}

}  // namespace

// Only the source's mutex is locked, since the new object is not yet shared; the properties are
// copied but the mutex is not.
PropertySet::PropertySet(const PropertySet& other)
{
    std::lock_guard lock(other.mutex_);
    properties_ = other.properties_;
}

// from() accepts a handle only while magic_ equals kMagic, and the destructor resets it to 0.
PropertySet::~PropertySet()
{
    magic_ = 0;
}

// The self check comes first because scoped_lock would otherwise lock the same mutex twice.
// Locking both through one scoped_lock avoids deadlock when two sets copy from each other at once.
void PropertySet::copy_from(const PropertySet& other)
{
    if (&other == this) return;
    std::scoped_lock lock(mutex_, other.mutex_);
    properties_ = other.properties_;
}

// A null handle, or one whose magic_ is not kMagic, gives nullptr; the suite turns that into
// kOfxStatErrBadHandle.
PropertySet* PropertySet::from(OfxPropertySetHandle handle)
{
    auto* set = reinterpret_cast<PropertySet*>(handle);
    return set != nullptr && set->magic_ == kMagic ? set : nullptr;
}

PropType PropertySet::type_of(const PropValue& value)
{
    return static_cast<PropType>(value.index());
}

// Redefining a name replaces the whole property. The declared dimension is kept apart from the
// values, so a property may hold fewer values than its dimension allows.
void PropertySet::define(const std::string& name, PropType type, int dimension,
                         std::vector<PropValue> defaults)
{
    std::lock_guard lock(mutex_);
    properties_[name] = Property{type, dimension, defaults, defaults};
}

// A negative dimension means the number of values given: define_int("n", {1, 2}) gets dimension 2.
void PropertySet::define_int(const std::string& name, std::vector<int> values, int dimension)
{
    std::vector<PropValue> v(values.begin(), values.end());
    define(name, PropType::Int, dimension < 0 ? static_cast<int>(v.size()) : dimension, v);
}

void PropertySet::define_double(const std::string& name, std::vector<double> values, int dimension)
{
    std::vector<PropValue> v(values.begin(), values.end());
    define(name, PropType::Double, dimension < 0 ? static_cast<int>(v.size()) : dimension, v);
}

void PropertySet::define_string(const std::string& name, std::vector<std::string> values, int dimension)
{
    std::vector<PropValue> v(values.begin(), values.end());
    define(name, PropType::String, dimension < 0 ? static_cast<int>(v.size()) : dimension, v);
}

// A pointer property always has dimension 1 and one value.
void PropertySet::define_pointer(const std::string& name, void* value)
{
    define(name, PropType::Pointer, 1, {value});
}

bool PropertySet::has(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return properties_.find(name) != properties_.end();
}

// Gives the number of values held, not the declared dimension, and throws for an unknown name.
int PropertySet::dimension(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto it = properties_.find(name);
    if (it == properties_.end()) throw HostError("unknown property " + std::string(name));
    return static_cast<int>(it->second.values.size());
}

PropType PropertySet::type(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto it = properties_.find(name);
    if (it == properties_.end()) throw HostError("unknown property " + std::string(name));
    return it->second.type;
}

// Throws for an unknown name, for an index outside the held values and for a type mismatch. It
// returns a copy made under the lock.
template <typename T>
T PropertySet::get_typed(std::string_view name, int index) const
{
    std::lock_guard lock(mutex_);
    auto it = properties_.find(name);
    if (it == properties_.end()) throw HostError("unknown property " + std::string(name));
    if (index < 0 || index >= static_cast<int>(it->second.values.size()))
        throw HostError("property " + std::string(name) + " has no value " + std::to_string(index));
    const T* value = std::get_if<T>(&it->second.values[static_cast<size_t>(index)]);
    if (value == nullptr)
        throw HostError("property " + std::string(name) + " is of type " + type_name(it->second.type));
    return *value;
}

int PropertySet::get_int(std::string_view name, int index) const
{
    return get_typed<int>(name, index);
}
double PropertySet::get_double(std::string_view name, int index) const
{
    return get_typed<double>(name, index);
}
std::string PropertySet::get_string(std::string_view name, int index) const
{
    return get_typed<std::string>(name, index);
}
void* PropertySet::get_pointer(std::string_view name, int index) const
{
    return get_typed<void*>(name, index);
}

// Takes the lock again for each element, so the result is not one snapshot of the property.
std::vector<std::string> PropertySet::get_strings(std::string_view name) const
{
    std::vector<std::string> out;
    for (int i = 0, n = dimension(name); i < n; ++i) out.push_back(get_string(name, i));
    return out;
}

std::vector<double> PropertySet::get_doubles(std::string_view name) const
{
    std::vector<double> out;
    for (int i = 0, n = dimension(name); i < n; ++i) out.push_back(get_double(name, i));
    return out;
}

std::vector<int> PropertySet::get_ints(std::string_view name) const
{
    std::vector<int> out;
    for (int i = 0, n = dimension(name); i < n; ++i) out.push_back(get_int(name, i));
    return out;
}

// Throwing form of set_value for host code; the status is named in the message.
void PropertySet::set(std::string_view name, int index, PropValue value)
{
    const std::string key(name);
    const OfxStatus status = set_value(key.c_str(), index, std::move(value));
    if (status != kOfxStatOK)
        throw HostError("setting property " + key + " failed with " + status_name(status));
}

// The checks run in order: a null name, an index outside 0 to kMaxDimension, an unknown name, then
// an exact type match, so an int written to a double property gives kOfxStatErrValue. A fixed
// property refuses an index at or past its dimension. A write past the held values grows the
// property: with one value held, index 3 fills slots 1 and 2 with zero_of and stores the value at
// 3.
OfxStatus PropertySet::set_value(const char* name, int index, PropValue value)
{
    if (name == nullptr) return kOfxStatErrUnknown;
    if (index < 0 || index >= kMaxDimension) return kOfxStatErrBadIndex;
    std::lock_guard lock(mutex_);
    auto it = properties_.find(std::string_view(name));
    // As in real hosts, only the properties the host defined exist: a plug-in cannot add any.
    if (it == properties_.end()) return kOfxStatErrUnknown;
    Property& property = it->second;
    if (property.type != type_of(value)) return kOfxStatErrValue;
    if (property.dimension != kVariable && index >= property.dimension) return kOfxStatErrBadIndex;
    const auto at = static_cast<size_t>(index);
    if (at >= property.values.size()) property.values.resize(at + 1, zero_of(property.type));
    // Writing an equal value leaves the stored one in place, so that strings another thread just
    // read stay valid (renders on several threads write the same clip states).
    if (property.values[at] != value) property.values[at] = std::move(value);
    return kOfxStatOK;
}

// Empty or over-long lists give kOfxStatErrBadIndex. Only the first value's type is checked, so
// the list must be of one type.
OfxStatus PropertySet::set_values(const char* name, std::vector<PropValue> values)
{
    if (name == nullptr) return kOfxStatErrUnknown;
    if (values.empty() || values.size() > static_cast<size_t>(kMaxDimension)) return kOfxStatErrBadIndex;
    std::lock_guard lock(mutex_);
    auto it = properties_.find(std::string_view(name));
    if (it == properties_.end()) return kOfxStatErrUnknown;
    Property& property = it->second;
    if (property.type != type_of(values[0])) return kOfxStatErrValue;
    // A variable property can shrink here. A fixed one keeps its later slots: with four held,
    // writing two replaces only slots 0 and 1.
    if (property.dimension == kVariable) {
        // A variable property takes exactly the values given.
        if (property.values != values) property.values = std::move(values);
        return kOfxStatOK;
    }
    if (values.size() > static_cast<size_t>(property.dimension)) return kOfxStatErrBadIndex;
    if (property.values.size() < values.size()) property.values.resize(values.size(), zero_of(property.type));
    for (size_t i = 0; i < values.size(); ++i)
        if (property.values[i] != values[i]) property.values[i] = std::move(values[i]);
    return kOfxStatOK;
}

// The caller must hold the lock. A null or unknown name leaves kOfxStatErrUnknown, and a type
// mismatch gives kOfxStatErrValue.
const PropertySet::Property* PropertySet::find_typed(const char* name, PropType type, OfxStatus& status) const
{
    status = kOfxStatErrUnknown;
    if (name == nullptr) return nullptr;
    auto it = properties_.find(std::string_view(name));
    if (it == properties_.end()) return nullptr;
    status = it->second.type == type ? kOfxStatOK : kOfxStatErrValue;
    return status == kOfxStatOK ? &it->second : nullptr;
}

// With text set, it hands out a pointer into the stored string rather than a copy. The pointer
// stays valid until that value is replaced, the property is reset or the set is destroyed.
OfxStatus PropertySet::get_value(const char* name, int index, PropType type, PropValue& out,
                                 const char** text) const
{
    std::lock_guard lock(mutex_);
    OfxStatus status = kOfxStatOK;
    const Property* property = find_typed(name, type, status);
    if (property == nullptr) return status;
    if (index < 0 || index >= static_cast<int>(property->values.size())) return kOfxStatErrBadIndex;
    const PropValue& value = property->values[static_cast<size_t>(index)];
    if (text != nullptr) {
        *text = std::get<std::string>(value).c_str();
    } else {
        out = value;
    }
    return kOfxStatOK;
}

// A count below the held number reads only the first values; 0 succeeds with nothing read. A count
// above the held number gives kOfxStatErrBadIndex.
OfxStatus PropertySet::get_values(const char* name, int count, PropType type, std::vector<PropValue>& out,
                                  std::vector<const char*>* texts) const
{
    std::lock_guard lock(mutex_);
    OfxStatus status = kOfxStatOK;
    const Property* property = find_typed(name, type, status);
    if (property == nullptr) return status;
    if (count < 0 || count > static_cast<int>(property->values.size())) return kOfxStatErrBadIndex;
    for (int i = 0; i < count; ++i) {
        const PropValue& value = property->values[static_cast<size_t>(i)];
        if (texts != nullptr) {
            texts->push_back(std::get<std::string>(value).c_str());
        } else {
            out.push_back(value);
        }
    }
    return kOfxStatOK;
}

// Restores both the values and their number to the defaults. This replaces stored strings, so text
// pointers handed out earlier no longer point to them.
OfxStatus PropertySet::reset(const char* name)
{
    if (name == nullptr) return kOfxStatErrUnknown;
    std::lock_guard lock(mutex_);
    auto it = properties_.find(std::string_view(name));
    if (it == properties_.end()) return kOfxStatErrUnknown;
    it->second.values = it->second.defaults;
    return kOfxStatOK;
}

// Reports the held count, as dimension() does, not the declared dimension.
OfxStatus PropertySet::get_dimension(const char* name, int* count) const
{
    if (name == nullptr) return kOfxStatErrUnknown;
    if (count == nullptr) return kOfxStatErrValue;
    std::lock_guard lock(mutex_);
    auto it = properties_.find(std::string_view(name));
    if (it == properties_.end()) return kOfxStatErrUnknown;
    *count = static_cast<int>(it->second.values.size());
    return kOfxStatOK;
}

}  // namespace ofxhost
