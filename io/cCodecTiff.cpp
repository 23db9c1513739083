// TIFF codec over libtiff: decodes what the library's RGBA reader takes,
// strip by strip or tile by tile, straight into R8, Rgb8 or Rgba8, straight
// alpha kept straight (8- and 16-bit RGBA strips and tiles, samples together
// or in planes, are read as they stand, exactly; io/cCodecTiffRead.cpp);
// encodes R8, Rgb8 and Rgba8 uncompressed, top row first, the fourth sample
// marked as unassociated alpha. A file being read is opened as a plain
// TIFFOpen opens it, mapped, never grown. Refused: files that open refuses,
// offsets of 2^31 or more, more than 16 samples a pixel, tiles that decode
// to more than 64 MiB and four times the picture, a JBIG strip whose header
// announces another picture (a NEWLEN marker applied to the bytes libjbig
// is handed), files the RGBA reader cannot take, directories that do not
// name every strip or tile (byte counts, of the planes read, as libtiff's
// open repairs them),
// pictures whose first strip or tile of a plane is not in the file or does
// not decode whole from data that is there (checked before any raster is
// made, and decoded once: a later plane's when the read comes to it), JPEG
// blocks whose coefficients and the picture pass the image block cap, and
// library allocations above that cap. The first 4 KiB of a
// call's library messages are logged (decode) or shown in a message box
// (encode), always as text, and the rest counted.
#include "io/cCodecTiff.h"

#include <cstdio>
#include <cstring>

#include <tiffio.h>
extern "C"
{
#include <jbig.h> // C declarations without a C++ guard
}

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecTiffRead.h"
#include "io/cImage.h"
#include "platform/cMessageBox.h"

namespace quorl
{
cStr& cCodecTiff_Warnings()
{
    static cStr* text = new cStr;
    return *text;
}

namespace
{
// One call keeps this much of its messages; the rest are only counted.
const int kMaxWarningBytes = 4096;
int g_DroppedWarnings = 0;
} // namespace

void cCodecTiff_WarningHandler(const char*, const char* format, va_list arguments)
{
    cStr& text = cCodecTiff_Warnings();
    if (g_DroppedWarnings == 0 && text.Length < kMaxWarningBytes)
    {
        cStr line = cStr::Formatv(format, arguments);
        line.Append(cStr::EndLn);
        if (text.Length + line.Length <= kMaxWarningBytes)
        {
            text.Append(line);
            return;
        }
    }
    g_DroppedWarnings++;
}

namespace
{
const int64_t kMaxOffset = 0x7FFFFFFF;
// Files with more samples a pixel are refused before any pixel is read.
const uint16_t kMaxSamples = 16;
// The tiles a picture needs may always decode to this much together, and
// to this many times the picture's own decoded bytes.
const uint64_t kMaxTilesFloor = 64ull << 20;
const uint64_t kMaxTilesPerPicture = 4;
} // namespace

int64_t cCodecTiff_Read(const cFile* file, void* buffer, int64_t size)
{
    if (size <= 0) return 0;
    int n = size > kMaxOffset ? (int)kMaxOffset : (int)size;
    int got = file->ReadBytes(buffer, n);
    return got > 0 ? got : 0;
}

namespace
{
cFile* FileOf(thandle_t handle)
{
    return static_cast<cFile*>(handle);
}

tmsize_t cCodecTiff_ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    return (tmsize_t)cCodecTiff_Read(FileOf(handle), buffer, (int64_t)size);
}

// Overwrites inside the data (libtiff rewrites its header at close) and
// appends beyond the end.
tmsize_t cCodecTiff_Write(thandle_t handle, void* buffer, tmsize_t size)
{
    cFile* file = FileOf(handle);
    if (size < 0 || (int64_t)file->Pos + size > kMaxOffset) return -1;
    int n = (int)size;
    int done = 0;
    if (file->Pos < file->GetSize())
    {
        done = file->ReplaceBytes(buffer, n);
        if (done < 0) done = 0;
    }
    if (done < n)
    {
        int before = file->GetSize();
        file->WriteBytes(static_cast<const unsigned char*>(buffer) + done, n - done);
        if (file->GetSize() != before + (n - done)) return -1;
    }
    return size;
}

// The target position of a seek in 64 bits, or -1 when it lies before the
// start or at 2^31 and beyond. SEEK_END is clamped to the data.
int64_t SeekTarget(const cFile* file, toff_t offset, int whence)
{
    int64_t size = file->GetSize();
    int64_t target;
    switch (whence)
    {
    case SEEK_SET:
        if (offset > (toff_t)kMaxOffset) return -1;
        target = (int64_t)offset;
        break;
    case SEEK_CUR:
        target = (int64_t)file->Pos + (int64_t)offset;
        break;
    case SEEK_END:
        target = size + (int64_t)offset;
        if (target < 0) target = 0;
        if (target > size) target = size;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > kMaxOffset) return -1;
    return target;
}

// Reading: the caller's data never grows, so a seek past the end fails.
toff_t cCodecTiff_SeekRead(thandle_t handle, toff_t offset, int whence)
{
    cFile* file = FileOf(handle);
    int64_t target = SeekTarget(file, offset, whence);
    if (target < 0 || target > file->GetSize()) return (toff_t)-1;
    file->Pos = (int)target;
    return (toff_t)target;
}

// Writing: a seek past the end extends the data with zero bytes.
toff_t cCodecTiff_SeekWrite(thandle_t handle, toff_t offset, int whence)
{
    cFile* file = FileOf(handle);
    int64_t target = SeekTarget(file, offset, whence);
    if (target < 0) return (toff_t)-1;
    if (file->SetPosMutable((int)target) != (int)target) return (toff_t)-1;
    return (toff_t)target;
}

int cCodecTiff_Close(thandle_t)
{
    return 0;
}

toff_t cCodecTiff_Size(thandle_t handle)
{
    return (toff_t)FileOf(handle)->GetSize();
}

// Writing is never mapped: the data grows while libtiff writes.
int cCodecTiff_Map(thandle_t, void**, toff_t*)
{
    return 0;
}

// Reading maps the in-memory data read-only. Unmapped, libtiff rounds its
// tile buffer up to 1024 bytes and then refuses every uncompressed tile of
// another size; mapped, it takes strips and tiles straight from the data.
int cCodecTiff_MapRead(thandle_t handle, void** base, toff_t* size)
{
    cFile* file = FileOf(handle);
    if (file->GetSize() <= 0) return 0;
    *base = file->Data.Data();
    *size = (toff_t)file->GetSize();
    return 1;
}

void cCodecTiff_Unmap(thandle_t, void*, toff_t) {}

// Opens the in-memory file with libtiff's own allocations capped at the
// image block cap, so no directory makes it ask for more.
TIFF* OpenTiff(const char* mode, cFile* file, TIFFSeekProc seek, TIFFMapFileProc map)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, (tmsize_t)cImage::MaxBlockBytes);
    TIFF* tif = TIFFClientOpenExt("cCodecTiff", mode, file, cCodecTiff_ReadProc, cCodecTiff_Write, seek,
                                  cCodecTiff_Close, cCodecTiff_Size, map, cCodecTiff_Unmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

void BeginCall()
{
    TIFFSetWarningHandler(cCodecTiff_WarningHandler);
    TIFFSetErrorHandler(cCodecTiff_WarningHandler);
    cCodecTiff_Warnings().Clear();
    g_DroppedWarnings = 0;
}

// Closes the call's messages with the count of those not kept.
void EndCall()
{
    if (g_DroppedWarnings == 0) return;
    cStr line = cStr::Format("... and %d more messages", g_DroppedWarnings);
    line.Append(cStr::EndLn);
    cCodecTiff_Warnings().Append(line);
    g_DroppedWarnings = 0;
}

// The file name part of a path, for the message box title.
const char* FileNamePart(const cStr& path)
{
    const char* text = path.c_str();
    const char* name = text;
    for (const char* p = text; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Decoded bytes of rows of columns pixels of pixelBits each, saturated.
uint64_t DecodedBytes(uint64_t columns, uint64_t rows, uint64_t pixelBits)
{
    const uint64_t rowBytes = (columns * pixelBits + 7) / 8; // at most 2^32 x 16 x 2^16 bits
    return rows != 0 && rowBytes > UINT64_MAX / rows ? UINT64_MAX : rowBytes * rows;
}

// Whether the tiles the picture needs, decoded all together, stay within
// 64 MiB or four times the picture's own decoded bytes (which bounds one
// tile too). The RGBA reader decodes every tile whole, so many thin tiles
// each far taller than the picture would cost without bound; tiles padding a
// picture at least one tile wide and tall stay under twice it each way. Both
// sides count the file's samples in full (JPEG YCbCr tiles are read
// upsampled) and the planes read (at most four). libtiff cuts strips at the
// picture's last row: they never decode past it (JBIG aside, see below).
bool TilesFitPicture(TIFF* tif, uint32_t width, uint32_t height)
{
    if (!TIFFIsTiled(tif)) return true;
    uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG;
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth < 1 || tileLength < 1) return false;
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const uint64_t pixelBits = separate ? bits : (uint64_t)samples * bits;
    const uint64_t planes = separate ? (samples < 4 ? samples : 4) : 1;

    const uint64_t picture = cCodecTiff_SaturatedProduct(planes, DecodedBytes(width, height, pixelBits));
    const uint64_t across = ((uint64_t)width + tileWidth - 1) / tileWidth;
    const uint64_t down = ((uint64_t)height + tileLength - 1) / tileLength;
    const uint64_t tiles = cCodecTiff_SaturatedProduct(planes, cCodecTiff_SaturatedProduct(across, down));
    const uint64_t needed =
        cCodecTiff_SaturatedProduct(tiles, DecodedBytes(tileWidth, tileLength, pixelBits));
    uint64_t limit = cCodecTiff_SaturatedProduct(kMaxTilesPerPicture, picture);
    if (limit < kMaxTilesFloor) limit = kMaxTilesFloor;
    if (needed <= limit) return true;
    TIFFError("cCodecTiff", "%llu tiles decoding to %llu bytes for a %u x %u picture are refused",
              (unsigned long long)tiles, (unsigned long long)needed, width, height);
    return false;
}

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The height libjbig will decode from a JBIG strip whose header announces
// lines: libtiff hands every strip's bytes (its byte count, cut where far
// above the strip's size) to libjbig's jbg_newlen first, which puts the
// height of a NEWLEN marker into the header unless it would grow it,
// whatever the header's own height and VLENGTH flag. The same call on a copy
// of those bytes tells that height without decoding; a marker past them is
// never seen.
uint32_t JbigNewLength(TIFF* tif, uint64_t handed, bool reversed, uint32_t lines)
{
    unsigned char* copy = (unsigned char*)_TIFFmalloc((tmsize_t)handed);
    if (!copy) return lines;
    if (TIFFReadRawStrip(tif, 0, copy, (tmsize_t)handed) == (tmsize_t)handed)
    {
        if (reversed) TIFFReverseBits(copy, (tmsize_t)handed);
        jbg_newlen(copy, (size_t)handed); // as libtiff, whatever it answers
        lines = BigEndian32(copy + 8);
    }
    _TIFFfree(copy);
    return lines;
}

// Whether the header of a JBIG picture's one strip announces one plane of
// the picture's rows and row bytes, a NEWLEN marker applied as libtiff
// applies it. libjbig decodes the picture its header names, whatever the
// tags say, before libtiff compares sizes, and aborts the process when its
// allocations fail; a smaller one libtiff takes as decoded though it fills
// only part of the strip. libtiff's JBIG decoder refuses pictures of more
// strips before reading any, and decodes no tiles.
bool JbigStripFitsPicture(TIFF* tif, uint32_t width, uint32_t height)
{
    uint16_t compression = COMPRESSION_NONE, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_JBIG || TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) return true;
    const uint64_t fileSize = (uint64_t)FileOf(TIFFClientdata(tif))->GetSize(),
                   offset = TIFFGetStrileOffset(tif, 0);
    const uint64_t handed =
        cCodecTiff_HandedBytes(TIFFGetStrileByteCount(tif, 0), (uint64_t)TIFFStripSize64(tif));
    // A strip the file does not hold is never handed to libjbig (and is
    // refused as not there).
    if (offset > fileSize || handed > fileSize - offset) return true;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // libtiff reverses the stream's bits for libjbig when the file's fill
    // order is the handle's own.
    const bool reversed = (fillOrder == FILLORDER_MSB2LSB) == (TIFFIsMSB2LSB(tif) != 0);
    unsigned char header[20];
    if (handed < sizeof header || TIFFReadRawStrip(tif, 0, header, sizeof header) != (tmsize_t)sizeof header)
    {
        TIFFError("cCodecTiff", "JBIG strip 0 has no whole header: refused");
        return false;
    }
    if (reversed) TIFFReverseBits(header, sizeof header);
    const unsigned planes = header[2];
    const uint32_t columns = BigEndian32(header + 4);
    uint32_t lines = BigEndian32(header + 8);
    const bool fits = planes == 1 && columns <= width && (columns + 7) / 8 == (width + 7) / 8;
    if (fits) lines = JbigNewLength(tif, handed, reversed, lines);
    if (fits && lines == height) return true;
    TIFFError("cCodecTiff",
              "JBIG strip 0 announces %u x %u pixels, %u plane(s), for a picture of %u x %u: refused",
              columns, lines, planes, width, height);
    return false;
}

// The count of the entry for StripOffsets or TileOffsets (or the two byte
// count tags) that libtiff keeps from the file's own directory: of several
// entries of one tag the first, of the two tags the later one; -1 when
// there is none. libtiff pads an array shorter than the picture's blocks
// with zeros, so only the directory tells how many blocks it names.
int64_t DirectoryCount(TIFF* tif, uint16_t tag, uint16_t alias)
{
    const cFile* file = FileOf(TIFFClientdata(tif));
    const unsigned char* data = file->Data.Data();
    const uint64_t size = (uint64_t)file->GetSize();
    const bool motorola = size >= 2 && data[0] == 'M';
    auto get = [&](uint64_t at, int bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; i++)
            value |= (uint64_t)data[at + i] << 8 * (motorola ? bytes - 1 - i : i);
        return value;
    };
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const int countBytes = big ? 8 : 4, entryBytes = big ? 20 : 12, headBytes = big ? 8 : 2;
    const uint64_t directory = TIFFCurrentDirOffset(tif);
    if (directory > size || size - directory < (uint64_t)headBytes) return -1;
    const uint64_t entries = get(directory, headBytes);
    bool seenTag = false, seenAlias = false;
    uint64_t count = 0;
    for (uint64_t e = 0; e < entries && e < 65536; e++)
    {
        const uint64_t at = directory + headBytes + e * entryBytes;
        if (at + entryBytes > size) break;
        const uint64_t t = get(at, 2);
        bool* seen = t == tag ? &seenTag : t == alias ? &seenAlias : nullptr;
        if (!seen || *seen) continue;
        *seen = true;
        count = get(at + 4, countBytes);
    }
    if (!seenTag && !seenAlias) return -1;
    return count > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)count;
}

// A first look at the file that loads no strip or tile array and keeps one
// large uncompressed strip whole, so its blocks and rows per strip are the
// directory's own, counted before libtiff's plain reading pads short arrays.
// Its messages would repeat the reading's: they are kept quiet.
void QuietError(const char*, const char*, va_list) {}

TIFF* OpenFirstLook(cFile* file)
{
    TIFFSetWarningHandler(QuietError);
    TIFFSetErrorHandler(QuietError);
    file->Pos = 0; // libtiff reads the header from where the file stands
    TIFF* tif = OpenTiff("rDc", file, cCodecTiff_SeekRead, cCodecTiff_MapRead);
    TIFFSetWarningHandler(cCodecTiff_WarningHandler);
    TIFFSetErrorHandler(cCodecTiff_WarningHandler);
    file->Pos = 0;
    return tif;
}

// The strips or tiles of the picture, those of the planes the reader reads
// (the first), and the counts of the directory's own offset and byte count
// entries, as the first look finds them.
struct Arrays
{
    uint32_t blocks = 0, read = 0;
    bool tiled = false;
    int64_t offsets = -1, counts = -1;
};

// The RGBA reader reads at most four planes: colour, then alpha; the blocks
// of further samples in planes are never read.
uint32_t BlocksRead(TIFF* look, uint32_t blocks)
{
    uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(look, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(look, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_SEPARATE || samples <= 4) return blocks;
    return blocks / samples * 4;
}

Arrays CountArrays(TIFF* look)
{
    Arrays a;
    a.tiled = TIFFIsTiled(look) != 0;
    a.blocks = a.tiled ? TIFFNumberOfTiles(look) : TIFFNumberOfStrips(look);
    a.read = BlocksRead(look, a.blocks);
    a.offsets = DirectoryCount(look, TIFFTAG_STRIPOFFSETS, TIFFTAG_TILEOFFSETS);
    a.counts = DirectoryCount(look, TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_TILEBYTECOUNTS);
    return a;
}

// Whether an entry of count values names all of blocks. An absent byte
// count array libtiff estimates (or refuses the file without); an old-style
// JPEG file may have no offsets at all: libtiff finds its data.
bool NamesAll(int64_t count, uint32_t blocks)
{
    return count < 0 || count >= blocks;
}

// Whether libtiff's plain open (tif) gives every block read past the first
// named a byte count: it pads a short array with zeros, unless it throws
// the array away for its own estimate ("Wrong" or "Bogus" byte counts).
bool EveryBlockCounted(TIFF* tif, int64_t named, uint32_t read)
{
    for (uint32_t b = (uint32_t)named; b < read; b++)
        if (TIFFGetStrileByteCount(tif, b) == 0) return false;
    return true;
}

// Whether the directory names every strip or tile of the picture (offsets,
// as counted) and of the planes read (byte counts, as the plain open, tif,
// null when it was not made, will use them).
bool BlocksAreNamed(const Arrays& a, TIFF* tif)
{
    if (NamesAll(a.offsets, a.blocks) &&
        (NamesAll(a.counts, a.read) || (tif && EveryBlockCounted(tif, a.counts, a.read))))
        return true;
    TIFFError("cCodecTiff", "the directory names %lld offsets and %lld byte counts of %u %s: refused",
              (long long)a.offsets, (long long)a.counts, a.blocks, a.tiled ? "tiles" : "strips");
    return false;
}

// The RGBA reader's own verdict, asked before any raster is made.
bool ReaderTakesFile(TIFF* tif)
{
    char why[1024] = "";
    if (TIFFRGBAImageOK(tif, why)) return true;
    TIFFError("cCodecTiff", "%s", why);
    return false;
}

bool DecodeOpen(TIFF* tif, uint32_t directoryRows, cImage* image)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    bool palette = photometric == PHOTOMETRIC_PALETTE;

    // The RGBA reader uses at most four samples; a count far above that only
    // makes libtiff size its buffers by it.
    if (samples > kMaxSamples) return false;
    if (width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    int64_t bytes = cImage::CheckedSize(cFormat::Rgba8, (int)width, (int)height, 1, 1);
    if (bytes < 0) return false;
    if (!ReaderTakesFile(tif) || !TilesFitPicture(tif, width, height) ||
        !JbigStripFitsPicture(tif, width, height))
        return false;
    // The image is made in its final format and each strip or tile placed
    // into it narrowed: one full raster at a time, and no second pass.
    const cFormat::Enum format = samples == 1 && !palette ? cFormat::R8
                                 : samples < 4            ? cFormat::Rgb8
                                                          : cFormat::Rgba8;
    // The first block is there and decodes before the image is made; the
    // read places that decode, or converts it where it lies when it is the
    // whole picture.
    cCodecTiffReader reader(tif);
    if (!reader.Begin(width, height, directoryRows, format)) return false;
    if (unsigned char* block = reader.TakeImageBlock())
        image->Set(block, format, (int)width, (int)height, 1, 1);
    else if (!image->Create(format, (int)width, (int)height, 1, 1))
        return false;
    return reader.Read(image);
}
} // namespace

int cCodecTiff::CheckMagic(unsigned magic, const char*)
{
    return (magic & 0xFFFF) == 0x4949 ? 1 : 0;
}

bool cCodecTiff::Decode(const cFile& file, cImage* image)
{
    image->Free();
    BeginCall();

    bool ok = false;
    cFile* handle = const_cast<cFile*>(&file); // read procedures never change the data
    // The arrays are counted first; then the file is read as a plain
    // TIFFOpen reads it, with the library's own type rules and repairs. An
    // offset array naming too few blocks refuses the file before that open
    // pads it to the picture's blocks.
    Arrays arrays;
    uint32_t directoryRows = 0;
    TIFF* look = OpenFirstLook(handle);
    if (look)
    {
        arrays = CountArrays(look);
        TIFFGetFieldDefaulted(look, TIFFTAG_ROWSPERSTRIP, &directoryRows);
        TIFFClose(look);
    }
    const bool offsetsNamed = NamesAll(arrays.offsets, arrays.blocks);
    TIFF* tif = offsetsNamed ? OpenTiff("r", handle, cCodecTiff_SeekRead, cCodecTiff_MapRead) : nullptr;
    if (tif && !look) TIFFError("cCodecTiff", "the directory cannot be read without its arrays: refused");
    // A plain open that failed has said why; the byte counts are judged as it left them.
    const bool named = look && (tif || !offsetsNamed) && BlocksAreNamed(arrays, tif);
    if (tif)
    {
        ok = named && DecodeOpen(tif, directoryRows, image);
        TIFFClose(tif);
    }
    if (!ok) image->Free();

    EndCall();
    const cStr& warnings = cCodecTiff_Warnings();
    if (warnings.Length > 0) cLog::Message("%s", warnings.c_str());
    return ok;
}

bool cCodecTiff::Encode(const cImage& image, cFile* file)
{
    uint16_t samples;
    switch (image.Format)
    {
    case cFormat::R8:
        samples = 1;
        break;
    case cFormat::Rgb8:
        samples = 3;
        break;
    case cFormat::Rgba8:
        samples = 4;
        break;
    default:
        return false;
    }
    if (!image.Pixels || image.Width < 1 || image.Height < 1) return false;
    BeginCall();

    bool ok = false;
    TIFF* tif = OpenTiff("w", file, cCodecTiff_SeekWrite, cCodecTiff_Map);
    if (tif)
    {
        uint32_t width = (uint32_t)image.Width;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)image.Height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        if (samples == 4)
        {
            // Our Rgba8 is straight alpha; saying so keeps the alpha on reading.
            uint16_t kind = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
        }
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, width * samples));

        tmsize_t lineBytes = TIFFScanlineSize(tif);
        unsigned char* line = lineBytes > 0 ? (unsigned char*)_TIFFmalloc(lineBytes) : nullptr;
        if (line)
        {
            int rowBytes = image.Width * samples;
            ok = true;
            for (int r = 0; r < image.Height && ok; r++)
            {
                memcpy(line, image.Pixels + (int64_t)(image.Height - 1 - r) * rowBytes, rowBytes);
                ok = TIFFWriteScanline(tif, line, (uint32_t)r, 0) >= 0;
            }
            // Close cannot report a failed write of the last strip; a flush can.
            if (ok) ok = TIFFFlush(tif) == 1;
        }
        TIFFClose(tif);
        if (line) _TIFFfree(line);
    }

    EndCall();
    const cStr& warnings = cCodecTiff_Warnings();
    if (warnings.Length > 0) cMessageBox::Ok(FileNamePart(file->Name), "%s", warnings.c_str());
    return ok;
}
} // namespace quorl
