// Extraction of a whole ZIP archive below a folder, without mounting it: names
// take the letter case on disk and the write-folder redirection; files and
// folders are made through handles held from the target down, never through a
// link out of it, a file there replaced whole from a temporary name. An entry
// not written (bad name, outside the target, in the way, unreadable) says why;
// a damaged one stops the run, its partial file gone, the file it replaced kept.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cIOLocal.h"
#include "io/cIOZip.h"
#include "io/cZipFormat.h"

namespace quorl
{
namespace
{
// Absolute names and ".." components climb out of any target: refused.
bool NameIsUnsafe(const char* name)
{
    if (name[0] == '/' || name[0] == '\\') return true;
    const char* p = name;
    for (;;)
    {
        const char* e = p;
        while (*e && *e != '/' && *e != '\\')
            e++;
        if (e - p == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!*e) return false;
        p = e + 1;
    }
}

// Folder text without its trailing separators ("/" becomes empty).
cStr WithoutTrailingSlash(const cStr& folder)
{
    int n = folder.Length;
    while (n > 0 && folder.c_str()[n - 1] == '/')
        n--;
    cStr out;
    out.Copy(folder.c_str(), 0, n);
    return out;
}

// True when path lies strictly below folder, compared byte for byte and
// ending on a component boundary (Linux names are case-sensitive).
bool LiesBelow(const char* path, const cStr& folder)
{
    size_t n = size_t(folder.Length);
    return strncmp(path, folder.c_str(), n) == 0 && path[n] == '/' && path[n + 1] != 0;
}

bool CloseChecked(cFileDisk& file)
{
    if (!file.File) return true;
    bool ok = fflush(file.File) == 0 && !ferror(file.File);
    ok = fclose(file.File) == 0 && ok;
    file.File = nullptr;
    file.Size = 0;
    return ok;
}

// ---- Destination case correction

using FolderKey = std::pair<uint64_t, uint64_t>; // device and inode

FolderKey Key(const struct stat& st)
{
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// What is known of the path that Resolve answered, from its own look at it.
struct Seen
{
    bool Known = false;    // set: the fields below hold
    bool There = false;    // something is at the path itself (lstat)
    bool IsLink = false;   // and it is a symbolic link
    struct stat At;        // what lstat answered, when There
    bool InFolder = false; // the path's folder exists, and is Folder
    FolderKey Folder;
    bool NoFolder = false; // the path's folder did not exist
};

// Gives each destination the letter case cIO::EnsureAbsolutePath gives it
// with the same steps (a stat of each piece, else the first folder of its
// parent that matches without case), but each folder is resolved once and
// listed once per extraction: the resolved folders form a tree keyed by the
// pieces as written, and the listings are told of the files and folders the
// run makes. Only folders that exist are kept: a piece resolved exists as
// resolved, and nothing the run makes can change that (it makes a name only
// where nothing in the folder matched it without case); a piece that matched
// nothing is looked at again next time, through the listing that knows what
// the run has made since. The steps run relative to handles on the folders,
// so a deep name costs each piece once, and a path's text of PATH_MAX bytes
// or more fails as it would in a call that takes the path whole. Where the
// answer would depend on the listing's order (two entries on disk that
// match a file's name), or the text is not a plain folder and name, the
// real resolution runs.
class DestinationCase
{
  public:
    DestinationCase()
    {
        struct stat st;
        Node root{-1, "", 1, stat("/", &st) == 0 && S_ISDIR(st.st_mode), {}};
        if (root.Dir) root.Key = Key(st);
        Nodes.push_back(root);
    }

    // What cIO::EnsureAbsolutePath(text) answers right now.
    cStr Resolve(const cStr& text, Seen* seen)
    {
        *seen = Seen();
        int cut = text.Length - 1;
        while (cut >= 0 && text.c_str()[cut] != '/' && text.c_str()[cut] != '\\')
            cut--;
        if (cut <= 0 || cut == text.Length - 1 || text.c_str()[0] == '~' || strstr(text.c_str(), "://"))
            return cIO::EnsureAbsolutePath(text.c_str());
        const char* leaf = text.c_str() + cut + 1;
        std::string missing;
        int node = FolderOf(std::string(text.c_str(), size_t(cut + 1)), &missing);
        const Node& folder = Nodes[size_t(node)];
        std::string folderPath = PathOf(node);
        if (!missing.empty() || !folder.Dir)
        {
            seen->NoFolder = true;
            // Below a folder that does not exist nothing matches: the
            // caller's case stays.
            cStr out = (Join(folderPath == "/" ? "" : folderPath, missing) + "/" + leaf).c_str();
            return out;
        }

        cStr candidate = folderPath.c_str();
        candidate.AppendPath(leaf);
        candidate.BackSlashesToSlashes();
        seen->InFolder = true;
        seen->Folder = folder.Key;
        // A listing the run holds knows what the run made since: a name
        // nothing in it matches without case is not there, and no call asks.
        if (Absent(folder.Key, leaf))
        {
            seen->Known = true;
            return candidate;
        }
        // lstat answers for stat unless the entry is a link: both resolve the
        // folders on the way alike and differ only at a final link.
        seen->There = lstat(candidate.c_str(), &seen->At) == 0;
        seen->IsLink = seen->There && S_ISLNK(seen->At.st_mode);
        struct stat target;
        bool exists = seen->There && (!seen->IsLink || stat(candidate.c_str(), &target) == 0);
        seen->Known = true;
        if (exists) return candidate;

        // The first matching file wins, else the first matching folder.
        const Listing& listing = Get(folder.Key, [&] { return opendir(folderPath.c_str()); });
        auto found = listing.ByName.find(Fold(leaf));
        if (found == listing.ByName.end()) return candidate;
        *seen = Seen();
        seen->InFolder = true;
        seen->Folder = folder.Key;
        int files = 0, folders = 0;
        const char* fileName = nullptr;
        const char* folderName = nullptr;
        for (int index : found->second)
        {
            const Item& item = listing.Items[size_t(index)];
            cStr full = folderPath.c_str();
            full.AppendPath(item.Name.c_str());
            full.BackSlashesToSlashes();
            if (IsFolder(item, full.c_str()))
            {
                folders++;
                folderName = item.Name.c_str();
            }
            else
            {
                files++;
                fileName = item.Name.c_str();
            }
        }
        if (files > 1 || (files == 0 && folders > 1)) return cIO::EnsureAbsolutePath(text.c_str());
        cStr winner = folderPath.c_str();
        winner.AppendPath(files == 1 ? fileName : folderName);
        winner.BackSlashesToSlashes();
        return winner;
    }

    // A file this run created at path, which Resolve answered with seen.
    void Created(const char* path, const Seen& seen)
    {
        const char* slash = strrchr(path, '/');
        if (!slash || Listings.empty()) return;
        if (seen.InFolder) return Told(seen.Folder, slash + 1, DT_REG);
        // A folder that was not there is made by the run: nobody listed it.
        if (seen.NoFolder) return;
        std::string folder(path, size_t(slash - path));
        struct stat st;
        if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) return;
        Told(Key(st), slash + 1, DT_REG);
    }

    // A folder this run made by that name in the folder of that key.
    void Made(const FolderKey& parent, const char* name) { Told(parent, name, DT_DIR); }

  private:
    struct Item
    {
        std::string Name;
        unsigned char Type; // dirent's d_type
    };
    struct Listing
    {
        std::vector<Item> Items;                                  // in listing order
        std::unordered_map<std::string, std::vector<int>> ByName; // by name without case
    };
    // A resolved piece that exists: its name as on disk, below its parent.
    struct Node
    {
        int Parent;       // -1 for the root
        std::string Name; // empty for the root
        size_t Length;    // bytes of its whole path's text
        bool Dir;         // a folder (links followed)
        FolderKey Key;    // device and inode, when Dir
    };
    // Handles on the folder a walk stands on and on its parent, opened
    // when a piece below it is not known yet.
    struct Cursor
    {
        int Node = 0;
        int Fd = -1;
        int ParentFd = -1;
        bool Open = false;
        ~Cursor()
        {
            if (Fd >= 0) close(Fd);
            if (ParentFd >= 0) close(ParentFd);
        }
    };
    std::vector<Node> Nodes;                       // the root first
    std::unordered_map<std::string, int> Children; // by parent and piece as written
    std::map<FolderKey, Listing> Listings;         // by device and inode

    static const int HandleFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

    static std::string Join(const std::string& a, const std::string& b)
    {
        return b.empty() ? a : a + "/" + b;
    }

    // The text of a node's path ("/" for the root).
    std::string PathOf(int node) const
    {
        if (node == 0) return "/";
        std::vector<int> chain;
        for (int n = node; n > 0; n = Nodes[size_t(n)].Parent)
            chain.push_back(n);
        std::string path;
        path.reserve(Nodes[size_t(node)].Length);
        for (size_t k = chain.size(); k-- > 0;)
            path += "/" + Nodes[size_t(chain[k])].Name;
        return path;
    }

    // The length of the path of a piece of n bytes below node.
    size_t LengthBelow(int node, size_t n) const
    {
        return (node == 0 ? 0 : Nodes[size_t(node)].Length) + 1 + n;
    }

    static std::string ChildKey(int parent, const char* piece, size_t n)
    {
        std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
        key.append(piece, n);
        return key;
    }

    // The deepest known folder of a folder text (ending in a separator), as
    // cIO::EnsureAbsolutePath walks it; missing gets the pieces below it
    // that matched nothing, as written (empty: the text is that folder).
    int FolderOf(const std::string& folderText, std::string* missing)
    {
        missing->clear();
        cStr path;
        if (folderText[0] != '/' && folderText[0] != '\\')
        {
            cIO_CopyDefaultFolders(&path, nullptr);
            path.AppendPath(folderText.c_str());
        }
        else
            path = folderText.c_str();
        path.BackSlashesToSlashes();
        Cursor at;
        const char* p = path.c_str();
        while (*p)
        {
            while (*p == '/')
                p++;
            const char* e = p;
            while (*e && *e != '/')
                e++;
            if (e == p) break;
            size_t n = size_t(e - p);
            if (!missing->empty())
            {
                missing->append("/").append(p, n);
                p = e;
                continue;
            }
            std::string key = ChildKey(at.Node, p, n);
            auto known = Children.find(key);
            int child = known != Children.end() ? known->second : Step(at, std::string(p, n));
            if (child < 0)
                missing->assign(p, n);
            else
            {
                if (known == Children.end()) Children.emplace(std::move(key), child);
                Enter(at, child);
            }
            p = e;
        }
        return at.Node;
    }

    // Moves the cursor down to a child node, keeping its handles when open.
    void Enter(Cursor& at, int child)
    {
        if (at.Open)
        {
            const Node& c = Nodes[size_t(child)];
            int fd = at.Fd >= 0 && c.Dir ? openat(at.Fd, c.Name.c_str(), HandleFlags) : -1;
            if (at.ParentFd >= 0) close(at.ParentFd);
            at.ParentFd = at.Fd;
            at.Fd = fd;
        }
        at.Node = child;
    }

    // One piece below the cursor's folder, as cIO::EnsureAbsolutePath takes
    // a piece that is not the last: the piece when stat finds it, else the
    // first folder that matches it without case; -1 when neither.
    int Step(Cursor& at, const std::string& piece)
    {
        const Node here = Nodes[size_t(at.Node)];
        if (!here.Dir || here.Length >= PATH_MAX || Absent(here.Key, piece.c_str())) return -1;
        if (!at.Open)
        {
            at.Open = true;
            at.Fd = open(PathOf(at.Node).c_str(), HandleFlags);
            if (at.Node > 0) at.ParentFd = open(PathOf(here.Parent).c_str(), HandleFlags);
        }
        if (at.Fd < 0) return -1;
        struct stat st;
        size_t length = LengthBelow(at.Node, piece.size());
        if (length < PATH_MAX && fstatat(at.Fd, piece.c_str(), &st, 0) == 0)
            return Add(at.Node, piece, length, st);
        int parentFd = at.ParentFd;
        const Listing& listing = Get(here.Key,
                                     [&]() -> DIR*
                                     {
                                         int fd = at.Node == 0 ? open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                  : parentFd >= 0 ? openat(parentFd, here.Name.c_str(),
                                                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                                  : -1;
                                         DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
                                         if (!dir && fd >= 0) close(fd);
                                         return dir;
                                     });
        auto found = listing.ByName.find(Fold(piece.c_str()));
        if (found == listing.ByName.end()) return -1;
        for (int index : found->second)
        {
            const Item& item = listing.Items[size_t(index)];
            bool folder = item.Type == DT_DIR;
            if (!folder && (item.Type == DT_LNK || item.Type == DT_UNKNOWN))
                folder = length < PATH_MAX && fstatat(at.Fd, item.Name.c_str(), &st, 0) == 0 &&
                         S_ISDIR(st.st_mode);
            if (!folder) continue;
            if (fstatat(at.Fd, item.Name.c_str(), &st, 0) != 0) st.st_mode = 0;
            return Add(at.Node, item.Name, length, st);
        }
        return -1;
    }

    int Add(int parent, const std::string& name, size_t length, const struct stat& st)
    {
        bool dir = S_ISDIR(st.st_mode);
        Nodes.push_back(Node{parent, name, length, dir, dir ? Key(st) : FolderKey()});
        return int(Nodes.size() - 1);
    }

    void Told(const FolderKey& folder, const char* name, unsigned char type)
    {
        auto it = Listings.find(folder);
        if (it != Listings.end()) Add(it->second, name, type);
    }

    // The folder's listing is held and nothing in it matches the name
    // without case.
    bool Absent(const FolderKey& folder, const char* name) const
    {
        auto it = Listings.find(folder);
        return it != Listings.end() && !it->second.ByName.count(Fold(name));
    }

    // cStr::CompareNoCase's folding: ASCII letters only.
    static std::string Fold(const char* name)
    {
        std::string s(name);
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    }

    // A listed entry is a folder, links followed (a dangling link is a file).
    static bool IsFolder(const Item& item, const char* full)
    {
        if (item.Type == DT_DIR) return true;
        if (item.Type != DT_LNK && item.Type != DT_UNKNOWN) return false;
        struct stat st;
        return stat(full, &st) == 0 && S_ISDIR(st.st_mode);
    }

    static void Add(Listing& listing, const char* name, unsigned char type)
    {
        listing.ByName[Fold(name)].push_back(int(listing.Items.size()));
        listing.Items.push_back(Item{name, type});
    }

    // The folder's listing, read through the stream open gives the first
    // time; a folder that does not open lists nothing and is tried again.
    template <class Open> const Listing& Get(const FolderKey& key, Open open)
    {
        static const Listing none;
        auto it = Listings.find(key);
        if (it != Listings.end()) return it->second;
        DIR* dir = open();
        if (!dir) return none;
        Listing& listing = Listings[key];
        while (struct dirent* entry = readdir(dir))
        {
            const char* n = entry->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            Add(listing, n, entry->d_type);
        }
        closedir(dir);
        return listing;
    }
};

// The default source's folders, read once for the run.
struct ReadAndWrite
{
    cStr Read;
    cStr Write; // empty: none
};

// What cIO::ReplaceReadPath does to a destination that Resolve answered (so
// already in the form cIO::EnsureAbsolutePath gives): a path inside the read
// folder and not inside the write folder moves to the same place below the
// write folder, resolved there through the same listings.
bool RedirectToWriteFolder(cStr* dest, const ReadAndWrite& folders, DestinationCase& cases, Seen* seen)
{
    if (folders.Write.Length == 0) return false;
    cStr rest;
    if (!cIO_PathInside(*dest, folders.Read, &rest) || cIO_PathInside(*dest, folders.Write, nullptr))
        return false;
    cStr redirected = folders.Write;
    redirected.AppendPath(rest.c_str());
    *dest = cases.Resolve(redirected, seen);
    return true;
}

// ---- Writing below the target through handles

// "a" and "b" joined by one '/'; the root is the empty text.
std::string Join(const std::string& a, const std::string& b)
{
    return b.empty() ? a : a + "/" + b;
}

// The run's own handle on the target folder, and handles on the folders on
// the way to the last destination, held across entries: the walk closes a
// held folder where the next destination parts from it, and at the end.
// Every name opens without following a link, and a held folder is looked at
// again (one fstatat) before each use, so a folder swapped for a link or
// moved away after the run opened it carries no write out; nothing inside
// the target is created through a path. A link the target holds is followed
// only to a folder inside the target: the kernel follows it from the handle
// as a path would be followed, and the folder's parents show where it lies
// (each folder so placed is remembered for the run, so a link costs its
// look once, whatever the length of the names around it).
class TargetFolder
{
  public:
    using MadeFolder = std::function<void(const FolderKey& parent, const char* name)>;

    // Text: the target as the destinations spell it, without its trailing
    // separator (the root is empty).
    explicit TargetFolder(const cStr& text) : Text(text.c_str()) {}
    ~TargetFolder()
    {
        Leave(0);
        if (Loose >= 0) close(Loose);
        if (Aside >= 0)
        {
            // Gone when empty and still the run's own.
            struct stat st;
            if (fstatat(Fd, AsideName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Key(st) == AsideKey)
                unlinkat(Fd, AsideName.c_str(), AT_REMOVEDIR);
            close(Aside);
        }
        if (Fd >= 0) close(Fd);
    }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // A handle on the folder dir (absolute text without a trailing
    // separator), or -1 when it is missing, not a folder or not inside the
    // target. The walk holds it: valid until the next walk, never closed by
    // the caller.
    int OpenFolder(const std::string& dir) { return Walk(dir, nullptr); }

    // Makes the missing folders of dir, which is resolved and redirected
    // into the write folder already, as cIO::CreatePath names them: the
    // target's own path by path, the folders inside it through the handles,
    // none outside it. made(parent, name) hears of each folder made, with
    // the key of the folder it was made in. Answers a handle on dir, as
    // OpenFolder does.
    int CreateFolders(const std::string& dir, const MadeFolder& made)
    {
        std::string rest;
        if (Below(dir, Text, &rest) && Fd < 0)
            for (size_t at = 1; at <= Text.size(); at++)
                if (at == Text.size() || Text[at] == '/')
                {
                    std::string prefix = Text.substr(0, at);
                    struct stat st, parent;
                    if (stat(prefix.c_str(), &st) == 0 || mkdir(prefix.c_str(), 0775) != 0) continue;
                    size_t cut = prefix.rfind('/');
                    if (stat(cut == 0 ? "/" : prefix.substr(0, cut).c_str(), &parent) == 0)
                        made(Key(parent), prefix.c_str() + cut + 1);
                }
        return Walk(dir, &made);
    }

    // Why the last walk answered -1.
    const char* Why() const { return Failure.c_str(); }

    // A new file for the name in the folder handle; old is what lstat saw
    // there (null: nothing). Over a file the entry is written under a
    // temporary name (temp gets it, tempFolder the folder that holds it),
    // with the old file's permission bits less setuid, setgid and sticky,
    // and Replace puts it over the name once whole. Null for a folder, a file the run may not write, or a
    // name that something else takes while the file is made (errno EEXIST: nothing is written through it).
    FILE* CreateIn(int folder, const char* name, const struct stat* old, std::string* temp, int* tempFolder)
    {
        temp->clear();
        *tempFolder = folder;
        if (!old) return StreamOn(openat(folder, name, FileFlags, 0666));
        if (S_ISDIR(old->st_mode))
        {
            errno = EISDIR;
            return nullptr;
        }
        // A file that could not be opened for writing stays, as it did
        // when it was written in place. Its owner's own write bit says so
        // without asking the kernel.
        bool owned = old->st_uid == Euid && (old->st_mode & S_IWUSR);
        if (!owned && faccessat(folder, name, W_OK, AT_EACCESS) != 0) return nullptr;
        const mode_t mode = old->st_mode & 0777;
        int at = AsideFor(folder);
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 16; tries++)
        {
            if (tries > 0 || Temp.empty()) Temp = TempName();
            fd = openat(at, Temp.c_str(), FileFlags, mode);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return nullptr;
        *temp = Temp;
        *tempFolder = at;
        // Made with the bits already, unless the umask or a default ACL took
        // some: a look costs less than setting them on every file.
        struct stat made;
        if (fstat(fd, &made) != 0 || (made.st_mode & 07777) != mode) fchmod(fd, mode);
        FILE* f = StreamOn(fd);
        if (!f) unlinkat(at, temp->c_str(), 0);
        return f;
    }

    enum class Placed
    {
        Yes,
        Taken,   // something else took the name meanwhile
        Refused, // the system refused to replace the file (immutable, append-only)
    };

    // Puts the whole file temp (in the folder tempFolder) over name, where
    // lstat saw old: the two trade places in one step and the old file goes,
    // so a hard link to a file elsewhere leaves that file as it was.
    // Whatever else took the name meanwhile (a link, a folder, another file)
    // is put back and the new file goes, as it does when the system refuses
    // to replace the file.
    static Placed Replace(int tempFolder, const std::string& temp, int folder, const char* name,
                          const struct stat& old)
    {
        const char* t = temp.c_str();
        if (renameat2(tempFolder, t, folder, name, RENAME_EXCHANGE) != 0)
        {
            // A file system that cannot trade places takes the plain rename.
            if (errno == EINVAL && renameat(tempFolder, t, folder, name) == 0) return Placed::Yes;
            bool refused = errno == EPERM || errno == EACCES;
            unlinkat(tempFolder, t, 0);
            return refused ? Placed::Refused : Placed::Taken;
        }
        struct stat st;
        bool same = fstatat(tempFolder, t, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    st.st_dev == old.st_dev && st.st_ino == old.st_ino;
        if (!same && renameat2(tempFolder, t, folder, name, RENAME_EXCHANGE) != 0) return Placed::Taken;
        unlinkat(tempFolder, t, 0);
        return same ? Placed::Yes : Placed::Taken;
    }

  private:
    // A name for a file being written that no archive's entry takes in
    // practice: a counter scrambled with the process and the time of the
    // first call (a name that is taken is retried with the next one).
    static std::string TempName()
    {
        static uint64_t next = []
        {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            return (uint64_t(getpid()) << 40) ^ (uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec));
        }();
        uint64_t x = next++ * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        char name[32];
        snprintf(name, sizeof name, ".zip-%016llx.part", (unsigned long long)x);
        return name;
    }

    // A write stream that owns a file descriptor (closed when none can be
    // had); null for -1. Not fdopen, which asks the kernel for the
    // descriptor's mode each time.
    static FILE* StreamOn(int fd)
    {
        if (fd < 0) return nullptr;
        cookie_io_functions_t io = {nullptr, WriteAll, nullptr, CloseFd};
        FILE* f = fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "wb", io);
        if (!f) close(fd);
        return f;
    }

    // The stream's writes: all bytes, or the count before an error (0 for
    // none, as the stream expects).
    static ssize_t WriteAll(void* cookie, const char* data, size_t n)
    {
        size_t done = 0;
        while (done < n)
        {
            ssize_t w = write(int(intptr_t(cookie)), data + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += size_t(w);
        }
        return ssize_t(done);
    }

    static int CloseFd(void* cookie) { return close(int(intptr_t(cookie))); }

    // Whether path is folder or below it; rest gets the names below it.
    static bool Below(const std::string& path, const std::string& folder, std::string* rest)
    {
        if (path == folder)
        {
            rest->clear();
            return true;
        }
        if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
            path[folder.size()] != '/')
            return false;
        *rest = path.substr(folder.size() + 1);
        return true;
    }

    // Where a file that replaces another in folder is written: a folder of
    // the run's own in the target, made at the first replacement, so the
    // temporary names come and go among a few names rather than among the
    // folder's own (each lookup there searches a block of them); the folder
    // itself when that one cannot be made, is on another mount, or is no
    // longer where the run made it.
    int AsideFor(int folder)
    {
        if (Aside < 0 && !AsideTried)
        {
            AsideTried = true;
            for (int tries = 0; tries < 16 && Aside < 0; tries++)
            {
                AsideName = TempName();
                if (mkdirat(Fd, AsideName.c_str(), 0700) != 0)
                {
                    if (errno == EEXIST) continue;
                    break;
                }
                Aside = openat(Fd, AsideName.c_str(), FolderFlags);
                struct stat st;
                if (Aside >= 0 && fstat(Aside, &st) == 0)
                {
                    AsideKey = Key(st);
                    AsideMount = MountOf(Aside);
                }
                else
                {
                    if (Aside >= 0) close(Aside);
                    Aside = -1;
                    unlinkat(Fd, AsideName.c_str(), AT_REMOVEDIR);
                    break;
                }
            }
        }
        if (Aside < 0 || !BesideAside(folder)) return folder;
        struct stat st;
        if (fstatat(Fd, AsideName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Key(st) == AsideKey)
            return Aside;
        close(Aside); // moved or swapped: not the run's to use or remove
        Aside = -1;
        return folder;
    }

    bool OpenTarget()
    {
        if (Fd >= 0) return true;
        char* real = realpath(Text.empty() ? "/" : Text.c_str(), nullptr);
        if (!real) return false;
        Real = real;
        free(real);
        if (Real == "/") Real.clear();
        Fd = open(Real.empty() ? "/" : Real.c_str(), FolderFlags & ~O_NOFOLLOW);
        struct stat st;
        if (Fd >= 0 && fstat(Fd, &st) == 0)
            TargetKey = Key(st);
        else if (Fd >= 0)
        {
            close(Fd);
            Fd = -1;
        }
        return Fd >= 0;
    }

    // A folder on the way: its name in the folder above, its handle, and
    // whether the walk reached it through a link (or "..").
    struct Level
    {
        std::string Name;
        int Fd;
        bool Link;
        bool Keyed; // Key holds what fstat answers for Fd
        FolderKey Key;
        uint64_t Mount = 0; // the mount it is on, once asked (0: not known)
    };

    // The mount a folder handle is on; 0 when the system does not say.
    static uint64_t MountOf(int fd)
    {
        struct statx sx;
        if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return 0;
        return uint64_t(sx.stx_mnt_id);
    }

    // Whether a file moves between the folder and the run's own folder in
    // one rename: the same mount, which the target's own folders share.
    bool BesideAside(int folder)
    {
        if (folder == Fd) return true;
        for (Level& level : Held)
            if (level.Fd == folder)
            {
                if (level.Mount == 0) level.Mount = MountOf(folder);
                return level.Mount != 0 && level.Mount == AsideMount;
            }
        return false;
    }

    FolderKey KeyOf(Level& level)
    {
        struct stat st;
        if (!level.Keyed && fstat(level.Fd, &st) == 0)
        {
            level.Key = Key(st);
            level.Keyed = true;
        }
        return level.Key;
    }

    // Closes the held folders from depth on.
    void Leave(size_t depth)
    {
        while (Held.size() > depth)
        {
            close(Held.back().Fd);
            Held.pop_back();
        }
    }

    int Walk(const std::string& dir, const MadeFolder* made)
    {
        Failure.clear();
        if (!OpenTarget()) return Fail("the target folder cannot be made or opened", errno);
        std::string rest;
        if (Below(dir, Text, &rest)) return Down(rest, made);
        return Resolved(dir, made);
    }

    // From the target down the names of rest, through the held folders
    // while they are the ones the names lead to; made set: missing folders
    // are made. Past the folders a run may hold, each name is opened from
    // the one before it and only the deepest is kept, until the next walk.
    int Down(const std::string& rest, const MadeFolder* made)
    {
        if (Loose >= 0) close(Loose);
        Loose = -1;
        int cur = Fd;
        size_t depth = 0, p = 0;
        std::string name;
        while (p < rest.size())
        {
            size_t e = rest.find('/', p);
            if (e == std::string::npos) e = rest.size();
            name.assign(rest, p, e - p);
            p = e + 1;
            if (name.empty() || name == ".") continue;
            if (depth < Held.size() && Held[depth].Name == name && Still(Held[depth], cur))
            {
                cur = Held[depth++].Fd;
                continue;
            }
            Leave(depth);
            Level level{name, -1, false, false, FolderKey()};
            if (!Step(cur, depth, made, &level)) return -1;
            if (depth < HeldMost)
            {
                Held.push_back(std::move(level));
                cur = Held[depth++].Fd;
                continue;
            }
            if (Loose >= 0) close(Loose);
            cur = Loose = level.Fd;
            depth++;
        }
        Leave(depth);
        return cur;
    }

    // The folders a run holds open at once: a quarter of the handles the
    // process may have, so trees thousands of folders deep take no more.
    static size_t HeldLimit()
    {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
        return std::clamp<size_t>(limit.rlim_cur / 4, 16, 4096);
    }

    // Whether the held folder is still what its name leads to from its
    // parent's handle: the folder itself, or where its link leads.
    bool Still(Level& level, int parent)
    {
        struct stat st;
        if (fstatat(parent, level.Name.c_str(), &st, level.Link ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode))
            return false;
        return Key(st) == KeyOf(level);
    }

    // One name down from the folder cur at depth; made first when missing
    // and made is set, followed when it is a link into the target.
    bool Step(int cur, size_t depth, const MadeFolder* made, Level* level)
    {
        const char* name = level->Name.c_str();
        bool up = level->Name == "..";
        // A making walk comes after a plain one stopped at this name: the
        // folder is made first, and opened whether that made it or not.
        if (made && !up && mkdirat(cur, name, 0775) == 0)
        {
            // The parent: the target, a held folder, or the walk's own past them.
            struct stat st;
            FolderKey parent = depth == 0             ? TargetKey
                               : depth <= Held.size() ? KeyOf(Held[depth - 1])
                               : fstat(cur, &st) == 0 ? Key(st)
                                                      : FolderKey();
            (*made)(parent, name);
        }
        int fd = up ? -1 : openat(cur, name, FolderFlags);
        if (fd < 0 && (up || (errno == ENOTDIR && IsLink(cur, name))))
        {
            level->Link = true;
            fd = Through(cur, name, &level->Key);
            level->Keyed = fd >= 0;
        }
        level->Fd = fd;
        if (fd < 0 && level->Link)
            Fail("a link on the way to its folder leads out of the target or nowhere", 0);
        else if (fd < 0)
            Fail(errno == ENOTDIR ? "a file is in the way of its folder"
                                  : "its folder cannot be made or opened",
                 errno == ENOTDIR ? 0 : errno);
        return fd >= 0;
    }

    // Notes why a walk fails (with the system's word for error, unless 0);
    // answers -1.
    int Fail(const char* why, int error)
    {
        Failure = why;
        if (error) Failure.append(" (").append(strerror(error)).append(")");
        return -1;
    }

    static bool IsLink(int folder, const char* name)
    {
        struct stat st;
        return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }

    // The folder that the link (or "..") name in folder leads to, when it
    // lies inside the target; -1 otherwise.
    int Through(int folder, const char* name, FolderKey* key)
    {
        int fd = openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0)
        {
            *key = Key(st);
            if (InsideTarget(fd, *key)) return fd;
        }
        if (fd >= 0) close(fd);
        return -1;
    }

    // Whether the open folder lies inside the target or is the target: its
    // parents, one ".." at a time, meet the target before the root. Every
    // folder passed is remembered with the answer.
    bool InsideTarget(int fd, FolderKey at)
    {
        std::vector<FolderKey> passed;
        bool inside = false;
        int up = fd;
        for (;;)
        {
            auto known = Where.find(at);
            if (known != Where.end())
            {
                inside = known->second;
                break;
            }
            if (at == TargetKey)
            {
                inside = true;
                break;
            }
            passed.push_back(at);
            int parent = openat(up, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up != fd) close(up);
            up = parent;
            struct stat st;
            if (up < 0 || fstat(up, &st) != 0 || Key(st) == at) break; // the root: outside
            at = Key(st);
        }
        if (up >= 0 && up != fd) close(up);
        for (const FolderKey& k : passed)
            Where[k] = inside;
        return inside;
    }

    // A folder text not spelled below the target's: the longest part of it
    // that exists is resolved as a path would be and must lie inside the
    // target; the walk goes on from there by handles. A text no call takes
    // whole is refused.
    int Resolved(const std::string& dir, const MadeFolder* made)
    {
        if (dir.size() >= PATH_MAX) return Fail("its folder cannot be made or opened", ENAMETOOLONG);
        std::string existing = dir, missing;
        char* real = nullptr;
        while (!(real = realpath(existing.empty() ? "/" : existing.c_str(), nullptr)))
        {
            size_t cut = existing.rfind('/');
            if (cut == std::string::npos) return Fail("its folder cannot be made or opened", errno);
            missing = Join(existing.substr(cut + 1), missing);
            existing.resize(cut);
        }
        std::string r = real;
        free(real);
        if (r == "/") r.clear();
        std::string inside;
        if (!Below(r, Real, &inside)) return Fail("its folder lies outside the target", 0);
        return Down(Join(inside, missing), made);
    }

    std::string Text;
    std::string Real; // the target's real path, without a trailing separator
    // The temporary name, the same for every file while nothing else takes
    // it: a new name for each would leave the folder's lookups a trail of
    // names that are gone.
    std::string Temp;
    uid_t Euid = geteuid();
    int Fd = -1;
    FolderKey TargetKey;
    std::string Failure; // why the last walk failed
    int Aside = -1;      // the run's own folder for files that replace others, once made
    bool AsideTried = false;
    std::string AsideName;
    FolderKey AsideKey;
    uint64_t AsideMount = 0;
    std::vector<Level> Held;         // the folders below the target on the way, in order
    size_t HeldMost = HeldLimit();   // at most so many
    int Loose = -1;                  // the last walk's folder past them, when it went deeper
    std::map<FolderKey, bool> Where; // folders a link led to or passed: inside the target or not

    static const int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // A file is only ever made, never opened: whatever holds the name, a
    // file, a hard link or a link, is not written.
    static const int FileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
};
} // namespace

bool SourceZip::ExtractAll(const char* folder, void (*progress)(int), std::function<void(const char*)> onFile)
{
    ProgressArgs pa = {0, TotalUncompressed, 0, progress};
    bool failed = false;
    // Every entry not written says why, in one line.
    auto NotExtracted = [&](const char* name, const char* why)
    {
        cLog::Warning("ZIP entry \"%s\" in \"%s\" not extracted: %s", name, ZipPath.c_str(), why);
        failed = true;
    };
    cStr target = WithoutTrailingSlash(cIO::EnsureAbsolutePath(folder));
    // Entries that share their bytes were refused with the directory.
    bool opened = Valid && Disk.Open(ZipPath.c_str(), cFileDisk::Mode::Read);
    if (opened)
    {
        // Destinations written so far, after case correction, and by which entry.
        std::unordered_map<std::string, int> written;
        DestinationCase cases;
        // The target and the source's folders do not change during the run:
        // resolved and read once.
        cStr writeTarget = cIO::EnsureAbsolutePath(folder);
        cIO::ReplaceReadPath(&writeTarget);
        writeTarget = WithoutTrailingSlash(writeTarget);
        ReadAndWrite folders;
        cIO_CopyDefaultFolders(&folders.Read, &folders.Write);
        TargetFolder handles(writeTarget);
        const char* taken = "something else took the name of its file while it was made";
        int stopped = -1; // the entry whose failed read ended the run
        for (int i = 0; i < Files.Count(); i++)
        {
            const char* name = Files[i].Name.c_str();
            if (!name[0])
            {
                NotExtracted(name, "its name is empty");
                continue;
            }
            if (NameIsUnsafe(name))
            {
                NotExtracted(name, "its name leads outside the target");
                continue;
            }
            char words[64];
            if (const char* why = cZip::Unreadable(Files[i], words))
            {
                NotExtracted(name, why);
                continue;
            }
            cStr dest = folder ? folder : "";
            dest.AppendPath(name);
            Seen seen;
            dest = cases.Resolve(dest, &seen);
            if (!LiesBelow(dest.c_str(), target))
            {
                NotExtracted(name, "its name leads outside the target");
                continue;
            }
            RedirectToWriteFolder(&dest, folders, cases, &seen);
            cStr dirText = dest;
            dirText.RemoveFileName();
            std::string dir = WithoutTrailingSlash(dirText).c_str();
            const char* leaf = strrchr(dest.c_str(), '/') + 1;

            // The destination is resolved already: it is made as it stands,
            // without cFileDisk::Open resolving (and listing its folder) once
            // more. Its folder is reached from the target through handles,
            // so no link put on the way after it was looked at leads the file
            // out; a folder the walk does not find is made, and what it
            // makes, the listings learn.
            std::string path = dest.c_str();
            int at = handles.OpenFolder(dir);
            if (at < 0)
            {
                // Named as cIO::CreatePath names it: the whole path resolved
                // once more, its last part as a file's.
                Seen again;
                std::string made = dir.empty() ? dir : cases.Resolve(cStr(dir.c_str()), &again).c_str();
                at = handles.CreateFolders(made, [&](const FolderKey& parent, const char* folderName)
                                           { cases.Made(parent, folderName); });
                if (made != dir) at = handles.OpenFolder(dir);
            }
            if (at < 0)
            {
                NotExtracted(name, handles.Why());
                continue;
            }
            // A file is made where nothing is known to be; what turns out to
            // be there (what Resolve saw, or what took the name) is replaced
            // only when it is a file, through a temporary name.
            cFileDisk out;
            std::string temp; // the entry's own name while it replaces a file
            int tempAt = at;  // and the folder that holds it
            struct stat st = seen.At;
            bool there = seen.Known && seen.There;
            auto earlier = written.find(path);
            if (!there && earlier == written.end())
            {
                out.File = handles.CreateIn(at, leaf, nullptr, &temp, &tempAt);
                int error = out.File ? 0 : errno;
                if (error == EEXIST) there = fstatat(at, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (!out.File && !there)
                {
                    NotExtracted(name, error == EEXIST ? taken : strerror(error));
                    continue;
                }
            }
            bool existed = there;
            if (!out.File)
            {
                // Names that differ only in letter case may meet in one file:
                // the first one written stays.
                if (there && S_ISLNK(st.st_mode))
                    NotExtracted(name, "a symbolic link stands at its name");
                else if (earlier != written.end())
                    NotExtracted(name, (std::string("entry \"") + Files[earlier->second].Name.c_str() +
                                        "\" was written to the same file")
                                           .c_str());
                else if (there && S_ISDIR(st.st_mode))
                    NotExtracted(name, "a folder is in the way");
                else if (!(out.File = handles.CreateIn(at, leaf, there ? &st : nullptr, &temp, &tempAt)))
                    NotExtracted(name, errno == EEXIST ? taken : "the file at its name may not be written");
                if (!out.File) continue;
            }
            // The reader hands over blocks of up to 64 KiB: each goes out in
            // one write, with no stream buffer to set up per file.
            setvbuf(out.File, nullptr, _IONBF, 0);
            if (!existed) cases.Created(path.c_str(), seen);
            written[path] = i;
            bool ok = ReadEntry(i, nullptr, &out, &pa);
            bool wrote = !ferror(out.File);
            ok = CloseChecked(out) && wrote && ok;
            if (!ok)
            {
                // Never leave a damaged file behind; a file it was to replace
                // stays. The reader named the damage; a write says so here.
                if (temp.empty())
                    unlinkat(at, leaf, 0);
                else
                    unlinkat(tempAt, temp.c_str(), 0);
                if (!wrote) NotExtracted(name, "writing its file failed");
                failed = true;
                stopped = i;
                break;
            }
            TargetFolder::Placed placed =
                temp.empty() ? TargetFolder::Placed::Yes : TargetFolder::Replace(tempAt, temp, at, leaf, st);
            if (placed == TargetFolder::Placed::Refused)
                NotExtracted(name, ("the system refused to replace the file \"" + path + "\"").c_str());
            else if (placed == TargetFolder::Placed::Taken)
                NotExtracted(name, taken);
        }
        Disk.Close();
        if (stopped >= 0)
        {
            std::string why =
                std::string("extraction stopped at entry \"") + Files[stopped].Name.c_str() + "\"";
            for (int i = stopped + 1; i < Files.Count(); i++)
                NotExtracted(Files[i].Name.c_str(), why.c_str());
        }
    }
    else
    {
        failed = true;
        if (Valid)
            for (int i = 0; i < Files.Count(); i++)
                NotExtracted(Files[i].Name.c_str(), "the archive does not open");
    }
    if (!failed && pa.Done != TotalUncompressed)
        cLog::Warning(
            "ZIP \"%s\" not extracted whole: its files hold %llu bytes where its directory records %llu",
            ZipPath.c_str(), (unsigned long long)pa.Done, (unsigned long long)TotalUncompressed);
    if (onFile)
        for (int i = 0; i < Files.Count(); i++)
            onFile(Files[i].Name.c_str());
    return !failed && pa.Done == TotalUncompressed;
}

bool cIO::ExtractZip(const char* zipPath, const char* folder, void (*progress)(int),
                     std::function<void(const char*)> onFile)
{
    cStr path = zipPath ? zipPath : "";
    cIO::ReplaceReadPathForExistingFile(&path);
    SourceZip zip(path.c_str(), nullptr);
    if (!zip.Valid) return false;
    return zip.ExtractAll(folder, progress, onFile);
}
} // namespace quorl
