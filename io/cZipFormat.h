// ZIP record layout shared by the archive reader and writer: signatures,
// record sizes and the progress rule (fields go through cCodecBytes). Internal
// to io/cSourceZip.cpp and io/cZip*.cpp.
#pragma once

#include <cstdint>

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
