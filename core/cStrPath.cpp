// Path members of cStr: comparison and prefix tests, joining with "../"
// resolved as text, and the getters and editors of extension, name, base and
// folder. '/' and '\\' are both separators; '/' is what gets written. Text
// only: nothing here touches the disk or checks that a join stays inside a
// folder (callers that join outside names test that with ComparePath).
#include <cstring>

#include "core/cStr.h"

namespace quorl
{
namespace
{
bool IsSep(char c)
{
    return c == '/' || c == '\\';
}

signed char FoldPath(char c)
{
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c == '/') c = '\\';
    return static_cast<signed char>(c);
}

bool HasSep(const char* s)
{
    for (; *s; s++)
        if (IsSep(*s)) return true;
    return false;
}

// Index of the last separator among bytes from..to (inclusive), or -1.
int LastSep(const char* s, int from, int to)
{
    for (int i = to; i >= from; i--)
        if (IsSep(s[i])) return i;
    return -1;
}

// Exactly len bytes long: the text has len bytes and then its end.
bool HasLength(const char* s, int len)
{
    return strnlen(s, static_cast<size_t>(len) + 1) == static_cast<size_t>(len);
}

const char* const Seps = "/\\";
} // namespace

// Comparison.
int cStr::ComparePath(const char* a, const char* b, int n)
{
    int limit = n;
    if (n > 0)
    {
        if (HasLength(a, limit) && IsSep(a[limit - 1])) limit--;
        if (limit > 0 && HasLength(b, limit) && IsSep(b[limit - 1])) limit--;
    }
    for (int i = 0;; i++)
    {
        if (n >= 0 && i == limit)
        {
            if (b[i] != 0 && !IsSep(b[i])) return -1;
            return a[i] == 0 || IsSep(a[i]) ? 0 : 1;
        }
        signed char fa = FoldPath(a[i]), fb = FoldPath(b[i]);
        if (fa == fb)
        {
            if (fa == 0) return 0;
            continue;
        }
        // A separator in the rest sorts after any letter: a folder's entries
        // come before its subfolders'.
        bool sa = HasSep(a + i), sb = HasSep(b + i);
        if (sa == sb) return fa > fb ? 1 : -1;
        return sb ? -1 : 1;
    }
}

// Joining.
void cStr::AppendPath(const char* name)
{
    if (!name || !name[0]) return;
    cStr copy(name); // name may lie in this string's own buffer
    copy.Replace('\\', '/');
    Replace('\\', '/');
    const int nameLength = copy.Length;
    if (static_cast<long long>(Length) + nameLength + 2 > INT_MAX) return;
    if (Capacity < Length + nameLength + 2) Resize(Length + nameLength + 2, true);
    if (!Buffer || Capacity < Length + nameLength + 2) return;
    if (Length > 0 && Buffer[Length - 1] != '/') Buffer[Length++] = '/';
    const char* src = copy.c_str();
    int i = src[0] == '/' ? 1 : 0;
    while (i < nameLength)
    {
        if (i + 3 <= nameLength && src[i] == '.' && src[i + 1] == '.' && src[i + 2] == '/')
        {
            // Drop the last component: cut after the last '/' before the final byte.
            i += 3;
            int cut = LastSep(Buffer, 0, Length - 2);
            Length = cut >= 0 ? cut + 1 : 0;
            continue;
        }
        Buffer[Length++] = src[i++];
    }
    Buffer[Length] = 0;
}

// Getters.
cStr cStr::GetFileExtension() const
{
    for (int i = Length - 1; i >= 0; i--)
    {
        if (Buffer[i] == '.')
        {
            cStr r;
            r.Copy(Buffer, i + 1, Length - i - 1);
            return r;
        }
        if (IsSep(Buffer[i])) break;
    }
    return cStr(Empty);
}

cStr cStr::GetFileName() const
{
    if (Length <= 0) return cStr(Empty);
    int sep = LastSep(Buffer, 0, Length - 1);
    cStr r;
    r.Copy(Buffer, sep + 1, Length - sep - 1);
    return r;
}

cStr cStr::GetFileBase() const
{
    if (Length <= 0) return cStr(Empty);
    int start = LastSep(Buffer, 0, Length - 2) + 1; // a separator in the last byte does not count
    int end = start;
    while (end < Length && Buffer[end] != '.')
        end++;
    cStr r;
    r.Copy(Buffer, start, end - start);
    return r;
}

cStr cStr::GetFilePath() const
{
    if (Length <= 0) return cStr(Empty);
    int sep = LastSep(Buffer, 0, Length - 1);
    cStr r;
    r.Copy(Buffer, 0, sep + 1);
    return r;
}

// Editors.
void cStr::RemoveFileExtension()
{
    for (int i = Length - 1; i >= 0; i--)
    {
        if (Buffer[i] == '.')
        {
            Length = i;
            Buffer[i] = 0;
            return;
        }
        if (IsSep(Buffer[i])) return;
    }
}

void cStr::RemoveFileName()
{
    if (Length <= 0) return;
    // A separator in the first byte is never a cut point.
    int sep = LastSep(Buffer, 1, Length - 1);
    Length = sep > 0 ? sep : 0;
    Buffer[Length] = 0;
}

void cStr::RemoveFilePath()
{
    if (Length <= 0) return;
    int sep = LastSep(Buffer, 0, Length - 1);
    if (sep >= 0) Copy(Buffer, sep + 1, Length - sep - 1);
}

void cStr::RemoveFileAbsPath(const char* base)
{
    if (!Buffer) return;
    if (!base) base = "";
    size_t baseLength = strlen(base);
    if (baseLength <= static_cast<size_t>(Length))
    {
        int bl = static_cast<int>(baseLength);
        // Cut the base only on a component boundary: '/x/data' is no prefix
        // of '/x/data2/f', which names another folder.
        bool boundary = (bl > 0 && IsSep(base[bl - 1])) || Buffer[bl] == 0 || IsSep(Buffer[bl]);
        if (boundary && CompareNoCase(Buffer, base, bl) == 0)
        {
            int cut = bl;
            if (cut < Length && IsSep(Buffer[cut])) cut++;
            Copy(Buffer, cut, Length - cut);
            return;
        }
    }

    cList<cStr> parts, baseParts;
    Split(Buffer, &parts, Seps);
    Split(base, &baseParts, Seps);
    if (parts.Count() == 0 || baseParts.Count() == 0) return;
    if (CompareNoCase(parts[0].c_str(), baseParts[0].c_str()) != 0) return;
    int k = 1;
    while (k < parts.Count() && k < baseParts.Count() &&
           CompareNoCase(parts[k].c_str(), baseParts[k].c_str()) == 0)
        k++;
    cStr result;
    for (int i = k; i < baseParts.Count(); i++)
        result.AppendPath("..");
    for (int i = k; i < parts.Count(); i++)
        result.AppendPath(parts[i].c_str());
    *this = result;
}

void cStr::AppendFileRelPath(const char* rel)
{
    cList<cStr> relParts, parts;
    Split(rel, &relParts, Seps);
    Split(Buffer, &parts, Seps);
    int up = 0;
    while (up < relParts.Count() && Compare(relParts[up].c_str(), "..") == 0)
        up++;
    if (parts.Count() <= up) return;
    // The result has no leading separator: '/r/a' with 'x' gives 'r/a/x'.
    cStr result;
    for (int i = 0; i < parts.Count() - up; i++)
        result.AppendPath(parts[i].c_str());
    for (int i = up; i < relParts.Count(); i++)
        result.AppendPath(relParts[i].c_str());
    *this = result;
}

void cStr::SetFileExtension(const char* ext)
{
    if (!ext) ext = "";
    cStr copy(ext); // ext may lie in this string's own buffer
    RemoveFileExtension();
    if (copy.c_str()[0] != '.') Append('.');
    Append(copy);
}

void cStr::SetFileDefaultExtension(const char* ext)
{
    for (int i = Length - 1; i >= 0; i--)
    {
        if (Buffer[i] == '.') return;
        if (IsSep(Buffer[i])) break;
    }
    if (!ext) ext = "";
    cStr copy(ext);
    if (copy.c_str()[0] != '.') Append('.');
    Append(copy);
}

void cStr::SetFilePath(const char* folder)
{
    cStr name = GetFileName();
    *this = folder;
    AppendPath(name.c_str());
}

void cStr::SetFileDefaultPath(const char* folder)
{
    if (HasSep(c_str())) return;
    cStr old(*this);
    *this = folder;
    AppendPath(old.c_str());
}

void cStr::EnsureTrailingSlash()
{
    if (Length > 0 && !IsSep(Buffer[Length - 1])) Append('/');
}

void cStr::EnsureTrailingBackslash()
{
    if (Length > 0 && !IsSep(Buffer[Length - 1])) Append('\\');
}

void cStr::SlashesToBackSlashes()
{
    if (Length > 0) Replace('/', '\\', 0, Length);
}

void cStr::BackSlashesToSlashes()
{
    if (Length > 0) Replace('\\', '/', 0, Length);
}
} // namespace quorl
