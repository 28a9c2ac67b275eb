// The host's property sets: named, typed, multi-dimensional values behind OfxPropertySetHandle.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <ofxCore.h>

namespace ofxhost {

enum class PropType { Pointer, String, Double, Int };

using PropValue = std::variant<void*, std::string, double, int>;

// One property set. Every access takes the set's own lock, so renders on several threads may
// read and write the sets they share. Strings handed out through the C suite stay valid until
// the property is written again, as the API promises.
class PropertySet {
public:
    // Dimension 0 marks a property whose number of values varies (options, contexts, ...).
    static constexpr int kVariable = 0;
    // No property grows past this many values. Real hosts set no limit, and a plug-in's lists
    // may be long (a camera list's makers or profiles as choice options); this one only bounds
    // what a wrong index can make the host allocate (some 40 MiB).
    static constexpr int kMaxDimension = 1 << 20;

    PropertySet() = default;
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet&) = delete;
    ~PropertySet();

    // Replaces every property by a copy of the other set's.
    void copy_from(const PropertySet& other);

    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
    // The set behind a handle, or nullptr when the handle is not a live property set.
    static PropertySet* from(OfxPropertySetHandle handle);

    // Host-side definitions: the values given are also the defaults propReset restores.
    void define(const std::string& name, PropType type, int dimension, std::vector<PropValue> defaults);
    void define_int(const std::string& name, std::vector<int> values, int dimension = -1);
    void define_double(const std::string& name, std::vector<double> values, int dimension = -1);
    void define_string(const std::string& name, std::vector<std::string> values, int dimension = -1);
    void define_pointer(const std::string& name, void* value);

    bool has(std::string_view name) const;
    int dimension(std::string_view name) const;
    PropType type(std::string_view name) const;

    // Host-side typed access; throws HostError when the property is missing or of another type.
    int get_int(std::string_view name, int index = 0) const;
    double get_double(std::string_view name, int index = 0) const;
    std::string get_string(std::string_view name, int index = 0) const;
    void* get_pointer(std::string_view name, int index = 0) const;
    std::vector<std::string> get_strings(std::string_view name) const;
    std::vector<double> get_doubles(std::string_view name) const;
    std::vector<int> get_ints(std::string_view name) const;
    void set(std::string_view name, int index, PropValue value);

    // The C suite's operations, answering with the standard's status codes. Setting or reading a
    // property the host did not define answers kOfxStatErrUnknown, as real hosts do.
    OfxStatus set_value(const char* name, int index, PropValue value);
    OfxStatus set_values(const char* name, std::vector<PropValue> values);
    OfxStatus get_value(const char* name, int index, PropType type, PropValue& out,
                        const char** text = nullptr) const;
    OfxStatus get_values(const char* name, int count, PropType type, std::vector<PropValue>& out,
                         std::vector<const char*>* texts = nullptr) const;
    OfxStatus reset(const char* name);
    OfxStatus get_dimension(const char* name, int* count) const;

private:
    struct Property {
        PropType type;
        int dimension;  // fixed number of values, or kVariable
        std::vector<PropValue> values;
        std::vector<PropValue> defaults;
    };
    static PropType type_of(const PropValue& value);
    // The property of that name and type for the suite's getters (mutex_ held by the caller), or
    // null with the status that says why not.
    const Property* find_typed(const char* name, PropType type, OfxStatus& status) const;
    template <typename T>
    T get_typed(std::string_view name, int index) const;

    static constexpr std::uint32_t kMagic = 0x50524f50;  // "PROP"
    std::uint32_t magic_ = kMagic;
    mutable std::mutex mutex_;
    std::map<std::string, Property, std::less<>> properties_;
};

}  // namespace ofxhost
