// ZIP archives: a mounted read-only source behind the program's folder, the
// extraction of a whole archive into a folder, and the writer that packs a
// file or a folder tree with raw deflate (ZIP64 records when needed). The
// reader takes stored and deflated entries; it refuses encrypted entries and
// those of other methods (listed, never read), archives whose count disagrees
// with their directory or whose entries share bytes, damaged data (bad
// stream, wrong size or CRC-32), entries of 2 GiB or more in memory, and
// names that would land outside an extraction target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/cFile.h"
#include "core/cHash.h"
#include "core/cList.h"
#include "core/cStr.h"
#include "io/cIO.h"

namespace quorl
{

// A ZIP archive searched for files by name; never written through.
class SourceZip : public cIO::Source
{
  public:
    struct FileInfo
    {
        cStr Name;                  // exactly as stored
        uint64_t CompressedSize;    // bytes of entry data in the archive
        uint64_t UncompressedSize;  // size once extracted
        uint64_t LocalHeaderOffset; // archive offset of the local header
        uint16_t Method;            // 0 stored, 8 deflate; others are listed, never read
        uint16_t Flags;             // general purpose flags; bit 0: encrypted
        uint32_t Crc32;             // CRC-32 from the central directory
    };

    // Progress of extraction and packing; Callback may be null.
    struct ProgressArgs
    {
        uint64_t Done;
        uint64_t Total;
        uint32_t LastPercent;
        void (*Callback)(int);
    };

    SourceZip(const char* path, const char* folderInZip);
    ~SourceZip() override;

    // The constructor's body: resolves the path and reads the directory.
    void Ctor(const char* path, const char* folderInZip);
    // Reads the central directory into Files and the totals; sets Valid
    // unless entries share bytes (one warning names two of them).
    void ReadDirectory();

    bool Load(const char* name, cFile* file) const override;
    // The first element of Files whose Name equals the name under
    // cStr::ComparePath (no case, "/" equal to "\"), or -1; found through
    // Index, with the answer of the linear scan in directory order.
    int FindEntry(const char* nameInZip) const;
    // Into the in-memory file, or into the open disk file when file is null.
    bool Load(const char* name, cFile* file, cFileDisk* disk) const;
    // Reads element index of Files; Disk must be open.
    bool ReadEntry(int index, cFile* file, cFileDisk* disk, ProgressArgs* progress) const;
    // Hands a block of entry bytes to the output and reports progress; false
    // when the output refused them (a short disk write, the heap).
    static bool ReadEntry_Out(const void* data, size_t count, cFile* file, cFileDisk* disk,
                              ProgressArgs* progress);
    // Archives are never written through the sources.
    bool Save(const char* name, const void* data, size_t size, bool append) const override;
    const cStr& GetPath() const override;

    // Extracts every element of Files below the folder; onFile sees every name.
    bool ExtractAll(const char* folder, void (*progress)(int), std::function<void(const char*)> onFile);

    bool Valid;
    cStr ZipPath;
    cStr FolderInZip;
    mutable cFileDisk Disk;
    cList<FileInfo> Files;
    uint64_t TotalCompressed;
    uint64_t TotalUncompressed;
    // Elements of Files by folded name, each chain in directory order; built
    // with the directory. Unallocated (no memory) means a linear scan.
    cHash Index;

  private:
    // Element i's name folded as ComparePath folds it ('/' as '\', ASCII
    // letters in lower case), eight bytes to a word from word Start of
    // FoldedWords, with its byte count and hash.
    struct FoldedName
    {
        uint32_t Hash;
        int Start;
        int Length;
    };
    cList<FoldedName> Folded;
    cList<uint64_t> FoldedWords;

    // What one end record's directory gave: Files and the totals, nothing
    // there to read (the search goes on back), or a refusal.
    enum class Directory
    {
        Read,
        NotThere,
        Broken
    };
    // Reads the central headers from the offset as long as they follow one
    // another; the count must agree with them (modulo 65,536 unless zip64).
    // An empty directory is read only at ends, where the end records begin.
    Directory ReadCentral(uint64_t count, uint64_t offset, uint64_t ends, bool zip64);

    void BuildIndex();
};

namespace cIO
{
// Mounts one archive, unless a source with that path exists.
void AddSourceZip(const char* path, const char* folderInZip);
// Mounts every "zip" file in the root of the program's folder.
void SearchZipSources(const char* folderInZip);

// Inflates raw deflate data held in memory into the file at its position.
bool ZipInflateRaw(const void* data, size_t size, cFile* file);
void ZipInflateRaw_Debug();

// Unpacks every entry of the archive below the folder, without mounting it.
bool ExtractZip(const char* zipPath, const char* folder, void (*progress)(int),
                std::function<void(const char*)> onFile);
// Packs one file into a new archive; nameInZip (may be null) replaces its name.
bool CreateZip_FromFile(const char* filePath, const char* nameInZip, const char* zipPath,
                        void (*progress)(int));
// Packs every file below the folder into a new archive.
bool CreateZip_FromFolder(const char* folder, const char* zipPath, bool keepFolderName,
                          void (*progress)(int));

// Test hook: the input total above which, and the entry count from which,
// the writer uses ZIP64 records (defaults 1 GiB and 65,535). Zero restores
// a default.
void ZipSetWriterLimits(uint64_t zip64Bytes, int zip64Entries);
} // namespace cIO

} // namespace quorl
