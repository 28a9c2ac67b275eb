#pragma once

// From parameter values to the render settings of one frame: every slider mapped from its range
// to the unit the kernels and loaders take, different mappings for camera profiles that render
// through a camera pack, and a flag per stage that says whether the stage changes the image.
// Pure functions of the values: reading them from the host is the instance's business.

#include <params/param_table.h>
#include <render/RenderSettings.h>

#include <math/constrained_cubic_spline.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace BrellixCore {

// The values of the effect's parameters at one time, by id: numbers for doubles, integers,
// booleans (0 or 1) and choices (the option index), texts for strings.
struct ParamValues {
    std::array<double, param_id_limit> number{};
    std::array<std::string, param_id_limit> text{};

    double operator()(ParamId id) const { return number[index_of(id)]; }
    bool on(ParamId id) const { return number[index_of(id)] != 0.0; }
    const std::string& text_of(ParamId id) const { return text[index_of(id)]; }
    void set(ParamId id, double value) { number[index_of(id)] = value; }
    void set(ParamId id, std::string value) { text[index_of(id)] = std::move(value); }

    // Every parameter at its default.
    static ParamValues defaults();
};

// (value - minimum) / (maximum - minimum) over the parameter's range, in double precision.
double norm(const ParamValues& values, ParamId id);

// The settings of a frame `width` x `height` pixels. `log_profile`: the camera profile renders
// through its camera pack. A film stock outside the catalogue throws std::out_of_range; a curve
// text throws as parse_curve (effect_texts.h) does.
RenderSettings make_render_settings(const ParamValues& values, bool log_profile, std::uint32_t width,
                                    std::uint32_t height);

}  // namespace BrellixCore
