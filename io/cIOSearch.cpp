// Folder listings on disk (archives are never listed): the files or the
// subfolders of one folder, all files of a tree, filtered by extensions. Items
// are built from the caller's folder text; a write-folder copy is merged in.
// The tree walk skips a folder already on its own path (device and inode), so
// a link cycle cannot recurse for ever. Order is the directory's; nothing sorts.
#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "io/cIOLocal.h"

namespace quorl
{
static void SearchItems(const char* folder, cList<cStr>* list, bool folders)
{
    cStr resolved = cIO::EnsureAbsolutePath(folder);
    SearchItems_AbsolutePath(resolved.c_str(), folder, list, folders);
}

// Appends each extra item (shown below copy) as folder joined with the rest,
// unless an item of the list from `start` on already names it.
static void AppendUnknown(const char* folder, const cStr& copy, const cList<cStr>& extra, cList<cStr>* list,
                          int start)
{
    cStr item;
    for (int i = 0; i < extra.Count(); i++)
    {
        cStr rest;
        cIO_PathInside(extra[i], copy, &rest); // listed below copy: always inside
        item = folder ? folder : "";
        item.AppendPath(rest.c_str());
        bool known = false;
        for (int j = start; j < list->Count() && !known; j++)
            known = cStr::ComparePath((*list)[j].c_str(), item.c_str(), -1) == 0;
        if (!known) list->Add(item, 1);
    }
}

// Appends what only the write-folder copy of the folder holds, from one read
// of that copy: files to files (known ones counted from filesStart), folders
// to folders (from foldersStart); either list may be null.
static void MergeWriteFolder(const char* folder, cList<cStr>* files, int filesStart, cList<cStr>* folders,
                             int foldersStart)
{
    cStr copy(folder ? folder : "");
    if (!cIO::ReplaceReadPath(&copy)) return;
    cStr resolved = cIO::EnsureAbsolutePath(copy.c_str());
    cList<cStr> extraFiles, extraFolders;
    cIO_ListFolder(resolved.c_str(), copy.c_str(), files ? &extraFiles : nullptr,
                   folders ? &extraFolders : nullptr);
    if (files) AppendUnknown(folder, copy, extraFiles, files, filesStart);
    if (folders) AppendUnknown(folder, copy, extraFolders, folders, foldersStart);
}

void cIO::SearchFiles(const char* folder, cList<cStr>* list, bool mergeWriteFolder)
{
    if (!list) return;
    SearchItems(folder, list, false);
    if (mergeWriteFolder) MergeWriteFolder(folder, list, 0, nullptr, 0);
}

void cIO::SearchFolders(const char* folder, cList<cStr>* list)
{
    if (!list) return;
    SearchItems(folder, list, true);
    MergeWriteFolder(folder, nullptr, 0, list, 0);
}

static const char* const ExtensionSeparators = " ,;\t";

// Replaces the list by the items that listAll gives whose extension is one of
// the given ones, without case. No extension at all reads nothing.
static void SearchByExtension(const char* folder, cList<cStr>* list, const char* extensions,
                              void (*listAll)(const char*, cList<cStr>*))
{
    if (!list) return;
    list->Clear();
    cList<cStr> pieces;
    cStr::Split(extensions, &pieces, ExtensionSeparators);
    if (pieces.Count() == 0) return;
    cList<cStr> all;
    listAll(folder, &all);
    for (int i = 0; i < all.Count(); i++)
    {
        cStr ext = all[i].GetFileExtension();
        for (int j = 0; j < pieces.Count(); j++)
        {
            if (cStr::CompareNoCase(ext.c_str(), pieces[j].c_str(), -1) == 0)
            {
                list->Add(all[i], 1);
                break;
            }
        }
    }
}

static void SearchFilesMerged(const char* folder, cList<cStr>* list)
{
    cIO::SearchFiles(folder, list, true);
}

void cIO::SearchFiles(const char* folder, cList<cStr>* list, const char* extensions)
{
    SearchByExtension(folder, list, extensions, SearchFilesMerged);
}

namespace
{
typedef std::pair<dev_t, ino_t> FolderId;
typedef std::vector<FolderId> FolderPath;

// The identity of a listed folder from its resolved path: the disk copy, else
// its write-folder copy.
bool FolderIdentity(cStr abs, FolderId* id)
{
    struct stat st;
    if (stat(abs.c_str(), &st) != 0)
    {
        if (!cIO::ReplaceReadPath(&abs) || stat(abs.c_str(), &st) != 0) return false;
    }
    *id = std::make_pair(st.st_dev, st.st_ino);
    return true;
}

// Whether a subfolder's resolved path is its parent's plus its name: true for
// an entry of the parent's own listing when no text of the way there needs
// what resolution does beyond joining (separators to turn, ".." to climb).
bool JoinResolves(const char* folder)
{
    return !folder || (!strchr(folder, '\\') && !strstr(folder, ".."));
}

// Appends the tree's files to list: the folder's files (write copy merged),
// then the tree of each subfolder in listing order. Each folder is read once
// (and its write copy once) for both kinds; resolved is folder's absolute form.
void SearchTree(const char* folder, const cStr& resolved, cList<cStr>* list, FolderPath* path)
{
    int filesStart = list->Count();
    cList<cStr> subs;
    cIO_ListFolder(resolved.c_str(), folder, list, &subs);
    int ownSubs = subs.Count();
    MergeWriteFolder(folder, list, filesStart, &subs, 0);

    bool join = JoinResolves(folder);
    cStr prefix(resolved);
    prefix.EnsureTrailingSlash();
    cStr subResolved;
    int shownLength = folder && folder[0] ? static_cast<int>(strlen(folder)) : 0;
    for (int i = 0; i < subs.Count(); i++)
    {
        const cStr& sub = subs[i];
        const char* name = sub.c_str() + (shownLength && sub.Length > shownLength ? shownLength : 0);
        while (*name == '/')
            name++;
        // A bare name that starts with '~' resolves below the user folder.
        if (join && i < ownSubs && !strchr(name, '/') && sub.c_str()[0] != '~')
        {
            subResolved = prefix;
            subResolved.Append(name);
        }
        else
            subResolved = cIO::EnsureAbsolutePath(sub.c_str());

        FolderId id;
        bool known = FolderIdentity(subResolved, &id);
        bool onPath = false;
        for (size_t k = 0; known && k < path->size() && !onPath; k++)
            onPath = (*path)[k] == id;
        if (onPath) continue; // a link back into its own tree
        if (known) path->push_back(id);
        SearchTree(sub.c_str(), subResolved, list, path);
        if (known) path->pop_back();
    }
}
} // namespace

void cIO_SearchFilesRecursive(const char* folder, cList<cStr>* list)
{
    if (!list) return;
    list->Clear();
    cStr resolved = cIO::EnsureAbsolutePath(folder);
    FolderPath path;
    FolderId id;
    if (FolderIdentity(resolved, &id)) path.push_back(id);
    SearchTree(folder, resolved, list, &path);
}

void cIO::SearchFilesRecursive(const char* folder, cList<cStr>* list)
{
    if (!list) return;
    list->Clear();
    cIO_SearchFilesRecursive(folder, list);
}

void cIO::SearchFilesRecursive(const char* folder, cList<cStr>* list, const char* extensions)
{
    SearchByExtension(folder, list, extensions, cIO_SearchFilesRecursive);
}
} // namespace quorl
