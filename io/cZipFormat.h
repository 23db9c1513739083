// ZIP record layout shared by the archive reader and writer: signatures,
// record sizes, little-endian field access and the progress rule. Internal
// to io/cSourceZip.cpp and io/cZip*.cpp.
#pragma once

#include <cstdint>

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

inline uint16_t Get16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const unsigned char* p)
{
    return Get32(p) | (uint64_t(Get32(p + 4)) << 32);
}

inline void Put16(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void Put32(unsigned char* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
inline void Put64(unsigned char* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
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
