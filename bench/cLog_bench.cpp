// Log throughput: messages per second into memory on 1 and 4 threads, and
// with the file saving on (the saving thread appending every half second).
// Peer: GLib's g_log with a writer function that appends to one string under
// a mutex, which is what the log does before any file is named. The log
// file's temporary folder is removed at exit.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/cLog.h"

using namespace quorl;

namespace
{
void BM_LogMemory(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        cLog::Message("frame %d: %s at %.3f", i++, "pen down", 12.5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMemory)->Threads(1)->Threads(4)->UseRealTime();

void BM_LogWithFile(benchmark::State& state)
{
    static std::string folder = []
    {
        // Static, so that the exit handler still finds it after the string is gone.
        static char pattern[] = "/tmp/quorl_logbench_XXXXXX";
        if (!mkdtemp(pattern)) abort();
        // Both thread counts write here; the folder goes once both are done.
        atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(pattern, ec);
            });
        return std::string(pattern);
    }();
    if (state.thread_index() == 0) cLog::EnableAutoSaveToFile((folder + "/Log.txt").c_str());
    int i = 0;
    for (auto _ : state)
        cLog::Message("frame %d: %s at %.3f", i++, "pen down", 12.5);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        cLog::Flush();
        cLog::EnableAutoSaveToFile(nullptr);
        unlink((folder + "/Log.txt").c_str());
    }
}
BENCHMARK(BM_LogWithFile)->Threads(1)->Threads(4)->UseRealTime();

GMutex g_Mutex;
GString* g_Text = nullptr;

GLogWriterOutput Writer(GLogLevelFlags, const GLogField* fields, gsize n, gpointer)
{
    for (gsize k = 0; k < n; k++)
        if (strcmp(fields[k].key, "MESSAGE") == 0)
        {
            g_mutex_lock(&g_Mutex);
            g_string_append(g_Text, static_cast<const char*>(fields[k].value));
            g_string_append(g_Text, "\r\n");
            g_mutex_unlock(&g_Mutex);
        }
    return G_LOG_WRITER_HANDLED;
}

void BM_GLogWriter(benchmark::State& state)
{
    if (state.thread_index() == 0 && !g_Text)
    {
        g_Text = g_string_new(nullptr);
        g_log_set_writer_func(Writer, nullptr, nullptr);
    }
    int i = 0;
    for (auto _ : state)
        g_log("bench", G_LOG_LEVEL_MESSAGE, "frame %d: %s at %.3f", i++, "pen down", 12.5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GLogWriter)->Threads(1)->Threads(4)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
