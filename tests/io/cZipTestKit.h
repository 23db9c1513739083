// Test kit for the ZIP tests: a small byte builder that makes archives with
// exactly the records a case needs (comments, ZIP64 fields, odd extra blocks,
// wrong sizes or CRCs, shared or nested local headers) and a progress
// recorder, and inode flags (immutable, append-only) set for a scope;
// folders, files, the shell and the log come from the shared kit.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cLog.h"
#include "tests/support/cTestKit.h"

namespace ziptest
{
using testkit::Exists;
using testkit::HaveTool;
using testkit::LogMark;
using testkit::LogSince;
using testkit::ReadFile;
using testkit::Shell;
using testkit::TempFolder;
using testkit::WriteFile;

// Every name directly in a folder, hidden ones too, sorted.
inline std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (struct dirent* e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process's open file descriptors.
inline int OpenDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int n = 0;
    while (readdir(dir))
        n++;
    closedir(dir);
    return n;
}

inline void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v)
{
    Put32(s, uint32_t(v));
    Put32(s, uint32_t(v >> 32));
}
inline uint32_t Get16(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | (uint32_t(uint8_t(s[at + 1])) << 8);
}
inline uint32_t Get32(const std::string& s, size_t at)
{
    return Get16(s, at) | (Get16(s, at + 2) << 16);
}

inline std::string RawDeflate(const std::string& data, int level = 6)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = uInt(data.size());
    z.next_out = (Bytef*)&out[0];
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline uint32_t Crc(const std::string& data)
{
    return uint32_t(crc32(0, (const Bytef*)data.data(), uInt(data.size())));
}

// Raw deflate of `bytes` bytes that fill(block, n, at) makes a MiB at a time
// (n bytes from offset at), without holding them, and their CRC-32.
template <class Fill> std::string DeflatedStream(uint64_t bytes, uint32_t* crc, Fill fill, int level = 9)
{
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(1 << 20, '\0');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    *crc = uint32_t(crc32(0, Z_NULL, 0));
    for (uint64_t done = 0;;)
    {
        const uInt n = uInt(std::min<uint64_t>(bytes - done, block.size()));
        fill(&block[0], size_t(n), done);
        *crc = uint32_t(crc32(*crc, reinterpret_cast<const Bytef*>(block.data()), n));
        done += n;
        z.next_in = reinterpret_cast<Bytef*>(&block[0]);
        z.avail_in = n;
        const int flush = done == bytes ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do
        {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            result = deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_in || (flush == Z_FINISH && result != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

// Raw deflate of `bytes` zero bytes and their CRC-32.
inline std::string DeflatedZeros(uint64_t bytes, uint32_t* crc)
{
    return DeflatedStream(bytes, crc, [](char* block, size_t n, uint64_t) { memset(block, 0, n); });
}

// Bytes of varied content that compress somewhat.
inline std::string Pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++)
    {
        x = x * 1103515245u + 12345u;
        s[i] = (i % 7 == 0) ? char(x >> 24) : char('a' + (i / 13) % 26);
    }
    return s;
}

struct Entry
{
    std::string Name;
    std::string Data;         // uncompressed content
    int Method = 8;           // 8 deflate, 0 stored, anything else copied as given
    uint32_t Flags = 0;       // general purpose flags, local and central alike
    std::string Extra;        // extra blocks in both headers (the central one after ExtraBefore)
    std::string Comment;      // entry comment
    bool Zip64 = false;       // 0xFFFFFFFF in the central header, values in a ZIP64 block
    std::string ExtraBefore;  // extra blocks placed before the ZIP64 block
    std::string CentralExtra; // replaces the whole central extra field when set
    bool SetPayload = false;  // Payload holds the entry data bytes as they are
    std::string Payload;
    bool SetCrc = false;
    uint32_t CrcValue = 0;
    bool SetUncompressed = false;
    uint64_t UncompressedValue = 0;
    bool SetCompressed = false;
    uint64_t CompressedValue = 0;
    bool NoLocal = false;   // only a central header, no local header or data of its own
    bool SetOffset = false; // the central header's local-header offset
    uint64_t OffsetValue = 0;
};

// Makes the entry an AES one as WinZip writes it (method 99, flag bit 0, the
// 0x9901 block naming AE-2, AES-256 over deflate): salt, password verifier,
// cipher text and MAC as its data, the CRC-32 0, as AE-2 writes it.
inline void MakeAes(Entry& e)
{
    std::string block;
    Put16(block, 0x9901);
    Put16(block, 7);
    Put16(block, 2); // AE-2
    block += "AE";
    block += char(3); // AES-256
    Put16(block, 8);  // the method under the cipher
    e.Method = 99;
    e.Flags |= 1;
    e.Extra = block;
    std::string cipher = RawDeflate(e.Data);
    for (size_t i = 0; i < cipher.size(); i++)
        cipher[i] = char(cipher[i] ^ char(0x5A + i * 31));
    e.SetPayload = true;
    e.Payload = std::string(16, '\x11') + "\x22\x33" + cipher + std::string(10, '\x44');
    e.SetCrc = true;
    e.CrcValue = 0;
}

// A local header with the name and the extra field.
inline std::string LocalHeader(const std::string& name, int method, uint32_t crc, uint64_t csize,
                               uint64_t usize, uint32_t flags = 0, const std::string& extra = "")
{
    std::string out = "PK\x03\x04";
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, uint32_t(method));
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, uint32_t(csize));
    Put32(out, uint32_t(usize));
    Put16(out, uint32_t(name.size()));
    Put16(out, uint32_t(extra.size()));
    return out + name + extra;
}

// Builds an archive: local headers with data, the central directory, the
// optional ZIP64 records and the end record (with an optional comment).
struct Builder
{
    std::vector<Entry> Entries;
    std::string Comment;
    bool Zip64End = false; // ZIP64 end record + locator, 0xFFFF / 0xFFFFFFFF in the end record
    bool SetCount = false; // the end record's count field (kept beside ZIP64 records too)
    uint32_t CountValue = 0;
    bool SetZip64Count = false; // the ZIP64 end record's count fields
    uint64_t Zip64CountValue = 0;
    std::string Trailer; // bytes after the end record (and its comment)

    Entry& Add(const std::string& name, const std::string& data, int method = 8)
    {
        Entries.push_back(Entry());
        Entries.back().Name = name;
        Entries.back().Data = data;
        Entries.back().Method = method;
        return Entries.back();
    }

    std::string Build() const
    {
        std::string out, cd;
        for (const Entry& e : Entries)
        {
            std::string payload = e.SetPayload ? e.Payload : (e.Method == 8 ? RawDeflate(e.Data) : e.Data);
            uint32_t crc = e.SetCrc ? e.CrcValue : Crc(e.Data);
            uint64_t usize = e.SetUncompressed ? e.UncompressedValue : e.Data.size();
            uint64_t csize = e.SetCompressed ? e.CompressedValue : payload.size();
            uint64_t offset = e.SetOffset ? e.OffsetValue : out.size();
            if (!e.NoLocal)
                out += LocalHeader(e.Name, e.Method, crc, csize, usize, e.Flags, e.Extra) + payload;

            std::string extra;
            if (!e.CentralExtra.empty())
                extra = e.CentralExtra;
            else if (e.Zip64)
            {
                extra = e.ExtraBefore;
                Put16(extra, 1);
                Put16(extra, 24);
                Put64(extra, usize);
                Put64(extra, csize);
                Put64(extra, offset);
            }
            else
                extra = e.ExtraBefore;
            if (e.CentralExtra.empty()) extra += e.Extra;
            cd += "PK\x01\x02";
            Put16(cd, 20);
            Put16(cd, 20);
            Put16(cd, e.Flags);
            Put16(cd, uint32_t(e.Method));
            Put32(cd, 0);
            Put32(cd, crc);
            Put32(cd, e.Zip64 ? 0xFFFFFFFFu : uint32_t(csize));
            Put32(cd, e.Zip64 ? 0xFFFFFFFFu : uint32_t(usize));
            Put16(cd, uint32_t(e.Name.size()));
            Put16(cd, uint32_t(extra.size()));
            Put16(cd, uint32_t(e.Comment.size()));
            Put16(cd, 0);
            Put16(cd, 0);
            Put32(cd, 0);
            Put32(cd, e.Zip64 ? 0xFFFFFFFFu : uint32_t(offset));
            cd += e.Name;
            cd += extra;
            cd += e.Comment;
        }
        uint64_t cdOffset = out.size();
        out += cd;
        uint32_t count = SetCount ? CountValue : uint32_t(Entries.size());
        if (Zip64End)
        {
            uint64_t z64 = out.size();
            out += "PK\x06\x06";
            Put64(out, 44);
            Put16(out, 45);
            Put16(out, 45);
            Put32(out, 0);
            Put32(out, 0);
            uint64_t count64 = SetZip64Count ? Zip64CountValue : Entries.size();
            Put64(out, count64);
            Put64(out, count64);
            Put64(out, cd.size());
            Put64(out, cdOffset);
            out += "PK\x06\x07";
            Put32(out, 0);
            Put64(out, z64);
            Put32(out, 1);
            if (!SetCount) count = 0xFFFF;
        }
        out += "PK\x05\x06";
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, count & 0xFFFF);
        Put16(out, count & 0xFFFF);
        Put32(out, uint32_t(cd.size()));
        Put32(out, Zip64End ? 0xFFFFFFFFu : uint32_t(cdOffset));
        Put16(out, uint32_t(Comment.size()));
        out += Comment;
        out += Trailer;
        return out;
    }
};

// An archive of n small stored entries, "many/<i>" holding the text of i;
// the end record's 16-bit count is what it holds modulo 65,536, as writers
// that give no ZIP64 records leave it.
inline Builder ManyEntries(int n)
{
    Builder b;
    b.Entries.reserve(size_t(n));
    for (int i = 0; i < n; i++)
        b.Add("many/" + std::to_string(i), std::to_string(i), 0);
    return b;
}

// Inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL) on a file for the scope: taken
// off again at its end, also after a failed check, so its folder can go.
// Set tells whether they hold; Why says what stopped them (the file
// system, or the rights of the process).
struct InodeFlags
{
    std::string Path;
    bool Set = false;
    std::string Why;
    int Old = 0; // the flags before

    InodeFlags(const std::string& path, int flags) : Path(path)
    {
        if (!flags) return;
        int fd = Open();
        if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &Old) != 0)
            Why = "cannot read the inode flags of " + path + ": " + strerror(errno);
        else
        {
            int with = Old | flags;
            Set = ioctl(fd, FS_IOC_SETFLAGS, &with) == 0;
            if (!Set) Why = "cannot set inode flags on " + path + ": " + strerror(errno);
        }
        if (fd >= 0) close(fd);
    }
    ~InodeFlags()
    {
        int fd = Set ? Open() : -1;
        if (fd < 0) return;
        ioctl(fd, FS_IOC_SETFLAGS, &Old);
        close(fd);
    }
    InodeFlags(const InodeFlags&) = delete;
    InodeFlags& operator=(const InodeFlags&) = delete;

  private:
    int Open() const { return open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); }
};

// A progress callback that records every value it is given into Reports.
inline std::vector<int>* Reports = nullptr;
inline void Record(int p)
{
    if (Reports) Reports->push_back(p);
}

} // namespace ziptest
