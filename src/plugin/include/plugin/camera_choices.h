#pragma once

// The options of the camera choices "Make", "Model" and "Profile" from the camera list, and the
// look-up of the camera a choice of the three names means.

#include <Brellix/CameraProfile.h>

#include <ofxsParam.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace BrellixCore {

// Each list in camera-list order with adjacent repeats dropped (the list is not sorted, so a
// name in two separate runs stays twice).
std::vector<std::string> makes_of(std::span<const CameraProfile> cameras);
std::vector<std::string> models_of_make(std::span<const CameraProfile> cameras, const std::string& make);
// Profile names of every camera of `model`, whatever its make.
std::vector<std::string> profiles_of_model(std::span<const CameraProfile> cameras, const std::string& model);

struct CameraChoices {
    std::vector<std::string> makes;
    std::vector<std::string> models;    // of the profile's make
    std::vector<std::string> profiles;  // of the profile's model
};

CameraChoices camera_choices(std::span<const CameraProfile> cameras, const CameraProfile& profile);

// The first camera with these three names.
std::optional<CameraProfile> find_camera(std::span<const CameraProfile> cameras, const std::string& make,
                                         const std::string& model, const std::string& name);

// Replaces the options of `choice` with `entries` (empty option labels) and selects the last entry
// equal to `selected`; with none equal the value stays.
void set_choice_options(OFX::ChoiceParam& choice, const std::vector<std::string>& entries,
                        const std::string& selected);

}  // namespace BrellixCore
