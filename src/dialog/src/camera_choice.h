#pragma once

// The lists the camera-choice dialog offers, drawn from the camera list in its own order (never
// sorted). Equal neighbours are listed once; equal entries apart from each other stay apart.

#include <Brellix/CameraProfile.h>

#include <functional>
#include <string>
#include <vector>

namespace BrellixCore {

using CameraList = std::vector<CameraProfile>;
using CameraFilter = std::function<bool(const CameraProfile&)>;

// One field (manufacturer, model or name) of every record the filter keeps, in list order, with
// consecutive duplicates dropped.
std::vector<std::string> listed_field(const CameraList& cameras, std::string CameraProfile::*field,
                                      const CameraFilter& keep);

// The first record the filter keeps, or null.
const CameraProfile* first_camera(const CameraList& cameras, const CameraFilter& keep);

// The position of the first entry equal to `value`, or the list's length when there is none.
std::size_t position_of(const std::vector<std::string>& entries, const std::string& value);

// The lists shown when the dialog opens on `chosen`: every make; the models of the chosen make; the
// profiles of every record with the chosen model, whatever its make.
struct OpeningLists {
    std::vector<std::string> makes;
    std::vector<std::string> models;
    std::vector<std::string> profiles;
};
OpeningLists opening_lists(const CameraList& cameras, const CameraProfile& chosen);

}  // namespace BrellixCore
