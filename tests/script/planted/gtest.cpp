// A planted test program built with GoogleTest itself by the tests of the
// test command: one case passes and one fails, so a run that leaves the
// failing one out (a filter, a shard, no repeat) shows as green. Built with
// PLANTED_MORE, it also has cases that look like passes to ctest: one that
// exits 0 after a failure, one that exits 0 after GoogleTest's end (its
// result file written, its premature-exit file gone), three that skip (one
// named as an allowed one begins) and one that is disabled.
#include <gtest/gtest.h>

#include <unistd.h>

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

// The static's destructor runs after GoogleTest's end.
bool ExitZeroAtTheEnd = false;
struct AtTheEnd
{
    ~AtTheEnd()
    {
        if (ExitZeroAtTheEnd) _exit(0);
    }
} atTheEnd;

TEST(Real, FailsThenExitsAtTheEnd)
{
    ExitZeroAtTheEnd = true;
    ADD_FAILURE() << "planted: fails, then exits 0 after GoogleTest's end";
}

TEST(Real, Skips)
{
    GTEST_SKIP() << "planted: a guard turned into a skip";
}

TEST(Real, SkipsByDesign)
{
    GTEST_SKIP() << "planted: skips by design";
}

TEST(Real, SkipsByDesignToo)
{
    GTEST_SKIP() << "planted: its name begins with an allowed one";
}

TEST(Real, DISABLED_Off) {}
#endif
