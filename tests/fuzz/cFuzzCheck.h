// The one check of every fuzz target. Under libFuzzer a broken rule traps,
// which ends the run and keeps the input; in the seed replay of the test
// build (QUORL_FUZZ_REPLAY) it throws where it stands, so the replay names
// the seed and the check's line and goes on with the next seed.
#pragma once

namespace quorl
{
namespace fuzz
{
#ifdef QUORL_FUZZ_REPLAY
struct Broken
{
    const char* File;
    int Line;
};

inline void Require(bool rule, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!rule) throw Broken{file, line};
}
#else
inline void Require(bool rule)
{
    if (!rule) __builtin_trap();
}
#endif
} // namespace fuzz
} // namespace quorl
