// Path resolution: every name becomes one absolute path with '/' separators,
// relative to the default folder, "~" for the user folder, URLs unchanged, and
// each missing component corrected to the letter case stored on disk. Also the
// write-folder mapping, relative paths, folder creation and the one listing
// primitive. A "../" in a relative name climbs while it is joined to the
// default folder; "." and ".." pieces of an absolute path stay as they are.
// Nothing is cached.
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

#include "io/cIOLocal.h"

namespace quorl
{
bool cIO_PathIsURL(const char* path)
{
    if (!path) return false;
    static const char* const schemes[3] = {"http://", "https://", "ftp://"};
    for (const char* scheme : schemes)
        if (cStr::CompareNoCase(path, scheme, static_cast<int>(strlen(scheme))) == 0) return true;
    return false;
}

static bool Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// Whether a listed entry is a folder, following links (a dangling link is a file).
static bool EntryIsFolder(const struct dirent* entry, const char* fullPath)
{
#ifdef _DIRENT_HAVE_D_TYPE
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
#else
    (void)entry;
#endif
    struct stat st;
    return stat(fullPath, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Whether a listed entry is a folder when the directory says so without a
// stat; false when only a stat can tell (a link, an unknown type).
static bool KindKnown(const struct dirent* entry, bool* isFolder)
{
#ifdef _DIRENT_HAVE_D_TYPE
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) return false;
    *isFolder = entry->d_type == DT_DIR;
    return true;
#else
    (void)entry;
    (void)isFolder;
    return false;
#endif
}

void cIO_ListFolder(const char* folder, const char* shownFolder, cList<cStr>* files, cList<cStr>* folders)
{
    if (!folder) return;
    DIR* dir = opendir(folder);
    if (!dir) return;
    // shownFolder as AppendPath leaves it before a name: slashes, one separator.
    cStr prefix(shownFolder ? shownFolder : "");
    prefix.BackSlashesToSlashes();
    if (prefix.Length > 0) prefix.EnsureTrailingSlash();
    cStr full;
    cStr item;
    while (struct dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (IsDotEntry(name)) continue;
        bool isFolder = false;
        if (!KindKnown(entry, &isFolder))
        {
            full = folder;
            full.AppendPath(name);
            full.BackSlashesToSlashes();
            isFolder = EntryIsFolder(entry, full.c_str());
        }
        cList<cStr>* list = isFolder ? folders : files;
        if (!list) continue;
        if (strchr(name, '\\'))
        {
            // AppendPath makes it a separator, and a "..\" part climbs.
            item = shownFolder ? shownFolder : "";
            item.AppendPath(name);
        }
        else
        {
            item = prefix;
            item.Append(name);
        }
        list->Add(item, 1);
    }
    closedir(dir);
}

void SearchItems_AbsolutePath(const char* folder, const char* shownFolder, cList<cStr>* list, bool folders)
{
    if (!list) return;
    list->Clear();
    cIO_ListFolder(folder, shownFolder, folders ? nullptr : list, folders ? list : nullptr);
}

// The entry of parent whose name equals piece without case: for the last piece
// the first matching file, else the first matching folder. Same answer as
// comparing full listed paths with ComparePath, without a stat per entry.
static bool FindCaseWinner(const char* parent, const char* piece, bool last, cStr* winner)
{
    DIR* dir = opendir(parent);
    if (!dir) return false;
    bool haveFolder = false;
    cStr folderWinner;
    cStr full;
    bool found = false;
    while (struct dirent* entry = readdir(dir))
    {
        if (IsDotEntry(entry->d_name)) continue;
        if (cStr::CompareNoCase(entry->d_name, piece, -1) != 0) continue;
        full = parent;
        full.AppendPath(entry->d_name);
        full.BackSlashesToSlashes();
        bool isFolder = EntryIsFolder(entry, full.c_str());
        if (!isFolder)
        {
            if (!last) continue;
            *winner = full;
            found = true;
            break;
        }
        if (!haveFolder)
        {
            haveFolder = true;
            folderWinner = full;
            if (!last) break; // only folders count: the first one wins
        }
    }
    closedir(dir);
    if (found) return true;
    if (haveFolder)
    {
        *winner = folderWinner;
        return true;
    }
    return false;
}

cStr cIO::EnsureAbsolutePath(const char* name)
{
    cIO_Init();
    if (cIO_PathIsURL(name)) return cStr(name);

    cStr text(name ? name : "");
    if (name && name[0] == '~')
    {
        text = GetUserFolder();
        text.AppendPath(name + 1);
    }

    cStr path;
    if (text.Length == 0 || (text.Buffer[0] != '/' && text.Buffer[0] != '\\'))
    {
        cIO_CopyDefaultFolders(&path, nullptr);
        path.AppendPath(text.c_str());
    }
    else
        path = text;

    path.BackSlashesToSlashes();
    bool trailing = path.Length > 0 && path.Buffer[path.Length - 1] == '/';

    cList<cStr> pieces;
    cStr::Split(path.c_str(), &pieces, "/");
    if (pieces.Count() == 0) return path;

    cStr candidate("/");
    cStr winner;
    bool parentMissing = false;
    for (int i = 0; i < pieces.Count(); i++)
    {
        cStr parent = candidate;
        candidate.AppendPath(pieces[i].c_str());
        candidate.BackSlashesToSlashes();
        // Below a folder that does not exist nothing can match: keep the caller's case.
        if (parentMissing) continue;
        if (Exists(candidate.c_str())) continue;
        bool last = i == pieces.Count() - 1;
        if (FindCaseWinner(parent.c_str(), pieces[i].c_str(), last, &winner))
            candidate = winner;
        else
            parentMissing = true;
    }
    if (trailing) candidate.EnsureTrailingSlash();
    return candidate;
}

bool cIO_PathInside(const cStr& path, const cStr& folder, cStr* rest)
{
    if (rest)
    {
        rest->Clear();
        if (folder.Length < path.Length) rest->Copy(path.c_str(), folder.Length, path.Length - folder.Length);
    }
    return cStr::ComparePath(path.c_str(), folder.c_str(), folder.Length) == 0;
}

bool cIO::ReplaceReadPath(cStr* path)
{
    cIO_Init();
    if (!path) return false;
    cStr folder, write;
    cIO_CopyDefaultFolders(&folder, &write);
    if (write.Length == 0) return false;
    cStr abs = EnsureAbsolutePath(path->c_str());
    cStr rest;
    if (!cIO_PathInside(abs, folder, &rest) || cIO_PathInside(abs, write, nullptr)) return false;
    cStr redirected = write;
    redirected.AppendPath(rest.c_str());
    *path = EnsureAbsolutePath(redirected.c_str());
    return true;
}

bool cIO::CheckReadPath(const char* path)
{
    cStr copy(path ? path : "");
    return ReplaceReadPath(&copy);
}

bool cIO_OpensForReading(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

bool cIO::ReplaceReadPathForExistingFile(cStr* path)
{
    if (!path) return false;
    cStr abs = EnsureAbsolutePath(path->c_str());
    cStr w = abs;
    ReplaceReadPath(&w);
    if (cIO_OpensForReading(w.c_str()))
    {
        *path = w;
        return true;
    }
    if (cIO_OpensForReading(abs.c_str())) *path = abs;
    return false;
}

bool cIO::PathIsAbsolute(const char* path)
{
    return path && (path[0] == '/' || path[0] == '\\');
}

bool cIO::MakeRelativePath(cStr* path)
{
    cIO_Init();
    if (!path) return false;
    if (!PathIsAbsolute(path->c_str())) return true;
    cStr folder, write;
    cIO_CopyDefaultFolders(&folder, &write);
    cStr rest;
    if (write.Length && cIO_PathInside(*path, write, &rest))
        *path = rest;
    else if (cIO_PathInside(*path, folder, &rest))
        *path = rest;
    else
        return false;
    path->TrimStart("\\/");
    return true;
}

bool cIO::CreatePath(const char* path, bool useWriteFolder)
{
    // A URL names no folder on this disk.
    if (cIO_PathIsURL(path)) return true;
    cStr p = EnsureAbsolutePath(path);
    if (p.GetFileExtension().Length)
    {
        p.RemoveFileName();
        if (p.Length) p.EnsureTrailingSlash();
    }
    if (useWriteFolder) ReplaceReadPath(&p);

    cList<cStr> pieces;
    cStr::Split(p.c_str(), &pieces, "/");
    cStr prefix("/");
    for (int i = 0; i < pieces.Count(); i++)
    {
        prefix.AppendPath(pieces[i].c_str());
        if (!Exists(prefix.c_str())) mkdir(prefix.c_str(), 0775);
    }
    return true;
}
} // namespace quorl
