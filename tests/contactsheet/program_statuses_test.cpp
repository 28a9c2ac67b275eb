// brellix-contactsheet's exit statuses: a bad number is a bad command line naming the argument, a
// format it does not write is refused naming those it writes, a sheet of more images than the host's
// image limits hold is refused before a file is read, and standard output that cannot be written
// fails the run.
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
    // Images that do not exist: the sheet is refused before any is read. 16 thumbnails 1920 tall
    // fill a column (16 x 1964 + 8 pixels); 8 rows of 16 columns, 2^27 pixels.
    const auto missing = [&](const std::string& columns_text, int count) {
        std::vector<std::string> arguments = {sheet, columns_text};
        arguments.insert(arguments.end(), static_cast<std::size_t>(count), folder.file("missing.png"));
        return arguments;
    };
    const std::string missing_file = "brellix-contactsheet: cannot read image " + folder.file("missing.png") +
                                     ": No such file or directory";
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
            {missing("1", 1000), bad_command_line,
             "brellix-contactsheet: a sheet of 1000 images in 1 columns may be 496x1964008 pixels, beyond "
             "the "
             "host's limit of 32768 per side and 134217728 pixels"},
            {missing("16", 2000), bad_command_line,
             "brellix-contactsheet: a sheet of 2000 images in 16 columns may be 7816x245508 pixels, beyond "
             "the "
             "host's limit of 32768 per side and 134217728 pixels"},
            {missing("1", 17), bad_command_line,
             "brellix-contactsheet: a sheet of 17 images in 1 columns may be 496x33396 pixels, beyond the "
             "host's limit of 32768 per side and 134217728 pixels"},
            {missing("16", 129), bad_command_line,
             "brellix-contactsheet: a sheet of 129 images in 16 columns may be 7816x17684 pixels, beyond the "
             "host's limit of 32768 per side and 134217728 pixels"},
            {missing("1", 16), failed, missing_file},
            {missing("16", 128), failed, missing_file},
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
