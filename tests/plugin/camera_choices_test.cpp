// The camera choices' options from a camera list, and the camera three chosen names mean.

#include <plugin/camera_choices.h>

#include <gtest/gtest.h>
#include <test_support/camera_record.h>

namespace BrellixCore {
namespace {

using Names = std::vector<std::string>;
using test_support::camera;

// The list order of a camera list file: not sorted, one make in two separate runs, and a model
// name two makes share.
const std::vector<CameraProfile> cameras = {
    camera(1, "Generic", "Display", "sRGB"), camera(2, "Sony", "FX6", "S-Log3"),
    camera(3, "Sony", "FX6", "Rec709"),      camera(4, "ARRI", "Mini", "LogC"),
    camera(5, "Sony", "A7", "S-Log2"),       camera(6, "Other", "FX6", "Flat"),
    camera(7, "Sony", "FX6", "S-Log3"),
};

TEST(CameraChoices, ListsKeepFileOrderAndDropAdjacentRepeats)
{
    EXPECT_EQ(makes_of(cameras), (Names{"Generic", "Sony", "ARRI", "Sony", "Other", "Sony"}));
    EXPECT_EQ(models_of_make(cameras, "Sony"), (Names{"FX6", "A7", "FX6"}));
    // Profiles of a model come from every make that has it.
    EXPECT_EQ(profiles_of_model(cameras, "FX6"), (Names{"S-Log3", "Rec709", "Flat", "S-Log3"}));
    EXPECT_EQ(models_of_make(cameras, "Nobody"), Names{});

    const CameraChoices choices = camera_choices(cameras, cameras[2]);
    EXPECT_EQ(choices.makes.size(), 6u);
    EXPECT_EQ(choices.models, (Names{"FX6", "A7", "FX6"}));
    EXPECT_EQ(choices.profiles, (Names{"S-Log3", "Rec709", "Flat", "S-Log3"}));
}

TEST(CameraChoices, FindsTheFirstCameraOfThreeNames)
{
    EXPECT_EQ(find_camera(cameras, "Sony", "FX6", "S-Log3")->id, 2u);
    EXPECT_EQ(find_camera(cameras, "Other", "FX6", "Flat")->id, 6u);
    // A profile name offered for the model by another make: no camera.
    EXPECT_FALSE(find_camera(cameras, "Sony", "FX6", "Flat"));
}

}  // namespace
}  // namespace BrellixCore
