// brellix-resgen's exit statuses: a bad number in a list is a bad command line naming the option,
// and standard output that cannot be written fails the run.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/program_statuses.h>
#include <test_support/temp_folder.h>

#include <filesystem>

namespace {

using namespace ofxhost::exit_status;

TEST(ResgenStatuses, EachFaultHasItsStatusAndSaysWhy)
{
    const test_support::temp_folder folder{"resgen-statuses"};
    const test_support::child_sanitizers sanitizers;
    const std::string root = folder.file("tree");
    const std::string stocks = "brellix-resgen: --stocks \"";
    test_support::expect_statuses(
        BRELLIX_RESGEN_PROGRAM,
        {
            {{root, "--stocks", "1,x"}, bad_command_line, stocks + "x\" is not a whole number"},
            {{root, "--stocks", "1,"}, bad_command_line, stocks + "\" is not a whole number"},
            {{root, "--stocks", "1;2"}, bad_command_line, stocks + "1;2\" is not a whole number"},
            {{root, "--stocks", "19"}, bad_command_line, stocks + "19\" is not from 0 to 18"},
            {{root, "--stocks", "-1"}, bad_command_line, stocks + "-1\" is not from 0 to 18"},
            {{root, "--cameras", "1.0"},
             bad_command_line,
             "brellix-resgen: --cameras \"1.0\" is not a whole number"},
            {{root, "--cameras", "99"},
             bad_command_line,
             "brellix-resgen: --cameras: no camera 99 in the catalogue"},
            {{root, "--stocks"}, bad_command_line, "brellix-resgen: --stocks needs a value"},
            {{root, "--stocks", "0", "--cameras", "1", "--no-overlay-images"},
             failed,
             "brellix-resgen: cannot write standard output: No space left on device",
             true},
        },
        folder.file("errors.txt"));
}

}  // namespace
