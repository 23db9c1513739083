// The framework's log: printf-style messages kept in memory for the whole run
// and, once a log file is named, queued and appended to it by a saving thread
// every half second. Outside text is never a format: pass it through "%s".
// Nothing may log while holding the log-text mutex or the file system's mutex.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace quorl
{
class cStr;

class cLog
{
  public:
    struct Mode
    {
        enum Enum : int
        {
            Default = 0
        };
    };

    // Wall-clock milliseconds that time stamps count from; 0 = not yet set.
    static int64_t Time0;

    static void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void TimeMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Also written to standard output, line ends included.
    static void TerminalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Logs the text and answers false; checks nothing, stops nothing.
    static bool Assert(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The common step of the calls above; the caller holds the log-calls mutex.
    static void AddString(const char* format, va_list args, bool terminal, bool timeStamp)
        __attribute__((format(printf, 1, 0)));

    // Names the log file (a first path removes an old file); null stops queueing.
    static void EnableAutoSaveToFile(const char* path);
    // Appends the queued text to the log file now. Main thread or saving
    // thread; never from a signal handler.
    static void Flush();
    // For a crash handler: writes the queued text once with write(2) to the
    // log file, when the file was opened and no thread holds the queue;
    // otherwise nothing. Takes no lock that it could wait on; never returns
    // the queue's lock, so the process must end after it.
    static void WriteWaitingOnCrash();
    static void ResetTime();
    static bool ShowDialog(Mode::Enum mode);
    static bool IsVisible();

    // Everything logged in this run, in order (what a log view would show).
    static cStr GetText();
};
} // namespace quorl
