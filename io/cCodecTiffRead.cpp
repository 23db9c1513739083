// TIFF pixel readers. Straight-alpha RGB (8 or 16 bits, strips or tiles,
// samples together or in planes, top row first) is read as it stands, one
// strip or tile at a time. Everything else goes through libtiff's RGBA
// reader, which gets a cut tile of 16-bit grey, grey + alpha and 4 x 4 YCbCr
// wrong (4.5): tiled pictures are read one whole tile at a time beside the
// image, unless that tile's raster would exceed 64 MiB and the picture's
// own, and cropped into the image.
#include "io/cCodecTiffRead.h"

#include <cstring>

#include "io/cImage.h"

namespace quorl
{
namespace
{
// A tile's RGBA raster beside the image may take this much, or the
// picture's own raster when that is more.
const int64_t kMaxTileRasterFloor = 64ll << 20;

uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Whether the first extra sample is unassociated (straight) alpha.
bool HasUnassociatedAlpha(TIFF* tif)
{
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && count >= 1 && kinds &&
           kinds[0] == EXTRASAMPLE_UNASSALPHA;
}

// A 16-bit sample in 8 bits, rounded, as the RGBA reader scales RGB ones.
unsigned char To8(uint16_t v)
{
    return (unsigned char)((v + 128u) / 257u);
}

// One row of a strip or tile into the image: columns pixels of all four
// samples, or of the one sample of a plane (to then points at its channel).
void PutStraightRow(const unsigned char* from, int sampleBytes, int samples, uint32_t columns,
                    unsigned char* to)
{
    if (sampleBytes == 1 && samples == 4)
    {
        memcpy(to, from, (size_t)columns * 4);
        return;
    }
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(from); // libtiff's buffers are aligned
    for (uint32_t c = 0; c < columns; c++)
        for (int s = 0; s < samples; s++)
        {
            const size_t i = (size_t)c * samples + s;
            to[(size_t)c * 4 + s] = sampleBytes == 1 ? from[i] : To8(wide[i]);
        }
}

// libtiff's RGBA reader premultiplies straight alpha of RGB files; undone
// here to the nearest value (exact where alpha is 0 or 255).
void UndoPremultiply(unsigned char* rgba, int64_t pixels)
{
    for (int64_t i = 0; i < pixels; i++, rgba += 4)
    {
        unsigned a = rgba[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; c++)
        {
            unsigned v = (rgba[c] * 255u + a / 2) / a;
            rgba[c] = (unsigned char)(v > 255 ? 255 : v);
        }
    }
}

// How the reader's whole-picture read turns each orientation into rows
// bottom first; it never transposes.
void Flips(uint16_t orientation, bool* vertical, bool* horizontal)
{
    *vertical = orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_LEFTTOP ||
                orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP;
    *horizontal = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP ||
                  orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
}

// The width and the rows of the raster one whole tile needs, or false for
// strips and for a tile whose raster would exceed the bound.
bool TileRaster(TIFF* tif, uint32_t width, uint32_t height, uint32_t* tileWidth, uint32_t* tileLength)
{
    if (!TIFFIsTiled(tif)) return false;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, tileLength);
    if (*tileWidth < 1 || *tileLength < 1) return false;
    const int64_t tile = (int64_t)*tileWidth * Min(*tileLength, height) * 4;
    const int64_t picture = (int64_t)width * height * 4;
    return tile <= (picture > kMaxTileRasterFloor ? picture : kMaxTileRasterFloor);
}

// Asks the reader for one whole tile at a time, rows in the file's order and
// unflipped, and places the part inside the picture as the whole-picture
// read would.
bool ReadRgbaTiles(TIFF* tif, cImage* image, uint32_t tileWidth, uint32_t tileLength)
{
    char message[1024] = "";
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message))
    {
        TIFFError(TIFFFileName(tif), "%s", message);
        return false;
    }
    bool vertical, horizontal;
    Flips(reader.orientation, &vertical, &horizontal);
    reader.req_orientation = reader.orientation;
    // The reader narrows a raster wider than the picture to the picture's
    // width, which would cut the tile again.
    if (reader.width < tileWidth) reader.width = tileWidth;
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    uint32_t* raster = (uint32_t*)_TIFFmalloc((tmsize_t)tileWidth * Min(tileLength, height) * 4);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image->Pixels);
    bool ok = raster != nullptr;
    for (uint32_t y = 0; y < height && ok; y += tileLength)
        for (uint32_t x = 0; x < width && ok; x += tileWidth)
        {
            const uint32_t rows = Min(tileLength, height - y), columns = Min(tileWidth, width - x);
            reader.row_offset = (int)y;
            reader.col_offset = (int)x;
            if (!TIFFRGBAImageGet(&reader, raster, tileWidth, rows))
            {
                // As the library reads strips: the picture fails when its
                // first tile cannot be read; a later one stays black.
                ok = x > 0 || y > 0;
                continue;
            }
            for (uint32_t r = 0; r < rows; r++)
            {
                uint32_t* to = pixels + (int64_t)(vertical ? height - 1 - y - r : y + r) * width;
                const uint32_t* from = raster + (int64_t)r * tileWidth;
                if (!horizontal)
                    memcpy(to + x, from, (size_t)columns * 4);
                else
                    for (uint32_t c = 0; c < columns; c++)
                        to[width - 1 - x - c] = from[c];
            }
        }
    if (raster) _TIFFfree(raster);
    TIFFRGBAImageEnd(&reader);
    return ok;
}
} // namespace

bool cCodecTiff_IsStraightRgba(TIFF* tif, uint32_t width)
{
    uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, orientation = 0, format = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (samples != 4 || (bits != 8 && bits != 16) || photometric != PHOTOMETRIC_RGB ||
        (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) ||
        orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT || !HasUnassociatedAlpha(tif))
        return false;
    const uint64_t pixelBytes = bits / 8 * (planar == PLANARCONFIG_CONTIG ? 4 : 1);
    if (!TIFFIsTiled(tif)) return TIFFScanlineSize64(tif) == (uint64_t)width * pixelBytes;
    uint32_t tileWidth = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    return TIFFTileRowSize64(tif) == (uint64_t)tileWidth * pixelBytes;
}

// Strips and tiles alike are blocks of the picture, each plane's in turn:
// only the blocks the picture needs, and of each only the part inside it.
bool cCodecTiff_ReadStraightRgba(TIFF* tif, cImage* image)
{
    uint16_t bits = 8, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool tiled = TIFFIsTiled(tif) != 0;
    const int planes = planar == PLANARCONFIG_SEPARATE ? 4 : 1, samples = 4 / planes, sampleBytes = bits / 8;
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    uint32_t blockWidth = width, blockLength = 0;
    if (tiled)
    {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockLength);
    }
    else
    {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockLength);
        if (blockLength < 1 || blockLength > height) blockLength = height;
    }
    const int64_t rowBytes = (int64_t)blockWidth * samples * sampleBytes;
    const tmsize_t blockBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (blockWidth < 1 || blockLength < 1 || blockBytes < rowBytes * (int64_t)blockLength) return false;
    unsigned char* block = (unsigned char*)_TIFFmalloc(blockBytes);
    if (!block) return false;
    bool ok = true;
    for (int plane = 0; plane < planes && ok; plane++)
        for (uint32_t y = 0; y < height && ok; y += blockLength)
            for (uint32_t x = 0; x < width && ok; x += blockWidth)
            {
                const uint32_t rows = Min(blockLength, height - y), columns = Min(blockWidth, width - x);
                // Tiles are whole; libtiff cuts the last strip at the picture's last row.
                if (tiled)
                    ok = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, (uint16_t)plane), block,
                                             blockBytes) == blockBytes;
                else
                    ok = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, (uint16_t)plane), block,
                                              (tmsize_t)(rowBytes * rows)) == (tmsize_t)(rowBytes * rows);
                for (uint32_t r = 0; r < rows && ok; r++)
                    PutStraightRow(block + r * rowBytes, sampleBytes, samples, columns,
                                   image->Pixels + ((int64_t)(height - 1 - y - r) * width + x) * 4 + plane);
            }
    _TIFFfree(block);
    return ok;
}

bool cCodecTiff_ReadRgba(TIFF* tif, cImage* image)
{
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    uint32_t tileWidth = 0, tileLength = 0;
    const bool ok =
        TileRaster(tif, width, height, &tileWidth, &tileLength)
            ? ReadRgbaTiles(tif, image, tileWidth, tileLength)
            : TIFFReadRGBAImage(tif, width, height, reinterpret_cast<uint32_t*>(image->Pixels), 0) != 0;
    if (!ok) return false;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_RGB && HasUnassociatedAlpha(tif))
        UndoPremultiply(image->Pixels, (int64_t)width * height);
    return true;
}
} // namespace quorl
