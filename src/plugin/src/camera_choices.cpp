/*
 * Builds the option lists of the camera make, model and profile choices from the camera list and
 * finds a camera by all three names. collect takes one name field from each camera a filter keeps,
 * in list order. set_choice_options replaces a choice's options with such a list and selects the
 * entry equal to the current profile's name.
 */
#include <plugin/camera_choices.h>

#include <algorithm>

namespace BrellixCore {

namespace {

template <typename Keep, typename Field>
std::vector<std::string> collect(std::span<const CameraProfile> cameras, Keep keep, Field field)
{
    std::vector<std::string> names;
    for (const CameraProfile& camera : cameras) {
        if (keep(camera)) names.push_back(camera.*field);
    }
    // std::unique drops only adjacent repeats. For example, makes A, A, B give A, B, but A, B, A
    // stay three entries; each name appears once only when the list keeps equal names together.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

std::vector<std::string> makes_of(std::span<const CameraProfile> cameras)
{
    return collect(
        cameras, [](const CameraProfile&) { return true; }, &CameraProfile::manufacturer);
}

std::vector<std::string> models_of_make(std::span<const CameraProfile> cameras, const std::string& make)
{
    return collect(
        cameras, [&](const CameraProfile& c) { return c.manufacturer == make; }, &CameraProfile::model);
}

std::vector<std::string> profiles_of_model(std::span<const CameraProfile> cameras, const std::string& model)
{
    return collect(
        cameras, [&](const CameraProfile& c) { return c.model == model; }, &CameraProfile::name);
}

CameraChoices camera_choices(std::span<const CameraProfile> cameras, const CameraProfile& profile)
{
    return {makes_of(cameras), models_of_make(cameras, profile.manufacturer),
            profiles_of_model(cameras, profile.model)};
}

std::optional<CameraProfile> find_camera(std::span<const CameraProfile> cameras, const std::string& make,
                                         const std::string& model, const std::string& name)
{
    // The first camera whose manufacturer, model and name all match; nullopt when none does.
    const auto found = std::find_if(cameras.begin(), cameras.end(), [&](const CameraProfile& c) {
        return c.manufacturer == make && c.model == model && c.name == name;
    });
    if (found == cameras.end()) return std::nullopt;
    return *found;
}

void set_choice_options(OFX::ChoiceParam& choice, const std::vector<std::string>& entries,
                        const std::string& selected)
{
    // The options are rebuilt from scratch in list order. When an entry matches `selected` more
    // than once, the last match is selected; when none matches, the choice's value is left as it
    // is.
    choice.resetOptions();
    int chosen = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        choice.appendOption(entries[i], "");
        if (entries[i] == selected) chosen = static_cast<int>(i);
    }
    if (chosen >= 0) choice.setValue(chosen);
}

}  // namespace BrellixCore
