// Pixel reader of the TIFF codec, internal to io/cCodecTiff*.cpp: every
// strip or tile read whole, converted one block at a time and placed into
// the image the caller made for the picture in its final format (R8, Rgb8 or
// Rgba8), rows bottom first.
#pragma once

#include <cstdint>

#include <tiffio.h>

namespace quorl
{
class cImage;

// Reads the picture into the image, narrowed to the image's format: RGB with
// straight alpha (8 or 16 bits, top row first) exactly, 16-bit samples
// scaled to 8 bits as the library scales them; everything else as the
// library's RGBA reader converts it, straight alpha it premultiplied undone.
// A strip or tile that cannot be read is left black and named in the
// messages; false when none can be read.
bool cCodecTiff_ReadRgba(TIFF* tif, cImage* image);
} // namespace quorl
