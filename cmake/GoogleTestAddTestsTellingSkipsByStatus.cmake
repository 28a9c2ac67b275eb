# The script gtest_discover_tests runs after a test binary is built (GoogleTest.cmake's own
# GoogleTestAddTests.cmake), with one change: the skip pattern it gives every test it discovers
# ("[  SKIPPED ]" anywhere in the output) is taken out again. With it CTest shows a test that
# failed as skipped, and the run passes, whenever what the test runs prints that text (a GoogleTest
# program it starts, say). Our tests' main tells a skipped test by its exit status (77) alone.
include("${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake")
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${CTEST_FILE}" tests)
  string(REPLACE " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "" tests "${tests}")
  if(tests MATCHES "SKIP_REGULAR_EXPRESSION")
    message(FATAL_ERROR "the tests discovered in ${TEST_EXECUTABLE} keep a skip pattern (${CTEST_FILE})")
  endif()
  file(WRITE "${CTEST_FILE}" "${tests}")
endif()
