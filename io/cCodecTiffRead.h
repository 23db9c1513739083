// Pixel readers of the TIFF codec, internal to io/cCodecTiff*.cpp: RGB with
// straight alpha read as it stands, and the library's tolerant RGBA reader,
// driven so that it never reads a tile the picture's edge cuts. Both fill
// the Rgba8 image the caller made for the picture, rows bottom first.
#pragma once

#include <cstdint>

#include <tiffio.h>

namespace quorl
{
class cImage;

// Whether the picture is 8- or 16-bit RGB plus straight alpha, in strips or
// tiles, samples together or in planes, top row first.
bool cCodecTiff_IsStraightRgba(TIFF* tif, uint32_t width);
// Reads such a picture exactly, 16-bit samples scaled to 8 bits as the
// library scales them. False on any short strip or tile.
bool cCodecTiff_ReadStraightRgba(TIFF* tif, cImage* image);
// The library's RGBA reader into the image, which the caller has zeroed:
// tiled pictures one whole tile at a time; straight alpha that the reader
// premultiplied is undone. False when the reader fails.
bool cCodecTiff_ReadRgba(TIFF* tif, cImage* image);
} // namespace quorl
