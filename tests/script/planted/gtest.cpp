// A planted test program built with GoogleTest itself by the tests of the
// test command: one case passes and one fails, so a run that leaves the
// failing one out (a filter, a shard, no repeat) shows as green. Built with
// PLANTED_MORE, it also has cases that look like passes to ctest: one that
// exits 0 after a failure, two that skip and one that is disabled.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Real, Passes) {}

TEST(Real, Fails)
{
    FAIL() << "planted: fails every time";
}

#ifdef PLANTED_MORE
TEST(Real, FailsThenExits)
{
    ADD_FAILURE() << "planted: fails, then exits 0";
    exit(0);
}

TEST(Real, Skips)
{
    GTEST_SKIP() << "planted: a guard turned into a skip";
}

TEST(Real, SkipsByDesign)
{
    GTEST_SKIP() << "planted: skips by design";
}

TEST(Real, DISABLED_Off) {}
#endif
