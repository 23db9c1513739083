// Pixel reader of the TIFF codec, internal to io/cCodecTiff*.cpp: every
// strip or tile read whole, converted a slice at a time and placed into the
// image the caller made for the picture in its final format (R8, Rgb8 or
// Rgba8), rows bottom first. The first strip or tile is checked and decoded
// before the caller makes the image, and that decode is the one placed (or,
// for a picture of one block, the block the image takes).
#pragma once

#include <cstdint>
#include <memory>

#include <tiffio.h>

#include "io/cFormat.h"

namespace quorl
{
class cImage;

// The bytes libtiff hands a codec for a strip or tile whose byte count is
// bytes and which decodes to blockBytes: a count far above that is cut, as
// TIFFFillStrip and TIFFFillTile cut it.
uint64_t cCodecTiff_HandedBytes(uint64_t bytes, uint64_t blockBytes);
// a x b, or UINT64_MAX where that does not fit.
uint64_t cCodecTiff_SaturatedProduct(uint64_t a, uint64_t b);

class cCodecTiffReader
{
  public:
    explicit cCodecTiffReader(TIFF* tif);
    ~cCodecTiffReader();
    cCodecTiffReader(const cCodecTiffReader&) = delete;
    cCodecTiffReader& operator=(const cCodecTiffReader&) = delete;

    // Begins the library's RGBA reader over a width x height picture whose
    // directory names strips of directoryRows rows (before the library cuts
    // one large uncompressed strip into many), checks that the first strip
    // or tile of every plane read is in the file and can decode to it, and
    // decodes that of the planes read with the first, once, for the read to
    // place; false, with a message, when the picture cannot be read.
    bool Begin(uint32_t width, uint32_t height, uint32_t directoryRows, cFormat::Enum format);
    // Once begun, the block a picture of one strip or tile (samples
    // together) was decoded into, of at least the image's size in format,
    // for the image to take as its own (allocated as cImage's blocks are);
    // null where the read places blocks into an image made apart.
    unsigned char* TakeImageBlock();
    // Reads the picture into the image made for it (or given the block): RGB with straight alpha
    // (8 or 16 bits, top row first) exactly, 16-bit samples scaled to 8 bits
    // as the library scales them; everything else as the library's RGBA
    // reader converts it, straight alpha it premultiplied undone. A strip or
    // tile that cannot be read is left black and named in the messages;
    // false when none reads in every plane, or a later plane's first does
    // not decode.
    bool Read(cImage* image);

    // The picture being read (io/cCodecTiffRead.cpp).
    struct Picture;

  private:
    std::unique_ptr<Picture> Pic;
};
} // namespace quorl
