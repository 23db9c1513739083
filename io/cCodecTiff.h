// TIFF codec over libtiff: decodes whatever the library's RGBA reader takes
// (narrowed to R8, Rgb8 or Rgba8) and encodes R8, Rgb8 and Rgba8
// uncompressed. The library reaches the in-memory file through client
// procedures that never grow a file being read; pictures of 2^31 bytes or
// more are refused. Library messages are collected in cCodecTiff_Warnings.
// The pixel readers are in io/cCodecTiffRead.cpp.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/cStr.h"
#include "io/cIOImage.h"

namespace quorl
{
class cFile;
class cImage;

class cCodecTiff : public cIO::ImageCodec
{
  public:
    ~cCodecTiff() override {}
    bool Decode(const cFile& file, cImage* image) override;
    bool Encode(const cImage& image, cFile* file) override;
    // 1 for "II" (little-endian TIFF), else 0.
    int CheckMagic(unsigned magic, const char* extension) override;
};

// The messages of the last decode or encode, one "\r\n"-ended line each:
// the first 4 KiB, then one line counting the rest; process-wide, created on
// first use.
cStr& cCodecTiff_Warnings();
// The read procedure's answer: the bytes copied from the file's position (at
// most size), 0 at the end. libtiff adds it to its counts: never negative.
int64_t cCodecTiff_Read(const cFile* file, void* buffer, int64_t size);
// libtiff's warning and error handler: appends one formatted line.
void cCodecTiff_WarningHandler(const char* module, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
} // namespace quorl
