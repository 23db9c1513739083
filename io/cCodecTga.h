// TGA codec: reads uncompressed and run-length files of 8 (grey or with a
// colour map of 15, 16, 24 or 32-bit entries), 16, 24 and 32 bits; writes
// uncompressed R8 (grey colour map), Rgb8 and Rgba8 bottom-up. Refuses other
// depths, colour maps above 1024 bytes with the ID, sides above 65535 on
// encode and pictures of 2^31 bytes or more.
#pragma once

#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecTga : public cIO::ImageCodec
{
  public:
    ~cCodecTga() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // 1 for 00 00 02 00 (plain true colour, no ID, no colour map), else -1.
    int CheckMagic(unsigned magic, const char* extension) override;
};
} // namespace quorl
