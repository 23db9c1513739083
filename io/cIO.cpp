// The file system's one-time set-up, its source list and the folder source.
// The set-up finds the program's folder from /proc/<pid>/exe (falling back to
// the working folder, never "/"), cuts a build-output suffix, lets the
// application hook adjust it and registers the codecs. Whole-file reads refuse
// sizes that cannot be taken or reach 2 GiB. The list lives to the process end.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cIOLocal.h"
#include "platform/cMain.h"

namespace quorl
{
// Process-wide state, created on first use and never destroyed: the log's
// saving thread may still save through it while the process exits.
static cList<cIO::Source*>* cIO_Sources()
{
    static cList<cIO::Source*>* p = new cList<cIO::Source*>;
    return p;
}

static cStr* cIO_ThisFilePathName()
{
    static cStr* p = new cStr;
    return p;
}

static std::atomic<bool> cIO_Inited{false};

std::recursive_mutex& cIO::GetSourcesMutex()
{
    static std::recursive_mutex* p = new std::recursive_mutex;
    return *p;
}

// ---- build-output table

namespace
{
struct BuildOutputRow
{
    const char* Suffix;
    const char* Append;
};

const BuildOutputRow BuildOutputTable[8] = {
    {".bin64", ""},
    {"bin64", ""},
    {"velmora/VelmoraV4/build/Debug", "velmora-data-2020"},
    {"velmora/VelmoraV4/build/Release", "velmora-data-2020"},
    {"x64\\Debug", ""},
    {"x64\\Release", ""},
    {"build/Debug", ""},
    {"build/Release", ""},
};
} // namespace

int cIO::ApplyBuildOutputTable(cStr* folder)
{
    if (!folder) return 0;
    for (int row = 0; row < 8; row++)
    {
        const BuildOutputRow& r = BuildOutputTable[row];
        int n = static_cast<int>(strlen(r.Suffix));
        if (folder->Length < n) continue;
        if (cStr::CompareNoCase(folder->c_str() + folder->Length - n, r.Suffix, -1) != 0) continue;
        cStr cut;
        cut.Copy(folder->c_str(), 0, folder->Length - n);
        cut.Append(r.Append);
        *folder = cut;
        return row + 1;
    }
    return 0;
}

const char* cIO::GetBuildOutputSuffix(int row)
{
    if (row < 1 || row > 8) return nullptr;
    return BuildOutputTable[row - 1].Suffix;
}

// ---- set-up

// Reads a symbolic link's whole target, growing the buffer until it fits.
bool cIO_ReadLink(const char* link, cStr* target)
{
    target->Clear();
    size_t size = 512;
    while (size <= (size_t(1) << 20))
    {
        char* buf = static_cast<char*>(malloc(size));
        if (!buf) return false;
        ssize_t n = readlink(link, buf, size);
        if (n < 0)
        {
            free(buf);
            return false;
        }
        if (static_cast<size_t>(n) < size)
        {
            target->Copy(buf, 0, static_cast<int>(n));
            free(buf);
            return true;
        }
        free(buf);
        size *= 2;
    }
    return false;
}

// The working folder, growing the buffer until it fits; empty on failure.
static cStr cIO_WorkingFolder()
{
    cStr result;
    for (size_t size = 512; size <= (size_t(1) << 20); size *= 2)
    {
        char* buf = static_cast<char*>(malloc(size));
        if (!buf) break;
        if (getcwd(buf, size))
        {
            result = buf;
            free(buf);
            break;
        }
        free(buf);
        if (errno != ERANGE) break;
    }
    return result;
}

static SourceFolder* cIO_DefaultSourceLocked()
{
    cList<cIO::Source*>* list = cIO_Sources();
    if (list->Count() == 0) return nullptr;
    return static_cast<SourceFolder*>((*list)[0]);
}

int cIO_ProgramFolder(const char* link, cStr* program, cStr* folder)
{
    if (!cIO_ReadLink(link, program))
    {
        // An empty folder would send every relative save, the log's included, to "/".
        *folder = cIO_WorkingFolder();
        return -1;
    }
    *folder = *program;
    folder->RemoveFileName();
    return cIO::ApplyBuildOutputTable(folder);
}

void cIO_Init()
{
    // Set first, so that everything the set-up calls comes back at once.
    if (cIO_Inited.exchange(true)) return;

    char link[64];
    snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(getpid()));
    cStr program;
    cStr folder;
    int row = cIO_ProgramFolder(link, &program, &folder);
    if (row > 0)
        cLog::Message("Program is running inside compiler output directory \"%s\"",
                      cIO::GetBuildOutputSuffix(row));
    else if (row < 0)
        cLog::Warning("Can't read the program path \"%s\", using the working folder \"%s\"", link,
                      folder.c_str());

    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        *cIO_ThisFilePathName() = program;
        SourceFolder* source = new SourceFolder;
        source->Folder = folder;
        cIO_Sources()->Add(source, 1);
    }

    cMain_OnInitPath(&folder);

    cStr absolute = cIO::EnsureAbsolutePath(folder.c_str());
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        cIO_DefaultSourceLocked()->Folder = absolute;
    }
    cLog::Message("Default file source is folder \"%s\"", absolute.c_str());

    cIO_RegisterCodecs();
}

void cIO_CopyDefaultFolders(cStr* folder, cStr* writeFolder)
{
    std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
    SourceFolder* source = cIO_DefaultSourceLocked();
    if (folder)
    {
        if (source)
            *folder = source->Folder;
        else
            folder->Clear();
    }
    if (writeFolder)
    {
        if (source)
            *writeFolder = source->WriteFolder;
        else
            writeFolder->Clear();
    }
}

SourceFolder* cIO_DefaultSource()
{
    std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
    return cIO_DefaultSourceLocked();
}

// ---- getters

const cList<cIO::Source*>& cIO::GetSources()
{
    cIO_Init();
    return *cIO_Sources();
}

cList<cIO::Source*>& cIO::GetSourcesMutable()
{
    cIO_Init();
    return *cIO_Sources();
}

const cStr& cIO::GetDefaultSourceFolder()
{
    cIO_Init();
    std::lock_guard<std::recursive_mutex> lock(GetSourcesMutex());
    SourceFolder* source = cIO_DefaultSourceLocked();
    return source ? source->Folder : cStr::Empty;
}

void cIO::SetDefaultSourceWriteFolder(const char* folder)
{
    cIO_Init();
    std::lock_guard<std::recursive_mutex> lock(GetSourcesMutex());
    SourceFolder* source = cIO_DefaultSourceLocked();
    if (source) source->WriteFolder = folder ? folder : "";
}

cStr& cIO::GetThisFilePathName()
{
    cIO_Init();
    return *cIO_ThisFilePathName();
}

// Read without the set-up: the restart must not start the file system.
cStr cIO_CopyThisFilePathName()
{
    std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
    return *cIO_ThisFilePathName();
}

// ---- folder source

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

bool SourceFolder::LoadAbsPath_NoWritePath(const char* path, cFile* file) const
{
    if (!path || !file) return false;
    cStr p(path);
    p.BackSlashesToSlashes();
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) return false;

    // A folder opens for reading too, but it holds no bytes to load.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))
    {
        fclose(f);
        return false;
    }
    // A size that cannot be taken (a pipe, some special files) fails like a huge one.
    if (fseek(f, 0, SEEK_END) != 0)
    {
        fclose(f);
        return false;
    }
    long size = ftell(f);
    if (size < 0 || size > static_cast<long>(INT_MAX) || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        return false;
    }

    cList<unsigned char> bytes;
    if (size > 0)
    {
        bytes.SetCount(static_cast<int>(size));
        if (bytes.Count() != static_cast<int>(size))
        {
            fclose(f);
            return false;
        }
        size_t got = fread(bytes.Data(), 1, static_cast<size_t>(size), f);
        if (got != static_cast<size_t>(size))
        {
            fclose(f);
            return false;
        }
    }
    fclose(f);
    file->Set(&bytes, p.c_str());
    return true;
}

bool SourceFolder::SaveAbsPath(const char* path, const void* data, size_t size, bool append) const
{
    if (!path || !path[0] || !data) return false;
    if (path[0] != '/' && path[0] != '\\') return false;
    cStr p(path);
    if (p.GetFileName().Length == 0) return false;

    cIO::ReplaceReadPath(&p);
    p.BackSlashesToSlashes();
    FILE* f = fopen(p.c_str(), append ? "ab" : "wb");
    if (!f) return false;
    size_t written = size ? fwrite(data, 1, size, f) : 0;
    // A failed close means buffered bytes never reached the disk.
    bool closed = fclose(f) == 0;
    cIO::SetFilePermissions(p.c_str());
    return written == size && closed;
}
} // namespace quorl
