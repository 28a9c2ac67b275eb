// The instance's answers to parameter changes: they keep related parameters consistent and start
// the LUT export, the profile download and the overlay layout reset. Every value written here
// comes back as another change with the reason "plug-in edited"; each rule stops writing as soon
// as the values agree, so those follow-up calls settle.
#include <plugin/BrellixPlugin.h>

#include <plugin/camera_choices.h>
#include <plugin/effect_texts.h>

#include <colorscience/catalogue.h>
#include <colorscience/logger.h>
#include <paramtext/param_text.h>
#include <render/CoreContext.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <span>

namespace BrellixCore {

namespace {

static_assert(wheel_slider_ids.size() == wheel_value_count, "the wheels text holds every wheel slider");

// The chosen option's row in a table of `rows` rows, or nothing (logged) when the host's value
// lies outside it.
std::optional<std::size_t> checked_choice(int value, std::size_t rows, const std::string& what)
{
    if (value < 0 || static_cast<std::size_t>(value) >= rows) {
        log_message(log_error, "BrellixPlugin::changedParam", __FILE__, __LINE__,
                    "%s choice %i outside its options", what.c_str(), value);
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

// The text of the chosen option of a choice, or nothing (logged) for a value outside its options.
std::optional<std::string> chosen_option(const OFX::ChoiceParam& choice, double time)
{
    const int value = choice.getValueAtTime(time);
    const auto index =
        checked_choice(value, static_cast<std::size_t>(std::max(0, choice.getNOptions())), choice.getName());
    if (!index) return std::nullopt;
    std::string text;
    choice.getOption(static_cast<int>(*index), text);
    return text;
}

// Whether the parameter table's list `ids` holds `id`.
bool listed(std::span<const ParamId> ids, ParamId id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Fills a camera choice and selects its first entry; the entry, or nothing for an empty list.
std::optional<std::string> fill_and_select_first(OFX::ChoiceParam& choice,
                                                 const std::vector<std::string>& entries)
{
    set_options(choice, entries);
    if (entries.empty()) return std::nullopt;
    choice.setValue(0);
    return entries.front();
}

std::array<double, 5> grain_zones(const ParamHandles& params, double time)
{
    std::array<double, 5> zones{};
    for (std::size_t k = 0; k < zones.size(); ++k)
        zones[k] = params.real(grain_zone_ids[k]).getValueAtTime(time);
    return zones;
}

std::array<double, wheel_value_count> wheel_sliders(const ParamHandles& params, double time)
{
    std::array<double, wheel_value_count> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params.real(wheel_slider_ids[i]).getValueAtTime(time);
    return values;
}

// What `read` (a paramtext reader) makes of `text`, or nothing with the reason it does not read.
template <typename Read>
auto read_text(const std::string& text, Read read, std::string& reason) -> std::optional<decltype(read(text))>
{
    try {
        return read(text);
    } catch (const std::invalid_argument& e) {
        reason = e.what();
    } catch (const std::out_of_range& e) {
        reason = e.what();
    }
    return std::nullopt;
}

// The grain or wheels text (`id`) written again from the sliders that hold its values, once the
// effect refused it or held it at the sliders' ends: it then says what the render uses, and the
// overlay shows that. It takes as many digits as the sliders' values need to read back as them
// (grain_text_holding_zones, wheels_text_holding_params), so the write settles and moves no
// slider; it is never written over itself.
void write_from_sliders(const ParamHandles& params, ParamId id, double time)
{
    OFX::StringParam& text = params.text(id);
    const std::string sliders_text = id == ParamId::osc_grain_curve
                                         ? grain_text_holding_zones(grain_zones(params, time))
                                         : wheels_text_holding_params(wheel_sliders(params, time));
    if (sliders_text != text.getValueAtTime(time)) text.setValue(sliders_text);
}

// A typed grain or wheels text that does not read is logged and written again from its sliders.
void write_again(const ParamHandles& params, ParamId id, const std::string& reason, double time)
{
    log_message(log_error, "BrellixPlugin::changedParam", __FILE__, __LINE__,
                "Parameter \"%s\" not read (%s): written again from %s", params.text(id).getName().c_str(),
                reason.c_str(), id == ParamId::osc_grain_curve ? "the grain zones" : "the wheel sliders");
    write_from_sliders(params, id, time);
}

// A grain text's height held within its zone's range (zone / 100), as the zone takes it.
double held_height(const OFX::DoubleParam& zone, double height)
{
    double min = 0, max = 0;
    zone.getRange(min, max);
    return std::clamp(height, min / 100.0, max / 100.0);
}

}  // namespace

void BrellixPlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name)
{
    // A failure still fails the action, but first leaves its reason in the log: a host shows a
    // failed instance-changed action to nobody.
    try {
        apply_change(param_id_of(name), args.reason == OFX::eChangeUserEdit, args.time);
    } catch (const std::exception& e) {
        log_message(log_error, "BrellixPlugin::changedParam", __FILE__, __LINE__, "%s", e.what());
        throw;
    }
}

void BrellixPlugin::apply_change(ParamId id, bool user, double t)
{
    // Each id is answered by one of these steps at most; `user` is true for the user's own edits.
    start_requested_work(id, user, t);
    follow_enable_switches(id, user, t);
    keep_related_params_in_step(id, user, t);
}

void BrellixPlugin::start_requested_work(ParamId id, bool user, double t)
{
    switch (id) {
        case ParamId::download_camera_profile:
            request_download();
            break;
        case ParamId::reset_osc_position:
            core_.reset_osc_layout();
            break;
        case ParamId::lut_size:
            if (user) export_lut(t);
            break;
        default:
            break;
    }
}

void BrellixPlugin::follow_enable_switches(ParamId id, bool user, double t)
{
    for (const EnableSwitchFollowers& followers : enable_switches) {
        if (followers.enable_switch == id && (user || followers.on_screen)) follow_enable_switch(id, t);
    }
}

void BrellixPlugin::keep_related_params_in_step(ParamId id, bool user, double t)
{
    if (listed(grain_zone_ids, id)) {
        grain_zone_to_text(id, t);
        return;
    }
    if (listed(wheel_slider_ids, id)) {
        if (user) wheels_to_text(t);
        return;
    }
    switch (id) {
        case ParamId::make:
        case ParamId::model:
        case ParamId::profile:
            if (user) camera_cascade(id, t);
            break;
        case ParamId::osc_grain_curve:
            grain_text_to_zones(t);
            break;
        case ParamId::film_size:
            film_size_changed(t);
            break;
        case ParamId::film_stock:
            film_stock_changed(t);
            break;
        case ParamId::black_point:
        case ParamId::mid_point:
        case ParamId::white_point:
            if (user) levels_rule(id, t);
            break;
        case ParamId::osc_wheels:
            text_to_wheels(t);
            break;
        default:
            break;
    }
}

void BrellixPlugin::request_download()
{
    try {
        if (is_profile_available()) return;
        core_.download_camera_profile(
            static_cast<std::uint32_t>(params_.integer(ParamId::profile_id).getValue()));
        download_pending_ = true;
    } catch (const std::exception& e) {
        log_message(log_error, "Download", __FILE__, __LINE__, "%s", e.what());
    }
}

void BrellixPlugin::camera_cascade(ParamId changed, double time)
{
    ResourceManager& resources = core_.resources();
    const std::span<const CameraProfile> cameras = resources.cameras();
    const CameraProfile current = resources.get_camera(
        static_cast<std::uint32_t>(params_.integer(ParamId::profile_id).getValueAtTime(time)));
    OFX::ChoiceParam& model_choice = params_.choice(ParamId::model);
    OFX::ChoiceParam& profile_choice = params_.choice(ParamId::profile);

    std::optional<std::string> make = current.manufacturer;
    std::optional<std::string> model = current.model;
    std::optional<std::string> name;
    if (changed == ParamId::make) {
        make = chosen_option(params_.choice(ParamId::make), time);
        if (!make) return;
        model = fill_and_select_first(model_choice, models_of_make(cameras, *make));
        if (model) name = fill_and_select_first(profile_choice, profiles_of_model(cameras, *model));
    } else if (changed == ParamId::model) {
        model = chosen_option(model_choice, time);
        if (!model) return;
        name = fill_and_select_first(profile_choice, profiles_of_model(cameras, *model));
    } else {
        name = chosen_option(profile_choice, time);
    }

    // Without a camera of these names (a profile offered for a model of another make) the current
    // profile stays, also for what the profile shows and whether its data are present.
    std::optional<CameraProfile> found;
    if (model && name) found = find_camera(cameras, *make, *model, *name);
    if (found) params_.integer(ParamId::profile_id).setValue(static_cast<int>(found->id));
    update_profile_visibility(time, found ? *found : current);
}

void BrellixPlugin::follow_enable_switch(ParamId changed, double time)
{
    const bool on = params_.boolean(changed).getValueAtTime(time);
    for (ParamId id : followers_of(changed).on_change) params_.any(id).setEnabled(on);

    // "Film Size" serves the film and the grain: it is disabled only once both are off.
    if (changed == ParamId::film_stock_enable || changed == ParamId::grain_enable) {
        const ParamId other =
            changed == ParamId::grain_enable ? ParamId::film_stock_enable : ParamId::grain_enable;
        OFX::Param& film_size = params_.any(ParamId::film_size);
        if (on) {
            film_size.setEnabled(true);
        } else if (!params_.boolean(other).getValueAtTime(time)) {
            film_size.setEnabled(false);
        }
    }
}

void BrellixPlugin::grain_text_to_zones(double time)
{
    OFX::StringParam& text = params_.text(ParamId::osc_grain_curve);
    std::string reason;
    const auto heights = read_text(text.getValueAtTime(time), paramtext::read_grain_text, reason);
    if (!heights) {
        write_again(params_, ParamId::osc_grain_curve, reason, time);
        return;
    }
    bool held_any = false;
    for (std::size_t i = 0; i < grain_zone_ids.size(); ++i) {
        OFX::DoubleParam& zone = params_.real(grain_zone_ids[i]);
        const double held = held_height(zone, (*heights)[i]);
        held_any = held_any || held != (*heights)[i];
        if (std::fabs(held - zone.getValueAtTime(time) / 100.0) > grain_text_tolerance) {
            zone.setValue(grain_zone_of_height(held));
        }
    }
    // A height past its zone's end is held there, and the text is written again from the zones, as
    // a wheels text is from its sliders; it moves none of the zones the typed text set.
    if (held_any) write_from_sliders(params_, ParamId::osc_grain_curve, time);
}

void BrellixPlugin::grain_zone_to_text(ParamId changed, double time)
{
    const std::size_t i = static_cast<std::size_t>(
        std::find(grain_zone_ids.begin(), grain_zone_ids.end(), changed) - grain_zone_ids.begin());
    OFX::StringParam& text = params_.text(ParamId::osc_grain_curve);
    std::string reason;
    const auto written = read_text(text.getValueAtTime(time), paramtext::read_grain_text, reason);
    const OFX::DoubleParam& zone = params_.real(changed);
    // A text that does not read counts as differing: it is rebuilt whole. A height past the zone's
    // end agrees with the zone held there (the text's own answer writes that text again).
    if (written && std::fabs(held_height(zone, (*written)[i]) - zone.getValueAtTime(time) / 100.0) <=
                       grain_text_tolerance) {
        return;
    }
    text.setValue(grain_text_of_zones(grain_zones(params_, time)));
}

void BrellixPlugin::film_size_changed(double time)
{
    const auto row = checked_choice(params_.choice(ParamId::film_size).getValueAtTime(time),
                                    FilmSizeTable.size(), param_name(ParamId::film_size));
    if (!row) return;
    const FilmSize& size = FilmSizeTable[*row];
    params_.real(ParamId::image_softness).setValue(static_cast<double>(size.softness));
    params_.real(ParamId::grain_size).setValue(size.grain_size());
}

void BrellixPlugin::film_stock_changed(double time)
{
    const auto row = checked_choice(params_.choice(ParamId::film_stock).getValueAtTime(time),
                                    FilmStockTable.size(), param_name(ParamId::film_stock));
    if (!row) return;
    const GrainResponse response = core_.resources().load_grain_response(static_cast<std::int32_t>(*row));
    for (std::size_t i = 0; i < grain_zone_ids.size(); ++i) {
        params_.real(grain_zone_ids[i]).setValue(static_cast<double>(response[i]) * 100.0);
    }
}

void BrellixPlugin::levels_rule(ParamId changed, double time)
{
    double& B = cached_black_point_;
    double& M = cached_mid_point_;
    double& W = cached_white_point_;
    const auto value = [&](ParamId id) {
        return params_.real(id).getValueAtTime(time);
    };
    // Mid keeps at least 1 above black and 1 below white; moving an end keeps mid's relative
    // place between them (half way when the old ends coincide).
    const auto ratio = [](double mid, double black, double white) {
        return white != black ? (mid - black) / (white - black) : 0.5;
    };
    const auto clamp_mid = [&](double t) {
        return B + 1.0 > t ? B + 1.0 : std::min(W - 1.0, t);
    };

    OFX::DoubleParam& mid_point = params_.real(ParamId::mid_point);
    if (changed == ParamId::mid_point) {
        M = clamp_mid(value(ParamId::mid_point));
        mid_point.setValue(M);
        return;
    }
    const double m = value(ParamId::mid_point);
    M = m;
    if (changed == ParamId::black_point) {
        W = value(ParamId::white_point);
        const double r = ratio(m, B, W);
        B = std::min(m - 1.0, value(ParamId::black_point));
        M = clamp_mid((W - B) * r + B);
        params_.real(ParamId::black_point).setValue(B);
    } else {
        B = value(ParamId::black_point);
        const double r = ratio(m, B, W);
        W = std::max(m + 1.0, value(ParamId::white_point));
        M = clamp_mid((W - B) * r + B);
        params_.real(ParamId::white_point).setValue(W);
    }
    mid_point.setValue(M);
}

void BrellixPlugin::wheels_to_text(double time)
{
    OFX::StringParam& text = params_.text(ParamId::osc_wheels);
    std::string reason;
    const auto wheels = read_text(text.getValueAtTime(time), paramtext::read_wheels_text, reason);
    const std::array<double, wheel_value_count> params = wheel_sliders(params_, time);
    // A text that does not read counts as differing: it is written whole.
    bool differs = !wheels;
    if (wheels) {
        const std::array<float, wheel_value_count> written = wheel_params_of_wheels(*wheels);
        for (std::size_t i = 0; i < params.size(); ++i)
            differs = differs || std::fabs(params[i] - static_cast<double>(written[i])) > wheel_tolerance;
    }
    if (differs) text.setValue(wheels_text_of_params(params));
}

void BrellixPlugin::text_to_wheels(double time)
{
    std::string reason;
    const auto wheels = read_text(params_.text(ParamId::osc_wheels).getValueAtTime(time),
                                  paramtext::read_wheels_text, reason);
    if (!wheels) {
        write_again(params_, ParamId::osc_wheels, reason, time);
        return;
    }
    const std::array<float, wheel_value_count> written = wheel_params_of_wheels(*wheels);
    const auto& ids = wheel_slider_ids;
    bool clamped = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        OFX::DoubleParam& param = params_.real(ids[i]);
        double min = 0, max = 0;
        param.getRange(min, max);
        const double value = static_cast<double>(written[i]);
        const double held = std::clamp(value, min, max);
        clamped = clamped || held != value;
        if (std::fabs(param.getValueAtTime(time) - held) > wheel_tolerance) param.setValue(held);
    }
    // A value past its slider's end is held there, and the text is written again from the sliders,
    // as a grain text is from its zones: it then says what the render uses, and the overlay reads it.
    // It reads back as the sliders' values, so it moves none of the sliders the typed text set.
    if (clamped) write_from_sliders(params_, ParamId::osc_wheels, time);
}

}  // namespace BrellixCore
