// The image codec registry and image files: codecs behind one interface,
// picked by file extension (no case) and corrected by the first four bytes.
// Loading and saving run on the main thread; the registry has no lock.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{

class cFile;
class cImage;

namespace cIO
{

// A stateless codec. CheckMagic answers 1 (this format), 0 (not it) or -1
// (cannot tell) from the first four bytes read little-endian.
class ImageCodec
{
  public:
    virtual ~ImageCodec() {}
    virtual bool Decode(const cFile& file, cImage* image) = 0;
    virtual bool Encode(const cImage& image, cFile* file) = 0;
    virtual int CheckMagic(unsigned magic, const char* extension) = 0;
};

struct ImageCodecInfo
{
    cStr Name;         // extension without the dot
    ImageCodec* Codec; // never deleted by the registry

    // Last "Incorrect extension of ..." text of the path form of
    // GetActualFileExtensionByMagic; process-wide, never cleared.
    static cStr& ErrorMessage();
};

bool AddCodec(const char* name, ImageCodec* codec);
const cList<ImageCodecInfo>& GetImageCodecs();
ImageCodec* FindImageCodec(const char* name);
bool LoadImage(const char* name, cImage* image);
bool SaveImage(const char* path, const cImage& image);
// True: the extension stands; false: it was replaced by a registry name.
bool GetActualFileExtensionByMagic(unsigned magic, cStr& extension);
bool GetActualFileExtensionByMagic(const char* path, cStr& extension);
// The name of the image being loaded (empty when no load is under way).
cStr& LastOpenedResource();

} // namespace cIO
} // namespace quorl
