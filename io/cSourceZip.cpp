// The ZIP archive source: reads the central directory once at mount time
// (ZIP64 records included), finds names through a hash index over folded
// names, and copies or inflates stored and deflated entries on demand.
// Refuses archives whose records are short or mis-signed, whose count
// disagrees with the headers, or whose entries share bytes; an encrypted,
// other-method or damaged entry, or one of 2 GiB or more for memory, fails
// with one warning (a zlib that cannot start or a refusing output: none).
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cIOZip.h"
#include "io/cZipFormat.h"

namespace quorl
{
namespace
{
const uint64_t InMemoryLimit = uint64_t(1) << 31; // a cFile counts in 32-bit signed
const uint64_t TailBlock = 65536;
const int MostEndRecordsPassed = 65536 / 4;

bool ReadAt(FILE* f, uint64_t offset, void* dst, size_t n)
{
    if (offset > uint64_t(INT64_MAX) || fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
    return fread(dst, 1, n, f) == n;
}

bool ReadNext(FILE* f, void* dst, size_t n)
{
    return n == 0 || fread(dst, 1, n, f) == n;
}

// ComparePath's folding on eight bytes at once: ASCII capitals get their
// lower case (bytes of 0x80 and above stay), '/' becomes '\'. No carry
// crosses a byte. Names that compare equal fold to the same bytes, so they
// share a hash key.
uint64_t Fold8(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ull, high = ones * 0x80, low = ~high;
    uint64_t seven = w & low;
    uint64_t upper = ((seven + ones * (0x80 - 'A')) ^ (seven + ones * (0x80 - 'Z' - 1))) & ~w & high;
    w |= upper >> 2;
    uint64_t x = w ^ (ones * '/');
    uint64_t slash = ~(((x & low) + low) | x | low); // 0x80 in every byte that is '/'
    return w ^ ((slash >> 7) * ('/' ^ '\\'));
}

// A name's n bytes folded, eight to a word (the last word padded with zero
// bytes), into words; answers their hash. Equal names under ComparePath are
// those of equal length with equal words.
uint32_t FoldWords(const char* name, int n, uint64_t* words)
{
    const uint64_t k = 0xff51afd7ed558ccdull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(n);
    int full = n / 8;
    for (int j = 0; j <= full; j++)
    {
        uint64_t w = 0;
        if (j < full)
            memcpy(&w, name + 8 * j, 8);
        else if (n > 8 * full)
            for (int i = n - 1; i >= 8 * full; i--)
                w = (w << 8) | uint8_t(name[i]);
        else
            break;
        w = Fold8(w);
        words[j] = w;
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    return uint32_t(h);
}

int WordsOf(int n)
{
    return (n + 7) / 8;
}

int KeyOf(uint32_t hash)
{
    return int(hash & 0x7FFFFFFF);
}

bool SamePath(const cStr& a, const char* b)
{
    return cStr::ComparePath(a.c_str(), b, -1) == 0;
}

// Reads up to n bytes at an offset without moving the stream, retrying short
// reads as fread does; the count read (less only at the end or on an error).
// The entry reader reads this way: a stdio seek per entry costs whole blocks.
size_t ReadFrom(FILE* f, uint64_t offset, void* dst, size_t n)
{
    size_t done = 0;
    while (done < n && offset + done <= uint64_t(INT64_MAX))
    {
        ssize_t got =
            pread(fileno(f), static_cast<unsigned char*>(dst) + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

// Opens the archive for reading as cFileDisk::Open does. ZipPath is resolved
// already, so a path that opens as it stands is what resolving it again would
// give; only a path that does not open goes through the resolution.
bool OpenArchive(cFileDisk& disk, const cStr& path)
{
    disk.Close();
    FILE* f = path.Length > 0 ? fopen(path.c_str(), "rb") : nullptr;
    if (!f) return disk.Open(path.c_str(), cFileDisk::Mode::Read);
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    {
        fclose(f); // not a plain file: measured the long way
        return disk.Open(path.c_str(), cFileDisk::Mode::Read);
    }
    disk.File = f;
    disk.Size = int64_t(st.st_size);
    return true;
}

uint64_t AddSaturated(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The end-record signatures of a file from its back to its start, one at a
// time, each with the 18 bytes after it: the byte-by-byte backward search
// (positions from size - 22 down to 1), read in large blocks.
class EndSearch
{
  public:
    EndSearch(FILE* f, uint64_t size)
        : F(f), Hi(size > uint64_t(cZip::EndSize) ? size - cZip::EndSize + 1 : 1)
    {
    }

    // The next position going back, its record in *record; 0 when none is left.
    uint64_t Next(const unsigned char** record)
    {
        static unsigned char* block = new unsigned char[TailBlock + cZip::EndSize];
        for (;;)
        {
            while (At > 0)
                if (cCodecBytes::Get32(block + --At) == cZip::EndSig)
                {
                    *record = block + At;
                    return Lo + At;
                }
            if (Hi <= 1) return 0;
            // Positions Lo .. Hi-1 need the bytes up to Hi + 20; all lie in the file.
            Lo = Hi > TailBlock ? Hi - TailBlock : 1;
            if (!ReadAt(F, Lo, block, size_t(Hi - Lo) + cZip::EndSize - 1)) return 0;
            At = size_t(Hi - Lo);
            Hi = Lo;
        }
    }

  private:
    FILE* F;
    uint64_t Hi;     // positions below Hi are not read yet
    uint64_t Lo = 0; // the block's first position
    size_t At = 0;   // block positions below At are not searched yet
};

// The directory an end record names: from ZIP64 records when the end record
// sends the reader there and they are present, else from its own 16-bit
// count and 32-bit offset.
struct NamedDirectory
{
    uint64_t Count;
    uint64_t Offset;
    uint64_t Ends; // where an empty directory stands: the record read
    bool Zip64;    // the count is the 64-bit one
};

// False when the record names no directory the file can hold: ZIP64 records
// that do not read, a count larger than the file can hold, an offset or a
// size outside the file.
bool ReadEndRecord(FILE* f, uint64_t size, uint64_t end, const unsigned char* record, NamedDirectory* d)
{
    d->Count = cCodecBytes::Get16(record + 10);
    uint64_t bytes = cCodecBytes::Get32(record + 12);
    d->Offset = cCodecBytes::Get32(record + 16);
    d->Ends = end;
    d->Zip64 = false;
    unsigned char rec[cZip::Zip64EndSize];
    if ((d->Count == 0xFFFF || d->Offset == 0xFFFFFFFFu) && end >= uint64_t(cZip::Zip64LocatorSize) &&
        ReadAt(f, end - cZip::Zip64LocatorSize, rec, cZip::Zip64LocatorSize) &&
        cCodecBytes::Get32(rec) == cZip::Zip64LocatorSig)
    {
        uint64_t z64 = cCodecBytes::Get64(rec + 8);
        if (!ReadAt(f, z64, rec, cZip::Zip64EndSize) || cCodecBytes::Get32(rec) != cZip::Zip64EndSig)
            return false;
        d->Count = cCodecBytes::Get64(rec + 32);
        bytes = cCodecBytes::Get64(rec + 40);
        d->Offset = cCodecBytes::Get64(rec + 48);
        d->Ends = z64;
        d->Zip64 = true;
    }
    // Every entry takes at least a 46-byte header: a larger count is a lie.
    if (d->Count > size / cZip::CentralSize || d->Count > uint64_t(INT_MAX)) return false;
    return d->Offset <= size && bytes <= size - d->Offset;
}

// Walks the extra field's (ID, size) blocks for the ZIP64 block 0x0001 and
// takes the 64-bit values of the fields that hold 0xFFFFFFFF. False when that
// block is too short for the values it must hold.
bool ReadZip64Extra(const unsigned char* extra, int length, uint64_t* uncompressed, uint64_t* compressed,
                    uint64_t* offset)
{
    int pos = 0;
    while (pos + 4 <= length)
    {
        int id = cCodecBytes::Get16(extra + pos);
        int size = cCodecBytes::Get16(extra + pos + 2);
        pos += 4;
        if (size > length - pos) return false;
        if (id == 0x0001)
        {
            const unsigned char* p = extra + pos;
            int left = size;
            uint64_t* fields[3] = {uncompressed, compressed, offset};
            for (uint64_t* field : fields)
            {
                if (*field != 0xFFFFFFFFu) continue;
                if (left < 8) return false;
                *field = cCodecBytes::Get64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        pos += size;
    }
    return true; // no ZIP64 block: the 32-bit values stand
}

// The bytes an entry takes in the archive: its local header, name, extra
// field and data. A local header that does not read takes only its fixed
// part; reading the entry refuses it later.
struct Span
{
    uint64_t Start;
    uint64_t End;
    int Index;
};

// Two entries whose local headers or data share bytes (the way a small
// archive is made to expand without bound): their indices, or false. The
// local headers are read in the order of their offsets, as many in one read
// as follow one another within 4 KiB, up to 64 KiB, so headers close behind
// one another take no system call each and those far apart cost their 30
// bytes.
bool FindOverlap(FILE* f, const cList<SourceZip::FileInfo>& files, int* first, int* second)
{
    std::vector<Span> spans;
    spans.reserve(size_t(files.Count()));
    for (int i = 0; i < files.Count(); i++)
        spans.push_back(Span{files[i].LocalHeaderOffset, 0, i});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b)
              { return a.Start < b.Start || (a.Start == b.Start && a.Index < b.Index); });
    const uint64_t fixed = cZip::LocalSize;
    unsigned char* window = cZip::Buffer<cZip::ReaderDirectory>();
    uint64_t windowStart = 0, windowHave = 0;
    size_t reach = 0; // the last header the window was read to cover
    for (size_t k = 0; k < spans.size(); k++)
    {
        uint64_t at = spans[k].Start;
        if (at < windowStart || at - windowStart > windowHave || windowHave - (at - windowStart) < fixed)
        {
            reach = std::max(reach, k);
            // A gap of a few KiB costs what a read does.
            while (reach + 1 < spans.size() && spans[reach + 1].Start - at <= cZip::BufferSize - fixed &&
                   spans[reach + 1].Start - spans[reach].Start <= 4096)
                reach++;
            windowStart = at;
            windowHave = ReadFrom(f, at, window, size_t(spans[reach].Start - at + fixed));
        }
        uint64_t length = fixed;
        if (at >= windowStart && at - windowStart <= windowHave && windowHave - (at - windowStart) >= fixed)
        {
            const unsigned char* h = window + (at - windowStart);
            if (cCodecBytes::Get32(h) == cZip::LocalSig)
                length += cCodecBytes::Get16(h + 26) + cCodecBytes::Get16(h + 28);
        }
        length += files[spans[k].Index].CompressedSize;
        spans[k].End = at > UINT64_MAX - length ? UINT64_MAX : at + length;
    }
    // Sorted by start, an entry overlaps another exactly when it starts before
    // the furthest end seen so far.
    size_t furthest = 0;
    for (size_t k = 1; k < spans.size(); k++)
    {
        if (spans[k].Start < spans[furthest].End)
        {
            *first = std::min(spans[furthest].Index, spans[k].Index);
            *second = std::max(spans[furthest].Index, spans[k].Index);
            return true;
        }
        if (spans[k].End > spans[furthest].End) furthest = k;
    }
    return false;
}

// ---- The inflate step shared by the entry reader and ZipInflateRaw

enum InflateResult
{
    InflateDone,    // the stream ended
    InflateRefused, // zlib would not start a stream
    InflateBadData, // a stream error
    InflateCut,     // the input ran out before the stream ended
    InflateStopped  // the output said stop
};

// Inflates one raw deflate stream (window -15, no header). feed(s) refills
// an empty s.next_in/avail_in: 1 fed, 0 nothing is left, -1 a read failed.
// room(&n) gives where the next output goes and how much fits there (n > 0);
// took(at, n) takes the n bytes written there, false stops.
template <class Feed, class Room, class Took> InflateResult InflateRaw(Feed feed, Room room, Took took)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    if (inflateInit2(&s, -15) != Z_OK) return InflateRefused;
    InflateResult result = InflateDone;
    bool drained = false;
    for (;;)
    {
        if (s.avail_in == 0 && !drained)
        {
            int fed = feed(s);
            if (fed < 0)
            {
                result = InflateCut;
                break;
            }
            drained = fed == 0;
        }
        size_t fits = 0;
        unsigned char* at = room(&fits);
        s.next_out = at;
        s.avail_out = uInt(fits);
        int zr = inflate(&s, Z_NO_FLUSH);
        if (zr == Z_NEED_DICT || zr == Z_DATA_ERROR || zr == Z_MEM_ERROR || zr == Z_STREAM_ERROR)
        {
            result = InflateBadData;
            break;
        }
        size_t have = fits - s.avail_out;
        if (have > 0 && !took(at, have))
        {
            result = InflateStopped;
            break;
        }
        if (zr == Z_STREAM_END) break;
        if (zr == Z_BUF_ERROR && s.avail_in == 0 && drained)
        {
            result = InflateCut;
            break;
        }
    }
    inflateEnd(&s);
    return result;
}

// ---- Reading one entry's data

// An entry being read: where its data is, where it goes, what it must give.
struct EntryRead
{
    const SourceZip::FileInfo& Info;
    FILE* Archive;
    uint64_t Start; // archive offset of the entry's data
    cFile* File;
    cFileDisk* Disk;
    SourceZip::ProgressArgs* Progress;
    const char* Path;  // the archive, named in warnings
    uint64_t Expected; // bytes the entry must give
    // The first bytes of the data, read with the local header (in In).
    const unsigned char* Ahead;
    size_t AheadCount;
};

// The one warning line of a damaged entry; answers false.
bool Damaged(const SourceZip::FileInfo& info, const char* path, const char* why)
{
    cLog::Warning("ZIP entry \"%s\" in \"%s\" is damaged (%s)", info.Name.c_str(), path, why);
    return false;
}

// Where an entry's bytes go, counted and summed on the way: straight into
// the in-memory file's block while the read appends to it and the block has
// room, so each byte is written once, in its place; else through Out to
// ReadEntry_Out. Never more than the entry must give: past that, Out takes
// the bytes that show the entry lies.
struct EntrySink
{
    const EntryRead& R;
    unsigned char* Out = cZip::Buffer<cZip::ReaderOut>();
    uint32_t Crc = uint32_t(crc32(0, Z_NULL, 0));
    uint64_t Produced = 0;
    bool TooMuch = false;

    // Pieces of the block small enough that the CRC-32 reads them from the cache.
    static constexpr size_t Piece = size_t(256) << 10;

    unsigned char* Room(size_t* n)
    {
        cFile* file = R.File;
        uint64_t left = R.Expected - Produced;
        if (file && file->Pos == file->GetSize() && left > 0)
        {
            size_t free = size_t(file->Data.Capacity() - file->GetSize());
            if (free > 0)
            {
                *n = std::min<uint64_t>({free, left, Piece});
                return file->Data.Data() + file->GetSize();
            }
        }
        *n = cZip::BufferSize;
        return Out;
    }

    bool Took(unsigned char* at, size_t have)
    {
        if (have > R.Expected - Produced)
        {
            TooMuch = true;
            return false;
        }
        if (at != Out)
        {
            R.File->Data.Container->Count += int(have);
            R.File->Pos += int(have);
            SourceZip::ReadEntry_Out(nullptr, have, nullptr, nullptr, R.Progress); // progress alone
        }
        else if (!SourceZip::ReadEntry_Out(at, have, R.File, R.Disk, R.Progress))
            return false;
        Crc = uint32_t(crc32(Crc, at, uInt(have)));
        Produced += have;
        return true;
    }
};

// Stored data, read as it stands; its CRC-32 is checked at the end.
bool CopyStored(const EntryRead& r)
{
    EntrySink sink{r};
    while (sink.Produced < r.AheadCount && sink.Produced < r.Expected)
    {
        size_t n = 0;
        unsigned char* at = sink.Room(&n);
        n = size_t(std::min<uint64_t>({n, r.AheadCount - sink.Produced, r.Expected - sink.Produced}));
        memcpy(at, r.Ahead + sink.Produced, n);
        if (!sink.Took(at, n)) return false;
    }
    while (sink.Produced < r.Expected)
    {
        size_t ask = 0;
        unsigned char* at = sink.Room(&ask);
        ask = size_t(std::min<uint64_t>(ask, r.Expected - sink.Produced));
        size_t got = ReadFrom(r.Archive, r.Start + sink.Produced, at, ask);
        if (got == 0) break;
        if (!sink.Took(at, got)) return false;
    }
    if (sink.Produced != r.Expected) return Damaged(r.Info, r.Path, "data ends early");
    if (sink.Crc != r.Info.Crc32) return Damaged(r.Info, r.Path, "CRC-32 differs");
    return true;
}

// Deflated data: In holds the compressed blocks; the output is capped at the
// recorded size, and size and CRC-32 are checked at the end.
bool InflateEntry(const EntryRead& r)
{
    // An empty file written without any deflate data (an older form of ours).
    if (r.Info.CompressedSize == 0 && r.Expected == 0 && r.Info.Crc32 == 0) return true;
    unsigned char* in = cZip::Buffer<cZip::ReaderIn>();
    EntrySink sink{r};
    uint64_t remaining = r.Info.CompressedSize;
    auto feed = [&](z_stream& s)
    {
        if (remaining == 0) return 0;
        if (remaining == r.Info.CompressedSize && r.AheadCount > 0)
        {
            s.next_in = const_cast<unsigned char*>(r.Ahead);
            s.avail_in = uInt(r.AheadCount);
            remaining -= r.AheadCount;
            return 1;
        }
        size_t ask = remaining < uint64_t(cZip::BufferSize) ? size_t(remaining) : size_t(cZip::BufferSize);
        size_t got = ReadFrom(r.Archive, r.Start + (r.Info.CompressedSize - remaining), in, ask);
        if (got == 0) return -1;
        s.next_in = in;
        s.avail_in = uInt(got);
        remaining -= got;
        return 1;
    };
    switch (InflateRaw(
        feed, [&](size_t* n) { return sink.Room(n); },
        [&](unsigned char* at, size_t have) { return sink.Took(at, have); }))
    {
    case InflateRefused:
        return false; // zlib could not start (memory)
    case InflateBadData:
        return Damaged(r.Info, r.Path, "bad deflate data");
    case InflateCut:
        return Damaged(r.Info, r.Path, "data ends early");
    case InflateStopped:
        return sink.TooMuch ? Damaged(r.Info, r.Path, "more data than recorded") : false;
    case InflateDone:
        break;
    }
    if (sink.Produced != r.Expected) return Damaged(r.Info, r.Path, "size differs");
    if (sink.Crc != r.Info.Crc32) return Damaged(r.Info, r.Path, "CRC-32 differs");
    return true;
}
} // namespace

// ---- Construction and the central directory

SourceZip::SourceZip(const char* path, const char* folderInZip)
    : Valid(false), TotalCompressed(0), TotalUncompressed(0)
{
    Ctor(path, folderInZip);
}

SourceZip::~SourceZip()
{
    Disk.Close();
}

void SourceZip::Ctor(const char* path, const char* folderInZip)
{
    Valid = false;
    ZipPath = cIO::EnsureAbsolutePath(path);
    // An archive that exists only as the write-folder copy is read there.
    cIO::ReplaceReadPathForExistingFile(&ZipPath);
    FolderInZip = folderInZip ? folderInZip : "";
    if (!Disk.Open(ZipPath.c_str(), cFileDisk::Mode::Read)) return;
    ReadDirectory();
    Disk.Close();
}

void SourceZip::ReadDirectory()
{
    Valid = false;
    TotalCompressed = 0;
    TotalUncompressed = 0;
    Files.Clear();
    Index.Free();
    Folded.Clear();
    FoldedWords.Clear();
    FILE* f = Disk.File;
    if (!f) return;
    uint64_t size = uint64_t(Disk.Size);
    unsigned char rec[cZip::Zip64EndSize];
    if (!ReadAt(f, 0, rec, 4) || cCodecBytes::Get32(rec) != cZip::LocalSig) return;

    // The last record is tried first; one whose directory is not there (a
    // record in the comment, the bytes of one) gives way to the one before.
    // A comment holds at most 65,535 bytes, so a real record lies behind at
    // most a quarter as many others; past that many the search is not worth
    // a read each.
    EndSearch search(f, size);
    const unsigned char* record = nullptr;
    Directory read = Directory::NotThere;
    int tried = 0;
    for (uint64_t end;
         read == Directory::NotThere && tried++ <= MostEndRecordsPassed && (end = search.Next(&record)) != 0;)
    {
        NamedDirectory d;
        if (ReadEndRecord(f, size, end, record, &d)) read = ReadCentral(d.Count, d.Offset, d.Ends, d.Zip64);
    }
    if (read != Directory::Read) return;
    // Entries that share bytes make a small archive expand without bound:
    // refused whole, for mounting and extraction alike.
    int first = 0, second = 0;
    if (FindOverlap(f, Files, &first, &second))
    {
        cLog::Warning("ZIP \"%s\" refused: entries \"%s\" and \"%s\" share their bytes", ZipPath.c_str(),
                      Files[first].Name.c_str(), Files[second].Name.c_str());
        Files.Clear();
        TotalCompressed = TotalUncompressed = 0;
        return;
    }
    BuildIndex();
    Valid = true;
}

SourceZip::Directory SourceZip::ReadCentral(uint64_t count, uint64_t offset, uint64_t ends, bool zip64)
{
    Files.Clear();
    TotalCompressed = TotalUncompressed = 0;
    FILE* f = Disk.File;
    uint64_t size = uint64_t(Disk.Size);
    if (fseeko(f, off_t(offset), SEEK_SET) != 0) return Directory::NotThere;
    // Every header that follows, whatever the count says: a writer's 16-bit
    // count wraps past 65,535 entries, and a count is checked, not trusted.
    unsigned char* var = cZip::Buffer<cZip::ReaderDirectory>();
    uint64_t headers = 0;
    for (uint64_t at = offset;; headers++)
    {
        unsigned char h[cZip::CentralSize];
        if (headers == uint64_t(INT_MAX) || size - at < uint64_t(cZip::CentralSize) ||
            !ReadNext(f, h, sizeof h) || cCodecBytes::Get32(h) != cZip::CentralSig)
            break;
        int n = cCodecBytes::Get16(h + 28), m = cCodecBytes::Get16(h + 30), k = cCodecBytes::Get16(h + 32);
        uint64_t length = uint64_t(cZip::CentralSize) + n + m + k;
        if (length > size - at) break; // cut by the end of the file: no header
        at += length;
        FileInfo info;
        info.Flags = cCodecBytes::Get16(h + 8);
        info.Method = cCodecBytes::Get16(h + 10);
        info.Crc32 = cCodecBytes::Get32(h + 16);
        info.CompressedSize = cCodecBytes::Get32(h + 20);
        info.UncompressedSize = cCodecBytes::Get32(h + 24);
        info.LocalHeaderOffset = cCodecBytes::Get32(h + 42);
        if (!ReadNext(f, var, size_t(n))) return Directory::Broken;
        // A name holds no zero byte; what follows one is not part of it.
        info.Name.Copy(reinterpret_cast<const char*>(var), 0, int(strnlen((const char*)var, n)));
        if (m > 0)
        {
            if (!ReadNext(f, var, size_t(m))) return Directory::Broken;
            if ((info.CompressedSize == 0xFFFFFFFFu || info.UncompressedSize == 0xFFFFFFFFu ||
                 info.LocalHeaderOffset == 0xFFFFFFFFu) &&
                !ReadZip64Extra(var, m, &info.UncompressedSize, &info.CompressedSize,
                                &info.LocalHeaderOffset))
                return Directory::Broken;
        }
        if (k > 0 && fseeko(f, k, SEEK_CUR) != 0) return Directory::Broken;
        TotalCompressed = AddSaturated(TotalCompressed, info.CompressedSize);
        TotalUncompressed = AddSaturated(TotalUncompressed, info.UncompressedSize);
        int len = info.Name.Length;
        if (len > 0 && info.Name.c_str()[len - 1] == '/') continue;
        Files.Add(info, 1);
    }
    // No header: an empty directory stands where the records begin, any
    // other place names none.
    if (headers == 0) return count == 0 && offset == ends ? Directory::Read : Directory::NotThere;
    // The 16-bit count alone holds the number modulo 65,536.
    if (zip64 ? count == headers : count == (headers & 0xFFFF)) return Directory::Read;
    cLog::Warning("ZIP \"%s\" refused: its %s counts %llu entries, its directory holds %llu", ZipPath.c_str(),
                  zip64 ? "ZIP64 end record" : "end record", (unsigned long long)count,
                  (unsigned long long)headers);
    Files.Clear();
    TotalCompressed = TotalUncompressed = 0;
    return Directory::Broken;
}

void SourceZip::BuildIndex()
{
    Index.Free();
    Folded.Clear();
    FoldedWords.Clear();
    int count = Files.Count();
    if (count == 0) return;
    int64_t total = 0;
    for (int i = 0; i < count; i++)
        total += WordsOf(Files[i].Name.Length);
    if (total > INT_MAX) return; // left to the linear scan
    // Every name folded once, so a lookup folds only the name it looks for.
    FoldedWords.SetCount(int(total));
    Folded.SetCount(count);
    if (FoldedWords.Count() != int(total) || Folded.Count() != count) return;
    int at = 0;
    for (int i = 0; i < count; i++)
    {
        const cStr& name = Files[i].Name;
        Folded[i].Hash = FoldWords(name.c_str(), name.Length, FoldedWords.Data() + at);
        Folded[i].Start = at;
        Folded[i].Length = name.Length;
        at += WordsOf(name.Length);
    }
    int buckets = 16;
    while (buckets < count && buckets < (1 << 30))
        buckets <<= 1;
    Index.Allocate(buckets, count);
    // Pushed from the back, so each chain runs in directory order.
    for (int i = count - 1; i >= 0; i--)
    {
        int key = KeyOf(Folded[i].Hash);
        Index.SetNext(i, Index.First(key));
        Index.SetFirst(key, i);
    }
}

int SourceZip::FindEntry(const char* nameInZip) const
{
    if (!nameInZip) return -1;
    auto linear = [&]
    {
        for (int i = 0; i < Files.Count(); i++)
            if (SamePath(Files[i].Name, nameInZip)) return i;
        return -1;
    };
    if (Index.ActiveMask == 0) return linear();
    // ComparePath over whole names answers 0 exactly when both have the same
    // length and the same folded bytes: the chain is searched for that.
    size_t length = strlen(nameInZip);
    if (length > size_t(INT_MAX) - 8) return -1;
    int n = int(length);
    uint64_t local[64];
    std::unique_ptr<uint64_t[]> heap;
    uint64_t* words = local;
    if (WordsOf(n) > 64)
    {
        heap.reset(new (std::nothrow) uint64_t[size_t(WordsOf(n))]);
        if (!heap) return linear();
        words = heap.get();
    }
    uint32_t hash = FoldWords(nameInZip, n, words);
    const uint64_t* stored = FoldedWords.Data();
    // The index holds every element, each link a valid element or -1.
    for (int i = Index.Heads[KeyOf(hash) & Index.BucketMask]; i >= 0; i = Index.Links[i])
    {
        const FoldedName& f = Folded[i];
        if (f.Hash != hash || f.Length != n) continue;
        const uint64_t* a = stored + f.Start;
        int j = 0;
        while (j < WordsOf(n) && a[j] == words[j])
            j++;
        if (j == WordsOf(n)) return i;
    }
    return -1;
}

// ---- Loading

bool SourceZip::Load(const char* name, cFile* file) const
{
    return Load(name, file, nullptr);
}

bool SourceZip::Load(const char* name, cFile* file, cFileDisk* disk) const
{
    if (!Valid || !name) return false;
    cStr full = FolderInZip;
    full.AppendPath(name);
    int index = FindEntry(full.c_str());
    if (index < 0) return false;
    if (!OpenArchive(Disk, ZipPath)) return false;
    if (file) file->Clear();
    bool ok = ReadEntry(index, file, disk, nullptr);
    Disk.Close();
    if (file)
    {
        if (!ok) file->Clear(); // never hand on a part of an entry
        file->Pos = 0;
    }
    return ok;
}

bool SourceZip::ReadEntry(int index, cFile* file, cFileDisk* disk, ProgressArgs* progress) const
{
    if (index < 0 || index >= Files.Count() || !Disk.File) return false;
    const FileInfo& info = Files[index];
    FILE* f = Disk.File;
    const char* path = ZipPath.c_str();
    char words[64];
    if (const char* why = cZip::Unreadable(info, words))
    {
        cLog::Warning("ZIP entry \"%s\" in \"%s\" not read: %s", info.Name.c_str(), path, why);
        return false;
    }

    // The local header is read with the first block of the data: its name
    // and extra field are about as long as the directory's.
    unsigned char* h = cZip::Buffer<cZip::ReaderIn>();
    uint64_t guess = uint64_t(cZip::LocalSize) + uint64_t(info.Name.Length) + 256 +
                     std::min<uint64_t>(info.CompressedSize, cZip::BufferSize);
    size_t got = ReadFrom(f, info.LocalHeaderOffset, h, size_t(std::min<uint64_t>(guess, cZip::BufferSize)));
    if (got < size_t(cZip::LocalSize) || cCodecBytes::Get32(h) != cZip::LocalSig)
        return Damaged(info, path, "bad local header");
    size_t head = size_t(cZip::LocalSize) + cCodecBytes::Get16(h + 26) + cCodecBytes::Get16(h + 28);
    uint64_t start = info.LocalHeaderOffset + head;
    uint64_t size = uint64_t(Disk.Size);
    if (start > size || info.CompressedSize > size - start)
    {
        cLog::Warning("ZIP entry \"%s\" in \"%s\" runs past the end of the archive", info.Name.c_str(), path);
        return false;
    }
    bool stored = info.Method == 0;
    uint64_t expected = info.UncompressedSize;
    if (stored && info.CompressedSize != info.UncompressedSize) return Damaged(info, path, "sizes differ");
    if (file && expected >= InMemoryLimit - uint64_t(file->GetSize()))
    {
        cLog::Warning("ZIP entry \"%s\" in \"%s\" is too large to load (2 GiB or more)", info.Name.c_str(),
                      path);
        return false;
    }
    if (file && file->GetSize() == 0 && expected > 0)
    {
        // One block of the final size; a lying size costs no more than deflate can give.
        uint64_t most = stored ? expected : info.CompressedSize * 1032 + 65536;
        uint64_t want = expected < most ? expected : most;
        if (uint64_t(file->Data.Capacity()) < want) file->Data.Resize(int(want), false);
    }
    size_t ahead = got > head ? size_t(std::min<uint64_t>(got - head, info.CompressedSize)) : 0;
    EntryRead r{info, f, start, file, disk, progress, path, expected, h + head, ahead};
    return stored ? CopyStored(r) : InflateEntry(r);
}

bool SourceZip::ReadEntry_Out(const void* data, size_t count, cFile* file, cFileDisk* disk,
                              ProgressArgs* progress)
{
    if (file)
    {
        int before = file->GetSize();
        file->WriteBytes(data, int(count));
        if (file->GetSize() != before + int(count)) return false; // the heap refused
    }
    else if (disk && disk->File)
    {
        if (fwrite(data, 1, count, disk->File) != count) return false;
    }
    if (progress)
    {
        progress->Done += count;
        cZip::ReportProgress(progress);
    }
    return true;
}

bool SourceZip::Save(const char*, const void*, size_t, bool) const
{
    return false;
}

const cStr& SourceZip::GetPath() const
{
    return ZipPath;
}

// ---- Mounting

void cIO::AddSourceZip(const char* path, const char* folderInZip)
{
    cStr abs = cIO::EnsureAbsolutePath(path);
    // A source made from the write-folder copy answers with that copy's path.
    cStr opened = abs;
    cIO::ReplaceReadPathForExistingFile(&opened);
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        const cList<cIO::Source*>& sources = cIO::GetSources();
        for (int i = 0; i < sources.Count(); i++)
        {
            const char* have = sources[i]->GetPath().c_str();
            if (cStr::ComparePath(have, abs.c_str(), -1) == 0 ||
                cStr::ComparePath(have, opened.c_str(), -1) == 0)
                return;
        }
    }
    SourceZip* zip = new SourceZip(abs.c_str(), folderInZip);
    if (zip->Valid)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
            cIO::GetSourcesMutable().Add(zip, 1);
        }
        cLog::Message("Added source ZIP \"%s\"", abs.c_str());
        return;
    }
    delete zip;
    cLog::Warning("Can't add source ZIP \"%s\"", path ? path : "");
}

void cIO::SearchZipSources(const char* folderInZip)
{
    cList<cStr> names;
    cIO::SearchFiles(nullptr, &names, true);
    for (int i = 0; i < names.Count(); i++)
        if (cStr::CompareNoCase(names[i].GetFileExtension().c_str(), "zip", -1) == 0)
            cIO::AddSourceZip(names[i].c_str(), folderInZip);
}

// ---- Inflating from memory

bool cIO::ZipInflateRaw(const void* data, size_t size, cFile* file)
{
    if (size == 0) return true;
    if (!data || !file) return false;
    const unsigned char* next = static_cast<const unsigned char*>(data);
    size_t left = size;
    auto feed = [&](z_stream& s)
    {
        if (left == 0) return 0;
        // zlib counts in 32 bits: feed it in pieces that fit.
        size_t piece = left < size_t(UINT_MAX) ? left : size_t(UINT_MAX);
        s.next_in = const_cast<unsigned char*>(next);
        s.avail_in = uInt(piece);
        next += piece;
        left -= piece;
        return 1;
    };
    unsigned char* out = cZip::Buffer<cZip::InflateRawOut>();
    auto room = [&](size_t* n)
    {
        *n = cZip::BufferSize;
        return out;
    };
    auto took = [&](const unsigned char* bytes, size_t have)
    {
        int before = file->GetSize();
        if (have > size_t(INT_MAX - before)) return false;
        file->WriteBytes(bytes, int(have));
        return file->GetSize() == before + int(have);
    };
    return InflateRaw(feed, room, took) == InflateDone;
}

void cIO::ZipInflateRaw_Debug() {}
} // namespace quorl
