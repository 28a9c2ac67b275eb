// brellix-framegen's exit statuses: a bad number is a bad command line naming the argument, a
// format it does not write is refused naming those it writes, and standard output that cannot be
// written fails the run.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/program_statuses.h>
#include <test_support/temp_folder.h>

namespace {

using namespace ofxhost::exit_status;

TEST(FramegenStatuses, EachFaultHasItsStatusAndSaysWhy)
{
    const test_support::temp_folder folder{"framegen-statuses"};
    const test_support::child_sanitizers sanitizers;
    const std::string chart = folder.file("x.png");
    const std::string bad_width = "brellix-framegen: WIDTH \"";
    test_support::expect_statuses(
        FRAMEGEN_PROGRAM,
        {
            {{chart, "abc", "10"}, bad_command_line, bad_width + "abc\" is not a whole number"},
            {{chart, "32x", "10"}, bad_command_line, bad_width + "32x\" is not a whole number"},
            {{chart, " 32", "10"}, bad_command_line, bad_width + " 32\" is not a whole number"},
            {{chart, "+32", "10"}, bad_command_line, bad_width + "+32\" is not a whole number"},
            {{chart, "3.5", "10"}, bad_command_line, bad_width + "3.5\" is not a whole number"},
            {{chart, "", "10"}, bad_command_line, bad_width + "\" is not a whole number"},
            {{chart, "1", "10"}, bad_command_line, bad_width + "1\" is not from 2 to 16384"},
            {{chart, "16385", "10"}, bad_command_line, bad_width + "16385\" is not from 2 to 16384"},
            {{chart, "99999999999", "10"},
             bad_command_line,
             bad_width + "99999999999\" is not from 2 to 16384"},
            {{chart, "32", "1e3"},
             bad_command_line,
             "brellix-framegen: HEIGHT \"1e3\" is not a whole number"},
            {{chart, "--camera", "x"},
             bad_command_line,
             "brellix-framegen: --camera ID \"x\" is not a whole number"},
            {{chart, "--camera", "99"},
             bad_command_line,
             "brellix-framegen: no camera 99 in the generator's catalogue"},
            {{chart, "--camera", "1"}, bad_command_line, "brellix-framegen: camera 1 has no camera pack"},
            {{folder.file("x.bmp"), "32", "18"},
             failed,
             "brellix-framegen: unsupported image file type \".bmp\" (use .exr, .tif, .tiff, .png, .jpg or "
             ".jpeg)"},
            {{chart, "32", "18"},
             failed,
             "brellix-framegen: cannot write standard output: No space left on device",
             true},
        },
        folder.file("errors.txt"));
}

}  // namespace
