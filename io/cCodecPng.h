// PNG codec over libpng 1.6: reads every colour type and bit depth (grey
// 1/2/4-bit and palettes are widened to bytes), writes R8..Rgba16 level 0.
// A damaged or truncated file gives false and leaves the image empty; a
// picture past the block cap, or more than its image data can inflate to,
// is refused before the image.
#pragma once

#include "io/cIOImage.h"

namespace quorl
{

class cCodecPng : public cIO::ImageCodec
{
  public:
    ~cCodecPng() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    int CheckMagic(unsigned magic, const char* extension) override;
};

} // namespace quorl
