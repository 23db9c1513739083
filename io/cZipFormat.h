// ZIP record layout shared by the archive reader and writer: signatures,
// record sizes, the progress rule and which entries the reader decodes
// (fields go through cCodecBytes). Internal to io/cSourceZip.cpp and
// io/cZip*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "io/cCodecBytes.h"
#include "io/cIOZip.h"

namespace quorl
{
namespace cZip
{
const uint32_t LocalSig = 0x04034b50;
const uint32_t CentralSig = 0x02014b50;
const uint32_t EndSig = 0x06054b50;
const uint32_t Zip64EndSig = 0x06064b50;
const uint32_t Zip64LocatorSig = 0x07064b50;

const int LocalSize = 30;
const int CentralSize = 46;
const int EndSize = 22;
const int Zip64EndSize = 56;
const int Zip64LocatorSize = 20;
const int Zip64ExtraSize = 32; // ID, size 28, three 64-bit values, disk

const int BufferSize = 65536;

// The process-wide 64 KiB buffers, one per tag, made on first use and kept
// to the end; reader and writer use separate ones.
enum BufferTag
{
    ReaderDirectory,
    ReaderIn,
    ReaderOut,
    InflateRawOut,
    WriterIn,
    WriterOut
};
template <BufferTag Tag> unsigned char* Buffer()
{
    static unsigned char* p = new unsigned char[BufferSize];
    return p;
}

// Why the reader does not decode an entry, in words for the warning that
// names it, or null when it does: stored or deflated, and not encrypted
// (flag bit 0, or method 99, which stands for an AES entry whatever its
// flags). Every road to an entry's bytes asks this first, so none hands out
// cipher text or a stream it cannot decode as the file.
inline const char* Unreadable(const SourceZip::FileInfo& info, char (&words)[64])
{
    if ((info.Flags & 1) != 0 || info.Method == 99) return "it is encrypted";
    if (info.Method == 0 || info.Method == 8) return nullptr;
    snprintf(words, sizeof words, "its method %u is not one this reader decodes", unsigned(info.Method));
    return words;
}

// Passes Done / d to the callback whenever it changes, d = 1 below a total
// of 100 and Total / 100 from there on (so below 100 it is a byte count).
inline void ReportProgress(SourceZip::ProgressArgs* progress)
{
    if (!progress || !progress->Callback) return;
    uint64_t d = progress->Total < 100 ? 1 : progress->Total / 100;
    uint64_t p = progress->Done / d;
    if (uint32_t(p) != progress->LastPercent)
    {
        progress->LastPercent = uint32_t(p);
        progress->Callback(int(p));
    }
}
} // namespace cZip
} // namespace quorl
