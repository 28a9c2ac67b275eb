#pragma once

// One handle per parameter of an effect instance, fetched once through the kind the parameter
// table gives for its id. The handles belong to the support library's parameter set.

#include <params/param_table.h>

#include <ofxsParam.h>

#include <array>

namespace BrellixCore {

struct ParamValues;

class ParamHandles {
public:
    // Fetches every parameter of the table. Throws the support library's exception for a name the
    // host does not know or a parameter of another type.
    explicit ParamHandles(OFX::ParamSet& set);

    // The handle of `id` as its kind; std::logic_error when the table gives the id another kind.
    OFX::DoubleParam& real(ParamId id) const;
    OFX::IntParam& integer(ParamId id) const;
    OFX::BooleanParam& boolean(ParamId id) const;
    OFX::ChoiceParam& choice(ParamId id) const;
    OFX::StringParam& text(ParamId id) const;
    OFX::Param& any(ParamId id) const;

    // The values of every boolean, integer, double, choice and string parameter at `time`.
    ParamValues values_at(double time) const;

private:
    template <typename Handle>
    Handle& typed(ParamId id, ParamKind kind) const;

    std::array<OFX::Param*, param_id_limit> handles_{};
};

}  // namespace BrellixCore
