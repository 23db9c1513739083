// BMP codec: reads files with the 40-byte information header at 1, 4, 8, 24
// and 32 bits (uncompressed, or bit fields whose masks are skipped) and
// writes R8 (grey palette), Rgb8 and Rgba8 bottom-up. Refuses other headers,
// pictures of 2^31 bytes or more and files shorter than their rows claim.
#pragma once

#include "core/cList.h"
#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecBmp : public cIO::ImageCodec
{
  public:
    ~cCodecBmp() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // 1 for a file that starts with "BM", else 0.
    int CheckMagic(unsigned magic, const char* extension) override;

    // Row loaders: fill the created image from the file's rows, bottom row first.
    bool LoadPaletted1(const cFile& file, cImage* image, const cList<unsigned char>& palette);
    bool LoadPaletted4(const cFile& file, cImage* image, const cList<unsigned char>& palette);
    bool LoadPaletted8(const cFile& file, cImage* image, const cList<unsigned char>& palette);
    bool LoadTrueColor24(const cFile& file, cImage* image);
    bool LoadTrueColor32(const cFile& file, cImage* image);
};
} // namespace quorl
