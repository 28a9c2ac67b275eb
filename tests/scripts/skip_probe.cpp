// A test binary on the project's own main (tests/support/test_main.cpp) with a test that passes, one
// that skips and one that fails; scripts_stage_checks_test picks which run with --gtest_filter.
#include <gtest/gtest.h>

TEST(Probe, Passes) {}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(Probe, Fails)
{
    FAIL() << "failed on purpose";
}
