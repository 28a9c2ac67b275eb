/*
 * The effect instance's parameter side. The constructor caches the three level points, stamps the
 * version numbers of a new instance and fills the camera make, model and profile choices from the
 * stored profile id. The helpers keep the film sliders' visibility, the download button and the
 * resource manager's availability flag for a profile in step with the chosen profile and film
 * stock. sync_profile_state does the same from a frame's settings under the render state's
 * instance mutex, and also enables or greys out each stage's followers. build_render_settings
 * turns the parameter values at a time into one frame's settings.
 */
#include <plugin/BrellixPlugin.h>

#include <plugin/camera_choices.h>
#include <plugin/version_stamps.h>

#include <render/CoreContext.h>

#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace BrellixCore {

namespace {

// The switch behind each stage's flag; the first render greys out what the table lists for it.
struct EnabledRule {
    // The settings member whose value decides whether the switch's followers are enabled.
    bool RenderSettings::*flag;
    ParamId enable_switch;
};

// For each rule, sync_profile_state enables every follower the table lists for the switch at first
// render exactly when the flag is true in the frame's settings, and greys it out otherwise.
constexpr EnabledRule first_render_rules[] = {
    {&RenderSettings::film_stock_enable, ParamId::film_stock_enable},
    {&RenderSettings::grain_enable, ParamId::grain_enable},
    {&RenderSettings::primary_enable, ParamId::primary_enable},
    {&RenderSettings::levels_enable, ParamId::levels_enable},
    {&RenderSettings::hal_enable, ParamId::hal_enable},
};

}  // namespace

BrellixPlugin::BrellixPlugin(OfxImageEffectHandle handle)
    : ImageEffect(handle), core_(CoreContext::instance()), params_(*this)
{
    cached_black_point_ = params_.real(ParamId::black_point).getValue();
    cached_mid_point_ = params_.real(ParamId::mid_point).getValue();
    cached_white_point_ = params_.real(ParamId::white_point).getValue();

    // Only a changed number is written, so a loaded project's stamps are never touched.
    for (const auto& [id, stamp] : {std::pair{ParamId::compatibility_version, &stamped_compatibility_version},
                                    std::pair{ParamId::plugin_version, &stamped_plugin_version}}) {
        OFX::IntParam& version = params_.integer(id);
        const int stored = version.getValue();
        // Example: a new instance stores -1, which stamps to 3 for the compatibility version and 1
        // for the plugin version, so both are written. A loaded instance storing 2 stamps to 2, so
        // nothing is written.
        if (stamp(stored) != stored) version.setValue(stamp(stored));
    }

    profile_dirty_ = true;
    // The integer parameter is cast to the unsigned id the resource manager looks cameras up by.
    const auto profile_id = static_cast<std::uint32_t>(params_.integer(ParamId::profile_id).getValue());
    const CameraProfile profile = [&] {
        // A missing profile becomes a runtime_error that leaves the constructor, so createInstance
        // logs it and the instance is not created.
        try {
            return core_.resources().get_camera(profile_id);
        } catch (const std::out_of_range&) {
            // Profile 1 stands in for any unlisted one: say so, not the bare lookup failure.
            throw std::runtime_error(
                profile_id == 1
                    ? std::string("The camera list lacks profile 1")
                    : "The camera list lacks profile 1, which stands in for the unlisted profile " +
                          std::to_string(profile_id));
        }
    }();
    fill_camera_choices(profile);
}

BrellixPlugin::~BrellixPlugin() = default;

void BrellixPlugin::fill_camera_choices(const CameraProfile& profile)
{
    // The make list covers every camera, the model list only the profile's make, and the profile
    // list only the profile's model.
    const CameraChoices choices = camera_choices(core_.resources().cameras(), profile);
    set_choice_options(params_.choice(ParamId::make), choices.makes, profile.manufacturer);
    set_choice_options(params_.choice(ParamId::model), choices.models, profile.model);
    set_choice_options(params_.choice(ParamId::profile), choices.profiles, profile.name);
}

void BrellixPlugin::apply_film_visibility(const CameraProfile& profile)
{
    // A camera-pack profile has one film weight ("Film Color") and a print film; the others
    // weigh film chroma and luma apart.
    const auto set_hidden = [&](ParamId id, bool hidden) {
        OFX::Param& param = params_.any(id);
        // Only a change of state is sent to the host.
        if (param.getIsSecret() != hidden) param.setIsSecret(hidden);
    };
    // Example: for a log profile, film_chroma and film_luma are hidden and film_color and
    // print_film are shown. For any other profile it is the reverse.
    set_hidden(ParamId::film_chroma, profile.log);
    set_hidden(ParamId::film_luma, profile.log);
    set_hidden(ParamId::film_color, !profile.log);
    set_hidden(ParamId::print_film, !profile.log);
}

void BrellixPlugin::show_download_button(bool show)
{
    OFX::Param& button = params_.any(ParamId::download_camera_profile);
    // Secret equal to `show` means the button is in the wrong state. For example, show true with
    // the button secret makes it visible.
    if (button.getIsSecret() == show) button.setIsSecret(!show);
}

void BrellixPlugin::update_profile_visibility(double time, const CameraProfile& profile)
{
    apply_film_visibility(profile);
    const int stock = params_.choice(ParamId::film_stock).getValueAtTime(time);
    ResourceManager& resources = core_.resources();
    // Presence on disk depends on both the profile and the film stock at `time`. It is stored in
    // the resource manager, decides the download button and clears any pending download.
    const bool present = resources.profile_in_filesystem(profile.id, stock);
    resources.set_profile_available(profile.id, present);
    show_download_button(!present);
    download_pending_ = false;
}

bool BrellixPlugin::is_profile_available()
{
    ResourceManager& resources = core_.resources();
    const auto id = static_cast<std::uint32_t>(params_.integer(ParamId::profile_id).getValue());
    // The cached flag answers first; only an unavailable profile is checked on disk again, with
    // the film stock's current value.
    if (resources.profile_available(id)) return true;
    const CameraProfile profile = resources.get_camera(id);
    const int stock = params_.choice(ParamId::film_stock).getValue();
    const bool present = resources.profile_in_filesystem(profile.id, stock);
    resources.set_profile_available(profile.id, present);
    // Only a found profile changes the button here; a missing one keeps it as it is.
    if (present) show_download_button(false);
    return present;
}

void BrellixPlugin::sync_profile_state(const RenderSettings& settings)
{
    // The parameter changes and the availability update below all happen under this one lock.
    const std::lock_guard lock(render_state_.instance_mutex);
    ResourceManager& resources = core_.resources();
    const CameraProfile profile = resources.get_camera(static_cast<std::uint32_t>(settings.profile_id));
    apply_film_visibility(profile);
    for (const EnabledRule& rule : first_render_rules) {
        for (ParamId id : followers_of(rule.enable_switch).at_first_render)
            params_.any(id).setEnabled(settings.*rule.flag);
    }
    // The check uses the profile and stock the settings carry, not the parameters' current values.
    const bool present =
        resources.profile_in_filesystem(static_cast<std::uint32_t>(settings.profile_id), settings.film_stock);
    resources.set_profile_available(profile.id, present);
    show_download_button(!present);
}

void BrellixPlugin::build_render_settings(RenderSettings& out, double time, std::uint32_t width,
                                          std::uint32_t height)
{
    const ParamValues values = params_.values_at(time);
    const auto profile_id = static_cast<std::uint32_t>(values(ParamId::profile_id));
    // The profile's log flag selects the camera-pack mappings in make_render_settings.
    const bool log_profile = core_.resources().get_camera(profile_id).log;
    out = make_render_settings(values, log_profile, width, height);
}

}  // namespace BrellixCore
