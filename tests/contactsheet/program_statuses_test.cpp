// brellix-contactsheet's exit statuses: a bad number is a bad command line naming the argument, a
// format it does not write is refused naming those it writes, and standard output that cannot be
// written fails the run.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/program_statuses.h>
#include <test_support/temp_folder.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using namespace ofxhost::exit_status;

TEST(ContactSheetStatuses, EachFaultHasItsStatusAndSaysWhy)
{
    const test_support::temp_folder folder{"contactsheet-statuses"};
    const test_support::child_sanitizers sanitizers;
    const std::string image = folder.file("in.png");
    ASSERT_TRUE(cv::imwrite(image, cv::Mat(20, 40, CV_8UC3, cv::Scalar(10, 120, 230))));
    const std::string sheet = folder.file("sheet.png");
    const std::string columns = "brellix-contactsheet: COLUMNS \"";
    test_support::expect_statuses(
        CONTACTSHEET_PROGRAM,
        {
            {{sheet, "abc", image}, bad_command_line, columns + "abc\" is not a whole number"},
            {{sheet, "2 ", image}, bad_command_line, columns + "2 \" is not a whole number"},
            {{sheet, "0x2", image}, bad_command_line, columns + "0x2\" is not a whole number"},
            {{sheet, "0", image}, bad_command_line, columns + "0\" is not from 1 to 16"},
            {{sheet, "17", image}, bad_command_line, columns + "17\" is not from 1 to 16"},
            {{sheet, "-4294967295", image}, bad_command_line, columns + "-4294967295\" is not from 1 to 16"},
            {{sheet, "2"}, bad_command_line, "brellix-contactsheet: OUTPUT COLUMNS IMAGE=LABEL... expected"},
            {{folder.file("sheet.webp"), "2", image},
             failed,
             "brellix-contactsheet: unsupported image file type \".webp\" (use .exr, .tif, .tiff, .png, .jpg "
             "or "
             ".jpeg)"},
            {{sheet, "2", image},
             failed,
             "brellix-contactsheet: cannot write standard output: No space left on device",
             true},
        },
        folder.file("errors.txt"));
}

}  // namespace
