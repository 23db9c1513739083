// The in-memory file and the disk-file record. Every cFile operation keeps
// 0 <= Pos <= size; reads and replaces past the end answer -1 and change
// nothing. cFileDisk refuses a null or empty path (that would name the
// program's folder) and reports failures only by its results.
#include "core/cFile.h"

#include <cassert>
#include <cstring>

#include "io/cIO.h"

namespace quorl
{
namespace
{
using Block = cList_Container<unsigned char>;
}

// cFile: whole-record operations.
cFile::cFile(const cFile& other) : Name(other.Name), Data(other.Data), Pos(other.Pos) {}

cFile& cFile::operator=(const cFile& other)
{
    // Self-assignment returns at once and leaves Name, Data and Pos untouched.
    if (&other == this) return *this;
    Name = other.Name;
    Data = other.Data;
    Pos = other.Pos;
    return *this;
}

cFile::~cFile()
{
    // Only Pos is reset here; Name and Data release their own storage in their destructors after
    // this body runs.
    Pos = 0;
}

void cFile::Set(cList<unsigned char>* list, const char* name)
{
    // Passing the file's own Data keeps its block and only resets Pos and Name. Any other list's
    // block replaces the current one, which is freed; a null list leaves Data without a block.
    if (list != &Data)
    {
        Block::Free(Data.Container);
        Data.Container = list ? list->Container : nullptr;
        if (list) list->Container = nullptr;
    }
    Pos = 0;
    Name = name;
}

void cFile::Copy(const void* data, int n, const char* name)
{
    if (data && n > 0)
    {
        Block* old = nullptr;
        if (Data.Capacity() < n)
        {
            // Growth leaves headroom when a block already exists: capacity 10 and n 30 ask for 30
            // + 5 = 35. A first block gets exactly n, at least 8, and every request is capped at
            // INT_MAX.
            long long want = Data.Container ? static_cast<long long>(n) + Data.Capacity() / 2 : n;
            if (want < 8) want = 8;
            if (want > INT_MAX) want = INT_MAX;
            // The old block stays until the copy is made: data may lie in it.
            old = Data.Resize(static_cast<int>(want), true);
        }
        // When the capacity is still below n, the bytes are not copied, yet Pos and Name below
        // still change.
        if (Data.Capacity() >= n)
        {
            // memmove is used because data may point into Data's own block when no resize
            // happened.
            memmove(Data.Data(), data, static_cast<size_t>(n));
            Data.Container->Count = n;
        }
        Block::Free(old);
    }
    else
    {
        Data.Clear();
    }
    Pos = 0;
    Name = name;
}

void cFile::Clear()
{
    Data.Clear();
    Pos = 0;
    Name.Clear();
}

// cFile: reading and writing at Pos.
int cFile::ReadBytes(void* dst, int n) const
{
    int size = Data.Count();
    if (Pos >= size) return -1;
    assert(n >= 0);
    if (n < 0) n = 0;
    // Example: size 10, Pos 7 and n 5 copy 3 bytes and leave Pos at 10, so the next call answers
    // -1. An n of 0 before the end answers 0.
    int k = n < size - Pos ? n : size - Pos;
    if (k > 0) memcpy(dst, Data.Data() + Pos, static_cast<size_t>(k));
    Pos += k;
    return k;
}

void cFile::WriteBytes(const void* src, int n)
{
    assert(n >= 0);
    if (!src || n < 1) return;
    int before = Data.Count();
    Data.InsertRange(Pos, static_cast<const unsigned char*>(src), n);
    // Pos moves only when the insert grew the data by exactly n, so a failed insert leaves Pos
    // where it was.
    if (Data.Count() == before + n) Pos += n;
}

void cFile::WriteString(const char* text)
{
    if (!text) return;
    size_t n = strlen(text);
    // Text longer than INT_MAX bytes is dropped whole, not truncated.
    if (n > static_cast<size_t>(INT_MAX)) return;
    WriteBytes(text, static_cast<int>(n));
}

int cFile::ReplaceBytes(const void* src, int n)
{
    int size = Data.Count();
    if (Pos >= size) return -1;
    assert(n >= 0);
    if (n < 0) n = 0;
    int k = n < size - Pos ? n : size - Pos;
    // memmove lets src overlap the file's own bytes.
    if (k > 0) memmove(Data.Data() + Pos, src, static_cast<size_t>(k));
    Pos += k;
    return k;
}

int cFile::SetPosMutable(int pos)
{
    int size = Data.Count();
    if (pos < 0)
        Pos = 0;
    else if (pos <= size)
        Pos = pos;
    else
    {
        Data.SetCount(pos); // new plain slots are zero bytes
        // Example: size 4 and pos 10 grow the data to 10 bytes, and Pos becomes 10. If the count
        // does not reach pos, Pos goes to the old size, 4.
        Pos = Data.Count() == pos ? pos : size;
    }
    return Pos;
}

bool cFile::ReadString(cStr* out, const char* delimiters) const
{
    out->Clear();
    int size = Data.Count();
    // Example: "  ab,c" with delimiters " ," skips two spaces, reads "ab", consumes the comma and
    // leaves Pos at c. With only delimiters left it still returns true, with out empty; null
    // delimiters make the whole rest one token.
    if (Pos >= size) return false;
    bool isDelim[256] = {};
    if (delimiters)
        for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); *d; d++)
            isDelim[*d] = true;
    const unsigned char* bytes = Data.Data();
    while (Pos < size && isDelim[bytes[Pos]])
        Pos++;
    int start = Pos;
    while (Pos < size && !isDelim[bytes[Pos]])
        Pos++;
    if (Pos > start) out->Append(reinterpret_cast<const char*>(bytes), start, Pos - start);
    if (Pos < size) Pos++; // exactly one delimiter after the token
    return true;
}

// cFileDisk.
bool cFileDisk::Open(const char* path, Mode::Enum mode)
{
    // The previous stream is closed even when the path below is refused or fopen fails.
    Close();
    if (!path || !path[0]) return false;
    cStr abs = cIO::EnsureAbsolutePath(path);
    // Any mode other than Read and Append opens with "wb", which truncates the file; Size then
    // stays 0.
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::Append ? "ab" : "wb";
    FILE* f = fopen(abs.c_str(), how);
    if (!f) return false;
    if (mode == Mode::Read || mode == Mode::Append)
    {
        // "ab" does not promise its starting position: measure explicitly.
        if (fseeko(f, 0, SEEK_END) == 0)
        {
            off_t end = ftello(f);
            // If the seek fails, Size stays 0, and a negative ftello result also gives 0.
            Size = end > 0 ? static_cast<int64_t>(end) : 0;
        }
        // Read rewinds to the start, while Append stays at the measured end.
        if (mode == Mode::Read) fseeko(f, 0, SEEK_SET);
    }
    File = f;
    return true;
}

void cFileDisk::Close()
{
    if (File) fclose(File);
    File = nullptr;
    Size = 0;
}

void cFileDisk::SeekEnd()
{
    if (File) fseeko(File, 0, SEEK_END);
}

int64_t cFileDisk::GetPos() const
{
    if (!File) return 0;
    off_t p = ftello(File);
    // An ftello error (-1) is reported as position 0.
    return p > 0 ? static_cast<int64_t>(p) : 0;
}

void cFileDisk::SetPos(long offset)
{
    if (File) fseeko(File, static_cast<off_t>(offset), SEEK_SET);
}

void cFileDisk::SeekCur(long offset)
{
    if (File) fseeko(File, static_cast<off_t>(offset), SEEK_CUR);
}
} // namespace quorl
