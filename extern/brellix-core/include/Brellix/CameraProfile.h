#pragma once

// One camera profile of the camera lists: a camera maker, model and picture profile with what the
// render needs to know about its footage.

#include <cstdint>
#include <string>

namespace BrellixCore {

struct CameraProfile {
    std::uint32_t id = 0;      // key of the camera registry (PV list)
    std::string manufacturer;  // from the enclosing "manufacturer" element
    std::string model;         // from the enclosing "model" element
    std::string name;          // the picture profile's name
    std::string tin;           // folder and file prefix of the profile's film LUTs
    bool log = false;          // a log profile whose colour science comes from a camera pack
    std::int32_t gamma = 0;    // the footage's log curve, a transfer_function_id
    std::uint32_t ty_id = 0;   // the TY profile whose camera pack this profile uses; 0 for none
    std::string pack;          // folder and base name of the camera pack in "TYProfiles"

    friend bool operator==(const CameraProfile&, const CameraProfile&) = default;
};

}  // namespace BrellixCore
