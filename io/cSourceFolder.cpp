// The folder source: files below a folder on disk, with an optional write
// folder that takes the saves and is read first. Whole-file reads refuse
// folders, sizes that cannot be taken and sizes of 2 GiB or more; a short read
// or write fails. It never logs: the messages belong to cIO::LoadFile/SaveFile.
#include <climits>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "core/cFile.h"
#include "io/cIOLocal.h"

namespace quorl
{
bool SourceFolder::Load(const char* name, cFile* file) const
{
    cStr path;
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        path = Folder;
    }
    path.AppendPath(name);
    return LoadAbsPath(path.c_str(), file);
}

bool SourceFolder::Save(const char* name, const void* data, size_t size, bool append) const
{
    cStr path;
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        path = WriteFolder.Length ? WriteFolder : Folder;
    }
    path.AppendPath(name);
    return SaveAbsPath(path.c_str(), data, size, append);
}

bool SourceFolder::LoadAbsPath(const char* path, cFile* file) const
{
    if (!file) return false;
    file->Clear();
    cStr abs = cIO::EnsureAbsolutePath(path);
    cStr w = abs;
    if (cIO::ReplaceReadPath(&w) && LoadAbsPath_NoWritePath(w.c_str(), file)) return true;
    return LoadAbsPath_NoWritePath(abs.c_str(), file);
}

namespace
{
struct FileCloser
{
    void operator()(FILE* f) const { fclose(f); }
};
// A read stream closed on every way out.
typedef std::unique_ptr<FILE, FileCloser> ReadStream;
} // namespace

bool SourceFolder::LoadAbsPath_NoWritePath(const char* path, cFile* file) const
{
    if (!path || !file) return false;
    cStr p(path);
    p.BackSlashesToSlashes();
    ReadStream f(fopen(p.c_str(), "rb"));
    if (!f) return false;

    // A folder opens for reading too, but it holds no bytes to load.
    struct stat st;
    if (fstat(fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // A size that cannot be taken (a pipe, some special files) fails like a huge one.
    if (fseek(f.get(), 0, SEEK_END) != 0) return false;
    long size = ftell(f.get());
    if (size < 0 || size > static_cast<long>(INT_MAX) || fseek(f.get(), 0, SEEK_SET) != 0) return false;

    cList<unsigned char> bytes;
    if (size > 0)
    {
        // A block of the list's growth for that count, left raw: fread writes
        // every byte, so SetCount's zero fill would be thrown away.
        int count = static_cast<int>(size);
        bytes.Resize(count > 8 ? count : 8, false);
        if (bytes.Capacity() < count) return false;
        size_t got = fread(bytes.Data(), 1, static_cast<size_t>(size), f.get());
        if (got != static_cast<size_t>(size)) return false;
        bytes.Container->Count = count;
    }
    f.reset();
    file->Set(&bytes, p.c_str());
    return true;
}

cStr SourceFolder::SaveTarget(const char* path)
{
    if (!path || (path[0] != '/' && path[0] != '\\')) return cStr();
    cStr p(path);
    if (p.GetFileName().Length == 0) return cStr();
    cIO::ReplaceReadPath(&p);
    p.BackSlashesToSlashes();
    return p;
}

bool SourceFolder::SaveAbsPath(const char* path, const void* data, size_t size, bool append) const
{
    if (!data) return false;
    const cStr p = SaveTarget(path);
    if (p.Length == 0) return false;
    FILE* f = fopen(p.c_str(), append ? "ab" : "wb");
    if (!f) return false;
    size_t written = size ? fwrite(data, 1, size, f) : 0;
    // A failed close means buffered bytes never reached the disk.
    bool closed = fclose(f) == 0;
    cIO::SetFilePermissions(p.c_str());
    return written == size && closed;
}
} // namespace quorl
