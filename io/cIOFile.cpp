// Whole-file operations through the sources: load, save, remove files and
// folder trees, and small questions about files and disks. Relative names go
// through the sources in order, absolute ones straight to the default folder
// source. Recursive removal never enters a folder through a symbolic link, and
// the writability probe never touches an existing file. With warn cleared
// nothing here logs: the log's own saving depends on it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cTimer.h"
#include "io/cIOLocal.h"

namespace quorl
{
// The source at index i, read under the mutex; null past the end.
static cIO::Source* SourceAt(int i)
{
    const cList<cIO::Source*>& list = cIO::GetSources(); // set-up before the lock
    std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
    if (i >= list.Count()) return nullptr;
    return list[i];
}

// ---- load and save

bool cIO::LoadFile(const char* name, cFile* file, bool warn)
{
    cIO_Init();
    if (!file) return false;
    file->Clear();
    if (!name) return false;

    bool ok = false;
    if (PathIsAbsolute(name))
    {
        SourceFolder* source = cIO_DefaultSource();
        ok = source && source->LoadAbsPath(name, file);
    }
    else
    {
        for (int i = 0; !ok; i++)
        {
            Source* source = SourceAt(i);
            if (!source) break;
            ok = source->Load(name, file);
        }
    }
    if (ok)
    {
        file->Pos = 0;
        return true;
    }
    if (warn) cLog::Warning("Can't load file \"%s\"", name);
    return false;
}

bool cIO::SaveFile(const char* name, const void* data, size_t size, bool append, bool warn)
{
    cIO_Init();
    // The folders above the file; the part ends with its separator, so no
    // folder is ever made under the file's own name.
    cStr folderPart;
    if (name)
    {
        const char* slash = strrchr(name, '/');
        const char* back = strrchr(name, '\\');
        const char* last = slash > back ? slash : back;
        if (last) folderPart.Copy(name, 0, static_cast<int>(last - name) + 1);
    }
    CreatePath(folderPart.c_str(), true);
    if (!name || !data) return false;

    bool ok = false;
    if (PathIsAbsolute(name))
    {
        SourceFolder* source = cIO_DefaultSource();
        ok = source && source->SaveAbsPath(name, data, size, append);
    }
    else
    {
        for (int i = 0; !ok; i++)
        {
            Source* source = SourceAt(i);
            if (!source) break;
            ok = source->Save(name, data, size, append);
        }
    }
    if (!ok && warn) cLog::Warning("Can't save file \"%s\"", name);
    return ok;
}

bool cIO::SaveFile(const char* name, const cFile& file, bool append, bool warn)
{
    if (file.Data.Count() == 0) return false;
    return SaveFile(name ? name : file.Name.c_str(), file.Data.Data(), static_cast<size_t>(file.Data.Count()),
                    append, warn);
}

// ---- removal

bool cIO::RemoveFile(const char* name)
{
    cStr p = EnsureAbsolutePath(name);
    SetFilePermissions(p.c_str());
    bool removed = remove(p.c_str()) == 0;
    p = EnsureAbsolutePath(name);
    if (ReplaceReadPath(&p))
    {
        SetFilePermissions(p.c_str());
        if (remove(p.c_str()) == 0) removed = true;
    }
    return removed;
}

// lstat of the path itself: a trailing '/' would make lstat follow the link.
static bool IsSymbolicLink(const char* path)
{
    cStr p(path);
    while (p.Length > 1 && p.Buffer[p.Length - 1] == '/')
        p.Buffer[--p.Length] = 0;
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One pass of RemoveFolder on an absolute path.
static bool RemoveFolderPass(const char* path, bool recursive)
{
    cIO::SetFolderPermissions(path);
    // A link is removed as a link; nothing behind it is entered.
    if (IsSymbolicLink(path))
    {
        if (!recursive) return false;
        cStr p(path);
        p.TrimEnd("/");
        return unlink(p.c_str()) == 0;
    }
    if (recursive)
    {
        cList<cStr> items;
        cIO::SearchFiles(path, &items, true);
        for (int i = 0; i < items.Count(); i++)
            cIO::RemoveFile(items[i].c_str());
        cIO::SearchFolders(path, &items);
        for (int i = 0; i < items.Count(); i++)
            cIO::RemoveFolder(items[i].c_str(), true);
    }
    return g_rmdir(path) == 0;
}

bool cIO::RemoveFolder(const char* name, bool recursive)
{
    cStr path = EnsureAbsolutePath(name);
    cStr redirected = path;
    bool second = ReplaceReadPath(&redirected);
    bool removed = RemoveFolderPass(path.c_str(), recursive);
    if (second && RemoveFolderPass(redirected.c_str(), recursive)) removed = true;
    return removed;
}

// ---- questions

bool cIO::FileExists(const char* name)
{
    cStr abs = EnsureAbsolutePath(name);
    cStr w = abs;
    ReplaceReadPath(&w);
    return cIO_OpensForReading(w.c_str()) || cIO_OpensForReading(abs.c_str());
}

// Creates a fresh probe file next to `base` (never opening an existing file or
// following a link); answers its descriptor and fills path, or -1.
static int CreateProbe(const cStr& base, cStr* path)
{
    cStr stem = base;
    stem.RemoveFileExtension();
    for (int n = 0; n < 1000; n++)
    {
        *path = n == 0 ? base : cStr::Format("%s-%d.dat", stem.c_str(), n);
        int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool cIO::CheckIfPathWritable(const char* folder)
{
    int t = cTimer::AcquireClockTicks();
    cStr probe(folder ? folder : "");
    probe.EnsureTrailingBackslash();
    probe.BackSlashesToSlashes();
    probe.Append("testwritefile.dat");
    CreatePath(probe.c_str(), true);

    // The probe lives where the folders were made: resolved and redirected.
    cStr base = EnsureAbsolutePath(probe.c_str());
    ReplaceReadPath(&base);
    cStr path;
    int fd = CreateProbe(base, &path);
    if (fd < 0) return false;

    char text[32];
    int n = snprintf(text, sizeof(text), "%d", t);
    bool written = write(fd, text, static_cast<size_t>(n)) == n;
    written = close(fd) == 0 && written;

    int value = t + 1;
    if (written)
    {
        int rfd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (rfd >= 0)
        {
            char back[32];
            ssize_t got = read(rfd, back, sizeof(back) - 1);
            close(rfd);
            if (got > 0)
            {
                back[got] = 0;
                sscanf(back, "%d", &value);
            }
        }
    }
    unlink(path.c_str());
    return value == t;
}

bool cIO::CompareFileChangeTimes(const char* first, const char* second)
{
    cStr a = EnsureAbsolutePath(first);
    cStr b = EnsureAbsolutePath(second);
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0) return true;
    if (stat(b.c_str(), &sb) != 0) return true;
    return sa.st_mtime < sb.st_mtime;
}

bool cIO::NeedUpdateFile(const char* target, const char* source)
{
    cStr s(source ? source : "");
    ReplaceReadPathForExistingFile(&s);
    cStr t(target ? target : "");
    ReplaceReadPathForExistingFile(&t);
    return CompareFileChangeTimes(t.c_str(), s.c_str());
}

float cIO::GetDiskFreeSpace()
{
    cIO_Init();
    cStr folder;
    cIO_CopyDefaultFolders(&folder, nullptr);
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) != 0) return 0;
    unsigned long long bytes =
        static_cast<unsigned long long>(fs.f_bsize) * static_cast<unsigned long long>(fs.f_bavail);
    return static_cast<float>(bytes >> 20);
}

// The record of the deepest existing prefix of the resolved path.
static void CheckDifferentDisks_GetStat(const char* name, struct stat* result)
{
    memset(result, 0, sizeof(*result));
    cStr path = cIO::EnsureAbsolutePath(name);
    cList<cStr> pieces;
    cStr::Split(path.c_str(), &pieces, "/\\");
    cStr prefix("/");
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0) *result = st;
    for (int i = 0; i < pieces.Count(); i++)
    {
        prefix.AppendPath(pieces[i].c_str());
        if (stat(prefix.c_str(), &st) == 0) *result = st;
    }
}

bool cIO::CheckDifferentDisks(const char* first, const char* second)
{
    struct stat a, b;
    CheckDifferentDisks_GetStat(first, &a);
    CheckDifferentDisks_GetStat(second, &b);
    return a.st_dev != b.st_dev;
}

// No permission bits are set on this platform; the path is still resolved.
void cIO::SetFilePermissions(const char* path)
{
    cStr p = EnsureAbsolutePath(path);
    ReplaceReadPath(&p);
}

void cIO::SetFolderPermissions(const char* path)
{
    cStr p = EnsureAbsolutePath(path);
    ReplaceReadPath(&p);
}
} // namespace quorl
