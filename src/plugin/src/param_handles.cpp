/*
 * Fetches, once per instance, a handle for each table row that has an id and stores it at
 * index_of(id). The typed accessors check the row's kind before they cast the handle to its
 * concrete class, and values_at reads every handle at one time into a ParamValues. Group and
 * reserved rows store nullptr, so any accessor asked for one throws std::logic_error.
 */
#include <plugin/param_handles.h>

#include <plugin/render_settings_builder.h>

#include <stdexcept>
#include <string>

namespace BrellixCore {

namespace {

// Uses the same name and kind as define_value, so each fetched object is of the class its kind
// names.
OFX::Param* fetch(OFX::ParamSet& set, const ParamRow& row)
{
    const std::string name(row.name);
    switch (row.kind) {
        case ParamKind::boolean:
            return set.fetchBooleanParam(name);
        case ParamKind::integer:
            return set.fetchIntParam(name);
        case ParamKind::real:
            return set.fetchDoubleParam(name);
        case ParamKind::choice:
            return set.fetchChoiceParam(name);
        case ParamKind::string:
            return set.fetchStringParam(name);
        case ParamKind::push_button:
            return set.fetchPushButtonParam(name);
        case ParamKind::group:
        case ParamKind::reserved:
            break;
    }
    return nullptr;
}

}  // namespace

ParamHandles::ParamHandles(OFX::ParamSet& set)
{
    for (const ParamRow& row : param_rows::rows) {
        // Rows with ParamId::none are defined for the host but get no slot here.
        if (row.id != ParamId::none) handles_[index_of(row.id)] = fetch(set, row);
    }
}

template <typename Handle>
Handle& ParamHandles::typed(ParamId id, ParamKind kind) const
{
    // The kind check keeps the static_cast below from reinterpreting a handle as the wrong class;
    // calling real() for a boolean id throws instead.
    if (param_row(id).kind != kind || handles_[index_of(id)] == nullptr) {
        throw std::logic_error("parameter " + param_name(id) + " fetched as another kind");
    }
    return static_cast<Handle&>(*handles_[index_of(id)]);
}

OFX::DoubleParam& ParamHandles::real(ParamId id) const
{
    return typed<OFX::DoubleParam>(id, ParamKind::real);
}

OFX::IntParam& ParamHandles::integer(ParamId id) const
{
    return typed<OFX::IntParam>(id, ParamKind::integer);
}

OFX::BooleanParam& ParamHandles::boolean(ParamId id) const
{
    return typed<OFX::BooleanParam>(id, ParamKind::boolean);
}

OFX::ChoiceParam& ParamHandles::choice(ParamId id) const
{
    return typed<OFX::ChoiceParam>(id, ParamKind::choice);
}

OFX::StringParam& ParamHandles::text(ParamId id) const
{
    return typed<OFX::StringParam>(id, ParamKind::string);
}

OFX::Param& ParamHandles::any(ParamId id) const
{
    // There is no kind check here: any kind may be returned, for example so that
    // follow_enable_switch can call setEnabled on it.
    OFX::Param* handle = handles_[index_of(param_row(id).id)];
    if (handle == nullptr) throw std::logic_error("parameter " + param_name(id) + " has no handle");
    return *handle;
}

ParamValues ParamHandles::values_at(double time) const
{
    ParamValues values;
    for (const ParamRow& row : param_rows::rows) {
        if (row.id == ParamId::none) continue;
        switch (row.kind) {
            case ParamKind::boolean:
                // Booleans are stored as 1.0 or 0.0. Integers and choices are stored as numbers,
                // and a choice is stored as its option index.
                values.set(row.id, boolean(row.id).getValueAtTime(time) ? 1.0 : 0.0);
                break;
            case ParamKind::integer:
                values.set(row.id, integer(row.id).getValueAtTime(time));
                break;
            case ParamKind::real:
                values.set(row.id, real(row.id).getValueAtTime(time));
                break;
            case ParamKind::choice:
                values.set(row.id, choice(row.id).getValueAtTime(time));
                break;
            case ParamKind::string:
                values.set(row.id, text(row.id).getValueAtTime(time));
                break;
            // Group, reserved and push-button rows hold no value to snapshot.
            default:
                break;
        }
    }
    return values;
}

}  // namespace BrellixCore
