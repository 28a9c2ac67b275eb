/*
 * Holds the rules for parameter values: looking a parameter up by name, building its default from
 * the described properties, turning a normalised spatial default into project coordinates, and
 * checking a value against its kind, choice count and range. create_instance runs
 * canonicalise_default before default_value for each parameter it copies into an instance. The
 * setters call fit_value before storing, and a non-empty result means the value was refused.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "objects.h"

namespace ofxhost {

Param* ParamSet::find(const std::string& name) const
{
    // Linear scan returning the first match; paramDefine refuses duplicate names, so at most one
    // matches.
    for (const auto& param : params)
        if (param->name == name) return param.get();
    return nullptr;
}

ParamValue default_value(const Param& param)
{
    switch (param.kind->kind) {
        case ValueKind::Int: {
            // The described default is padded with zeros or cut to the dimension: a 2D double
            // described with {0.5} yields {0.5, 0.0}.
            std::vector<int> v = param.props.get_ints(kOfxParamPropDefault);
            v.resize(static_cast<size_t>(param.kind->dimension), 0);
            return v;
        }
        case ValueKind::Double: {
            std::vector<double> v = param.props.get_doubles(kOfxParamPropDefault);
            v.resize(static_cast<size_t>(param.kind->dimension), 0.0);
            return v;
        }
        case ValueKind::String:
            return param.props.get_string(kOfxParamPropDefault);
        case ValueKind::None:
            break;
    }
    // A kind with no value gets an empty int vector.
    return std::vector<int>{};
}

void canonicalise_default(Param& param, const PropertySet& instance)
{
    const PropertySet& p = param.props;
    // Only double defaults described in normalised coordinates are converted; any other default is
    // left as given.
    if (param.kind->kind != ValueKind::Double || !p.has(kOfxParamPropDefaultCoordinateSystem) ||
        p.get_string(kOfxParamPropDefaultCoordinateSystem) != kOfxParamCoordinatesNormalised)
        return;
    struct Spatial {
        const char* type;
        int axis;  // 0: x, 1: y, -1: one value per axis
        bool position;
    };
    static const Spatial kSpatial[] = {
        {kOfxParamDoubleTypeX, 0, false},   {kOfxParamDoubleTypeXAbsolute, 0, true},
        {kOfxParamDoubleTypeY, 1, false},   {kOfxParamDoubleTypeYAbsolute, 1, true},
        {kOfxParamDoubleTypeXY, -1, false}, {kOfxParamDoubleTypeXYAbsolute, -1, true},
    };
    const std::string type = p.get_string(kOfxParamPropDoubleType);
    const auto spatial = std::find_if(std::begin(kSpatial), std::end(kSpatial),
                                      [&](const Spatial& s) { return type == s.type; });
    if (spatial == std::end(kSpatial)) return;  // only spatial parameters have a project to scale by
    const std::vector<double> normalised = p.get_doubles(kOfxParamPropDefault);
    // Example: an XY absolute default {0.5, 0.25} in a 1920 by 1080 project at offset {10, 20}
    // becomes {970, 290}; an X default of 0.25 becomes 480 and the loop stops after one value.
    for (std::size_t i = 0; i < normalised.size() && i < 2; ++i) {
        const int axis = spatial->axis >= 0 ? spatial->axis : static_cast<int>(i);
        const double offset =
            spatial->position ? instance.get_double(kOfxImageEffectPropProjectOffset, axis) : 0.0;
        param.props.set(kOfxParamPropDefault, static_cast<int>(i),
                        normalised[i] * instance.get_double(kOfxImageEffectPropProjectSize, axis) + offset);
        if (spatial->axis >= 0) break;  // a one-dimensional type scales one value
    }
}

namespace {

template <typename T>
std::string fit_range(const Param& param, std::vector<T>& values, const std::vector<T>& min,
                      const std::vector<T>& max, bool clamp)
{
    // Only indices that have a bound are checked, so a 3D value with a 1D minimum is bounded on
    // its first element only.
    for (size_t i = 0; i < values.size(); ++i) {
        // A NaN passes every range comparison, and an infinity is nothing a parameter can show.
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(values[i])) return "value of " + param.name + " is not a finite number";
        // The minimum is tested before the maximum, so with a minimum above the maximum a clamped
        // value ends at the maximum.
        if (i < min.size() && values[i] < min[i]) {
            if (!clamp) return "value of " + param.name + " is below its minimum";
            values[i] = min[i];
        }
        if (i < max.size() && values[i] > max[i]) {
            if (!clamp) return "value of " + param.name + " is above its maximum";
            values[i] = max[i];
        }
    }
    return {};
}

}  // namespace

// Returns an empty string when the value fits, or else a message naming the parameter. With clamp
// set, out-of-range elements are pulled to their bounds in place, while wrong types, dimensions,
// choices and non-finite numbers are always refused.
std::string fit_value(const Param& param, ParamValue& value, bool clamp)
{
    const std::string type = param.kind->type;
    const auto dimension = static_cast<size_t>(param.kind->dimension);
    switch (param.kind->kind) {
        case ValueKind::None:
            return "parameter " + param.name + " holds no value";
        case ValueKind::String:
            return std::holds_alternative<std::string>(value) ? std::string()
                                                              : "parameter " + param.name + " takes text";
        case ValueKind::Int: {
            auto* ints = std::get_if<std::vector<int>>(&value);
            if (ints == nullptr || ints->size() != dimension)
                return "parameter " + param.name + " takes " + std::to_string(dimension) + " integer(s)";
            // Booleans are normalised, not refused: 5 becomes 1.
            if (type == kOfxParamTypeBoolean) {
                (*ints)[0] = (*ints)[0] != 0 ? 1 : 0;
                return {};
            }
            if (type == kOfxParamTypeChoice) {
                const int options = param.props.dimension(kOfxParamPropChoiceOption);
                // Choice indices are never clamped: with 3 options only 0, 1 and 2 pass, whatever
                // clamp says.
                if ((*ints)[0] < 0 || (*ints)[0] >= options)
                    return "choice " + std::to_string((*ints)[0]) + " of " + param.name +
                           " is not one of its " + std::to_string(options) + " options";
                return {};
            }
            return fit_range(param, *ints, param.props.get_ints(kOfxParamPropMin),
                             param.props.get_ints(kOfxParamPropMax), clamp);
        }
        case ValueKind::Double: {
            auto* doubles = std::get_if<std::vector<double>>(&value);
            if (doubles == nullptr || doubles->size() != dimension)
                return "parameter " + param.name + " takes " + std::to_string(dimension) + " number(s)";
            return fit_range(param, *doubles, param.props.get_doubles(kOfxParamPropMin),
                             param.props.get_doubles(kOfxParamPropMax), clamp);
        }
    }
    return {};
}

}  // namespace ofxhost
