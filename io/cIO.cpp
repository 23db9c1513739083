// The file system's one-time set-up and its source list.
// The set-up finds the program's folder from /proc/<pid>/exe (falling back to
// the working folder, never "/"), cuts a build-output suffix, lets the
// application hook adjust it and registers the codecs. The list lives to the
// process end; the folder source itself is in cSourceFolder.cpp.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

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

namespace
{
enum class Fit
{
    Done,
    TooSmall,
    Failed
};

// Offers fill buffers of 512 bytes, doubling up to 1 MiB, until it answers
// Done or Failed; false when no buffer was large enough or memory ran out.
template <class Fill> bool GrowUntilItFits(const Fill& fill)
{
    for (size_t size = 512; size <= (size_t(1) << 20); size *= 2)
    {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
        if (!buf) return false;
        Fit fit = fill(buf.get(), size);
        if (fit != Fit::TooSmall) return fit == Fit::Done;
    }
    return false;
}
} // namespace

// Reads a symbolic link's whole target.
bool cIO_ReadLink(const char* link, cStr* target)
{
    target->Clear();
    return GrowUntilItFits(
        [&](char* buf, size_t size)
        {
            ssize_t n = readlink(link, buf, size);
            if (n < 0) return Fit::Failed;
            // A target that fills the buffer may have been cut.
            if (static_cast<size_t>(n) >= size) return Fit::TooSmall;
            target->Copy(buf, 0, static_cast<int>(n));
            return Fit::Done;
        });
}

// The working folder; empty on failure.
static cStr cIO_WorkingFolder()
{
    cStr result;
    GrowUntilItFits(
        [&](char* buf, size_t size)
        {
            if (getcwd(buf, size))
            {
                result = buf;
                return Fit::Done;
            }
            return errno == ERANGE ? Fit::TooSmall : Fit::Failed;
        });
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
} // namespace quorl
