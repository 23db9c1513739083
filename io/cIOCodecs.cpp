// The built-in image codecs that the file system's set-up registers, in this
// fixed order: Dds, Bmp, Jpg, Jpeg, Tga, Png, Tif, Tiff, Bin. Each codec adds
// its own line here; codec objects are never freed.
#include "io/cIOLocal.h"
#include "io/cIOImage.h"
#include "io/cCodecBin.h"
#include "io/cCodecBmp.h"
#include "io/cCodecDds.h"
#include "io/cCodecJpeg.h"
#include "io/cCodecPng.h"
#include "io/cCodecTga.h"
#include "io/cCodecTiff.h"

namespace quorl
{
void cIO_RegisterCodecs()
{
    cIO::AddCodec("Dds", new cCodecDds);
    cIO::AddCodec("Bmp", new cCodecBmp);
    cIO::AddCodec("Jpg", new cCodecJpeg);
    cIO::AddCodec("Jpeg", new cCodecJpeg);
    cIO::AddCodec("Tga", new cCodecTga);
    cIO::AddCodec("Png", new cCodecPng);
    cIO::AddCodec("Tif", new cCodecTiff);
    cIO::AddCodec("Tiff", new cCodecTiff);
    cIO::AddCodec("Bin", new cCodecBin);
}
} // namespace quorl
