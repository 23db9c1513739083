// DDS codec: 2D images, volumes and cube maps with their mip levels in 16
// formats (8- and 16-bit, half and float, Dxt1/3/5), copied between file and
// block with only the R/B swap, the cube-face reordering and the 2D flip.
// Refuses unknown formats, sizes of 2^31 bytes or more and short files; a mip
// count beyond the full chain is clamped to it.
#pragma once

#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecDds : public cIO::ImageCodec
{
  public:
    ~cCodecDds() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // 1 for a file that starts with "DDS", else 0.
    int CheckMagic(unsigned magic, const char* extension) override;
};
} // namespace quorl
