// The main function of every test binary: GoogleTest's, except that a run in which tests were
// skipped and none failed exits with skipped_exit_code, which CTest shows as skipped
// (cmake/BrellixOptions.cmake), where a binary is registered as one test and would otherwise show
// its skipped tests as passed. A failed test exits with 1, and a sanitizer's report with its own
// status (1 unless its options say otherwise), never with that code.
#include <gmock/gmock.h>
#include <test_support/exit_status.h>

// The image decoding service (ofxhost/decoding_service.h), in a test binary that reads images: it
// is started first, while the binary runs one thread, as every reading program starts it. Declared
// weak, so that a binary that reads no image (and links no reader) does without it.
namespace ofxhost {
[[gnu::weak]] void start_image_decoding_service();
}

int main(int argc, char** argv)
{
    if (&ofxhost::start_image_decoding_service != nullptr) ofxhost::start_image_decoding_service();
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed != 0) return failed;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? test_support::skipped_exit_code : 0;
}
