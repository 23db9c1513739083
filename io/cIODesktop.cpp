// Desktop folders (through xdg-user-dir, cached once found), the cache folder,
// environment variables, and starting programs, documents and URLs without a
// shell (file names are quoted as one word, arguments split by shell rules).
// Nothing waits for a started process; only whether it started is reported.
// The restart flushes the log and stdio before it replaces the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <glib.h>

#include "core/cLog.h"
#include "io/cIOLocal.h"
#include "platform/cLinuxMain.h"

namespace quorl
{
namespace
{
cStr* CachedFolder(int which)
{
    static cStr* folders = new cStr[4]; // documents, downloads, desktop, user
    return &folders[which];
}

cStr Quoted(const char* text)
{
    gchar* q = g_shell_quote(text);
    cStr result(q);
    g_free(q);
    return result;
}

bool SpawnAsync(const cStr& line)
{
    GError* error = nullptr;
    gboolean started = g_spawn_command_line_async(line.c_str(), &error);
    if (error) g_error_free(error);
    return started;
}

// Fills the cache from xdg-user-dir when it is empty; the caller holds the mutex.
cStr& FillFolder(cStr* cache, const char* key)
{
    if (cache->Length == 0)
    {
        cIO::GetLinuxFolder(cache, key);
        cache->EnsureTrailingSlash();
    }
    return *cache;
}
} // namespace

void cIO::GetLinuxFolder(cStr* result, const char* key)
{
    if (!result) return;
    result->Clear();
    if (!key) return;
    cStr command("xdg-user-dir ");
    command.Append(Quoted(key));
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char line[512];
    if (fgets(line, sizeof(line), pipe))
    {
        size_t n = strlen(line);
        while (n > 0 && line[n - 1] == '\n')
            line[--n] = 0;
        *result = line;
    }
    pclose(pipe);
}

cStr& cIO::GetDocumentsFolder()
{
    cIO_Init();
    std::lock_guard<std::recursive_mutex> lock(GetSourcesMutex());
    return FillFolder(CachedFolder(0), "DOCUMENTS");
}

cStr& cIO::GetSystemDocumentsFolder()
{
    return GetDocumentsFolder();
}

cStr cIO::GetUserFolder()
{
    // The set-up runs before the mutex is taken: it calls the hook, which logs.
    cIO_Init();
    std::lock_guard<std::recursive_mutex> lock(GetSourcesMutex());
    cStr* user = CachedFolder(3);
    if (user->Length == 0)
    {
        *user = GetDocumentsFolder();
        user->TrimEnd("/");
    }
    return *user;
}

cStr& cIO::GetDownloadsFolder()
{
    std::lock_guard<std::recursive_mutex> lock(GetSourcesMutex());
    return FillFolder(CachedFolder(1), "DOWNLOAD");
}

cStr& cIO::GetDesktopFolder()
{
    return *CachedFolder(2);
}

cStr cIO::GetCacheFolder()
{
    return cStr(g_get_user_cache_dir());
}

cStr cIO::GetEnvironmentVariable(const char* name)
{
    if (!name) return cStr();
    return cStr(getenv(name));
}

bool cIO::Exec(const char* file, const char* arguments, bool, bool)
{
    if (!file) return false;
    bool direct =
        !cIO_PathIsURL(file) && cStr::CompareNoCase(cStr(file).GetFileExtension().c_str(), "pdf", -1) != 0;
    cStr tail;
    if (arguments)
    {
        tail = " ";
        tail.Append(arguments);
    }
    if (direct)
    {
        cStr line = Quoted(file);
        line.Append(tail);
        if (SpawnAsync(line)) return true;
    }
    cStr line("xdg-open ");
    line.Append(Quoted(file));
    line.Append(tail);
    return SpawnAsync(line);
}

bool cIO::Explore(const char* path)
{
    cStr resolved = EnsureAbsolutePath(path);
    cStr line("xdg-open ");
    line.Append(Quoted(resolved.c_str()));
    return SpawnAsync(line);
}

void cIO::RestartThisApplication()
{
    cStr program = cIO_CopyThisFilePathName();
    // Queued log text and stdio buffers would be lost across exec.
    cLog::Flush();
    fflush(nullptr);
    execl(program.c_str(), "", static_cast<char*>(nullptr));
}

bool cIO::CheckProcessInMemory(const char* name)
{
    return cLinuxMain_CheckProcessInMemory(name);
}
} // namespace quorl
