// A planted test program built with GoogleTest itself by the tests of the
// test command: one case passes and one fails, so a run that leaves the
// failing one out (a filter, a shard, no repeat) shows as green.
#include <gtest/gtest.h>

TEST(Real, Passes) {}

TEST(Real, Fails)
{
    FAIL() << "planted: fails every time";
}
