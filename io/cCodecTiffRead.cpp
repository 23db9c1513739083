// TIFF pixel reader. Each strip or tile the picture needs is read whole.
// Straight-alpha RGB (8 or 16 bits, top row first) goes from it straight
// into the image, and so do plain 8-bit RGB and grey, samples together; RGB
// in planes, whatever its alpha and orientation, a plane at a time through
// one buffer into its channel of the image, each sample as the RGBA reader
// converts it; grey in planes and everything else
// (by the RGBA reader's own conversion of that layout) through a band of
// about 1 MiB, a slice of rows or, for rows wider than the band, of columns
// at a time. The part inside the picture is placed into the image, flipped
// as the whole-picture read flips it and narrowed to the image's format.
// Whole blocks, because libtiff 4.5 converts a cut tile of 16-bit grey,
// grey + alpha and 4 x 4 YCbCr wrong and reads too little of 4 x 4 YCbCr
// strips an odd number of blocks wide; a tile whose raster would exceed
// 64 MiB and the picture's own is converted cut, as the whole-picture read
// does. Before the image exists, the first block of every plane read must
// be in the file (measured as the library will take it), have a stream long
// enough for it where its codec bounds that (a JPEG one, old-style too, a
// frame covering it, its coefficients and the picture within the block
// cap). Every block is decoded once, straight into the buffer it is placed
// from (a picture of one block, samples together: into a block the image
// takes as its own, converted there); the first of each plane must decode without its decoder saying
// its data ran out (a decode is left at that report), or the picture is
// refused. A later block that cannot be read stays black, and a picture no
// block of which reads in every plane is refused. Buffers are taken from
// fresh zeroed pages, so what a codec leaves unwritten reads as zeros, as
// in libtiff's reader.
#include "io/cCodecTiffRead.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "io/cCodecTiff.h"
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
// A strip converted from its end keeps at most this much of its first rows aside.
const uint64_t kKeptAsideBytes = 16ull << 20;
// A buffer a plane's codec may leave no more of unwritten is zeroed there
// for the next plane; past it the next plane takes fresh pages.
const uint64_t kFreshTailBytes = 64 << 10;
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

// Whether a block's samples, all of a pixel together, are already the
// pixels the RGBA reader makes of them, narrowed to the image: 8-bit RGB of
// three samples (it packs them as they stand) and 8-bit black-is-zero grey
// of one (its map is the identity). r is the reader once begun: a JPEG file
// it switched to RGB decodes to RGB.
bool IsPlainCopy(TIFF* tif, const TIFFRGBAImage& r)
{
    uint16_t format = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!r.isContig || r.bitspersample != 8 || format != SAMPLEFORMAT_UINT || r.alpha != 0) return false;
    return (r.photometric == PHOTOMETRIC_RGB && r.samplesperpixel == 3) ||
           (r.photometric == PHOTOMETRIC_MINISBLACK && r.samplesperpixel == 1);
}

// How far before the end of what it was asked for a codec's decoder may
// leave bytes of a block unwritten and still say it decoded the block.
// None for those that fail a stream ending early and stop where the block
// is full; deflate: libtiff hands a whole block to libdeflate, which, when
// the stream holds more, stops before the first literal, match or stored
// block (at most 65535 bytes) that does not fit, and libtiff takes that as
// decoded; anywhere for the rest (the CCITT codecs, JPEG, JBIG).
uint64_t MayLeaveUnwritten(uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return 0;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 64 << 10;
    default:
        return UINT64_MAX;
    }
}

// A 16-bit sample in 8 bits, rounded, as the RGBA reader scales RGB ones:
// (v + 128) / 257, worked out in 16-bit steps (exact for every v), so that
// a loop of them runs on 16-bit vector lanes.
unsigned char To8(uint16_t v)
{
    const uint16_t high = (uint16_t)((uint32_t)v * 65281u >> 16);
    return (unsigned char)((uint16_t)(high + 128u) >> 8);
}

// One row of straight samples, all four of a pixel together, into RGBA pixels.
void PutStraightRow(const unsigned char* from, int sampleBytes, uint32_t columns, unsigned char* to)
{
    if (sampleBytes == 1)
    {
        memcpy(to, from, (size_t)columns * 4);
        return;
    }
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(from); // libtiff's buffers are aligned
    for (size_t i = 0; i < (size_t)columns * 4; i++)
        to[i] = To8(wide[i]);
}

// One row of a plane's samples into its channel of the image's pixels of
// bpp bytes, step bytes apart (negative: mirrored). The first plane (channel
// 0), read first, writes each pixel whole, alpha opaque until an alpha plane
// comes; each later one keeps the rest. An alpha plane with fix maps each
// colour already placed through fix[alpha << 8 | colour]. Forward RGBA
// rows without fix run on words rather than on bytes four apart.
template <int sampleBytes, int bpp, int channel>
void PutPlaneRowOf(const unsigned char* from, uint32_t columns, unsigned char* to, int step,
                   const unsigned char* fix)
{
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(from); // libtiff's buffers are aligned
    if (bpp == 4 && step == 4 && !(channel == 3 && fix))
    {
        unsigned char one[4] = {}, opaque[4] = {0, 0, 0, 255};
        one[channel] = 1;
        uint32_t lane = 0, base = 0;
        memcpy(&lane, one, 4); // 1 in the channel's byte, whatever the byte order
        memcpy(&base, opaque, 4);
        const uint32_t keep = ~(lane * 255u);
        for (uint32_t c = 0; c < columns; c++)
        {
            uint32_t pixel = base;
            if (channel != 0) memcpy(&pixel, to + (size_t)c * 4, 4);
            const uint32_t v = sampleBytes == 1 ? from[c] : To8(wide[c]);
            pixel = (pixel & keep) | v * lane;
            memcpy(to + (size_t)c * 4, &pixel, 4);
        }
        return;
    }
    for (uint32_t c = 0; c < columns; c++, to += step)
    {
        const unsigned char v = sampleBytes == 1 ? from[c] : To8(wide[c]);
        if (channel == 0)
        {
            to[0] = v;
            to[1] = to[2] = 0;
            if (bpp == 4) to[3] = 255;
        }
        else if (channel == 3 && fix)
        {
            const unsigned char* m = fix + ((size_t)v << 8);
            to[0] = m[to[0]];
            to[1] = m[to[1]];
            to[2] = m[to[2]];
            to[3] = v;
        }
        else
            to[channel] = v;
    }
}

void PutPlaneRow(const unsigned char* from, int sampleBytes, int bpp, uint32_t columns, int channel,
                 unsigned char* to, int step, const unsigned char* fix)
{
    // No alpha plane into RGB: the reader takes an alpha sample only as a fourth.
    using Put = void (*)(const unsigned char*, uint32_t, unsigned char*, int, const unsigned char*);
    static const Put puts[2][2][4] = {
        {{PutPlaneRowOf<1, 3, 0>, PutPlaneRowOf<1, 3, 1>, PutPlaneRowOf<1, 3, 2>, nullptr},
         {PutPlaneRowOf<1, 4, 0>, PutPlaneRowOf<1, 4, 1>, PutPlaneRowOf<1, 4, 2>, PutPlaneRowOf<1, 4, 3>}},
        {{PutPlaneRowOf<2, 3, 0>, PutPlaneRowOf<2, 3, 1>, PutPlaneRowOf<2, 3, 2>, nullptr},
         {PutPlaneRowOf<2, 4, 0>, PutPlaneRowOf<2, 4, 1>, PutPlaneRowOf<2, 4, 2>, PutPlaneRowOf<2, 4, 3>}}};
    puts[sampleBytes == 1 ? 0 : 1][bpp == 4 ? 1 : 0][channel](from, columns, to, step, fix);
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

// What the reader's conversion makes of each colour v under straight alpha
// a, at a << 8 | v: premultiplied by its own table (ua, where it built one)
// and undone as above. Alpha read in a plane of its own applies it to the
// colours already placed.
std::vector<unsigned char> PremultipliedUndone(const uint8_t* ua)
{
    std::vector<unsigned char> fix((size_t)1 << 16);
    for (unsigned i = 0; i < fix.size(); i++)
    {
        const unsigned a = i >> 8, v = i & 255;
        unsigned char pixel[4] = {ua ? ua[i] : (unsigned char)((v * a + 127) / 255), 0, 0, (unsigned char)a};
        UndoPremultiply(pixel, 1);
        fix[i] = pixel[0];
    }
    return fix;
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

// The most that n bytes of a codec's stream can decode to, in a block of
// rows of rowBytes, where the codec bounds it: PackBits 128 bytes a 2-byte
// run, deflate 258 bytes a match of 2 bits, LZW a string of at most 5119
// bytes (libtiff's table) a code of 9 bits or more, the CCITT codecs a row
// a bit (every row holds at least one code), NeXT a row a byte (its code).
// UINT64_MAX for codecs that bound nothing here.
uint64_t MostDecodedBytes(uint16_t compression, uint64_t n, uint64_t rowBytes)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return n;
    case COMPRESSION_PACKBITS:
        return n * 64 + 128;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return n * 1032 + 1032;
    case COMPRESSION_LZW:
        return n * 4551 + 5119;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return cCodecTiff_SaturatedProduct(n * 8, rowBytes);
    case COMPRESSION_NEXT:
        return cCodecTiff_SaturatedProduct(n, rowBytes);
    default:
        return UINT64_MAX;
    }
}

uint32_t BigEndian16(const unsigned char* p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

// The frame marker of a JPEG stream (SOF0 to SOF15) and where its segment
// starts; 0 where no frame comes before the first scan.
unsigned JpegFrame(const unsigned char* s, uint64_t n, uint64_t* frameAt)
{
    if (n < 4 || s[0] != 0xFF || s[1] != 0xD8) return 0;
    uint64_t at = 2;
    while (at + 4 <= n)
    {
        if (s[at] != 0xFF) return 0;
        const unsigned marker = s[at + 1];
        if (marker == 0xFF)
        {
            at++; // a fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
        {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 0;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            *frameAt = at;
            return marker;
        }
        at += 2 + BigEndian16(s + at + 2);
    }
    return 0;
}

// Whether a JPEG frame is Huffman-coded: baseline, extended or progressive.
bool IsHuffmanFrame(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xC2;
}

// A JPEG frame: its marker, its size and each component's sampling
// (horizontal << 4 | vertical).
struct JpegFrameHeader
{
    unsigned marker = 0;
    uint32_t width = 0, height = 0;
    std::vector<unsigned char> sampling;
};

// The frame of a JPEG stream; false where none comes whole before the
// first scan.
bool ReadJpegFrame(const unsigned char* s, uint64_t n, JpegFrameHeader* f)
{
    uint64_t at = 0;
    const unsigned marker = JpegFrame(s, n, &at);
    const unsigned components = marker && at + 10 <= n ? s[at + 9] : 0;
    if (components == 0 || BigEndian16(s + at + 2) < 8 + 3 * components || at + 10 + 3 * components > n)
        return false;
    f->marker = marker;
    f->height = BigEndian16(s + at + 5);
    f->width = BigEndian16(s + at + 7);
    f->sampling.clear();
    for (unsigned i = 0; i < components; i++)
        f->sampling.push_back(s[at + 11 + 3 * i]);
    return true;
}

// The 8 x 8 blocks a Huffman-coded frame must code for the first columns x
// rows pixels, every component's own at its sampling, at least a bit each
// (a code for the DC of each block, in the first scan of progressive too).
uint64_t JpegLeastBits(const JpegFrameHeader& f, uint32_t columns, uint32_t rows)
{
    unsigned hMax = 0, vMax = 0;
    for (unsigned char c : f.sampling)
    {
        hMax = c >> 4 > hMax ? c >> 4 : hMax;
        vMax = (c & 15u) > vMax ? c & 15u : vMax;
    }
    if (hMax == 0 || vMax == 0) return 0;
    // The decoder writes no more of the block than the frame holds.
    const uint64_t w = Min(f.width, columns), h = Min(f.height, rows);
    uint64_t blocks = 0;
    for (unsigned char c : f.sampling)
        blocks += (w * (c >> 4) + hMax * 8 - 1) / (hMax * 8) * ((h * (c & 15u) + vMax * 8 - 1) / (vMax * 8));
    return blocks;
}

// How each block's samples become RGBA pixels.
enum class Convert
{
    Straight, // straight-alpha RGB samples together as they stand, straight into the image
    Planes,   // RGB in planes, a plane at a time, each into its channel of the image
    Copy,     // 8-bit RGB or grey, samples together: the image's own bytes
    Grey,     // grey in planes, as the same samples together read
    Contig,   // the reader's conversion, samples together
    Separate, // the reader's conversion, samples in planes
};
} // namespace

uint64_t cCodecTiff_SaturatedProduct(uint64_t a, uint64_t b)
{
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

uint64_t cCodecTiff_HandedBytes(uint64_t bytes, uint64_t blockBytes)
{
    if (bytes > 1024 * 1024 && blockBytes != 0 && (bytes - 4096) / 10 > blockBytes)
        return blockBytes * 10 + 4096;
    return bytes;
}

// One picture's blocks and how they are converted.
struct cCodecTiffReader::Picture
{
    TIFF* tif = nullptr;
    TIFFRGBAImage reader;
    bool begun = false;
    Convert convert = Convert::Contig;
    uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;
    uint32_t width = 0, height = 0;
    uint32_t blockWidth = 0, blockLength = 0; // strips span the picture
    int planes = 1;                           // the first planes, each read into a buffer of its own
    int held = 1;                             // planes read together for one block
    int sampleBytes = 1;                      // straight and grey
    int pixelBits = 0;                        // of one plane's row
    uint16_t across = 1, down = 1;            // YCbCr chroma blocks
    bool ycbcrBlocks = false;                 // rows of chroma blocks, samples together
    bool whiteIsZero = false;                 // grey
    bool undoPremultiply = false;
    std::vector<unsigned char> fix; // planes of straight alpha the reader converts
    // Grey of 1, 2 or 4 bits into R8, not mirrored: each byte's pixels as
    // the reader's map gives them, a byte of samples at a time.
    std::vector<uint64_t> greyBits;
    bool vertical = false, horizontal = false;
    tmsize_t planeBytes = 0;
    size_t rowBytes = 0; // of one plane's block
    // One buffer a plane read, used for every block of its plane. What its
    // codec may leave unwritten of a block it says it decoded is zeroed when
    // the buffer is taken, as libtiff's reader zeroes its own once, so those
    // bytes read as libtiff's reader reads them, whatever the heap held.
    // Planes read one after the other share the first buffer.
    uint64_t mayLeave = 0; // bytes before the end of a block
    unsigned char* buffers[4] = {};
    bool kept = false; // the first buffer holds plane 0's first block, decoded by Begin
    // A picture of one block, samples together, is decoded into a block
    // of the image's own format and size (or the block's, when larger),
    // which the image then takes: converted there, it never holds a
    // second raster beside the image.
    cFormat::Enum format = cFormat::Rgba8;
    uint64_t imageBytes = 0;
    bool own = false;
    unsigned char* ownBlock = nullptr; // the first buffer, until the image takes it
    // Where in it the block is decoded: at its end, for a strip of fewer
    // bytes than the image converted from its last row up straight into
    // the flipped rows, else at its start.
    size_t ownAt = 0;
    bool handed = false;

    ~Picture()
    {
        for (unsigned char* b : buffers)
            if (b != ownBlock) free(b);
        if (!handed) cImage::FreeBlock(ownBlock);
        if (begun) TIFFRGBAImageEnd(&reader);
    }
};

namespace
{
using Picture = cCodecTiffReader::Picture;
} // namespace

cCodecTiffReader::cCodecTiffReader(TIFF* tif) : Pic(new Picture)
{
    Pic->tif = tif;
}

cCodecTiffReader::~cCodecTiffReader() = default;

namespace
{
// What the picture's layout asks of the block loop, once the reader has
// begun (it may switch a JPEG file to RGB, which changes the block sizes).
void Describe(TIFF* tif, Picture* p)
{
    const TIFFRGBAImage& r = p->reader;
    p->tiled = TIFFIsTiled(tif) != 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p->compression);
    if (p->tiled)
    {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p->blockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p->blockLength);
    }
    else
    {
        p->blockWidth = p->width;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p->blockLength);
        if (p->blockLength < 1 || p->blockLength > p->height) p->blockLength = p->height;
    }
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool grey = r.photometric == PHOTOMETRIC_MINISBLACK || r.photometric == PHOTOMETRIC_MINISWHITE;
    p->sampleBytes = r.bitspersample == 16 ? 2 : 1;
    const bool rgbPlanes =
        !r.isContig && r.photometric == PHOTOMETRIC_RGB && (r.bitspersample == 8 || r.bitspersample == 16);
    if (IsStraightRgba(tif, p->width))
    {
        p->convert = r.isContig ? Convert::Straight : Convert::Planes;
        p->planes = r.isContig ? 1 : 4;
    }
    else if (rgbPlanes)
    {
        // Colour planes, then alpha, each as the reader scales it; straight
        // alpha as it premultiplies it, undone.
        p->convert = Convert::Planes;
        p->planes = r.alpha ? 4 : 3;
        if (r.alpha == EXTRASAMPLE_UNASSALPHA) p->fix = PremultipliedUndone(r.UaToAa);
    }
    else if (IsPlainCopy(tif, r))
        p->convert = Convert::Copy;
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
        p->planes = p->held = colours + (r.alpha ? 1 : 0);
    }
    p->pixelBits = r.bitspersample * (r.isContig ? r.samplesperpixel : 1);
    p->mayLeave = MayLeaveUnwritten(p->compression);
    if (r.photometric == PHOTOMETRIC_YCBCR && r.isContig)
    {
        p->ycbcrBlocks = true;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &p->across, &p->down);
        if (p->across < 1) p->across = 1;
        if (p->down < 1) p->down = 1;
    }
    p->undoPremultiply = p->convert != Convert::Straight && p->convert != Convert::Planes &&
                         photometric == PHOTOMETRIC_RGB && HasUnassociatedAlpha(tif);
    Flips(r.orientation, &p->vertical, &p->horizontal);
}

// The index of the block at picture pixel (x, y) in a plane.
uint32_t BlockIndex(TIFF* tif, const Picture& p, uint32_t x, uint32_t y, int plane)
{
    return p.tiled ? TIFFComputeTile(tif, x, y, 0, (uint16_t)plane)
                   : TIFFComputeStrip(tif, y, (uint16_t)plane);
}

// The bytes of the block at (x, y) of the first rows rows: tiles are whole;
// libtiff cuts the last strip at the picture's last row.
tmsize_t BlockBytes(TIFF* tif, const Picture& p, uint32_t rows)
{
    return p.tiled ? p.planeBytes : TIFFVStripSize(tif, rows);
}

// The block a picture of one block is decoded into: the image's size in
// its format, or the block's, when larger.
uint64_t OwnBlockBytes(const Picture& p)
{
    return p.imageBytes > (uint64_t)p.planeBytes ? p.imageBytes : (uint64_t)p.planeBytes;
}

// Whether the first block of every plane read lies in the file as the
// library will read it: its byte count after the library's repairs and
// cuts, the strip as the directory names it (libtiff reads one large
// uncompressed strip as many of a few rows), and, uncompressed, every
// byte it decodes to. Old-style JPEG finds its data itself.
bool FirstBlocksAreThere(TIFF* tif, const Picture& p, uint32_t directoryRows)
{
    if (p.compression == COMPRESSION_OJPEG) return true;
    const char* kind = p.tiled ? "tile" : "strip";
    const uint64_t fileSize = (uint64_t)TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    const uint32_t rows = directoryRows < 1 || directoryRows > p.height ? p.height : directoryRows;
    const uint32_t strips = p.tiled ? 1 : (rows - 1) / p.blockLength + 1;
    for (int plane = 0; plane < p.planes; plane++)
    {
        const uint32_t first = BlockIndex(tif, p, 0, 0, plane);
        const uint64_t offset = TIFFGetStrileOffset(tif, first);
        uint64_t bytes = 0;
        for (uint32_t s = 0; s < strips; s++)
            bytes += cCodecTiff_HandedBytes(TIFFGetStrileByteCount(tif, first + s), (uint64_t)p.planeBytes);
        if (bytes == 0 || offset > fileSize || bytes > fileSize - offset)
        {
            TIFFError("cCodecTiff", "%s %u lies past the end of the file: refused", kind, first);
            return false;
        }
        if (p.compression != COMPRESSION_NONE) continue;
        const uint64_t needed = p.tiled ? (uint64_t)p.planeBytes : (uint64_t)TIFFVStripSize64(tif, rows);
        if (bytes >= needed) continue;
        TIFFError("cCodecTiff", "%s %u holds %llu of its %llu bytes: refused", kind, first,
                  (unsigned long long)bytes, (unsigned long long)needed);
        return false;
    }
    return true;
}

// The bytes of the block at (0, 0) of a plane as the read takes them, and
// the rows they hold.
tmsize_t FirstBlockBytes(TIFF* tif, const Picture& p, uint32_t* rows)
{
    *rows = p.tiled ? p.blockLength : Min(p.blockLength, p.height);
    return BlockBytes(tif, p, *rows);
}

// The n bytes of the file at offset where they lie in it, which is mapped
// (it is read in memory: the map is its own data and unmapping does
// nothing); null where they do not.
const unsigned char* FileBytes(TIFF* tif, uint64_t offset, uint64_t n)
{
    void* base = nullptr;
    toff_t size = 0;
    if (!TIFFGetMapFileProc(tif)(TIFFClientdata(tif), &base, &size)) return nullptr;
    TIFFGetUnmapFileProc(tif)(TIFFClientdata(tif), base, size);
    if (offset > size || n > size - offset) return nullptr;
    return static_cast<const unsigned char*>(base) + offset;
}

// The handed bytes of block index where they lie in the file.
const unsigned char* HandedStream(TIFF* tif, uint32_t index, uint64_t handed)
{
    return FileBytes(tif, TIFFGetStrileOffset(tif, index), handed);
}

// Whether block index is a Huffman-coded JPEG stream, whose length its bound
// has settled.
bool IsHuffmanStream(TIFF* tif, const Picture& p, uint32_t index)
{
    const uint64_t handed =
        cCodecTiff_HandedBytes(TIFFGetStrileByteCount(tif, index), (uint64_t)p.planeBytes);
    const unsigned char* stream = HandedStream(tif, index, handed);
    JpegFrameHeader f;
    return stream && ReadJpegFrame(stream, handed, &f) && IsHuffmanFrame(f.marker);
}

// The bytes of strip s of an old-style JPEG picture that libtiff reads:
// its byte count cut at the end of the file, the rest of the file where
// the count is 0; none where the strip has no offset or starts past the end.
uint64_t OldJpegStripBytes(TIFF* tif, uint32_t s, uint64_t fileSize)
{
    const uint64_t at = TIFFGetStrileOffset(tif, s), count = TIFFGetStrileByteCount(tif, s);
    if (at == 0 || at >= fileSize) return 0;
    return count == 0 || count > fileSize - at ? fileSize - at : count;
}

// The stream an old-style JPEG picture's JPEGInterchangeFormat tag names:
// its offset and its length cut at the end of the file (the rest of it
// where the length is 0); false where the tag names none in the file.
bool OldJpegInterchange(TIFF* tif, uint64_t fileSize, uint64_t* offset, uint64_t* bytes)
{
    uint64_t length = 0;
    *offset = 0;
    if (!TIFFGetField(tif, TIFFTAG_JPEGIFOFFSET, offset) || *offset == 0 || *offset >= fileSize) return false;
    TIFFGetField(tif, TIFFTAG_JPEGIFBYTECOUNT, &length);
    *bytes = length == 0 || length > fileSize - *offset ? fileSize - *offset : length;
    return true;
}

// The frame an old-style JPEG picture is decoded by: that of the stream
// libtiff takes its header from (the interchange stream, else strip 0's
// data), else one it makes from the tags (the picture, luma at the YCbCr
// subsampling).
void OldJpegFrame(TIFF* tif, const Picture& p, uint64_t fileSize, JpegFrameHeader* f)
{
    uint64_t at = 0, bytes = 0;
    if (!OldJpegInterchange(tif, fileSize, &at, &bytes))
    {
        at = TIFFGetStrileOffset(tif, 0);
        bytes = OldJpegStripBytes(tif, 0, fileSize);
    }
    const unsigned char* stream = bytes ? FileBytes(tif, at, bytes) : nullptr;
    if (stream && ReadJpegFrame(stream, bytes, f)) return;
    uint16_t samples = 1, photometric = 0, across = 1, down = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    f->marker = 0xC0;
    f->width = p.width;
    f->height = p.height;
    f->sampling.assign(samples, 0x11);
    if (samples > 0) f->sampling[0] = (unsigned char)((across & 15) << 4 | (down & 15));
}

// The most stream libjpeg can be handed for an old-style JPEG picture's
// first strip, counted until need: the interchange stream's and the
// strips' bytes (libtiff reads on into the next strip where one runs out).
uint64_t OldJpegBytes(TIFF* tif, uint64_t fileSize, uint64_t need)
{
    uint64_t at = 0, bytes = 0;
    if (!OldJpegInterchange(tif, fileSize, &at, &bytes)) bytes = 0;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips && bytes < need; s++)
        bytes += OldJpegStripBytes(tif, s, fileSize);
    return bytes;
}

// Whether the JPEG stream of a plane's first block (old-style: the
// picture's) can fill the part of the picture the block covers (its rows
// and columns inside the picture): a smaller frame cannot, whatever its
// coding; a Huffman-coded one must hold a bit for each of its 8 x 8 blocks.
bool JpegCanFill(TIFF* tif, const Picture& p, uint32_t index, uint64_t handed, uint32_t rows)
{
    const char* kind = p.tiled ? "tile" : "strip";
    const uint64_t fileSize = (uint64_t)TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    const bool old = p.compression == COMPRESSION_OJPEG;
    JpegFrameHeader f;
    if (old)
    {
        // libtiff decodes one frame over all strips of the picture.
        if (p.tiled || p.planes > 1) return true;
        OldJpegFrame(tif, p, fileSize, &f);
    }
    else
    {
        const unsigned char* stream = HandedStream(tif, index, handed);
        if (!stream || !ReadJpegFrame(stream, handed, &f)) return true;
    }
    // Only the picture's part of the block is read: an edge tile's frame
    // may stop at the picture's edge.
    const uint32_t columns = Min(p.blockWidth, p.width), covered = Min(rows, p.height);
    if (f.width < columns || f.height < covered)
    {
        TIFFError("cCodecTiff",
                  "%s %u does not decode: its JPEG frame of %u x %u cannot fill its %u x %u: refused", kind,
                  index, f.width, f.height, columns, covered);
        return false;
    }
    if (!IsHuffmanFrame(f.marker)) return true;
    const uint64_t blocks = JpegLeastBits(f, columns, covered);
    const uint64_t bytes = old ? OldJpegBytes(tif, fileSize, (blocks + 7) / 8) : handed;
    if (bytes * 8 >= blocks) return true;
    TIFFError("cCodecTiff", "%s %u does not decode: its %llu bytes cannot code its %llu blocks: refused",
              kind, index, (unsigned long long)bytes, (unsigned long long)blocks);
    return false;
}

// libjpeg's side of a block's headers read as libtiff hands them: an
// error, or asking for bytes past the stream, ends the reading.
struct JpegHeaderReading
{
    jpeg_error_mgr errors;
    jmp_buf leave;
};

void JpegHeaderLeave(j_common_ptr c)
{
    longjmp(reinterpret_cast<JpegHeaderReading*>(c->err)->leave, 1);
}

void JpegHeaderQuiet(j_common_ptr, int) {}

boolean JpegHeaderRanOut(j_decompress_ptr c)
{
    longjmp(reinterpret_cast<JpegHeaderReading*>(c->err)->leave, 1);
    return FALSE;
}

// The bytes libjpeg keeps for the coefficients of a JPEG stream of several
// scans until its last (every component's blocks rounded up to its
// sampling, 64 coefficients of 2 bytes a block), as libjpeg reads its
// headers after the directory's tables; 0 for one scan, read a row of
// blocks at a time, or headers libjpeg refuses.
uint64_t JpegCoefficientBytes(TIFF* tif, const unsigned char* stream, uint64_t n)
{
    uint32_t tablesBytes = 0;
    void* tables = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesBytes, &tables)) tablesBytes = 0;
    jpeg_decompress_struct c;
    JpegHeaderReading reading;
    c.err = jpeg_std_error(&reading.errors);
    reading.errors.error_exit = JpegHeaderLeave;
    reading.errors.emit_message = JpegHeaderQuiet;
    jpeg_create_decompress(&c);
    volatile uint64_t bytes = 0;
    if (setjmp(reading.leave) == 0 && n <= UINT32_MAX)
    {
        if (tablesBytes > 2)
        {
            jpeg_mem_src(&c, static_cast<const unsigned char*>(tables), tablesBytes);
            c.src->fill_input_buffer = JpegHeaderRanOut;
            jpeg_read_header(&c, FALSE);
        }
        jpeg_mem_src(&c, stream, (unsigned long)n);
        c.src->fill_input_buffer = JpegHeaderRanOut;
        if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK && jpeg_has_multiple_scans(&c))
            for (int i = 0; i < c.num_components; i++)
            {
                const jpeg_component_info& k = c.comp_info[i];
                const uint64_t h = (uint64_t)k.h_samp_factor, v = (uint64_t)k.v_samp_factor;
                bytes += (k.width_in_blocks + h - 1) / h * h * ((k.height_in_blocks + v - 1) / v * v) *
                         sizeof(JBLOCK);
            }
    }
    jpeg_destroy_decompress(&c);
    return bytes;
}

// Whether libjpeg's coefficients of block index's JPEG stream, held with
// the image while the block decodes, fit with it within the block cap.
bool CoefficientsFit(TIFF* tif, const Picture& p, uint32_t index)
{
    if (p.compression != COMPRESSION_JPEG) return true;
    const uint64_t handed =
        cCodecTiff_HandedBytes(TIFFGetStrileByteCount(tif, index), (uint64_t)p.planeBytes);
    const unsigned char* stream = HandedStream(tif, index, handed);
    if (!stream) return true;
    const uint64_t coefficients = JpegCoefficientBytes(tif, stream, handed),
                   answer = p.own ? OwnBlockBytes(p) : p.imageBytes;
    if (answer + coefficients <= (uint64_t)cImage::MaxBlockBytes) return true;
    TIFFError("cCodecTiff",
              "%s %u does not decode: its %llu bytes of JPEG coefficients and the picture's %llu pass the "
              "block cap: refused",
              p.tiled ? "tile" : "strip", index, (unsigned long long)coefficients,
              (unsigned long long)answer);
    return false;
}

// Whether the stream of each plane's first block is long enough to decode
// to it, where its codec bounds what a stream can hold; checked for every
// plane before any is taken, so a few bytes announcing a huge block cost
// nothing.
bool FirstStreamsCanFill(TIFF* tif, const Picture& p)
{
    const char* kind = p.tiled ? "tile" : "strip";
    uint32_t rows = 0;
    const tmsize_t want = FirstBlockBytes(tif, p, &rows);
    const uint64_t rowBytes = p.tiled ? (uint64_t)TIFFTileRowSize64(tif) : (uint64_t)TIFFScanlineSize64(tif);
    const bool jpeg = p.compression == COMPRESSION_JPEG || p.compression == COMPRESSION_OJPEG;
    for (int plane = 0; plane < p.planes; plane++)
    {
        const uint32_t index = BlockIndex(tif, p, 0, 0, plane);
        const uint64_t handed =
            cCodecTiff_HandedBytes(TIFFGetStrileByteCount(tif, index), (uint64_t)p.planeBytes);
        if (MostDecodedBytes(p.compression, handed, rowBytes) < (uint64_t)want)
        {
            TIFFError("cCodecTiff", "%s %u does not decode: its %llu bytes cannot hold its %llu: refused",
                      kind, index, (unsigned long long)handed, (unsigned long long)want);
            return false;
        }
        if (jpeg && (!JpegCanFill(tif, p, index, handed, rows) || !CoefficientsFit(tif, p, index)))
            return false;
    }
    return true;
}

// Set while a first block decodes when its decoder reports that its data
// ran out before a row was whole: the CCITT decoders say so, fill the row
// and the rest of the block, and still say "decoded" in tiles (in strips
// libtiff fails the strip). libjpeg says "premature end of data segment"
// where a Huffman-coded scan ends at a marker before its blocks do (old-style
// JPEG streams end at the EOI libtiff puts after the data) and fills the
// rest with zeros. It says "Premature end of JPEG file" (and nothing more of
// that stream) of one that ends at its byte count, and as much of whole
// data whose EOI lies past it: that counts only for a stream that no bound
// settles (arithmetic-coded), whose decode is the only check of its length.
// Such a block is refused, so its decode is left at the report: the rest
// of it would cost a whole block's work for nothing (a few hundred bytes of
// arithmetic-coded data may announce a whole picture). The jump crosses
// only the library's C frames; the handle is closed right after.
bool g_RanOut = false;
bool g_JpegEndCounts = false;
jmp_buf* g_LeaveDecode = nullptr;

__attribute__((format(printf, 2, 0))) void FirstBlockHandler(const char* module, const char* format,
                                                             va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    char line[512];
    vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (strstr(line, "Premature EOF") || strstr(line, "Premature EOL") ||
        strstr(line, "premature end of data segment") ||
        (g_JpegEndCounts && strstr(line, "Premature end of JPEG file")))
        g_RanOut = true;
    cCodecTiff_WarningHandler(module, format, arguments);
    if (g_RanOut && g_LeaveDecode) longjmp(*g_LeaveDecode, 1);
}

// Zeroes what the codec may leave unwritten of a block read into b, for a
// plane read next into the buffer of the one before: its tail, as a block
// decoded whole writes all the rest.
void ZeroWhatMayBeLeft(const Picture& p, unsigned char* b)
{
    const uint64_t n = p.mayLeave < (uint64_t)p.planeBytes ? p.mayLeave : (uint64_t)p.planeBytes;
    memset(b + p.planeBytes - n, 0, (size_t)n);
}

// The buffer a plane is read into (planes read alone share the first one),
// taken zeroed from fresh pages, so what a codec leaves unwritten reads as
// zeros and costs nothing; null when it cannot be taken.
unsigned char* PlaneBuffer(Picture* p, int plane)
{
    unsigned char*& b = p->buffers[p->held == 1 ? 0 : plane];
    if (b) return b;
    if (p->own) return b = p->ownBlock = cImage::AllocBlock((int64_t)OwnBlockBytes(*p));
    return b = (unsigned char*)calloc(1, (size_t)p->planeBytes);
}

// The buffer of the planes read alone, as a fresh one for the plane read
// next: its tail zeroed where the codec may leave no more, else new pages.
unsigned char* FreshStraightBuffer(Picture* p)
{
    unsigned char*& b = p->buffers[0];
    if (b && p->mayLeave > (uint64_t)kFreshTailBytes)
    {
        free(b);
        b = nullptr;
    }
    else if (b)
        ZeroWhatMayBeLeft(*p, b);
    return PlaneBuffer(p, 0);
}

// Runs a decode of block index with the decoder's reports heard; true when
// it succeeded without saying its data ran out.
template <typename Decode> bool Heard(TIFF* tif, const Picture& p, uint32_t index, Decode decode)
{
    g_RanOut = false;
    g_JpegEndCounts = p.compression == COMPRESSION_JPEG && !IsHuffmanStream(tif, p, index);
    TIFFErrorHandler warnings = TIFFSetWarningHandler(FirstBlockHandler);
    TIFFErrorHandler errors = TIFFSetErrorHandler(FirstBlockHandler);
    jmp_buf leave;
    volatile bool ok = false;
    g_LeaveDecode = &leave;
    if (setjmp(leave) == 0) ok = decode();
    g_LeaveDecode = nullptr;
    TIFFSetWarningHandler(warnings);
    TIFFSetErrorHandler(errors);
    return ok && !g_RanOut;
}

// Decodes the first size bytes of a plane's first block (index) into to,
// heard; false, with a message, where it does not decode.
bool DecodeFirstHeard(TIFF* tif, const Picture& p, uint32_t index, unsigned char* to, tmsize_t size)
{
    if (to && Heard(tif, p, index,
                    [&]
                    {
                        return (p.tiled ? TIFFReadEncodedTile(tif, index, to, size)
                                        : TIFFReadEncodedStrip(tif, index, to, size)) == size;
                    }))
        return true;
    TIFFError("cCodecTiff", "%s %u does not decode: refused", p.tiled ? "tile" : "strip", index);
    return false;
}

// Decodes the first strip or tile of each plane read with the first into
// their buffers (a picture of one block into the image's own), once: the
// read places these decodes. A later plane read alone has its first block
// decoded, heard alike, when the read comes to it.
bool DecodeFirstBlocks(TIFF* tif, Picture* p)
{
    uint32_t rows = 0;
    const tmsize_t want = FirstBlockBytes(tif, *p, &rows);
    if (want <= 0 || want > p->planeBytes || !FirstStreamsCanFill(tif, *p)) return false;
    for (int plane = 0; plane < p->held; plane++)
    {
        unsigned char* to = PlaneBuffer(p, plane);
        if (!DecodeFirstHeard(tif, *p, BlockIndex(tif, *p, 0, 0, plane), to ? to + p->ownAt : nullptr, want))
            return false;
    }
    p->kept = true;
    return true;
}

// Whether the picture is one block, samples together, that can become the
// image's block: converted in place through a band of whole rows of chroma
// blocks of at most 64 MiB.
bool OwnsPicture(const Picture& p)
{
    const bool one = p.blockLength >= p.height && (!p.tiled || p.blockWidth >= p.width);
    if (!one || p.planes != 1 || p.held != 1) return false;
    return OwnBlockBytes(p) <= (uint64_t)cImage::MaxBlockBytes &&
           (uint64_t)p.blockWidth * p.down * 4 <= kMaxTileRasterFloor;
}
} // namespace

// The R8 pixels of each byte of grey samples of fewer than 8 bits, as the
// reader's map gives them (its red), for a picture read into R8 unmirrored;
// none for others.
std::vector<uint64_t> GreyBitsOf(const Picture& p)
{
    const TIFFRGBAImage& r = p.reader;
    const bool grey = r.photometric == PHOTOMETRIC_MINISBLACK || r.photometric == PHOTOMETRIC_MINISWHITE;
    std::vector<uint64_t> table;
    if (!grey || !r.isContig || r.samplesperpixel != 1 || p.format != cFormat::R8 || p.horizontal ||
        !r.BWmap || p.undoPremultiply ||
        (r.bitspersample != 1 && r.bitspersample != 2 && r.bitspersample != 4))
        return table;
    const int per = 8 / r.bitspersample;
    table.resize(256);
    for (int b = 0; b < 256; b++)
    {
        unsigned char pixels[8] = {};
        for (int i = 0; i < per; i++)
            pixels[i] = (unsigned char)(r.BWmap[b][i] & 0xFF);
        memcpy(&table[b], pixels, 8);
    }
    return table;
}

// One row of such samples into R8 pixels, a byte of samples at a time.
template <int per>
void ExpandGreyRowOf(const uint64_t* table, const unsigned char* from, uint32_t columns, unsigned char* to)
{
    const uint32_t whole = columns / per;
    for (uint32_t i = 0; i < whole; i++, to += per)
        memcpy(to, &table[from[i]], per);
    if (columns % per) memcpy(to, &table[from[whole]], columns % per);
}

void ExpandGreyRow(const Picture& p, const unsigned char* from, uint32_t columns, unsigned char* to)
{
    switch (p.reader.bitspersample)
    {
    case 1:
        ExpandGreyRowOf<8>(p.greyBits.data(), from, columns, to);
        break;
    case 2:
        ExpandGreyRowOf<4>(p.greyBits.data(), from, columns, to);
        break;
    default:
        ExpandGreyRowOf<2>(p.greyBits.data(), from, columns, to);
    }
}

// The first rows of a strip converted from the end that are kept aside:
// so many that the place of any later row lies at or below the sources
// of the rows still to come (rows of in bytes, image rows of out).
uint64_t RowsKeptAside(uint64_t height, uint64_t in, uint64_t out)
{
    const uint64_t rows = (height * in + in + out - 1) / (in + out);
    return rows < height ? rows : height;
}

// Whether a picture of one strip, its rows converted by the reader's
// conversion and placed bottom first, takes fewer bytes a row than the
// image's: decoded at the end of the image's block, it is converted from
// its last row up straight into the rows it ends in, which then lie below
// every row still to come but the first few, kept aside (at most 16 MiB);
// no second pass flips it.
bool ConvertsFromTheEnd(const Picture& p)
{
    if (p.tiled || p.down != 1 || !p.vertical ||
        (p.convert != Convert::Contig && p.convert != Convert::Grey) ||
        (uint64_t)p.planeBytes >= p.imageBytes)
        return false;
    const uint64_t out = p.imageBytes / p.height;
    return RowsKeptAside(p.height, p.rowBytes, out) * p.rowBytes <= kKeptAsideBytes;
}

bool cCodecTiffReader::Begin(uint32_t width, uint32_t height, uint32_t directoryRows, cFormat::Enum format)
{
    Picture* p = Pic.get();
    TIFF* tif = p->tif;
    char message[1024] = "";
    if (!TIFFRGBAImageBegin(&p->reader, tif, 0, message))
    {
        TIFFError(TIFFFileName(tif), "%s", message);
        return false;
    }
    p->begun = true;
    p->width = width;
    p->height = height;
    Describe(tif, p);
    p->planeBytes = p->tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    p->rowBytes = (size_t)(p->tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif));
    if (p->blockWidth < 1 || p->blockLength < 1 || p->planeBytes <= 0 || p->rowBytes == 0) return false;
    p->format = format;
    p->imageBytes = (uint64_t)width * height * cFormat::BytesPerPixel(format);
    // Samples copied as they stand only into an image of as many channels.
    if (p->convert == Convert::Copy && cFormat::BytesPerPixel(format) != p->reader.samplesperpixel)
        p->convert = Convert::Contig;
    p->greyBits = GreyBitsOf(*p);
    p->own = OwnsPicture(*p);
    if (p->own && ConvertsFromTheEnd(*p)) p->ownAt = (size_t)(OwnBlockBytes(*p) - (uint64_t)p->planeBytes);
    return FirstBlocksAreThere(tif, *p, directoryRows) && DecodeFirstBlocks(tif, p);
}

unsigned char* cCodecTiffReader::TakeImageBlock()
{
    Picture* p = Pic.get();
    if (!p->own || !p->kept || p->handed) return nullptr;
    p->handed = true;
    return p->ownBlock;
}

namespace
{
// Reads the held planes from plane group on of one block into their
// buffers (the first block of the first planes as Begin decoded it); false,
// with the index of the first block that failed, when any cannot be read
// whole. A later plane's first block is heard as Begin hears the first
// plane's: its failure (first) refuses the picture.
bool ReadBlock(TIFF* tif, Picture* p, uint32_t x, uint32_t y, uint32_t rows, int group, uint32_t* failed,
               bool* first)
{
    *first = x == 0 && y == 0;
    if (group == 0 && *first && p->kept)
    {
        p->kept = false;
        return true;
    }
    const tmsize_t want = BlockBytes(tif, *p, rows);
    for (int i = 0; i < p->held; i++)
    {
        const int plane = group + i;
        const uint32_t index = BlockIndex(tif, *p, x, y, plane);
        *failed = index;
        unsigned char* to = PlaneBuffer(p, plane);
        if (!to || want <= 0 || want > p->planeBytes || !CoefficientsFit(tif, *p, index)) return false;
        if (*first)
        {
            if (!DecodeFirstHeard(tif, *p, index, to, want)) return false;
            continue;
        }
        const tmsize_t got =
            p->tiled ? TIFFReadEncodedTile(tif, index, to, want) : TIFFReadEncodedStrip(tif, index, to, want);
        if (got != want) return false;
    }
    return true;
}

// The bytes of a plane's row before column c (a multiple of 8 chroma
// blocks, or 0), so the conversion can start there.
size_t ColumnBytes(const Picture& p, uint32_t c)
{
    if (p.ycbcrBlocks)
        return (size_t)(c / p.across) * ((size_t)p.across * p.down + 2) * p.reader.bitspersample / 8;
    return (size_t)c * p.pixelBits / 8;
}

// Converts rows of w pixels of the read planes (from points at the first,
// fromskew more pixels of the block follow each row) into band rows
// bandWidth apart.
void ConvertRows(Picture* p, unsigned char* const* from, uint32_t w, uint32_t rows, uint32_t fromskew,
                 uint32_t* band, uint32_t bandWidth)
{
    TIFFRGBAImage* r = &p->reader;
    const int32_t toskew = (int32_t)(bandWidth - w);
    switch (p->convert)
    {
    case Convert::Contig:
        r->put.contig(r, band, 0, 0, w, rows, (int32_t)fromskew, toskew, from[0]);
        break;
    case Convert::Separate:
        // A single colour plane stands for all three, as the reader has it.
        r->put.separate(r, band, 0, 0, w, rows, (int32_t)fromskew, toskew, from[0],
                        from[p->planes > 2 ? 1 : 0], from[p->planes > 2 ? 2 : 0],
                        r->alpha ? from[p->planes - 1] : nullptr);
        break;
    case Convert::Grey:
        // As the reader's grey maps: 16-bit samples by their high byte.
        for (uint32_t y = 0; y < rows; y++)
        {
            const unsigned char* row = from[0] + (size_t)y * p->blockWidth * p->sampleBytes;
            uint32_t* to = band + (size_t)y * bandWidth;
            for (uint32_t x = 0; x < w; x++)
            {
                uint32_t v = p->sampleBytes == 1 ? row[x] : reinterpret_cast<const uint16_t*>(row)[x] >> 8;
                if (p->whiteIsZero) v = 255 - v;
                to[x] = v | v << 8 | v << 16 | 0xFF000000u;
            }
        }
        break;
    case Convert::Straight:
    case Convert::Planes:
    case Convert::Copy:
        break; // placed straight into the image
    }
    if (p->undoPremultiply)
        for (uint32_t y = 0; y < rows; y++)
            UndoPremultiply(reinterpret_cast<unsigned char*>(band + (size_t)y * bandWidth), w);
}

// Pixels of RGBA bytes narrowed to the first bpp of each, or pixels
// already of bpp bytes (own) as they stand.
void NarrowRow(const unsigned char* from, uint32_t columns, int bpp, bool own, unsigned char* to)
{
    if (own || bpp == 4)
    {
        memcpy(to, from, (size_t)columns * bpp);
        return;
    }
    if (bpp == 3)
    {
        // Four bytes at a time, each pixel's fourth overwritten by the next.
        for (uint32_t c = 0; c + 1 < columns; c++)
            memcpy(to + (size_t)c * 3, from + (size_t)c * 4, 4);
        if (columns > 0) memcpy(to + (size_t)(columns - 1) * 3, from + (size_t)(columns - 1) * 4, 3);
        return;
    }
    for (uint32_t c = 0; c < columns; c++)
        to[c] = from[(size_t)c * 4];
}

// The same, mirrored: the first pixel goes to last, the row ending at end.
// One copy of a fixed size per pixel, from pixels step bytes apart.
template <int bpp, int step> void MirrorRowOf(const unsigned char* from, uint32_t columns, unsigned char* end)
{
    unsigned char* to = end - bpp;
    for (uint32_t c = 0; c < columns; c++, to -= bpp)
        memcpy(to, from + (size_t)c * step, bpp);
}

void MirrorRow(const unsigned char* from, uint32_t columns, int bpp, bool own, unsigned char* end)
{
    switch (bpp)
    {
    case 4:
        MirrorRowOf<4, 4>(from, columns, end);
        break;
    case 3:
        (own ? MirrorRowOf<3, 3> : MirrorRowOf<3, 4>)(from, columns, end);
        break;
    default:
        (own ? MirrorRowOf<1, 1> : MirrorRowOf<1, 4>)(from, columns, end);
    }
}

// The first columns x rows pixels of rows fromStride bytes apart into the
// image at picture pixel (x, y from the file's first row), as the
// whole-picture read places them: RGBA pixels narrowed, or pixels already
// of the image's format (own).
void Place(const Picture& p, const unsigned char* from, size_t fromStride, bool own, uint32_t x, uint32_t y,
           uint32_t columns, uint32_t rows, cImage* image)
{
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    for (uint32_t r = 0; r < rows; r++, from += fromStride)
    {
        const int64_t row = p.vertical ? height - 1 - y - r : y + r;
        unsigned char* to = image->Pixels + row * width * bpp;
        if (!p.horizontal)
            NarrowRow(from, columns, bpp, own, to + (size_t)x * bpp);
        else
            MirrorRow(from, columns, bpp, own, to + (size_t)(width - x) * bpp);
    }
}

// Puts the straight samples of all four together, or one read plane's
// samples into its channel, of a block's columns x rows inside the picture
// into the image, where the whole-picture read places them.
void PutStraight(const Picture& p, const unsigned char* block, int plane, uint32_t x, uint32_t y,
                 uint32_t columns, uint32_t rows, cImage* image)
{
    const bool together = p.convert == Convert::Straight;
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    const unsigned char* fix = plane == 3 && !p.fix.empty() ? p.fix.data() : nullptr;
    // Odd planes run from the last row: the rows the last plane put, and
    // the end of the block just decoded, are the ones still in the cache.
    const bool back = plane % 2 == 1;
    for (uint32_t i = 0; i < rows; i++)
    {
        const uint32_t r = back ? rows - 1 - i : i;
        const int64_t row = p.vertical ? height - 1 - y - r : y + r;
        const uint32_t column = p.horizontal ? width - 1 - x : x;
        unsigned char* to = image->Pixels + (row * width + column) * bpp;
        if (together)
            PutStraightRow(block + r * p.rowBytes, p.sampleBytes, columns, to);
        else
            PutPlaneRow(block + r * p.rowBytes, p.sampleBytes, bpp, columns, plane, to,
                        p.horizontal ? -bpp : bpp, fix);
    }
}

// Blacks out a block's part of the image, all channels.
void Blacken(const Picture& p, uint32_t x, uint32_t y, uint32_t columns, uint32_t rows, cImage* image)
{
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const uint32_t width = (uint32_t)image->Width, height = (uint32_t)image->Height;
    for (uint32_t r = 0; r < rows; r++)
    {
        const int64_t row = p.vertical ? height - 1 - y - r : y + r;
        const uint32_t left = p.horizontal ? width - x - columns : x;
        memset(image->Pixels + (row * width + left) * bpp, 0, (size_t)columns * bpp);
    }
}

// The band: rows of the converted columns while about 1 MiB holds a whole
// row of chroma blocks, else columns of that row in multiples of 8 chroma
// blocks (whole bytes of packed pixels), each converted alone.
void BandShape(const Picture& p, uint32_t columns, uint32_t* bandRows, uint32_t* bandColumns)
{
    const uint64_t pixels = kBandBytes / 4;
    const uint32_t rows = Min(p.blockLength, p.height);
    if (pixels / columns >= p.down)
    {
        *bandColumns = columns;
        *bandRows = Min((uint32_t)(pixels / columns / p.down * p.down), rows);
        return;
    }
    const uint32_t unit = 8u * p.across;
    const uint64_t fit = pixels / p.down / unit * unit;
    *bandColumns = fit > unit ? (uint32_t)fit : unit;
    *bandRows = Min(p.down, rows);
}

// Swaps n bytes at a and b, a piece at a time.
void SwapBytes(unsigned char* a, unsigned char* b, size_t n)
{
    unsigned char piece[4096];
    for (size_t at = 0; at < n; at += sizeof piece)
    {
        const size_t k = n - at < sizeof piece ? n - at : sizeof piece;
        memcpy(piece, a + at, k);
        memcpy(a + at, b + at, k);
        memcpy(b + at, piece, k);
    }
}

// Turns an image whose rows stand in the file's order, left to right, into
// the whole-picture read's order, in place.
void FlipInPlace(const Picture& p, cImage* image)
{
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const size_t width = (size_t)image->Width, height = (size_t)image->Height, row = width * bpp;
    if (p.vertical)
        for (size_t y = 0; y < height / 2; y++)
            SwapBytes(image->Pixels + y * row, image->Pixels + (height - 1 - y) * row, row);
    if (!p.horizontal) return;
    unsigned char pixel[4];
    for (size_t y = 0; y < height; y++)
    {
        unsigned char* left = image->Pixels + y * row;
        unsigned char* right = left + row - bpp;
        for (; left < right; left += bpp, right -= bpp)
        {
            memcpy(pixel, left, bpp);
            memcpy(left, right, bpp);
            memcpy(right, pixel, bpp);
        }
    }
}

// Converts the picture's one strip, decoded at the end of the image's own
// block, into the image there, from its last row up, each row into the
// place it ends in. Row r's source lies at rowBytes r past the strip's
// start, its place (height - 1 - r) image rows from the block's start: at
// or below every source still to come but those of the first rows, which
// are kept aside first.
void ConvertFromTheEnd(Picture* p, cImage* image)
{
    const unsigned char* strip = image->Pixels + p->ownAt;
    const uint64_t in = p->rowBytes, out = (uint64_t)p->width * cFormat::BytesPerPixel(image->Format);
    const uint32_t kept = (uint32_t)RowsKeptAside(p->height, in, out);
    std::vector<unsigned char> first(strip, strip + (size_t)kept * in);
    std::vector<uint32_t> band(p->width);
    for (uint32_t r = p->height; r-- > 0;)
    {
        unsigned char* from[4] = {
            const_cast<unsigned char*>(r < kept ? first.data() + r * in : strip + r * in)};
        if (!p->greyBits.empty())
        {
            ExpandGreyRow(*p, from[0], p->width, image->Pixels + (size_t)(p->height - 1 - r) * out);
            continue;
        }
        ConvertRows(p, from, p->width, 1, 0, band.data(), p->width);
        Place(*p, reinterpret_cast<const unsigned char*>(band.data()), (size_t)p->width * 4, false, 0, r,
              p->width, 1, image);
    }
}

// Converts the picture's one block, decoded at the start of the image's own
// block, into the image there. Rows go to their place in the file's order
// (then flipped): from the first where a row of the image takes no more
// bytes than one of the block, so each lands on rows already converted,
// else from the last; a band of whole rows of chroma blocks holds what is
// being converted.
bool ConvertInPlace(Picture* p, cImage* image)
{
    if (p->ownAt)
    {
        ConvertFromTheEnd(p, image);
        return true;
    }
    TIFF* tif = p->tif;
    unsigned char* block = image->Pixels;
    const int bpp = cFormat::BytesPerPixel(image->Format);
    const uint32_t width = p->width, height = p->height;
    const size_t outRow = (size_t)width * bpp;
    if (p->convert == Convert::Copy || (p->convert == Convert::Straight && p->sampleBytes == 1))
    {
        // The image's own bytes, rows p->rowBytes apart (a tile's may be wider).
        if (p->rowBytes != outRow)
            for (uint32_t r = 1; r < height; r++)
                memmove(block + r * outRow, block + r * p->rowBytes, outRow);
    }
    else if (p->convert == Convert::Straight)
    {
        // 16-bit samples into 8 bits: each pixel is read before its bytes are written.
        for (uint32_t r = 0; r < height; r++)
            PutStraightRow(block + r * p->rowBytes, p->sampleBytes, width, block + r * outRow);
    }
    else
    {
        const bool whole = !p->tiled || WholeTileFits(p->blockWidth, p->blockLength, width, height);
        const uint32_t converted = whole ? p->blockWidth : Min(p->blockWidth, width);
        const uint64_t fit = kBandBytes / 4 / converted / p->down * p->down;
        const uint32_t bandRows = Min(fit > p->down ? (uint32_t)fit : p->down, height);
        std::vector<uint32_t> band((size_t)converted * bandRows);
        auto offset = [&](uint32_t r) -> uint64_t
        { return r == 0 ? 0 : (uint64_t)(p->tiled ? TIFFVTileSize64(tif, r) : TIFFVStripSize64(tif, r)); };
        const bool forward = (uint64_t)outRow * p->down <= offset(p->down);
        const uint32_t bands = (height - 1) / bandRows + 1;
        for (uint32_t i = 0; i < bands; i++)
        {
            const uint32_t r = (forward ? i : bands - 1 - i) * bandRows, n = Min(bandRows, height - r);
            unsigned char* from[4] = {block + offset(r)};
            ConvertRows(p, from, converted, n, p->blockWidth - converted, band.data(), converted);
            for (uint32_t k = 0; k < n; k++)
                NarrowRow(reinterpret_cast<const unsigned char*>(band.data() + (size_t)k * converted), width,
                          bpp, false, block + (size_t)(r + k) * outRow);
        }
    }
    FlipInPlace(*p, image);
    return true;
}
} // namespace

bool cCodecTiffReader::Read(cImage* image)
{
    Picture* p = Pic.get();
    TIFF* tif = p->tif;
    const uint32_t width = p->width, height = p->height;
    if (p->handed) return ConvertInPlace(p, image);
    const bool straight = p->convert == Convert::Straight || p->convert == Convert::Planes,
               copy = p->convert == Convert::Copy;
    const bool whole = !p->tiled || WholeTileFits(p->blockWidth, p->blockLength, width, height);
    // The columns of a block converted: a whole block's, or those inside the picture.
    const uint32_t converted = whole ? p->blockWidth : Min(p->blockWidth, width);
    uint32_t bandRows = 0, bandColumns = 0;
    BandShape(*p, converted, &bandRows, &bandColumns);
    uint32_t* band = nullptr;
    if (!straight && !copy)
    {
        band = (uint32_t*)_TIFFmalloc((tmsize_t)bandColumns * bandRows * 4);
        if (!band) return false;
    }
    // Planes read one at a time: a block of which one fails is black.
    const uint32_t across = (width - 1) / p->blockWidth + 1, down = (height - 1) / p->blockLength + 1;
    std::vector<bool> black(straight && p->planes > 1 ? (size_t)across * down : 0);
    uint64_t read = 0;
    for (int group = 0; group < p->planes; group += p->held)
    {
        for (uint32_t y = 0; y < height; y += p->blockLength)
            for (uint32_t x = 0; x < width; x += p->blockWidth)
            {
                const uint32_t rows = Min(p->blockLength, height - y),
                               columns = Min(p->blockWidth, width - x);
                const size_t block = (size_t)(y / p->blockLength) * across + x / p->blockWidth;
                if (!black.empty() && black[block]) continue;
                uint32_t failed = 0;
                bool first = false;
                if (!ReadBlock(tif, p, x, y, rows, group, &failed, &first))
                {
                    if (first)
                    {
                        if (band) _TIFFfree(band);
                        return false;
                    }
                    TIFFWarning("cCodecTiff", "%s %u cannot be read: left black", p->tiled ? "Tile" : "Strip",
                                failed);
                    Blacken(*p, x, y, columns, rows, image);
                    if (!black.empty()) black[block] = true;
                    continue;
                }
                // A block counts as read once every plane of it is.
                if (group + p->held == p->planes) read++;
                if (straight)
                {
                    PutStraight(*p, p->buffers[0], group, x, y, columns, rows, image);
                    continue;
                }
                if (copy)
                {
                    Place(*p, p->buffers[0], p->rowBytes, true, x, y, columns, rows, image);
                    continue;
                }
                if (!p->greyBits.empty())
                {
                    for (uint32_t r = 0; r < rows; r++)
                        ExpandGreyRow(*p, p->buffers[0] + r * p->rowBytes, columns,
                                      image->Pixels +
                                          (size_t)(p->vertical ? height - 1 - y - r : y + r) * width + x);
                    continue;
                }
                const uint32_t w = whole ? p->blockWidth : columns;
                for (uint32_t r = 0; r < rows; r += bandRows)
                {
                    const uint32_t n = Min(bandRows, rows - r);
                    // A plane's first r rows, in whole rows of chroma blocks.
                    const tmsize_t skip = r == 0     ? 0
                                          : p->tiled ? TIFFVTileSize(tif, r)
                                                     : TIFFVStripSize(tif, r);
                    for (uint32_t c = 0; c < columns; c += bandColumns)
                    {
                        const uint32_t cw = Min(bandColumns, w - c);
                        unsigned char* from[4];
                        for (int i = 0; i < p->held; i++)
                            from[i] = p->buffers[i] + skip + ColumnBytes(*p, c);
                        ConvertRows(p, from, cw, n, p->blockWidth - cw, band, bandColumns);
                        Place(*p, reinterpret_cast<const unsigned char*>(band), (size_t)bandColumns * 4,
                              false, x + c, y + r, Min(cw, columns - c), n, image);
                    }
                }
            }
        // The next plane read alone reads into the same buffer, as if new.
        if (straight && group + 1 < p->planes) FreshStraightBuffer(p);
    }
    if (band) _TIFFfree(band);
    if (read == 0)
    {
        TIFFError("cCodecTiff", "No strip or tile of the picture can be read: refused");
        return false;
    }
    return true;
}
} // namespace quorl
