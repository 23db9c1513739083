// The log when its saving thread cannot start: this program's own
// pthread_create refuses every thread, so the first line after enabling a
// file fails to start it. Queueing stops for the run, the text stays in
// memory, nothing is thrown and the file is never written.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "core/cLog.h"
#include "core/cStr.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;

namespace
{
std::atomic<int> g_ThreadRequests{0};
}

// Replaces the C library's: no thread can be made in this program.
extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    g_ThreadRequests++;
    return EAGAIN;
}

TEST(cLogThreadRefused, QueueingStopsAndTheTextStaysInMemory)
{
    coretest::TempFolder tmp("logrefused");
    std::string path = tmp.File("Log.txt");
    coretest::WriteFile(path, "old run\r\n");
    cLog::EnableAutoSaveToFile(path.c_str());
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the first enabling still removes the old file";

    EXPECT_EQ(coretest::Logged([] { cLog::Message("first"); }), "first\r\n");
    EXPECT_EQ(g_ThreadRequests, 1);
    EXPECT_EQ(coretest::Logged([] { cLog::Warning("second"); }), "second\r\n");
    EXPECT_EQ(g_ThreadRequests, 1) << "a refused start is not retried";

    // Nothing was queued, so a flush writes nothing.
    cLog::Flush();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    cLog::EnableAutoSaveToFile(nullptr);
}
