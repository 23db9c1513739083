// JPEG codec over libjpeg: decodes grey, colour and CMYK (raw, as Rgba8)
// files from memory, encodes R8 and Rgb8 at cCodecJpeg::Quality. Library
// errors unwind to a false result; data ending inside a scan, pictures of
// 2^31 bytes or more, Huffman-coded scans too short for their blocks,
// repeated scans, scans passing over the blocks more than 64 times, more
// than 500 scans and decoder memory that with the image passes 2^31 bytes
// are refused. Encoding uses a per-thread output buffer.
#pragma once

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
};
} // namespace quorl
