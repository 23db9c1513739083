// The log: every piece of text is kept for the run and, once a log file is
// named, queued for a saving thread that appends it to the file every half
// second. Locks nest log calls, then log text, then the pools; nothing here
// logs while holding the log-text mutex. The state, its strings and the
// thread handle are immortal, so exit never destroys them under the thread.
// The file the saves write stays open for the crash handler's last write.
#include "core/cLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/cMutex.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "platform/cSplash.h"

namespace quorl
{
int64_t cLog::Time0 = 0;

namespace
{
struct LogState
{
    cStr LogForDialog;   // everything logged in this run
    cStr AutoSaveFilePn; // the log file; empty = none (written under both locks)
    cStr LogForFile;     // queued for the file (log-text mutex)
    bool ThreadIsRun = false;
    bool QueueRefused = false; // the saving thread could not start
    pthread_t Thread{};
    // The file the saves write, for the crash handler's one write (log
    // text): its path, known from the enabling, and once written, its
    // descriptor. The crash write creates it when no save has yet.
    cStr CrashPath;
    int CrashFd = -1;
};

// Set once on first use, so the crash handler reads them without a guard.
std::atomic<LogState*> s_Live{nullptr};
std::atomic<std::mutex*> s_LiveTextMutex{nullptr};

LogState* State()
{
    static LogState* p = []
    {
        LogState* s = new LogState;
        s_Live.store(s);
        return s;
    }();
    return p;
}

cMutex* Mutexes()
{
    static cMutex* p = []
    {
        cMutex* m = cMutex::GetInstance();
        s_LiveTextMutex.store(&m->Mutex[cMutex::LogText]);
        return m;
    }();
    return p;
}

// Whether the descriptor is still the file at that path (not one removed
// or replaced since).
bool SameFile(int fd, const char* path)
{
    struct stat kept, now;
    return fstat(fd, &kept) == 0 && stat(path, &now) == 0 && kept.st_dev == now.st_dev &&
           kept.st_ino == now.st_ino;
}

// After a save: the descriptor follows the file that save wrote (a write
// folder set later moves it, a file removed meanwhile is written anew).
// Appending, so later saves through their own streams stay ahead of the
// crash text.
void KeepFileOpenLocked(LogState* s)
{
    const cStr target = SourceFolder::SaveTarget(s->AutoSaveFilePn.c_str());
    if (s->CrashFd >= 0 && strcmp(target.c_str(), s->CrashPath.c_str()) == 0 &&
        SameFile(s->CrashFd, target.c_str()))
        return;
    if (s->CrashFd >= 0) close(s->CrashFd);
    s->CrashPath = target;
    s->CrashFd = target.Length > 0 ? open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
}

void CloseFileLocked(LogState* s)
{
    if (s->CrashFd >= 0) close(s->CrashFd);
    s->CrashFd = -1;
    s->CrashPath.Clear();
}

int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return (static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec) / 1000000;
}

// Appends the queue to the file and drops it; the caller holds log text.
void FlushLocked(LogState* s)
{
    if (s->LogForFile.Length <= 0) return;
    if (s->AutoSaveFilePn.Length > 0 && cIO::SaveFile(s->AutoSaveFilePn.c_str(), s->LogForFile.Buffer,
                                                      static_cast<size_t>(s->LogForFile.Length), true, false))
        KeepFileOpenLocked(s);
    s->LogForFile.Clear();
}

void* SavingThread(void*)
{
    for (;;)
    {
        cLog::Flush();
        timespec req{0, 500000000}, rem{};
        while (nanosleep(&req, &rem) != 0 && errno == EINTR)
            req = rem;
    }
    return nullptr;
}

// The piece as stored: CRs dropped, LF as CR LF, one line end at the end.
// A text without CR or LF (nearly every message) only gets its line end.
void NormaliseLineEnds(cStr* text)
{
    const char* src = text->c_str();
    int n = text->Length;
    if (!memchr(src, '\r', static_cast<size_t>(n)) && !memchr(src, '\n', static_cast<size_t>(n)))
    {
        text->Append("\r\n", 0, 2);
        return;
    }
    int lf = 0;
    for (int i = 0; i < n; i++)
        lf += src[i] == '\n';
    cStr out;
    out.Resize(n + lf + 3, false);
    char* dst = out.Buffer;
    int w = 0;
    for (int i = 0; i < n; i++)
    {
        char c = src[i];
        if (c == '\r') continue;
        if (c == '\n') dst[w++] = '\r';
        dst[w++] = c;
    }
    if (w < 2 || dst[w - 2] != '\r' || dst[w - 1] != '\n')
    {
        dst[w++] = '\r';
        dst[w++] = '\n';
    }
    dst[w] = 0;
    out.Length = w;
    *text = out;
}

void LogWith(bool terminal, bool timeStamp, bool closeSplash, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
void LogWith(bool terminal, bool timeStamp, bool closeSplash, const char* format, va_list args)
{
    std::lock_guard<std::mutex> calls(Mutexes()->Mutex[cMutex::LogCalls]);
    cLog::AddString(format, args, terminal, timeStamp);
    if (closeSplash) cSplash::DestroyNow();
}
} // namespace

// Logging calls.
void cLog::Message(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(false, false, false, format, a);
    va_end(a);
}

void cLog::TimeMessage(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(false, true, false, format, a);
    va_end(a);
}

void cLog::TerminalMessage(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(true, false, false, format, a);
    va_end(a);
}

void cLog::Warning(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(false, false, true, format, a);
    va_end(a);
}

void cLog::Error(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(false, false, true, format, a);
    va_end(a);
}

bool cLog::Assert(const char* format, ...)
{
    va_list a;
    va_start(a, format);
    LogWith(false, false, true, format, a);
    va_end(a);
    return false;
}

void cLog::AddString(const char* format, va_list args, bool terminal, bool timeStamp)
{
    LogState* s = State();
    cStr piece = cStr::Formatv(format, args);
    NormaliseLineEnds(&piece);

    if (timeStamp)
    {
        if (Time0 == 0) Time0 = NowMs();
        int ms = static_cast<int>(static_cast<uint32_t>(NowMs() - Time0));
        // The prefix is formatted on its own: the message is never a format again.
        cStr prefix = cStr::Format("%.02d:%.02d.%.03d ", ms / 60000, (ms / 1000) % 60, ms % 1000);
        piece.Insert(0, prefix);
    }

    if (s->AutoSaveFilePn.Length > 0)
    {
        if (!s->ThreadIsRun)
        {
            s->ThreadIsRun = true;
            if (pthread_create(&s->Thread, nullptr, SavingThread, nullptr) != 0) s->QueueRefused = true;
        }
        if (!s->QueueRefused)
        {
            std::lock_guard<std::mutex> text(Mutexes()->Mutex[cMutex::LogText]);
            s->LogForFile.Append(piece);
        }
    }
    s->LogForDialog.Append(piece);
    if (terminal) fwrite(piece.c_str(), 1, static_cast<size_t>(piece.Length), stdout);
}

// The log file.
void cLog::EnableAutoSaveToFile(const char* path)
{
    LogState* s = State();
    cMutex* m = Mutexes();
    // An empty path is no file: removing "" would name the program's folder.
    if (path && path[0])
    {
        bool hadPath;
        {
            std::lock_guard<std::mutex> calls(m->Mutex[cMutex::LogCalls]);
            hadPath = s->AutoSaveFilePn.Length > 0;
        }
        // Before the locks: the removal can run the file system's set-up, which logs.
        if (!hadPath) cIO::RemoveFile(path);
    }
    cStr copy(path && path[0] ? path : nullptr);
    // Resolved here, outside the locks, for a crash that comes before the
    // first save (empty for a relative path, whose resolution could log).
    const cStr target = SourceFolder::SaveTarget(copy.c_str());
    std::lock_guard<std::mutex> calls(m->Mutex[cMutex::LogCalls]);
    std::lock_guard<std::mutex> text(m->Mutex[cMutex::LogText]);
    // Text queued so far belongs to the file it was queued for.
    FlushLocked(s);
    CloseFileLocked(s);
    s->AutoSaveFilePn = copy;
    s->CrashPath = target;
}

void cLog::WriteWaitingOnCrash()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    LogState* s = s_Live.load();
    std::mutex* text = s_LiveTextMutex.load();
    // The crashed thread may hold the log text (or the saving thread be
    // writing it): then nothing is written. The lock is kept to the end, so
    // the saving thread cannot write the same text again.
    if (!s || !text || pthread_mutex_trylock(text->native_handle()) != 0) return;
    const char* p = s->LogForFile.Buffer;
    size_t left = s->LogForFile.Length > 0 ? static_cast<size_t>(s->LogForFile.Length) : 0;
    if (s->CrashFd < 0 && left > 0 && s->CrashPath.Length > 0)
        s->CrashFd = open(s->CrashPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (s->CrashFd >= 0 && p && left > 0)
    {
        const ssize_t n = write(s->CrashFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void cLog::Flush()
{
    std::lock_guard<std::mutex> text(Mutexes()->Mutex[cMutex::LogText]);
    FlushLocked(State());
}

// Time stamps, dialog and the kept text.
void cLog::ResetTime()
{
    std::lock_guard<std::mutex> calls(Mutexes()->Mutex[cMutex::LogCalls]);
    Time0 = NowMs();
}

bool cLog::ShowDialog(Mode::Enum)
{
    cSplash::DestroyNow();
    return false;
}

bool cLog::IsVisible()
{
    return false;
}

cStr cLog::GetText()
{
    std::lock_guard<std::mutex> calls(Mutexes()->Mutex[cMutex::LogCalls]);
    return State()->LogForDialog;
}
} // namespace quorl
