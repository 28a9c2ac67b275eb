// brellix-framegen run as its own process: the output's extension, in any case, picks the format
// the chart is written in (JPEG too); another is refused and nothing is written.
#include <gtest/gtest.h>
#include <platform/process.h>
#include <test_support/child_sanitizers.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

namespace fs = std::filesystem;

TEST(FramegenOutput, TheExtensionInAnyCasePicksTheFormat)
{
    const test_support::temp_folder folder{"framegen-output"};
    const test_support::child_sanitizers sanitizers;  // a report in the program is never taken for 1
    struct Case {
        const char* name;
        int type;  // as read back; -1: refused
    };
    for (const Case& c : std::vector<Case>{{"x.exr", CV_32FC4},
                                           {"x.EXR", CV_32FC4},
                                           {"x.tif", CV_32FC4},
                                           {"x.Tiff", CV_32FC4},
                                           {"x.png", CV_16UC4},
                                           {"x.PNG", CV_16UC4},
                                           {"x.jpg", CV_8UC3},
                                           {"x.JPG", CV_8UC3},
                                           {"x.jpeg", CV_8UC3},
                                           {"x.bmp", -1},
                                           {"x.Gif", -1},
                                           {"x", -1}}) {
        const fs::path out = folder.path() / c.name;
        const int exit_code =
            BrellixCore::platform::run_process(FRAMEGEN_PROGRAM, {out.string(), "32", "18"});
        if (c.type < 0) {
            EXPECT_EQ(exit_code, 1) << c.name;
            EXPECT_TRUE(test_support::folder_entries(folder.path()).empty()) << c.name;
            continue;
        }
        ASSERT_EQ(exit_code, 0) << c.name;
        const cv::Mat chart = cv::imread(out.string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(chart.type(), c.type) << c.name;
        EXPECT_EQ(chart.size(), cv::Size(32, 18)) << c.name;
        fs::remove(out);
    }
}

}  // namespace
