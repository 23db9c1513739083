// The ZIP writer: packs one file or every file of a folder tree into a new
// archive with raw deflate (level 9), no data descriptors and no comments,
// the central directory collected in memory; names with bytes of 0x80 and
// above carry the UTF-8 flag. ZIP64 records are written when
// the inputs total more than 1 GiB or there are 65,535 entries or more.
// Every write, seek and close is checked; a failed pack removes the partial
// archive. Unreadable inputs of a folder pack are skipped with a warning.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cIOZip.h"
#include "io/cZipFormat.h"

namespace quorl
{
namespace
{
const uint64_t DefaultZip64Bytes = 1073741824; // strictly more than this is ZIP64
const int DefaultZip64Entries = 65535;         // from this count on the 16-bit counts do not do
uint64_t Zip64Bytes = DefaultZip64Bytes;
int Zip64Entries = DefaultZip64Entries;

bool WriteAll(FILE* f, const void* data, size_t n)
{
    return n == 0 || fwrite(data, 1, n, f) == n;
}
bool SeekTo(FILE* f, uint64_t pos)
{
    return fseeko(f, off_t(pos), SEEK_SET) == 0;
}

enum DeflateResult
{
    DeflateOk,
    DeflateReadFailed,
    DeflateWriteFailed,
    DeflateRefused
};

// Deflates one open input into the archive at its position. Reads no more
// than the size measured at open; an input that shrinks still gets a
// finished stream. An empty input is never offered to deflate.
DeflateResult CreateZip_Deflate(cFileDisk& input, cFileDisk& archive, z_stream* s, unsigned* crc,
                                SourceZip::ProgressArgs* progress, uint64_t finished, uint64_t* bytesRead)
{
    unsigned char* in = cZip::Buffer<cZip::WriterIn>();
    unsigned char* out = cZip::Buffer<cZip::WriterOut>();
    uint64_t measured = input.Size > 0 ? uint64_t(input.Size) : 0;
    uint64_t pos = 0;
    *crc = unsigned(crc32(0, Z_NULL, 0));
    *bytesRead = 0;
    for (;;)
    {
        uint64_t rest = measured - pos;
        size_t ask = rest < uint64_t(cZip::BufferSize) ? size_t(rest) : size_t(cZip::BufferSize);
        size_t got = ask > 0 ? fread(in, 1, ask, input.File) : 0;
        if (got == 0 && ferror(input.File)) return DeflateReadFailed;
        if (got == 0 && pos == 0) return DeflateOk; // nothing ever offered: an entry without data bytes
        int flush = (got == 0 || pos + got >= measured) ? Z_FINISH : Z_NO_FLUSH;
        *crc = unsigned(crc32(*crc, in, uInt(got)));
        pos += got;
        *bytesRead = pos;
        s->next_in = in;
        s->avail_in = uInt(got);
        do
        {
            s->next_out = out;
            s->avail_out = cZip::BufferSize;
            if (deflate(s, flush) == Z_STREAM_ERROR) return DeflateRefused;
            size_t have = cZip::BufferSize - s->avail_out;
            if (!WriteAll(archive.File, out, have)) return DeflateWriteFailed;
        } while (s->avail_out == 0);
        if (progress)
        {
            progress->Done = finished + pos;
            cZip::ReportProgress(progress);
        }
        if (flush == Z_FINISH) return DeflateOk;
    }
}

// An entry without data bytes is marked stored: readers refuse a deflate
// entry that holds no deflate stream at all.
uint32_t MethodFor(uint64_t compressed)
{
    return compressed == 0 ? 0 : 8;
}

// Names are written as the file system gives them (UTF-8). A name with a
// byte of 0x80 or above says so through the UTF-8 flag, or readers take it
// for code page 437; pure-ASCII names keep the plain form.
bool NeedsUtf8Flag(const cStr& name)
{
    for (int i = 0; i < name.Length; i++)
        if ((unsigned char)name.c_str()[i] >= 0x80) return true;
    return false;
}

void MakeLocalHeader(unsigned char* h, uint32_t crc, uint64_t compressed, uint64_t uncompressed,
                     int nameLength, bool zip64, bool utf8)
{
    memset(h, 0, cZip::LocalSize);
    cCodecBytes::Put32(h, cZip::LocalSig);
    cCodecBytes::Put16(h + 4, 20);
    cCodecBytes::Put16(h + 6, utf8 ? 0x0800 : 0);
    cCodecBytes::Put16(h + 8, MethodFor(compressed));
    cCodecBytes::Put32(h + 14, crc);
    cCodecBytes::Put32(h + 18, zip64 ? 0xFFFFFFFFu : uint32_t(compressed));
    cCodecBytes::Put32(h + 22, zip64 ? 0xFFFFFFFFu : uint32_t(uncompressed));
    cCodecBytes::Put16(h + 26, uint32_t(nameLength));
    cCodecBytes::Put16(h + 28, zip64 ? cZip::Zip64ExtraSize : 0);
}

void MakeZip64Extra(unsigned char* e, uint64_t uncompressed, uint64_t compressed, uint64_t offset)
{
    cCodecBytes::Put16(e, 0x0001);
    cCodecBytes::Put16(e + 2, cZip::Zip64ExtraSize - 4);
    cCodecBytes::Put64(e + 4, uncompressed);
    cCodecBytes::Put64(e + 12, compressed);
    cCodecBytes::Put64(e + 20, offset);
    cCodecBytes::Put32(e + 28, 0);
}

// The central header repeats the local header's fields from "version
// needed" to the extra field's length, two bytes further on. A UTF-8 entry
// is also marked as made on Unix with a regular file's mode 0644: without
// it unzip creates the file with mode 0000.
void MakeCentralHeader(unsigned char* h, uint32_t crc, uint64_t compressed, uint64_t uncompressed,
                       int nameLength, uint64_t offset, bool zip64, bool utf8)
{
    unsigned char local[cZip::LocalSize];
    MakeLocalHeader(local, crc, compressed, uncompressed, nameLength, zip64, utf8);
    memset(h, 0, cZip::CentralSize);
    cCodecBytes::Put32(h, cZip::CentralSig);
    memcpy(h + 6, local + 4, cZip::LocalSize - 4);
    if (utf8)
    {
        cCodecBytes::Put16(h + 4, (3 << 8) | 20);
        cCodecBytes::Put32(h + 38, uint32_t(S_IFREG | 0644) << 16);
    }
    cCodecBytes::Put32(h + 42, zip64 ? 0xFFFFFFFFu : uint32_t(offset));
}

// The base folder cut before its last separator; one without any stays whole.
void CutBeforeLastSeparator(cStr* base)
{
    const char* t = base->c_str();
    for (int i = base->Length - 1; i >= 0; i--)
        if (t[i] == '/' || t[i] == '\\')
        {
            cStr cut;
            cut.Copy(t, 0, i);
            *base = cut;
            return;
        }
}

// Whether the path names the file of the given status (the same inode),
// whatever form the path takes: "..", "./", links.
bool IsSameFile(const char* path, const struct stat& file)
{
    struct stat st;
    return stat(path, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// Closes the archive and checks that every byte reached the disk.
bool CloseArchive(cFileDisk& archive)
{
    if (!archive.File) return true;
    int rc = fclose(archive.File);
    archive.File = nullptr;
    archive.Size = 0;
    return rc == 0;
}

// ---- Packing, phase by phase

// Inputs: the one file's absolute path, or every file below the folder (its
// own files first, then each sub-folder depth first); base is the folder the
// names are made relative to. False for a folder that holds no file.
bool CollectInputs(const char* filePath, const char* folder, bool keepFolderName, cList<cStr>* inputs,
                   cStr* base)
{
    if (filePath)
    {
        cStr abs = cIO::EnsureAbsolutePath(filePath);
        *base = abs;
        base->RemoveFileName();
        inputs->Add(abs, 1);
        return true;
    }
    *base = cIO::EnsureAbsolutePath(folder);
    cIO::SearchFilesRecursive(base->c_str(), inputs);
    if (inputs->Count() == 0) return false;
    if (keepFolderName && base->Length > 0) CutBeforeLastSeparator(base);
    return true;
}

// Sizing: opens every input once for the sizes that decide the ZIP64 form;
// -1 marks an input that is skipped. False when nothing can be packed, or
// when the one file of a single-file pack does not open.
bool MeasureInputs(const cList<cStr>& inputs, bool singleFile, const cStr& archivePath, cList<int64_t>* sizes,
                   uint64_t* total, int* entries)
{
    // An old copy of the archive may be listed among the inputs: never pack it.
    struct stat archiveStat;
    bool archiveExists = stat(archivePath.c_str(), &archiveStat) == 0;
    *total = 0;
    *entries = 0;
    for (int i = 0; i < inputs.Count(); i++)
    {
        int64_t size = -1;
        cFileDisk in;
        if (archiveExists && IsSameFile(inputs[i].c_str(), archiveStat))
            ; // the archive itself, being written: never packed
        else if (in.Open(inputs[i].c_str(), cFileDisk::Mode::Read))
        {
            size = in.Size;
            in.Close();
        }
        else if (singleFile)
            return false; // the one file to pack does not open: no archive
        else
            cLog::Warning("Can't read \"%s\" to pack it into ZIP \"%s\"", inputs[i].c_str(),
                          archivePath.c_str());
        if (size >= 0)
        {
            *total += uint64_t(size);
            (*entries)++;
        }
        sizes->Add(size, 1);
    }
    return *entries > 0;
}

// The open archive and what the entries written so far leave for the end.
struct Packer
{
    Packer(cFileDisk& archive, const cStr& path, bool zip64, uint64_t total, void (*progress)(int))
        : Archive(archive), File(archive.File), ArchivePath(path),
          Zip64(zip64), Progress{0, total, 0, progress}
    {
    }
    cFileDisk& Archive;
    FILE* File;
    const cStr& ArchivePath; // named in warnings
    bool Zip64;
    SourceZip::ProgressArgs Progress;
    cFile Directory;       // central headers, collected in memory
    uint64_t Pos = 0;      // archive position, tracked rather than asked for
    uint64_t Finished = 0; // input bytes packed into finished entries
    uint64_t Count = 0;    // entries written
};

enum EntryResult
{
    EntryWritten,
    EntrySkipped, // with a warning; the archive goes on
    EntryFailed   // the archive is lost
};

// One entry: a provisional local header and the name, the deflated data, the
// local header again with the CRC-32 and sizes, and its central header.
EntryResult WriteEntry(Packer& p, const cStr& input, const cStr& name)
{
    FILE* f = p.File;
    if (name.Length > 0xFFFF)
    {
        cLog::Warning("Can't pack \"%s\" into ZIP \"%s\": name too long", input.c_str(),
                      p.ArchivePath.c_str());
        return EntrySkipped;
    }
    cFileDisk in;
    if (!in.Open(input.c_str(), cFileDisk::Mode::Read))
    {
        cLog::Warning("Can't read \"%s\" to pack it into ZIP \"%s\"", input.c_str(), p.ArchivePath.c_str());
        return EntrySkipped;
    }
    uint64_t headerOffset = p.Pos;
    unsigned char h[cZip::CentralSize];
    unsigned char extra[cZip::Zip64ExtraSize];
    bool utf8 = NeedsUtf8Flag(name);
    MakeLocalHeader(h, 0, 0, 0, name.Length, p.Zip64, utf8);
    MakeZip64Extra(extra, 0, 0, headerOffset);
    if (!WriteAll(f, h, cZip::LocalSize) || !WriteAll(f, name.c_str(), size_t(name.Length)) ||
        (p.Zip64 && !WriteAll(f, extra, sizeof extra)))
    {
        in.Close();
        return EntryFailed;
    }
    uint64_t dataStart =
        headerOffset + cZip::LocalSize + uint64_t(name.Length) + (p.Zip64 ? cZip::Zip64ExtraSize : 0);
    z_stream s;
    memset(&s, 0, sizeof s);
    DeflateResult result = DeflateRefused;
    unsigned crc = 0;
    uint64_t bytesRead = 0;
    if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK)
    {
        result = CreateZip_Deflate(in, p.Archive, &s, &crc, &p.Progress, p.Finished, &bytesRead);
        deflateEnd(&s);
    }
    in.Close();
    if (result == DeflateWriteFailed) return EntryFailed;
    if (result != DeflateOk)
    {
        // Drop what this input left behind; the next one starts there.
        cLog::Warning("Can't pack \"%s\" into ZIP \"%s\"", input.c_str(), p.ArchivePath.c_str());
        return SeekTo(f, headerOffset) ? EntrySkipped : EntryFailed;
    }
    off_t end = ftello(f);
    if (end < 0 || uint64_t(end) < dataStart) return EntryFailed;
    uint64_t compressed = uint64_t(end) - dataStart;
    if (!p.Zip64 && (compressed >= 0xFFFFFFFFu || bytesRead >= 0xFFFFFFFFu))
        return EntryFailed; // grew past what the plain form can record
    MakeLocalHeader(h, crc, compressed, bytesRead, name.Length, p.Zip64, utf8);
    MakeZip64Extra(extra, bytesRead, compressed, headerOffset);
    if (!SeekTo(f, headerOffset) || !WriteAll(f, h, cZip::LocalSize) ||
        (p.Zip64 && (!SeekTo(f, headerOffset + cZip::LocalSize + uint64_t(name.Length)) ||
                     !WriteAll(f, extra, sizeof extra))) ||
        !SeekTo(f, uint64_t(end)))
        return EntryFailed;
    p.Pos = uint64_t(end);

    MakeCentralHeader(h, crc, compressed, bytesRead, name.Length, headerOffset, p.Zip64, utf8);
    int before = p.Directory.GetSize();
    int add = cZip::CentralSize + name.Length + (p.Zip64 ? cZip::Zip64ExtraSize : 0);
    if (before > 0x7F000000 - add) return EntryFailed; // the in-memory directory counts in 32 bits
    p.Directory.WriteBytes(h, cZip::CentralSize);
    p.Directory.WriteBytes(name.c_str(), name.Length);
    if (p.Zip64) p.Directory.WriteBytes(extra, sizeof extra);
    if (p.Directory.GetSize() != before + add) return EntryFailed; // the heap refused
    p.Count++;
    p.Finished += bytesRead;
    return EntryWritten;
}

// End records: the central directory, in ZIP64 form its end record and
// locator, then the end record; bytes a skipped input left past it are cut.
bool WriteEndRecords(Packer& p)
{
    FILE* f = p.File;
    if (p.Count == 0) return false; // nothing could be packed
    uint64_t cdOffset = p.Pos;
    uint64_t cdSize = uint64_t(p.Directory.GetSize());
    if (!p.Zip64 && (cdOffset + cdSize >= 0xFFFFFFFFu || p.Count >= 0xFFFF)) return false;
    if (cdSize > 0 && !WriteAll(f, &p.Directory.Data[0], size_t(cdSize))) return false;
    unsigned char rec[cZip::Zip64EndSize];
    if (p.Zip64)
    {
        uint64_t z64 = cdOffset + cdSize;
        memset(rec, 0, sizeof rec);
        cCodecBytes::Put32(rec, cZip::Zip64EndSig);
        cCodecBytes::Put64(rec + 4, cZip::Zip64EndSize - 12);
        cCodecBytes::Put16(rec + 14, 20);
        cCodecBytes::Put64(rec + 24, p.Count);
        cCodecBytes::Put64(rec + 32, p.Count);
        cCodecBytes::Put64(rec + 40, cdSize);
        cCodecBytes::Put64(rec + 48, cdOffset);
        if (!WriteAll(f, rec, cZip::Zip64EndSize)) return false;
        memset(rec, 0, cZip::Zip64LocatorSize);
        cCodecBytes::Put32(rec, cZip::Zip64LocatorSig);
        cCodecBytes::Put64(rec + 8, z64);
        cCodecBytes::Put32(rec + 16, 1);
        if (!WriteAll(f, rec, cZip::Zip64LocatorSize)) return false;
    }
    memset(rec, 0, cZip::EndSize);
    cCodecBytes::Put32(rec, cZip::EndSig);
    cCodecBytes::Put16(rec + 8, p.Zip64 ? 0xFFFF : uint32_t(p.Count));
    cCodecBytes::Put16(rec + 10, p.Zip64 ? 0xFFFF : uint32_t(p.Count));
    cCodecBytes::Put32(rec + 12, uint32_t(cdSize));
    cCodecBytes::Put32(rec + 16, p.Zip64 ? 0xFFFFFFFFu : uint32_t(cdOffset));
    if (!WriteAll(f, rec, cZip::EndSize)) return false;
    off_t end = ftello(f);
    return end >= 0 && fflush(f) == 0 && ftruncate(fileno(f), end) == 0;
}

bool CreateZip(const char* filePath, const char* nameInZip, const char* folder, const char* zipPath,
               bool keepFolderName, void (*progress)(int))
{
    if (!zipPath || (!filePath && !folder)) return false;
    cList<cStr> inputs;
    cStr base;
    if (!CollectInputs(filePath, folder, keepFolderName, &inputs, &base)) return false;
    cStr archivePath = cIO::EnsureAbsolutePath(zipPath);
    cList<int64_t> sizes;
    uint64_t total = 0;
    int entries = 0;
    if (!MeasureInputs(inputs, filePath != nullptr, archivePath, &sizes, &total, &entries)) return false;

    cIO::SetFilePermissions(archivePath.c_str());
    cFileDisk archive;
    if (!archive.Open(archivePath.c_str(), cFileDisk::Mode::Write)) return false;
    Packer p(archive, archivePath, total > Zip64Bytes || entries >= Zip64Entries, total, progress);
    bool ok = true;
    for (int i = 0; ok && i < inputs.Count(); i++)
    {
        if (sizes[i] < 0) continue;
        cStr name;
        if (nameInZip)
            name = nameInZip;
        else
        {
            name = inputs[i];
            name.RemoveFileAbsPath(base.c_str());
            name.BackSlashesToSlashes();
        }
        ok = WriteEntry(p, inputs[i], name) != EntryFailed;
    }
    ok = ok && WriteEndRecords(p);
    if (!CloseArchive(archive)) ok = false;
    if (!ok)
    {
        remove(archivePath.c_str());
        return false;
    }
    cIO::SetFilePermissions(archivePath.c_str());
    return true;
}
} // namespace

bool cIO::CreateZip_FromFile(const char* filePath, const char* nameInZip, const char* zipPath,
                             void (*progress)(int))
{
    return CreateZip(filePath, nameInZip, nullptr, zipPath, false, progress);
}

bool cIO::CreateZip_FromFolder(const char* folder, const char* zipPath, bool keepFolderName,
                               void (*progress)(int))
{
    return CreateZip(nullptr, nullptr, folder, zipPath, keepFolderName, progress);
}

void cIO::ZipSetWriterLimits(uint64_t zip64Bytes, int zip64Entries)
{
    Zip64Bytes = zip64Bytes ? zip64Bytes : DefaultZip64Bytes;
    Zip64Entries =
        zip64Entries > 0 && zip64Entries <= DefaultZip64Entries ? zip64Entries : DefaultZip64Entries;
}
} // namespace quorl
