// Raw float codec ("Bin"): a text header "W&H&C&" of at most 32 bytes, then
// W x H x C little-endian float32 values, bottom row first, B G R for three
// channels. Reads C = 1 (R32f) and 3 (Rgb32f); writes R32f, Rgb32f and R16f
// (widened to floats). Refuses bad headers and files shorter than the data.
#pragma once

#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecBin : public cIO::ImageCodec
{
  public:
    ~cCodecBin() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // Always -1: the format has no signature.
    int CheckMagic(unsigned magic, const char* extension) override;
};
} // namespace quorl
