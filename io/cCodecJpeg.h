// JPEG codec over libjpeg: decodes grey, colour and CMYK (as Rgb8) files
// from memory, encodes R8 and Rgb8 at cCodecJpeg::Quality. Library errors
// unwind to a false result; data ending inside a scan, pictures of 2^31
// bytes or more, Huffman-coded scans whose decoded data is too short for
// their blocks, repeated scans, scans passing over the blocks more than 64
// times, more than 500 scans and decoder memory that with the image passes
// 2^31 bytes are refused. Encoding uses a per-thread output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecJpeg : public cIO::ImageCodec
{
  public:
    ~cCodecJpeg() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // 1 only for FF D8 FF E0 (a JFIF file), else 0.
    int CheckMagic(unsigned magic, const char* extension) override;

    static int Quality; // 75; process-wide

    // ---- The scans of a stream, walked over its markers before decoding
    static const int kMaxComponents = 10; // libjpeg's own limit
    // One component of the frame: its id, sampling and size in 8 x 8 blocks.
    struct Component
    {
        int Id, H, V;
        uint32_t WidthInBlocks, HeightInBlocks;
    };
    // A frame and its first scan as libjpeg holds them once it has read the
    // first scan's header.
    struct Frame
    {
        int Count;
        Component Components[kMaxComponents];
        int FirstScanCount;
        int FirstScan[4];         // indices into Components
        unsigned RestartInterval; // MCUs; 0: none
    };
    struct ScanLimits
    {
        int Scans;
        uint64_t Passes;
    };
    // What the scans ask of the decoder.
    struct ScanTally
    {
        int Scans;        // headers read, the first included
        uint64_t Passes;  // blocks the scans pass over (interleaved: whole MCUs)
        uint64_t Covered; // blocks the data libjpeg decodes can give a bit each
        bool PastLimits;  // stopped at scan Scans, which passed a limit
    };
    // Reads from the first scan's coded data on (libjpeg's position after
    // its header) over the markers as libjpeg reads them, to EOI, the
    // data's end or a marker libjpeg refuses, and stops at the first scan
    // that passes a limit. Restart markers count as libjpeg's decoders and
    // resync follow them.
    static ScanTally TallyScans(const unsigned char* data, size_t size, const Frame& frame,
                                const ScanLimits& limits);
};
} // namespace quorl
