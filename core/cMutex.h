// cMutex: the process-wide set of four mutexes, one per role. Created unlocked
// on first use and never destroyed (the log's saving thread can outlive static
// destruction). Lock order: log calls, then log text, then a pool mutex; the
// pool and input-queue mutexes are innermost.
#pragma once

#include <mutex>

namespace quorl
{

class cMutex
{
  public:
    enum
    {
        LogText = 0,    // text queued for the log file and each whole flush
        LogCalls = 1,   // each logging call from start to end
        Pool = 2,       // every cPool::Alloc and cPool::Free
        InputQueue = 3, // the shell's queue of input records
        Count = 4
    };

    std::mutex Mutex[Count];

    static cMutex* GetInstance();
};

} // namespace quorl
