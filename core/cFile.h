// cFile is the in-memory file of the system: a name, a growable byte list and
// a read/write position kept in 0..size. Writing inserts at the position;
// overwriting is ReplaceBytes. cFileDisk is a thin record over a stdio stream
// with no destructor: its owner calls Close. Neither logs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{
class cFile
{
  public:
    cStr Name;
    cList<unsigned char> Data;
    mutable int Pos = 0;

    cFile() = default;
    cFile(const cFile& other);
    cFile& operator=(const cFile& other);
    ~cFile();

    int GetSize() const { return Data.Count(); }

    // Takes over the list's block (the list is left empty); Pos 0.
    void Set(cList<unsigned char>* list, const char* name);
    // Copies n bytes (null data or n <= 0 empties the data, block kept); Pos 0.
    void Copy(const void* data, int n, const char* name);
    // Count 0, Pos 0, name emptied; blocks are kept.
    void Clear();

    // Copies min(n, rest) bytes and advances; -1 at or past the end.
    int ReadBytes(void* dst, int n) const;
    // Inserts n bytes at Pos and advances past them.
    void WriteBytes(const void* src, int n);
    // Inserts the text without its terminator; null inserts nothing.
    void WriteString(const char* text);
    // Overwrites min(n, rest) bytes without growing; -1 at or past the end.
    int ReplaceBytes(const void* src, int n);
    // Moves Pos, clamped at 0; past the end the data grows with zero bytes.
    int SetPosMutable(int pos);
    // Skips delimiters, reads one token, consumes one delimiter after it.
    bool ReadString(cStr* out, const char* delimiters) const;
};

struct cFileDisk
{
    // A fixed int base: any int is a mode, and every one but Read and Append writes.
    struct Mode
    {
        enum Enum : int
        {
            Read = 0,
            Write = 1,
            Append = 2
        };
    };

    FILE* File = nullptr;
    int64_t Size = 0;

    // Closes an open stream first; the path goes through cIO::EnsureAbsolutePath.
    bool Open(const char* path, Mode::Enum mode);
    void Close();
    void SeekEnd();
    int64_t GetPos() const;
    void SetPos(long offset);
    void SeekCur(long offset);
};
} // namespace quorl
