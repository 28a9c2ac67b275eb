/*
 * Turns the camera list into the entries and records the dialog shows, filtering with a caller's
 * predicate and keeping list order; opening_lists joins three listed_field calls into the lists
 * shown when the dialog opens.
 */
#include "camera_choice.h"

#include <algorithm>

namespace BrellixCore {

std::vector<std::string> listed_field(const CameraList& cameras, std::string CameraProfile::*field,
                                      const CameraFilter& keep)
{
    std::vector<std::string> entries;
    for (const CameraProfile& camera : cameras) {
        // Compares only with the last kept entry, so kept values "A", "A", "B", "A" give "A", "B",
        // "A".
        if (keep(camera) && (entries.empty() || entries.back() != camera.*field))
            entries.push_back(camera.*field);
    }
    return entries;
}

const CameraProfile* first_camera(const CameraList& cameras, const CameraFilter& keep)
{
    const auto found = std::find_if(cameras.begin(), cameras.end(), keep);
    // Points into `cameras`, so it stays valid only while that vector is unchanged.
    return found == cameras.end() ? nullptr : &*found;
}

std::size_t position_of(const std::vector<std::string>& entries, const std::string& value)
{
    // With no match, find returns end, so the difference is entries.size(): 3 for a three-entry
    // list.
    return static_cast<std::size_t>(std::find(entries.begin(), entries.end(), value) - entries.begin());
}

OpeningLists opening_lists(const CameraList& cameras, const CameraProfile& chosen)
{
    return {
        .makes =
            listed_field(cameras, &CameraProfile::manufacturer, [](const CameraProfile&) { return true; }),
        .models = listed_field(cameras, &CameraProfile::model,
                               [&](const CameraProfile& c) { return c.manufacturer == chosen.manufacturer; }),
        .profiles = listed_field(cameras, &CameraProfile::name,
                                 [&](const CameraProfile& c) { return c.model == chosen.model; })};
}

}  // namespace BrellixCore
