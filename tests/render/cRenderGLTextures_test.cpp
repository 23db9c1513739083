// GL back end, textures, on real GL (Xvfb, Mesa): uploads of every
// uncompressed format and the DXT ones read back against their source
// pixels, targets by dimensions, power-of-two expansion, the DXT fallback,
// file textures by path with reload and unload, updates and the queries.
#include "cRenderGLTestKit.h"

#include "core/cRect.h"
#include "io/cIOImage.h"
#include "io/cImage.h"

using namespace quorl;

namespace
{
// Source pixels that survive the trip: floats and halves hold exact values.
void Fill(cImage* image)
{
    // Byte count of every mip level together, measured from level 0, so that every level gets
    // filled and not only the top one.
    int size = image->GetMipMappedSize(0, image->MipMapCount, cFormat::None);
    cFormat::Enum f = image->Format;
    // The half and float branches rely on the 16-bit and 32-bit float formats being contiguous
    // runs in the enum. Every value they write converts without rounding, so a read-back can be
    // compared byte for byte.
    if (f >= cFormat::R16f && f <= cFormat::Rgba16f)
    {
        unsigned short* h = reinterpret_cast<unsigned short*>(image->Pixels);
        for (int i = 0; i < size / 2; i++)
            h[i] = static_cast<unsigned short>(0x3C00 + (i % 16) * 0x100); // 1.0, 1.5, 2.0, ...
        return;
    }
    if (f >= cFormat::R32f && f <= cFormat::Rgba32f)
    {
        float* v = reinterpret_cast<float*>(image->Pixels);
        // Multiples of 0.25 up to 9.0 are exact in a float, so the driver cannot round them.
        for (int i = 0; i < size / 4; i++)
            v[i] = 0.25f * static_cast<float>(i % 37);
        return;
    }
    // The cast wraps the pattern modulo 256; for example, i = 40 gives 283, which is stored as 27.
    // DXT formats also land here, so their blocks hold arbitrary bytes.
    for (int i = 0; i < size; i++)
        image->Pixels[i] = static_cast<unsigned char>(i * 7 + 3);
}

// EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a value.
// Depth 0 is how the tests below ask for a cube map.
cImage Make(cFormat::Enum format, int w, int h, int depth = 1, int mips = 1)
{
    cImage image;
    EXPECT_TRUE(image.Create(format, w, h, depth, mips));
    Fill(&image);
    return image;
}

// Reads one level of whatever texture is bound to target. The buffer starts as 0xEE, so bytes that
// GL leaves unwritten show up as a mismatch. Compressed formats are taken to be those from Dxt1
// upward. Uncompressed ones are read with the kit's format and type tables, so the bytes come back
// in the source layout.
std::vector<unsigned char> ReadLevel(GLenum target, int level, cFormat::Enum f, int bytes)
{
    std::vector<unsigned char> out(static_cast<size_t>(bytes), 0xEE);
    if (f >= cFormat::Dxt1)
        glGetCompressedTexImage(target, level, out.data());
    else
        glGetTexImage(target, level, cRenderGL_SRC_FORMAT[cFormat::ChannelCount(f)], cRenderGL_SRC_TYPE[f],
                      out.data());
    return out;
}

// The offset selects a cube face within a level. For example, face 2 of a 4 x 4 Rgb8 level starts
// at 2 * 48.
std::vector<unsigned char> Bytes(const cImage& image, int level, int offset, int count)
{
    const unsigned char* p = image.GetPixels(level) + offset;
    return std::vector<unsigned char>(p, p + count);
}

// Like ReadLevel, this queries the texture currently bound to target.
GLint LevelParam(GLenum target, int level, GLenum name)
{
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, name, &v);
    return v;
}

class Textures : public glkit::GLTest
{
  protected:
    // Expansion is switched back on before the renderer is freed, so a test that turns it off does
    // not carry that into the tests after it.
    void TearDown() override
    {
        cRender::SetExpandTexturesToPowerOfTwo(true);
        glkit::GLTest::TearDown();
    }
    static int Add(const cImage& image) { return cRender::GetInstance()->AddTexture(image); }
    // A 4 x 4 Rgb8 image is 48 bytes, so every byte holds the value. The ASSERT only leaves this
    // helper, not the calling test.
    static void SavePng(const std::string& relative, unsigned char value)
    {
        cImage image;
        image.Create(cFormat::Rgb8, 4, 4, 1, 1);
        memset(image.Pixels, value, 48);
        ASSERT_TRUE(cIO::SaveImage((glkit::Root() + "/" + relative).c_str(), image));
    }
};
} // namespace

TEST_F(Textures, EveryUncompressedFormatReadsBackAsItsSourceWithItsSizedFormat)
{
    // The loop covers every format from R8 to Rgba32f by enum order. Three levels of a 4 x 4 image
    // are 4 x 4, 2 x 2 and 1 x 1.
    for (int f = cFormat::R8; f <= cFormat::Rgba32f; f++)
    {
        cFormat::Enum format = static_cast<cFormat::Enum>(f);
        cImage image = Make(format, 4, 4, 1, 3);
        int id = Add(image);
        ASSERT_GE(id, 0) << f;
        EXPECT_EQ(cRender::GetTextureFormat(id), format);
        EXPECT_EQ(cRender::GetTextureMipMapCount(id), 3);
        // AddTexture leaves the new texture bound, and LevelParam and ReadLevel below depend on
        // that.
        EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), s_Textures[id].Name); // left bound
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(cRenderGL_INTERNAL_FORMAT[f]))
            << f;
        for (int level = 0; level < 3; level++)
        {
            int bytes = image.GetMipMappedSize(level, 1, cFormat::None);
            EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, level, format, bytes), Bytes(image, level, 0, bytes))
                << "format " << f << " level " << level;
        }
    }
}

TEST_F(Textures, DxtImagesStayCompressedWhereTheDeviceTakesThem)
{
    // The test needs a device that takes DXT. It fails rather than skips when the device does not.
    ASSERT_TRUE(glExt_Supported::TextureCompressionDXT1);
    for (int f = cFormat::Dxt1; f <= cFormat::Dxt5; f++)
    {
        cFormat::Enum format = static_cast<cFormat::Enum>(f);
        // Four levels of an 8 x 8 image run down to 1 x 1.
        cImage image = Make(format, 8, 8, 1, 4);
        int id = Add(image);
        ASSERT_GE(id, 0);
        EXPECT_EQ(cRender::GetTextureFormat(id), format);
        EXPECT_TRUE(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED));
        for (int level = 0; level < 4; level++)
        {
            int bytes = image.GetMipMappedSize(level, 1, cFormat::None);
            EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, level, format, bytes), Bytes(image, level, 0, bytes))
                << "format " << f << " level " << level;
        }
    }
}

TEST_F(Textures, WithoutDxtSupportA2DImageIsDecompressedButACubeStaysCompressed)
{
    // Clearing the support flag sends AddTexture down its decompressing path for this format.
    glExt_Supported::TextureCompressionDXT5 = false;
    cImage image = Make(cFormat::Dxt5, 8, 8);
    int id = Add(image);
    ASSERT_GE(id, 0);
    cImage expected(image);
    // The expected pixels come from decompressing a copy. The 8 * 8 * 4 byte count assumes four
    // bytes a pixel after decompression.
    expected.Uncompress();
    EXPECT_EQ(cRender::GetTextureFormat(id), expected.Format);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, expected.Format, 8 * 8 * 4), Bytes(expected, 0, 0, 8 * 8 * 4));
    EXPECT_EQ(image.Format, cFormat::Dxt5); // the caller's image is untouched

    // Depth 0 makes a cube map, which keeps its DXT5 format even with the flag cleared.
    cImage cube = Make(cFormat::Dxt5, 8, 8, 0);
    int c = Add(cube);
    ASSERT_GE(c, 0);
    EXPECT_EQ(cRender::GetTextureFormat(c), cFormat::Dxt5);
    EXPECT_EQ(s_Textures[c].Target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
}

TEST_F(Textures, TargetsFollowHeightAndDepthAndCubeFacesSplitInOrder)
{
    // A height of 1 selects a 1D target: 8 pixels * 4 bytes = 32.
    cImage line = Make(cFormat::Rgba8, 8, 1);
    int l = Add(line);
    EXPECT_EQ(s_Textures[l].Target, static_cast<GLenum>(GL_TEXTURE_1D));
    EXPECT_EQ(ReadLevel(GL_TEXTURE_1D, 0, cFormat::Rgba8, 32), Bytes(line, 0, 0, 32));

    // A depth of 4 selects a 3D target: 4 * 4 * 4 pixels * 2 bytes = 128.
    cImage volume = Make(cFormat::Rg8, 4, 4, 4);
    int v = Add(volume);
    EXPECT_EQ(s_Textures[v].Target, static_cast<GLenum>(GL_TEXTURE_3D));
    EXPECT_EQ(cRender::GetTextureDepth(v), 4);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_3D, 0, cFormat::Rg8, 128), Bytes(volume, 0, 0, 128));

    // For this cube, level 0 is 48 bytes a face and level 1 is 12. The six faces lie one after
    // another in each level, and each face is read from its own target in the order positive X
    // onward.
    cImage cube = Make(cFormat::Rgb8, 4, 4, 0, 2);
    int c = Add(cube);
    EXPECT_EQ(s_Textures[c].Target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(cRender::GetTextureDepth(c), 0);
    for (int face = 0; face < 6; face++)
    {
        EXPECT_EQ(ReadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, cFormat::Rgb8, 48),
                  Bytes(cube, 0, face * 48, 48))
            << face;
        EXPECT_EQ(ReadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 1, cFormat::Rgb8, 12),
                  Bytes(cube, 1, face * 12, 12))
            << face;
    }
}

TEST_F(Textures, NonPowerOfTwoSizesExpandOnlyWhenAsked)
{
    // Both 300 and 200 come out as 256, while the caller's image keeps its size.
    cImage image = Make(cFormat::Rgb8, 300, 200);
    int a = Add(image);
    EXPECT_EQ(cRender::GetTextureWidth(a), 256);
    EXPECT_EQ(cRender::GetTextureHeight(a), 256);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(image.Width, 300);

    cRender::SetExpandTexturesToPowerOfTwo(false);
    // The same image added with expansion off keeps 300 x 200.
    int b = Add(image);
    EXPECT_EQ(cRender::GetTextureWidth(b), 300);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 200);
}

TEST_F(Textures, APartialMipChainSetsItsTopLevel)
{
    // With 4 levels the top level is 3; with 2 it is 1. Each query reads the texture that was just
    // added and left bound.
    int full = Add(Make(cFormat::Rgba8, 8, 8, 1, 4));
    GLint top = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &top);
    EXPECT_EQ(top, 3);
    int partial = Add(Make(cFormat::Rgba8, 8, 8, 1, 2));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &top);
    EXPECT_EQ(top, 1);
    EXPECT_NE(full, partial);
}

// Neither the empty image nor the PVRTC one takes a slot in the table.
TEST_F(Textures, ImagesGLCannotTakeAreRefused)
{
    cImage empty;
    EXPECT_EQ(Add(empty), -1);
    cImage pvr;
    pvr.Create(cFormat::Pvrtc4Rgba, 8, 8, 1, 1);
    EXPECT_EQ(Add(pvr), -1);
    EXPECT_EQ(s_Textures.Count(), 0);
}

TEST_F(Textures, PathsShareATextureByCaseButNotByOtherSpellings)
{
    SavePng("data/Textures/Tile.png", 40);
    int a = cRender::GetInstance()->GetTextureID("data/Textures/Tile.png");
    ASSERT_GE(a, 0);
    EXPECT_EQ(cRender::GetInstance()->GetTextureID("data/Textures/Tile.png"), a);
    EXPECT_EQ(cRender::GetInstance()->GetTextureID("DATA/textures/TILE.PNG"), a);
    // The "./" spelling is a different key, so it loads a second texture.
    int b = cRender::GetInstance()->GetTextureID("./data/Textures/Tile.png");
    EXPECT_GE(b, 0);
    EXPECT_NE(b, a);
    EXPECT_STREQ(cRender::GetTextureFilePn(a)->c_str(),
                 cIO::EnsureAbsolutePath("data/Textures/Tile.png").c_str());

    // Freed, then asked again: loaded anew under the recycled ID.
    cRender::FreeTexture(a);
    EXPECT_EQ(cRender::GetTextureWidth(a), -1);
    // The freed slot is reused for the new load of the same path.
    EXPECT_EQ(cRender::GetInstance()->GetTextureID("data/Textures/Tile.png"), a);

    // A missing file is remembered as -1 and tried again.
    EXPECT_EQ(cRender::GetInstance()->GetTextureID("data/Textures/Later.png"), -1);
    SavePng("data/Textures/Later.png", 41);
    EXPECT_GE(cRender::GetInstance()->GetTextureID("data/Textures/Later.png"), 0);
    EXPECT_EQ(cRender::GetInstance()->GetTextureID(""), -1);
    EXPECT_EQ(cRender::GetInstance()->AddTexture(static_cast<const char*>(nullptr)), -1);
}

TEST_F(Textures, UnloadCountsFileTexturesOnlyAndReloadKeepsIDAndSamplerState)
{
    SavePng("data/Textures/A.png", 10);
    SavePng("data/Textures/B.png", 20);
    int state = cRender::GetSamplerStateID(cFilter::Linear, cAddressMode::Clamp, cAddressMode::Clamp,
                                           cAddressMode::Clamp);
    // The two file textures come from the two entry points. The image texture added after them is
    // not a file texture, so the unload counts exclude it.
    int a = cRender::GetTextureID("data/Textures/A.png", state);
    int b = cRender::AddTexture("data/Textures/B.png", state);
    Add(Make(cFormat::Rgba8, 4, 4));
    for (int pass = 0; pass < 2; pass++)
    {
        glkit::LogMark mark;
        cRender::UnloadTextures();
        // The second pass still reports 2, so the count does not depend on whether the textures
        // were already unloaded.
        EXPECT_NE(mark.Since().find("Unloaded 2 Textures.\r\n"), std::string::npos) << mark.Since();
    }
    // Unloading clears the target, which marks the slot as empty.
    EXPECT_EQ(s_Textures[a].Target, 0u);

    SavePng("data/Textures/A.png", 99); // the file changed on disk
    glkit::LogMark mark;
    cRender::ReloadTextures();
    std::string rule(60, '-');
    EXPECT_NE(mark.Since().find(rule + "\r\n" + rule + "\r\nReloaded 2 textures.\r\n"), std::string::npos)
        << mark.Since();
    EXPECT_EQ(s_Textures[a].SamplerState, state);
    EXPECT_EQ(s_Textures[a].Applied, -1);
    EXPECT_EQ(cRender::GetInstance()->GetTextureID("data/Textures/A.png"), a);
    // Bound explicitly because ReadLevel reads the bound texture. A first byte of 99 shows the new
    // file contents.
    glBindTexture(GL_TEXTURE_2D, s_Textures[a].Name);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, cFormat::Rgb8, 48)[0], 99);

    // By path, in any case and slash spelling.
    SavePng("data/Textures/B.png", 77);
    GLuint old = s_Textures[b].Name;
    // Backslashes and different case still find B's entry. The reload gives it a new GL name.
    cRender::ReloadTexture("DATA\\Textures\\b.png");
    EXPECT_NE(s_Textures[b].Name, old);
    glBindTexture(GL_TEXTURE_2D, s_Textures[b].Name);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, cFormat::Rgb8, 48)[0], 77);

    glkit::RemoveFile("data/Textures/B.png");
    // Once the file is gone the reload fails, and B keeps its previous texture.
    EXPECT_FALSE(cRender::ReloadTexture(b)); // the old texture stays
    EXPECT_EQ(s_Textures[b].Target, static_cast<GLenum>(GL_TEXTURE_2D));
}

TEST_F(Textures, RectangleUpdatesSkipShortOrMismatchedImages)
{
    // Rgba16f is 8 bytes a texel, so the 2 x 2 patch holds 16 halves.
    cImage base = Make(cFormat::Rgba16f, 8, 8);
    int id = Add(base);
    cImage patch;
    patch.Create(cFormat::Rgba16f, 2, 2, 1, 1);
    unsigned short* h = reinterpret_cast<unsigned short*>(patch.Pixels);
    for (int i = 0; i < 16; i++)
        h[i] = 0x4400; // 4.0
    cImage small(patch);
    cImage wrong = Make(cFormat::Rgba8, 2, 2);
    cList<cImage*> images;
    images.Add(&patch);
    images.Add(&small);
    images.Add(&wrong);
    cList<cRect> rects;
    rects.Add(cRect(2, 2, 4.9f, 4.9f)); // truncated to 2 x 2 at (2, 2)
    rects.Add(cRect(0, 0, 3, 3));       // 3 x 3 from a 2 x 2 image: skipped
    rects.Add(cRect(6, 6, 8, 8));       // other format: skipped
    rects.Add(cRect(0, 6, 2, 8));       // no image for it: skipped
    // There are four rectangles but only three images, and only the first pair is applied.
    cRender::UpdateTexture(id, images, rects);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<unsigned char> now = ReadLevel(GL_TEXTURE_2D, 0, cFormat::Rgba16f, 8 * 8 * 8);
    std::vector<unsigned char> expected = Bytes(base, 0, 0, 8 * 8 * 8);
    for (int y = 2; y < 4; y++)
        for (int x = 2; x < 4; x++)
            memcpy(&expected[static_cast<size_t>((y * 8 + x) * 8)], patch.Pixels, 8);
    EXPECT_EQ(now, expected);

    // Cube maps and block formats take no updates.
    int cube = Add(Make(cFormat::Rgba16f, 2, 2, 0));
    int dxt = Add(Make(cFormat::Dxt1, 4, 4));
    cRender::UpdateTexture(cube, images, rects);
    cRender::UpdateTexture(dxt, images, rects);
    // The whole-image update is ignored for a cube, so its width stays 2.
    cRender::UpdateTexture(cube, patch);
    EXPECT_EQ(cRender::GetTextureWidth(cube), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, WholeUpdatesKeepTheSizedFormatAndFollowANewSize)
{
    // After the update, the 4 x 2 image with one level replaces the 8 x 8 chain of four levels.
    int id = Add(Make(cFormat::Rgba16f, 8, 8, 1, 4));
    cImage other = Make(cFormat::Rgba16f, 4, 2);
    cRender::UpdateTexture(id, other);
    EXPECT_EQ(cRender::GetTextureWidth(id), 4);
    EXPECT_EQ(cRender::GetTextureHeight(id), 2);
    EXPECT_EQ(cRender::GetTextureMipMapCount(id), 1);
    glBindTexture(GL_TEXTURE_2D, s_Textures[id].Name);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE), GL_FLOAT);
    // 4 * 2 texels * 8 bytes = 64.
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, cFormat::Rgba16f, 64), Bytes(other, 0, 0, 64));

    cImage bytes = Make(cFormat::Rgba8, 4, 2); // another format: nothing happens
    // The Rgba8 image does not match the texture's format, so the data stays as the previous
    // update left it.
    cRender::UpdateTexture(id, bytes);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, cFormat::Rgba16f, 64), Bytes(other, 0, 0, 64));
}

TEST_F(Textures, QueriesOnInvalidIDsAnswerNeutralValues)
{
    // No texture has been added yet, so 0 and 5 are as invalid as -1. The mip count answers 1
    // rather than -1.
    for (int id : {-1, 0, 5})
    {
        EXPECT_EQ(cRender::GetTextureFilePn(id), nullptr);
        EXPECT_EQ(cRender::GetTextureWidth(id), -1);
        EXPECT_EQ(cRender::GetTextureHeight(id), -1);
        EXPECT_EQ(cRender::GetTextureDepth(id), -1);
        EXPECT_EQ(cRender::GetTextureFormat(id), cFormat::None);
        EXPECT_EQ(cRender::GetTextureMipMapCount(id), 1);
        EXPECT_FALSE(cRender::GetTextureRenderTargetUsage(id));
    }
    int id = Add(Make(cFormat::R8, 2, 2));
    cRender::FreeTexture(id);
    // A second free of the same ID leaves only one entry on the free list.
    cRender::FreeTexture(id);
    EXPECT_EQ(cRender::GetTextureFormat(id), cFormat::None);
    EXPECT_EQ(s_TexturesFreeID.Count(), 1);
}
