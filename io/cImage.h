// The image record: five numbers and one owned block holding every level,
// level 0 first, cube faces +X -X +Y -Y +Z -Z, volume slices, rows bottom
// first, no padding. Blocks of 2^31 bytes or more are never allocated:
// CheckedSize answers -1 for them and every codec checks it before Create.
#pragma once

#include <cstdint>

#include "io/cFormat.h"

namespace quorl
{

class cRect;

class cImage
{
  public:
    int Width;
    int Height;
    int Depth; // 1 for 1D/2D, 2+ for a volume, 0 for a cube map
    cFormat::Enum Format;
    int MipMapCount;
    unsigned char* Pixels; // owned, taken with AllocBlock and given back with FreeBlock

    // Tags that pick the copying or the adopting constructor; their value is unused.
    enum ECopyCtor
    {
        CopyCtor
    };
    enum ESetCtor
    {
        SetCtor
    };

    // Largest block the record takes: one byte below 2^31.
    static constexpr int64_t MaxBlockBytes = 0x7FFFFFFF;

    cImage();
    cImage(const cImage& src);
    cImage(const cImage& src, const cRect& rect);
    cImage(ECopyCtor tag, const void* data, cFormat::Enum format, int width, int height, int depth,
           int mipMapCount);
    cImage(ESetCtor tag, void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    cImage(cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    ~cImage();

    // Deep copy; assigning an image to itself does nothing.
    cImage& operator=(const cImage& src);

    // Blocks and numbers. An allocation that the size check or the heap
    // refuses leaves the image empty (Pixels null, every field 0).
    void Copy(const cImage& src);
    // Cuts a rectangle of level 0; a rectangle outside the image, or with an
    // extent below 1 pixel, leaves the image empty.
    void Copy(const cImage& src, const cRect& rect);
    void Copy(const void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    // Adopts data, a block of AllocBlock; a null data lets go of the old
    // block without freeing it.
    void Set(void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    void SetHeight(int height) { Height = height; }
    // True when the block was allocated (contents undefined).
    bool Create(cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    void Free();

    // Sizes in 32-bit arithmetic; format 0 means the image's own.
    int GetMipMappedSize(int first, int count, cFormat::Enum format) const;
    static int CalcImageSize(cFormat::Enum format, int width, int height, int depth, int mipMapCount);
    int GetSliceSize(int level, cFormat::Enum format) const;
    int GetRowSize(int level, cFormat::Enum format) const;
    int GetPixelCount(int first, int count) const;
    unsigned char* GetPixels(int level) const;
    int GetMipMapCountFromDimensions() const;

    // The one checked size: the bytes of a whole chain in 64 bits, or -1 when
    // a number is negative, the format is not 0..24 or is a depth format, or
    // the total reaches 2^31 bytes. depth 0 is a cube map (six faces).
    static int64_t CheckedSize(cFormat::Enum format, int width, int height, int depth, int mipMapCount);

    // Pixel-format conversion between uncompressed formats.
    bool ToFormat(cFormat::Enum format);

    // Mip maps, flipping and resizing.
    void RemoveMipMaps();
    bool MakePowerOfTwo();
    bool CreateMipMaps(int count);
    bool Flip();
    bool Resize(int width, int height);
    bool Decrease2X();
    bool Make2D(bool square, int step);
    void CreateSevenLods(const char* path);

    // DXT block compression.
    void Uncompress();
    void Compress();

    // Channel operations over every level, face and slice (cImageChannels.cpp).
    bool SwapChannels(int a, int b);
    // Keeps the flagged channels, narrowing the format within its family.
    bool RemoveChannels(bool r, bool g, bool b, bool a);
    bool InvertChannel(int c);
    bool CopyChannel(int from, int to);
    // Rgb(a)8 to R8, Rgb(a)16 to R16 with the weights 77, 151, 28.
    bool ToGrayScale();
    // Height map (grey) to an Rg8 or Rgba8 normal map, or an Rgb8/Rgba8 volume.
    bool ToNormalMap(cFormat::Enum format, float scale, bool keepAlpha);
    // Clipped copy of an Rgb8 source into an Rgb8 image; other formats: nothing.
    void MergeRgb8(const cImage& src, int x, int y);
    // Clipped blend of an Rgb8 or Rgba8 source (alpha or green as coverage).
    void MergeRgba8(const cImage& src, int x, int y, bool greenIsMask);

    // A block of size bytes, zeroed (pages the system gives untouched, never
    // cleared by hand), or null (never an exception) when it is refused.
    static unsigned char* AllocBlock(int64_t size);
    // Gives back a block of AllocBlock (null: nothing).
    static void FreeBlock(unsigned char* block);

  private:
    void Adopt(unsigned char* block, cFormat::Enum format, int width, int height, int depth, int mipMapCount);

    // Helpers of the processing modules (conversion, mips, DXT).
    // max(1, n >> level), with shifts past 31 giving 1.
    static int LevelDim(int n, int level);
    // Levels the block really holds: MipMapCount, stopping after 1x1x1.
    int StoredLevels() const;
    // Calls fn(w, h, bx, by, cols, rows) for every 4x4 block of every stored
    // level, slice and face in block order; cols x rows are its used pixels.
    // Defined and used in cDxt.cpp only.
    template <class F> void ForEachBlock(F fn) const;
};

} // namespace quorl
