// Folder listings on disk (archives are never listed): the files or the
// subfolders of one folder, all files of a tree, filtered by extensions. Items
// are built from the caller's folder text; a write-folder copy is merged in.
// The tree walk skips a folder already on its own path (device and inode), so
// a link cycle cannot recurse for ever. Order is the directory's; nothing sorts.
#include <sys/stat.h>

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

// Appends what only the write-folder copy of the folder holds.
static void MergeWriteFolder(const char* folder, cList<cStr>* list, bool folders)
{
    cStr copy(folder ? folder : "");
    if (!cIO::ReplaceReadPath(&copy)) return;
    cList<cStr> extra;
    SearchItems(copy.c_str(), &extra, folders);
    cStr item;
    for (int i = 0; i < extra.Count(); i++)
    {
        cStr rest;
        if (copy.Length < extra[i].Length)
            rest.Copy(extra[i].c_str(), copy.Length, extra[i].Length - copy.Length);
        item = folder ? folder : "";
        item.AppendPath(rest.c_str());
        bool known = false;
        for (int j = 0; j < list->Count() && !known; j++)
            known = cStr::ComparePath((*list)[j].c_str(), item.c_str(), -1) == 0;
        if (!known) list->Add(item, 1);
    }
}

void cIO::SearchFiles(const char* folder, cList<cStr>* list, bool mergeWriteFolder)
{
    if (!list) return;
    SearchItems(folder, list, false);
    if (mergeWriteFolder) MergeWriteFolder(folder, list, false);
}

void cIO::SearchFolders(const char* folder, cList<cStr>* list)
{
    if (!list) return;
    SearchItems(folder, list, true);
    MergeWriteFolder(folder, list, true);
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
typedef std::vector<std::pair<dev_t, ino_t>> FolderPath;

// The identity of a listed folder: the disk copy, else its write-folder copy.
bool FolderIdentity(const char* folder, std::pair<dev_t, ino_t>* id)
{
    cStr abs = cIO::EnsureAbsolutePath(folder);
    struct stat st;
    if (stat(abs.c_str(), &st) != 0)
    {
        if (!cIO::ReplaceReadPath(&abs) || stat(abs.c_str(), &st) != 0) return false;
    }
    *id = std::make_pair(st.st_dev, st.st_ino);
    return true;
}

void SearchTree(const char* folder, cList<cStr>* list, FolderPath* path)
{
    cIO::SearchFiles(folder, list, true);
    cList<cStr> subs;
    cIO::SearchFolders(folder, &subs);
    cList<cStr> part;
    for (int i = 0; i < subs.Count(); i++)
    {
        std::pair<dev_t, ino_t> id;
        bool known = FolderIdentity(subs[i].c_str(), &id);
        bool onPath = false;
        for (size_t k = 0; known && k < path->size() && !onPath; k++)
            onPath = (*path)[k] == id;
        if (onPath) continue; // a link back into its own tree
        if (known) path->push_back(id);
        SearchTree(subs[i].c_str(), &part, path);
        if (known) path->pop_back();
        for (int j = 0; j < part.Count(); j++)
            list->Add(part[j], 1);
    }
}
} // namespace

void cIO_SearchFilesRecursive(const char* folder, cList<cStr>* list)
{
    if (!list) return;
    FolderPath path;
    std::pair<dev_t, ino_t> id;
    if (FolderIdentity(folder, &id)) path.push_back(id);
    SearchTree(folder, list, &path);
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
