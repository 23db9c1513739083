// The built-in codecs in the registry: nine entries in their fixed order,
// each of the right class, and magic correction that reaches this module's
// codecs (a BMP or DDS file under a wrong name, a run-length TGA by name).
#include <gtest/gtest.h>

#include "io/cCodecBin.h"
#include "io/cCodecBmp.h"
#include "io/cCodecDds.h"
#include "io/cCodecJpeg.h"
#include "io/cCodecTga.h"
#include "io/cCodecTiff.h"
#include "io/cIOImage.h"

using namespace quorl;

TEST(cCodecRegistry, NineCodecsInTheirOrder)
{
    const cList<cIO::ImageCodecInfo>& codecs = cIO::GetImageCodecs();
    const char* names[] = {"Dds", "Bmp", "Jpg", "Jpeg", "Tga", "Png", "Tif", "Tiff", "Bin"};
    ASSERT_EQ(codecs.Count(), 9);
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(codecs[i].Name.c_str(), names[i]);
    EXPECT_NE(dynamic_cast<cCodecDds*>(codecs[0].Codec), nullptr);
    EXPECT_NE(dynamic_cast<cCodecBmp*>(codecs[1].Codec), nullptr);
    EXPECT_NE(dynamic_cast<cCodecJpeg*>(codecs[2].Codec), nullptr);
    EXPECT_NE(dynamic_cast<cCodecJpeg*>(codecs[3].Codec), nullptr);
    EXPECT_NE(codecs[2].Codec, codecs[3].Codec);
    EXPECT_NE(dynamic_cast<cCodecTga*>(codecs[4].Codec), nullptr);
    EXPECT_NE(dynamic_cast<cCodecTiff*>(codecs[6].Codec), nullptr);
    EXPECT_NE(dynamic_cast<cCodecTiff*>(codecs[7].Codec), nullptr);
    EXPECT_NE(codecs[6].Codec, codecs[7].Codec);
    EXPECT_NE(dynamic_cast<cCodecBin*>(codecs[8].Codec), nullptr);
    EXPECT_EQ(cIO::FindImageCodec("tiff"), codecs[7].Codec);
}

TEST(cCodecRegistry, MagicCorrectionFindsTheseCodecs)
{
    cIO::GetImageCodecs();
    struct Case
    {
        unsigned magic;
        const char* name;
        const char* corrected;
        bool stands;
    } cases[] = {
        {0x00364D42, "jpg", "Bmp", false}, // "BM" named .jpg
        {0x20534444, "png", "Dds", false}, // "DDS " named .png
        {0x000A0000, "tga", "tga", true},  // run-length TGA: nobody claims it
        {0xE1FFD8FF, "bmp", "bmp", true},  // Exif JPEG named .bmp
        {0x002A4949, "tif", "tif", true},
        {0x2A004D4D, "tiff", "tiff", true}, // big-endian TIFF: only its name
    };
    for (const Case& c : cases)
    {
        cStr extension = c.name;
        EXPECT_EQ(cIO::GetActualFileExtensionByMagic(c.magic, extension), c.stands) << c.name;
        EXPECT_STREQ(extension.c_str(), c.corrected) << c.name;
    }
}
