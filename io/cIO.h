// The file system: one ordered list of sources (the default folder first,
// mounted archives behind it), path resolution with case correction, whole-file
// loading and saving, folder listings, desktop folders and process start.
// cIO is a namespace so that the image, archive and dialog headers can add
// their own members. Nothing here throws; failures are results and log lines.
// The list, its sources and the mutex live until the process ends.
#pragma once

#include <cstddef>
#include <mutex>

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{
class cFile;

namespace cIO
{
// A place files come from: a folder on disk or a mounted archive.
class Source
{
  public:
    virtual ~Source() {}
    // Reads the whole file of that name, relative to the source.
    virtual bool Load(const char* name, cFile* file) const = 0;
    // Writes the bytes under that name, relative to the source.
    virtual bool Save(const char* name, const void* data, size_t size, bool append) const = 0;
    // The folder or archive the source stands for.
    virtual const cStr& GetPath() const = 0;
};

// Sources and set-up. The getters run the one-time set-up first; callers of
// the two list getters hold GetSourcesMutex() while they use the list.
const cList<Source*>& GetSources();
cList<Source*>& GetSourcesMutable();
std::recursive_mutex& GetSourcesMutex();
const cStr& GetDefaultSourceFolder();
void SetDefaultSourceWriteFolder(const char* folder); // stored verbatim; null clears it

// Cuts a known build-output suffix off a program folder (plain text match,
// no case, first row only). Answers the row (1-8) that applied, 0 for none.
int ApplyBuildOutputTable(cStr* folder);
// The suffix text of a row of that table, null outside 1-8.
const char* GetBuildOutputSuffix(int row);

// Path resolution.
cStr EnsureAbsolutePath(const char* name);
bool ReplaceReadPath(cStr* path);
bool CheckReadPath(const char* path);
bool ReplaceReadPathForExistingFile(cStr* path);
bool PathIsAbsolute(const char* path); // never runs the set-up
bool MakeRelativePath(cStr* path);
bool CreatePath(const char* path, bool useWriteFolder); // always true

// Loading, saving and removing.
bool LoadFile(const char* name, cFile* file, bool warn);
bool SaveFile(const char* name, const void* data, size_t size, bool append, bool warn);
bool SaveFile(const char* name, const cFile& file, bool append, bool warn);
bool RemoveFile(const char* name);
bool RemoveFolder(const char* name, bool recursive);
bool FileExists(const char* name);
bool CheckIfPathWritable(const char* folder);
// True when either file is missing or the first is older (whole seconds).
bool CompareFileChangeTimes(const char* first, const char* second);
bool NeedUpdateFile(const char* target, const char* source);
float GetDiskFreeSpace(); // whole mebibytes free on the default folder's disk
bool CheckDifferentDisks(const char* first, const char* second);
void SetFilePermissions(const char* path);   // resolves, changes nothing
void SetFolderPermissions(const char* path); // resolves, changes nothing

// Searching and listing (disk only; archives are never listed).
void SearchFiles(const char* folder, cList<cStr>* list, bool mergeWriteFolder);
void SearchFolders(const char* folder, cList<cStr>* list);
void SearchFiles(const char* folder, cList<cStr>* list, const char* extensions);
// Every file of a tree; callers use this one (cIO_SearchFilesRecursive below
// is the walk it runs, kept as a free function for the extension filter).
void SearchFilesRecursive(const char* folder, cList<cStr>* list);
void SearchFilesRecursive(const char* folder, cList<cStr>* list, const char* extensions);

// Desktop folders, environment and processes.
void GetLinuxFolder(cStr* result, const char* key);
cStr& GetDocumentsFolder();
cStr& GetSystemDocumentsFolder();
cStr GetUserFolder(); // what a leading '~' stands for
cStr& GetDownloadsFolder();
cStr& GetDesktopFolder(); // always empty here
cStr GetCacheFolder();
cStr& GetThisFilePathName();
cStr GetEnvironmentVariable(const char* name);
// Starts a program, or opens a document or URL with the desktop's opener. The
// two flags are kept for callers and take no part on this platform.
bool Exec(const char* file, const char* arguments, bool ignoredFlag1, bool ignoredFlag2);
bool Explore(const char* path);
void RestartThisApplication(); // returns only when the new run cannot start
bool CheckProcessInMemory(const char* name);
} // namespace cIO

// The default source: a folder on disk with an optional write folder.
class SourceFolder : public cIO::Source
{
  public:
    cStr Folder;      // read folder, absolute once the set-up is done
    cStr WriteFolder; // empty: none

    ~SourceFolder() override {}
    bool Load(const char* name, cFile* file) const override;
    bool Save(const char* name, const void* data, size_t size, bool append) const override;
    const cStr& GetPath() const override { return Folder; }

    // Absolute-path routes; they use no field of the object.
    bool LoadAbsPath(const char* path, cFile* file) const;
    bool LoadAbsPath_NoWritePath(const char* path, cFile* file) const;
    bool SaveAbsPath(const char* path, const void* data, size_t size, bool append) const;
    // The file a save of that absolute path writes (the write folder's copy
    // where one is set); empty for a relative path or one without a file name.
    static cStr SaveTarget(const char* path);
};

// Every file of a tree, depth first, each level's files before its subtrees;
// the list is replaced. The walk behind cIO::SearchFilesRecursive, which
// callers use instead.
void cIO_SearchFilesRecursive(const char* folder, cList<cStr>* list);
} // namespace quorl
