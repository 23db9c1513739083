// TIFF pixel reader. Each strip or tile the picture needs is read whole, all
// its planes, and converted a slice of about 1 MiB at a time: straight-alpha RGB
// (8 or 16 bits, top row first) and grey in planes as their samples stand,
// everything else by the RGBA reader's own conversion of that layout. The
// part inside the picture is placed into the image, flipped as the
// whole-picture read flips it and narrowed to the image's format. Whole
// blocks, because libtiff 4.5 converts a cut tile of 16-bit grey, grey +
// alpha and 4 x 4 YCbCr wrong and reads too little of 4 x 4 YCbCr strips an
// odd number of blocks wide; a tile whose raster would exceed 64 MiB and the
// picture's own is converted cut, as the whole-picture read does. A block
// that cannot be read stays black; a picture none of which can be read is
// refused.
#include "io/cCodecTiffRead.h"

#include <cstring>

#include "io/cImage.h"

namespace quorl
{
namespace
{
// A tile's RGBA raster beside the image may take this much, or the
// picture's own raster when that is more.
const uint64_t kMaxTileRasterFloor = 64ull << 20;
// A block is converted through a raster of about this much at a time.
const uint64_t kBandBytes = 1ull << 20;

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

// Whether the picture is 8- or 16-bit RGB plus straight alpha, in strips or
// tiles, samples together or in planes, top row first.
bool IsStraightRgba(TIFF* tif, uint32_t width)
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

// A 16-bit sample in 8 bits, rounded, as the RGBA reader scales RGB ones.
unsigned char To8(uint16_t v)
{
    return (unsigned char)((v + 128u) / 257u);
}

// One row of a block into the band: columns pixels of all four samples, or
// of the one sample of a plane (to then points at its channel).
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

// Whether the raster of one whole tile, its rows cut at the picture's last,
// stays within 64 MiB or the picture's own raster.
bool WholeTileFits(uint32_t tileWidth, uint32_t tileLength, uint32_t width, uint32_t height)
{
    const uint64_t picture = (uint64_t)width * height * 4;
    const uint64_t limit = picture > kMaxTileRasterFloor ? picture : kMaxTileRasterFloor;
    return (uint64_t)tileWidth <= limit / ((uint64_t)Min(tileLength, height) * 4);
}

// How each block's samples become the band's RGBA pixels.
enum class Convert
{
    Straight, // straight-alpha RGB as it stands
    Grey,     // grey in planes, as the same samples together read
    Contig,   // the reader's conversion, samples together
    Separate, // the reader's conversion, samples in planes
};

// One picture's blocks and how they are converted.
struct Picture
{
    TIFFRGBAImage reader;
    Convert convert = Convert::Contig;
    bool tiled = false;
    uint32_t blockWidth = 0, blockLength = 0; // strips span the picture
    int planes = 1;                           // the first planes, read for each block
    int sampleBytes = 1;                      // straight and grey
    bool whiteIsZero = false;                 // grey
    bool undoPremultiply = false;
    bool vertical = false, horizontal = false;
};

// What the picture's layout asks of the block loop, once the reader has
// begun (it may switch a JPEG file to RGB, which changes the block sizes).
void Describe(TIFF* tif, uint32_t width, uint32_t height, Picture* p)
{
    const TIFFRGBAImage& r = p->reader;
    p->tiled = TIFFIsTiled(tif) != 0;
    if (p->tiled)
    {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p->blockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p->blockLength);
    }
    else
    {
        p->blockWidth = width;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p->blockLength);
        if (p->blockLength < 1 || p->blockLength > height) p->blockLength = height;
    }
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool grey = r.photometric == PHOTOMETRIC_MINISBLACK || r.photometric == PHOTOMETRIC_MINISWHITE;
    p->sampleBytes = r.bitspersample == 16 ? 2 : 1;
    if (IsStraightRgba(tif, width))
    {
        p->convert = Convert::Straight;
        p->planes = r.isContig ? 1 : 4;
    }
    else if (r.isContig)
        p->convert = Convert::Contig;
    else if (grey && (r.bitspersample == 8 || r.bitspersample == 16))
    {
        // The reader would premultiply the grey by the alpha plane.
        p->convert = Convert::Grey;
        p->whiteIsZero = r.photometric == PHOTOMETRIC_MINISWHITE;
    }
    else
    {
        // The reader's planes: the colour ones, then the alpha one.
        p->convert = Convert::Separate;
        const int colours = grey ? 1 : 3;
        p->planes = colours + (r.alpha ? 1 : 0);
    }
    p->undoPremultiply =
        p->convert != Convert::Straight && photometric == PHOTOMETRIC_RGB && HasUnassociatedAlpha(tif);
    Flips(r.orientation, &p->vertical, &p->horizontal);
}

// Converts the first rows of a read block, w pixels of each (skipping
// fromskew more of each row of the block), into band rows bandWidth apart.
void ConvertBlock(Picture* p, unsigned char* const* buffers, uint32_t w, uint32_t rows, uint32_t fromskew,
                  uint32_t* band, uint32_t bandWidth)
{
    TIFFRGBAImage* r = &p->reader;
    const int32_t toskew = (int32_t)(bandWidth - w);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(band);
    switch (p->convert)
    {
    case Convert::Contig:
        r->put.contig(r, band, 0, 0, w, rows, (int32_t)fromskew, toskew, buffers[0]);
        break;
    case Convert::Separate:
        // A single colour plane stands for all three, as the reader has it.
        r->put.separate(r, band, 0, 0, w, rows, (int32_t)fromskew, toskew, buffers[0],
                        buffers[p->planes > 2 ? 1 : 0], buffers[p->planes > 2 ? 2 : 0],
                        r->alpha ? buffers[p->planes - 1] : nullptr);
        break;
    case Convert::Straight:
    {
        const int samples = 4 / p->planes;
        const size_t rowBytes = (size_t)p->blockWidth * samples * p->sampleBytes;
        for (int i = 0; i < p->planes; i++)
            for (uint32_t y = 0; y < rows; y++)
                PutStraightRow(buffers[i] + y * rowBytes, p->sampleBytes, samples, w,
                               bytes + (size_t)y * bandWidth * 4 + i);
        break;
    }
    case Convert::Grey:
        // As the reader's grey maps: 16-bit samples by their high byte.
        for (uint32_t y = 0; y < rows; y++)
        {
            const unsigned char* from = buffers[0] + (size_t)y * p->blockWidth * p->sampleBytes;
            uint32_t* to = band + (size_t)y * bandWidth;
            for (uint32_t x = 0; x < w; x++)
            {
                uint32_t v = p->sampleBytes == 1 ? from[x] : reinterpret_cast<const uint16_t*>(from)[x] >> 8;
                if (p->whiteIsZero) v = 255 - v;
                to[x] = v | v << 8 | v << 16 | 0xFF000000u;
            }
        }
        break;
    }
    if (p->undoPremultiply)
        for (uint32_t y = 0; y < rows; y++)
            UndoPremultiply(bytes + (size_t)y * bandWidth * 4, w);
}

// Pixels of RGBA bytes narrowed to the first bpp of each.
void NarrowRow(const unsigned char* from, uint32_t columns, int bpp, unsigned char* to)
{
    switch (bpp)
    {
    case 4:
        memcpy(to, from, (size_t)columns * 4);
        break;
    case 3:
        // Four bytes at a time, each pixel's fourth overwritten by the next.
        for (uint32_t c = 0; c + 1 < columns; c++)
            memcpy(to + (size_t)c * 3, from + (size_t)c * 4, 4);
        if (columns > 0) memcpy(to + (size_t)(columns - 1) * 3, from + (size_t)(columns - 1) * 4, 3);
        break;
    default:
        for (uint32_t c = 0; c < columns; c++)
            to[c] = from[(size_t)c * 4];
    }
}

// The band's first columns x rows pixels into the image at picture pixel
// (x, y from the file's first row), as the whole-picture read places them.
void Place(const Picture& p, const uint32_t* band, uint32_t bandWidth, uint32_t x, uint32_t y,
           uint32_t columns, uint32_t rows, cImage* image)
{
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    for (uint32_t r = 0; r < rows; r++)
    {
        const int64_t row = p.vertical ? height - 1 - y - r : y + r;
        unsigned char* to = image->Pixels + row * width * bpp;
        const unsigned char* from = reinterpret_cast<const unsigned char*>(band + (size_t)r * bandWidth);
        if (!p.horizontal)
            NarrowRow(from, columns, bpp, to + (size_t)x * bpp);
        else
            for (uint32_t c = 0; c < columns; c++)
                memcpy(to + (size_t)(width - 1 - x - c) * bpp, from + (size_t)c * 4, bpp);
    }
}

// Reads one block's planes into the buffers; false, with the index of the
// first block that failed, when any cannot be read whole.
bool ReadBlock(TIFF* tif, const Picture& p, uint32_t x, uint32_t y, uint32_t rows,
               unsigned char* const* buffers, tmsize_t planeBytes, uint32_t* failed)
{
    // Tiles are whole; libtiff cuts the last strip at the picture's last row.
    const tmsize_t want = p.tiled ? planeBytes : TIFFVStripSize(tif, rows);
    for (int i = 0; i < p.planes; i++)
    {
        const uint32_t index =
            p.tiled ? TIFFComputeTile(tif, x, y, 0, (uint16_t)i) : TIFFComputeStrip(tif, y, (uint16_t)i);
        const tmsize_t got = p.tiled ? TIFFReadEncodedTile(tif, index, buffers[i], want)
                                     : TIFFReadEncodedStrip(tif, index, buffers[i], want);
        if (want <= 0 || want > planeBytes || got != want)
        {
            *failed = index;
            return false;
        }
    }
    return true;
}

// The band's rows: enough for about 1 MiB of raster, in whole rows of
// chroma blocks, so a picture in one strip or tile is converted a slice at a
// time rather than into a second raster as large as itself.
uint32_t BandRows(TIFF* tif, const Picture& p, uint32_t bandWidth, uint32_t blockRows)
{
    uint16_t across = 1, down = 1;
    if (p.reader.photometric == PHOTOMETRIC_YCBCR)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    if (down < 1) down = 1;
    uint32_t rows = (uint32_t)((kBandBytes / 4 / bandWidth) / down * down);
    if (rows < down) rows = down;
    return Min(rows, blockRows);
}

// Only the blocks the picture needs, and of each only the part inside it.
bool ReadBlocks(TIFF* tif, Picture* p, cImage* image)
{
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    if (p->blockWidth < 1 || p->blockLength < 1) return false;
    const bool whole = !p->tiled || WholeTileFits(p->blockWidth, p->blockLength, width, height);
    const uint32_t bandWidth = whole ? p->blockWidth : Min(p->blockWidth, width);
    const uint32_t bandRows = BandRows(tif, *p, bandWidth, Min(p->blockLength, height));
    const tmsize_t planeBytes = p->tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (planeBytes <= 0) return false;
    const size_t bandBytes = (size_t)bandWidth * bandRows * 4;
    unsigned char* planes = (unsigned char*)_TIFFmalloc(planeBytes * p->planes);
    uint32_t* band = (uint32_t*)_TIFFmalloc((tmsize_t)bandBytes);
    bool ok = planes && band;
    unsigned char* buffers[4];
    for (int i = 0; i < p->planes; i++)
        buffers[i] = planes + planeBytes * i;
    uint64_t read = 0;
    for (uint32_t y = 0; y < height && ok; y += p->blockLength)
        for (uint32_t x = 0; x < width; x += p->blockWidth)
        {
            const uint32_t rows = Min(p->blockLength, height - y), columns = Min(p->blockWidth, width - x);
            const uint32_t w = whole ? p->blockWidth : columns;
            uint32_t failed = 0;
            const bool got = ReadBlock(tif, *p, x, y, rows, buffers, planeBytes, &failed);
            if (got)
                read++;
            else
            {
                TIFFWarning("cCodecTiff", "%s %u cannot be read: left black", p->tiled ? "Tile" : "Strip",
                            failed);
                memset(band, 0, bandBytes);
            }
            for (uint32_t r = 0; r < rows; r += bandRows)
            {
                const uint32_t n = Min(bandRows, rows - r);
                if (got)
                {
                    // A plane's first r rows, in whole rows of chroma blocks.
                    const tmsize_t skip = r == 0     ? 0
                                          : p->tiled ? TIFFVTileSize(tif, r)
                                                     : TIFFVStripSize(tif, r);
                    unsigned char* from[4];
                    for (int i = 0; i < p->planes; i++)
                        from[i] = buffers[i] + skip;
                    ConvertBlock(p, from, w, n, p->blockWidth - w, band, bandWidth);
                }
                Place(*p, band, bandWidth, x, y + r, columns, n, image);
            }
        }
    if (planes) _TIFFfree(planes);
    if (band) _TIFFfree(band);
    if (ok && read == 0)
    {
        TIFFError("cCodecTiff", "No strip or tile of the picture can be read: refused");
        return false;
    }
    return ok;
}
} // namespace

bool cCodecTiff_ReadRgba(TIFF* tif, cImage* image)
{
    char message[1024] = "";
    Picture p;
    if (!TIFFRGBAImageBegin(&p.reader, tif, 0, message))
    {
        TIFFError(TIFFFileName(tif), "%s", message);
        return false;
    }
    Describe(tif, (uint32_t)image->Width, (uint32_t)image->Height, &p);
    const bool ok = ReadBlocks(tif, &p, image);
    TIFFRGBAImageEnd(&p.reader);
    return ok;
}
} // namespace quorl
