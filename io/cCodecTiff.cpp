// TIFF codec over libtiff: decodes what the library's RGBA reader takes and
// narrows it to R8, Rgb8 or Rgba8, straight alpha kept straight (the
// encoder's own layout read strip by strip, exactly); encodes R8, Rgb8 and
// Rgba8 uncompressed, top row first, the fourth sample marked as unassociated
// alpha. A file being read is mapped, never grown; offsets of 2^31 or more,
// more than 16 samples a pixel, a tile or strip that decodes to more than the
// picture and 64 MiB, and library allocations above the image block cap are
// refused. Library messages are logged (decode) or shown in a message
// box (encode), always as text.
#include "io/cCodecTiff.h"

#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cImage.h"
#include "platform/cMessageBox.h"

namespace quorl
{
cStr& cCodecTiff_Warnings()
{
    static cStr* text = new cStr;
    return *text;
}

void cCodecTiff_WarningHandler(const char*, const char* format, va_list arguments)
{
    cStr line = cStr::Formatv(format, arguments);
    line.Append(cStr::EndLn);
    cCodecTiff_Warnings().Append(line);
}

namespace
{
const int64_t kMaxOffset = 0x7FFFFFFF;
// Files with more samples a pixel are refused before any pixel is read.
const uint16_t kMaxSamples = 16;
// A tile or strip may always decode to this much, whatever the picture's size.
const uint64_t kMaxUnitFloor = 64ull << 20;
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

// Whether the first extra sample is unassociated (straight) alpha.
bool HasUnassociatedAlpha(TIFF* tif)
{
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && count >= 1 && kinds &&
           kinds[0] == EXTRASAMPLE_UNASSALPHA;
}

// The layout the encoder writes for Rgba8: 8-bit RGB plus straight alpha,
// contiguous, in strips, top row first.
bool IsStraightRgba8Strips(TIFF* tif, uint32_t width)
{
    uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, orientation = 0, format = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    return samples == 4 && bits == 8 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG &&
           orientation == ORIENTATION_TOPLEFT && format == SAMPLEFORMAT_UINT && !TIFFIsTiled(tif) &&
           HasUnassociatedAlpha(tif) && TIFFScanlineSize64(tif) == (uint64_t)width * 4;
}

// Reads the strips as they stand into the Rgba8 image, bottom row first, so
// straight alpha comes back byte for byte. False on any short strip.
bool ReadStraightRgba8Strips(TIFF* tif, cImage* image)
{
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    uint32_t height = (uint32_t)image->Height;
    if (rowsPerStrip < 1 || rowsPerStrip > height) rowsPerStrip = height;
    int64_t rowBytes = (int64_t)image->Width * 4;
    tmsize_t stripBytes = TIFFStripSize(tif);
    if (stripBytes < rowBytes * (int64_t)rowsPerStrip) return false;
    unsigned char* strip = (unsigned char*)_TIFFmalloc(stripBytes);
    if (!strip) return false;
    bool ok = true;
    for (uint32_t row = 0; row < height && ok; row += rowsPerStrip)
    {
        uint32_t rows = height - row < rowsPerStrip ? height - row : rowsPerStrip;
        tmsize_t want = (tmsize_t)(rowBytes * rows);
        ok = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip, want) == want;
        for (uint32_t r = 0; r < rows && ok; r++)
            memcpy(image->Pixels + (int64_t)(height - 1 - row - r) * rowBytes, strip + (int64_t)r * rowBytes,
                   (size_t)rowBytes);
    }
    _TIFFfree(strip);
    return ok;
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

// Decoded bytes of rows of columns pixels of the file's samples, saturated.
uint64_t DecodedBytes(uint64_t columns, uint64_t rows, uint64_t pixelBits)
{
    const uint64_t rowBytes = (columns * pixelBits + 7) / 8; // at most 2^32 x 16 x 2^16 bits
    return rows != 0 && rowBytes > UINT64_MAX / rows ? UINT64_MAX : rowBytes * rows;
}

// Whether one tile or strip decodes to no more than the picture, or 64 MiB.
// The RGBA reader allocates and zeroes a whole unit even for a few pixels, so
// a 16 x 16 picture in a 46080 x 46080 tile would cost 2 GB and seconds. The
// unit counts every sample in full (as the reader holds JPEG YCbCr tiles);
// tiles are compared with the picture rounded up to 16 pixels, the grain of
// tile sizes, so one tile padding a picture is read as before. libtiff cuts
// a strip's rows at the picture's height itself.
bool UnitFitsPicture(TIFF* tif, uint32_t width, uint32_t height)
{
    uint16_t samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint64_t pixelBits = (uint64_t)samples * bits;
    uint64_t columns = width, rows = height, pictureColumns = width, pictureRows = height;
    if (TIFFIsTiled(tif))
    {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        columns = tileWidth;
        rows = tileLength;
        pictureColumns = (pictureColumns + 15) / 16 * 16;
        pictureRows = (pictureRows + 15) / 16 * 16;
    }
    else
    {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip < rows) rows = rowsPerStrip;
    }
    uint64_t limit = DecodedBytes(pictureColumns, pictureRows, pixelBits);
    if (limit < kMaxUnitFloor) limit = kMaxUnitFloor;
    const uint64_t unit = DecodedBytes(columns, rows, pixelBits);
    if (unit <= limit) return true;
    TIFFError("cCodecTiff", "A tile or strip of %llu bytes for a %u x %u picture is refused",
              (unsigned long long)unit, width, height);
    return false;
}

bool DecodeOpen(TIFF* tif, cImage* image)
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
    if (!UnitFitsPicture(tif, width, height)) return false;

    if (IsStraightRgba8Strips(tif, width))
    {
        if (!image->Create(cFormat::Rgba8, (int)width, (int)height, 1, 1)) return false;
        if (ReadStraightRgba8Strips(tif, image)) return true;
        image->Free(); // a damaged strip: the tolerant reader below takes over
    }

    // Zeroed, so strips the library skips read as black, never as heap garbage.
    uint32_t* raster = (uint32_t*)_TIFFmalloc((tmsize_t)bytes);
    if (!raster) return false;
    memset(raster, 0, (size_t)bytes);
    bool ok = TIFFReadRGBAImage(tif, width, height, raster, 0) != 0;
    if (ok) ok = image->Create(cFormat::Rgba8, (int)width, (int)height, 1, 1);
    if (ok)
    {
        memcpy(image->Pixels, raster, (size_t)bytes);
        if (photometric == PHOTOMETRIC_RGB && HasUnassociatedAlpha(tif))
            UndoPremultiply(image->Pixels, (int64_t)width * height);
        if (samples == 1 && !palette)
            ok = image->RemoveChannels(true, false, false, false);
        else if (samples < 4)
            ok = image->RemoveChannels(true, true, true, false);
    }
    _TIFFfree(raster);
    return ok;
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
    TIFF* tif = OpenTiff("r", handle, cCodecTiff_SeekRead, cCodecTiff_MapRead);
    if (tif)
    {
        ok = DecodeOpen(tif, image);
        TIFFClose(tif);
    }
    if (!ok) image->Free();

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

    const cStr& warnings = cCodecTiff_Warnings();
    if (warnings.Length > 0) cMessageBox::Ok(FileNamePart(file->Name), "%s", warnings.c_str());
    return ok;
}
} // namespace quorl
