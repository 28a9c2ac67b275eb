// brellix-resgen's exit statuses: a bad number in a list is a bad command line naming the option,
// and standard output that cannot be written fails the run.
#include <gtest/gtest.h>
#include <ofxhost/exit_status.h>
#include <test_support/child_sanitizers.h>
#include <test_support/odd_files.h>
#include <test_support/program_statuses.h>
#include <test_support/temp_folder.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// A FIFO, a socket or a link to a device at a resource file's name fails the run, naming what is
// there (the FIFO never waited on).
TEST(ResgenStatuses, WhatIsAtAResourceFilesNameIsNamed)
{
    namespace fs = std::filesystem;
    const test_support::temp_folder folder{"resgen-odd-files"};
    const test_support::child_sanitizers sanitizers;
    const std::string root = folder.file("tree");
    const std::vector<std::string> small = {root, "--stocks", "0", "--cameras", "1", "--no-overlay-images"};
    ASSERT_EQ(test_support::run_program(BRELLIX_RESGEN_PROGRAM, small, folder.file("errors.txt")), rendered);
    const fs::path list = fs::path(root) / "Sebrant" / "ResourcesBRELLIX" / "pvCamList_v1.xml";
    ASSERT_TRUE(fs::is_regular_file(list));
    struct Case {
        std::function<void()> plant;
        fs::path there;  // the name refused: the list's, or where its link leads
        const char* kind;
    };
    const Case cases[] = {
        {[&] { test_support::make_fifo(list); }, list, "a FIFO"},
        {[&] { test_support::make_socket(list); }, list, "a socket"},
        {[&] { fs::create_symlink("/dev/null", list); }, "/dev/null", "a character device"},
    };
    for (const Case& c : cases) {
        fs::remove(list);
        c.plant();
        test_support::expect_statuses(BRELLIX_RESGEN_PROGRAM,
                                      {{small, failed,
                                        "brellix-resgen: Cannot write " + list.string() + ": Invalid argument (" +
                                            c.there.string() + " is " + c.kind + "; it is not opened)"}},
                                      folder.file("errors.txt"));
    }
}

}  // namespace
