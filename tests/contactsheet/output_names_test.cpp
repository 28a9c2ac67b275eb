// brellix-contactsheet run as its own process: the output's extension, in any case, picks the
// format the 8-bit sheet is written in (JPEG too); another is refused and nothing is written.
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

TEST(ContactSheetOutput, TheExtensionInAnyCasePicksTheFormat)
{
    const test_support::temp_folder folder{"contactsheet-output"};
    const test_support::child_sanitizers sanitizers;  // a report in the program is never taken for 1
    const fs::path sheets = folder.path() / "sheets";
    fs::create_directory(sheets);
    const fs::path image = folder.path() / "in.png";
    ASSERT_TRUE(cv::imwrite(image.string(), cv::Mat(20, 40, CV_8UC3, cv::Scalar(10, 120, 230))));
    struct Case {
        const char* name;
        int type;  // as read back; -1: refused
    };
    for (const Case& c : std::vector<Case>{{"s.png", CV_8UC3},
                                           {"s.PNG", CV_8UC3},
                                           {"s.jpg", CV_8UC3},
                                           {"s.JPEG", CV_8UC3},
                                           {"s.tif", CV_8UC3},
                                           {"s.EXR", CV_32FC3},
                                           {"s.webp", -1},
                                           {"s", -1}}) {
        const fs::path out = sheets / c.name;
        const int exit_code = BrellixCore::platform::run_process(CONTACTSHEET_PROGRAM,
                                                                 {out.string(), "2", image.string() + "=in"});
        if (c.type < 0) {
            EXPECT_EQ(exit_code, 1) << c.name;
            EXPECT_TRUE(test_support::folder_entries(sheets).empty()) << c.name;
            continue;
        }
        ASSERT_EQ(exit_code, 0) << c.name;
        const cv::Mat sheet = cv::imread(out.string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(sheet.type(), c.type) << c.name;
        EXPECT_FALSE(sheet.empty()) << c.name;
        fs::remove(out);
    }
}

}  // namespace
