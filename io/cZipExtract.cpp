// Extraction of a whole ZIP archive below a folder, through the archive
// reader without mounting the archive. Refuses entry names that are
// absolute or hold a ".." component, destinations that do not lie byte for
// byte inside the target, and writing through symbolic links that lead out
// of it. A damaged entry stops the extraction and its partial file is removed.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cFile.h"
#include "io/cIOZip.h"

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

bool SameOrBelow(const char* path, const cStr& folder)
{
    return strcmp(path, folder.c_str()) == 0 || LiesBelow(path, WithoutTrailingSlash(folder));
}

// The real location of an existing folder, symbolic links followed.
bool RealFolder(const char* path, cStr* out)
{
    char* real = realpath(path, nullptr);
    if (!real) return false;
    *out = real;
    free(real);
    return true;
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
} // namespace

bool SourceZip::ExtractAll(const char* folder, void (*progress)(int), std::function<void(const char*)> onFile)
{
    ProgressArgs pa = {0, TotalUncompressed, 0, progress};
    bool failed = false;
    cStr target = WithoutTrailingSlash(cIO::EnsureAbsolutePath(folder));
    if (Disk.Open(ZipPath.c_str(), cFileDisk::Mode::Read))
    {
        cStr writeTarget = cIO::EnsureAbsolutePath(folder);
        cIO::ReplaceReadPath(&writeTarget);
        writeTarget = WithoutTrailingSlash(writeTarget);
        for (int i = 0; i < Files.Count(); i++)
        {
            const char* name = Files[i].Name.c_str();
            if (NameIsUnsafe(name))
            {
                failed = true;
                continue;
            }
            cStr dest = folder ? folder : "";
            dest.AppendPath(name);
            dest = cIO::EnsureAbsolutePath(dest.c_str());
            if (!LiesBelow(dest.c_str(), target))
            {
                failed = true;
                continue;
            }
            cIO::ReplaceReadPath(&dest);
            cStr dir = dest;
            dir.RemoveFileName();
            dir.Append("/", 0, 1);
            cIO::CreatePath(dir.c_str(), true);

            // A symbolic link on the way must not lead the file out of the target.
            cStr realDir, realTarget;
            struct stat st;
            if (!RealFolder(dir.c_str(), &realDir) ||
                !RealFolder(writeTarget.Length > 0 ? writeTarget.c_str() : "/", &realTarget) ||
                !SameOrBelow(realDir.c_str(), realTarget) ||
                (lstat(dest.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
            {
                failed = true;
                continue;
            }

            cFileDisk out;
            if (!out.Open(dest.c_str(), cFileDisk::Mode::Write))
            {
                failed = true;
                continue;
            }
            bool ok = ReadEntry(i, nullptr, &out, &pa);
            ok = CloseChecked(out) && ok;
            if (!ok)
            {
                remove(dest.c_str()); // never leave a damaged file behind
                failed = true;
                break;
            }
        }
        Disk.Close();
    }
    else
        failed = true;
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
