// GL back end: textures from images and image files (power-of-two expansion,
// DXT fallback, 1D/2D/cube/3D targets, every mip level), the path-to-ID maps,
// reloading, unloading, partial and whole updates, freeing and the queries.
// The PVRTC formats and images without pixels are refused (-1). An update
// never reads past its image: mismatched formats and short images are skipped.
#include <map>
#include <string>

#include "core/cLog.h"
#include "core/cRect.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "render/cRenderGL.h"

namespace quorl
{

// Texture records indexed by ID. Every kind of record lives here: loaded images, colour render
// targets and depth renderbuffers. Most lookups first pass the ID through cRenderGL_IsValidID
// together with the free-ID list.
cList<cRenderGL_TEXTURE> s_Textures;
cList<int> s_TexturesFreeID;

// GL internal format for each cFormat::Enum value, indexed by the enum. A zero entry means the
// format has no GL format, and cRenderGL_CreateTexture refuses it.
const GLenum cRenderGL_INTERNAL_FORMAT[25] = {0,
                                              GL_R8,
                                              GL_RG8,
                                              GL_RGB8,
                                              GL_RGBA8,
                                              GL_R16,
                                              GL_RG16,
                                              GL_RGB16,
                                              GL_RGBA16,
                                              GL_R16F,
                                              GL_RG16F,
                                              GL_RGB16F,
                                              GL_RGBA16F,
                                              GL_R32F,
                                              GL_RG32F,
                                              GL_RGB32F,
                                              GL_RGBA32F,
                                              GL_DEPTH_COMPONENT16,
                                              GL_DEPTH_COMPONENT24,
                                              GL_DEPTH24_STENCIL8,
                                              GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                              GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                              GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                              0,
                                              0};

// Indexed by channel count, from 1 (GL_RED) to 4 (GL_RGBA). Entry 0 is for a count of zero.
const GLenum cRenderGL_SRC_FORMAT[5] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};

// Pixel type for each format, used by uncompressed uploads and read-backs. Depth and block entries
// are zero: block levels go through glCompressedTexImage2D, which takes no type.
const GLenum cRenderGL_SRC_TYPE[25] = {0,
                                       GL_UNSIGNED_BYTE,
                                       GL_UNSIGNED_BYTE,
                                       GL_UNSIGNED_BYTE,
                                       GL_UNSIGNED_BYTE,
                                       GL_UNSIGNED_SHORT,
                                       GL_UNSIGNED_SHORT,
                                       GL_UNSIGNED_SHORT,
                                       GL_UNSIGNED_SHORT,
                                       GL_HALF_FLOAT,
                                       GL_HALF_FLOAT,
                                       GL_HALF_FLOAT,
                                       GL_HALF_FLOAT,
                                       GL_FLOAT,
                                       GL_FLOAT,
                                       GL_FLOAT,
                                       GL_FLOAT,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0};

namespace
{
// Upper-cased path (a-z only) to ID, -1 after a failed load; and back.
std::map<std::string, int> s_TexturesMap;
// Reverse of s_TexturesMap, holding only IDs that loaded. FreeTexture uses it to drop the path
// entry of a freed ID.
std::map<int, std::string> s_TexturesMapID;

bool IsPowerOfTwo(int n)
{
    // 64 & 63 is 0, so 64 passes. 48 & 47 is 32, so 48 fails. Zero and negative values fail the
    // first test.
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether GL accepts this DXT format compressed. Any other format gives false.
bool SupportsDxt(cFormat::Enum f)
{
    switch (f)
    {
    case cFormat::Dxt1:
        return glExt_Supported::TextureCompressionDXT1;
    case cFormat::Dxt3:
        return glExt_Supported::TextureCompressionDXT3;
    case cFormat::Dxt5:
        return glExt_Supported::TextureCompressionDXT5;
    default:
        return false;
    }
}

// A depth of 0 marks a cube map. For example, 256x1 with depth 1 gives 1D, 256x256 with depth 1
// gives 2D, and depth 4 gives 3D. A negative depth falls through to 1D.
GLenum TargetOf(int height, int depth)
{
    if (depth == 0) return GL_TEXTURE_CUBE_MAP;
    if (depth >= 2) return GL_TEXTURE_3D;
    if (depth == 1 && height >= 2) return GL_TEXTURE_2D;
    return GL_TEXTURE_1D;
}

// For example, n = 100 at level 3 gives 12, and at level 7 gives 0, which is raised to 1. Levels
// of 31 or more return 1 without shifting a 32-bit int that far.
int LevelDim(int n, int level)
{
    int d = level < 31 ? n >> level : 0;
    return d < 1 ? 1 : d;
}

// Only ASCII a to z are changed, so "data/a.png" and "DATA/A.PNG" share one key. Separators and
// relative parts are kept as written.
std::string UpperKey(const char* path)
{
    std::string key(path);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Uploads one mip level. The level's byte size is needed only by compressed uploads and by the
// split of a cube level into faces.
void UploadLevel(const cImage& image, GLenum target, int level, GLenum internal, GLenum format, GLenum type)
{
    const unsigned char* data = image.GetPixels(level);
    int w = LevelDim(image.Width, level), h = LevelDim(image.Height, level), d = LevelDim(image.Depth, level);
    bool compressed = cFormat::IsBlock(image.Format);
    GLsizei bytes = image.GetMipMappedSize(level, 1, cFormat::None);
    switch (target)
    {
    case GL_TEXTURE_1D:
        glTexImage1D(target, level, static_cast<GLint>(internal), w, 0, format, type, data);
        break;
    case GL_TEXTURE_2D:
        if (compressed)
            glCompressedTexImage2D(target, level, internal, w, h, 0, bytes, data);
        else
            glTexImage2D(target, level, static_cast<GLint>(internal), w, h, 0, format, type, data);
        break;
    case GL_TEXTURE_CUBE_MAP:
    {
        // The six faces sit one after another in the level's data. If a level holds 6 x 16384
        // bytes, each face is 16384 bytes and face 2 starts at byte 32768.
        GLsizei face = bytes / 6;
        for (int f = 0; f < 6; f++)
        {
            GLenum t = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f);
            const unsigned char* p = data + static_cast<size_t>(face) * f;
            if (compressed)
                glCompressedTexImage2D(t, level, internal, w, h, 0, face, p);
            else
                glTexImage2D(t, level, static_cast<GLint>(internal), w, h, 0, format, type, p);
        }
        break;
    }
    default:
        // Reached for GL_TEXTURE_3D. Only this case uses the level's depth d.
        glTexImage3D(target, level, static_cast<GLint>(internal), w, h, d, 0, format, type, data);
        break;
    }
}
} // namespace

// ---- records

void cRenderGL_TEXTURE::Clear()
{
    FilePn.Clear();
    // -1 means no sampler state has been assigned and none applied yet.
    SamplerState = Applied = -1;
    Format = cFormat::None;
    Width = Height = Depth = 0;
    MipMapCount = 1;
    IsCube = RenderTargetUsage = false;
    Name = 0;
    Target = 0;
    LazyReloadFailed = false;
}

void cRenderGL_TEXTURE::Free()
{
    // A Target of 0 means there is no GL object. Because Name and Target are zeroed below, a
    // second Free deletes nothing.
    if (Target != 0)
    {
        if (Target == GL_RENDERBUFFER)
            glDeleteRenderbuffers(1, &Name);
        else
            glDeleteTextures(1, &Name);
    }
    Name = 0;
    Target = 0;
}

void cRenderGL_FreeTextures()
{
    // Deletes the GL objects of every record, render targets and depth buffers included, then
    // empties both ID lists and both path maps.
    for (int i = 0; i < s_Textures.Count(); i++)
        s_Textures[i].Free();
    s_Textures.Clear();
    s_TexturesFreeID.Clear();
    s_TexturesMap.clear();
    s_TexturesMapID.clear();
}

// ---- upload

bool cRenderGL_CreateTexture(const cImage& image, cRenderGL_TEXTURE* record, cImage* work)
{
    // Holds the conversion only when the caller passes no work image.
    cImage copy;
    const cImage* src = &image;
    // The image to convert: the caller's work image, else a private copy.
    auto working = [&]() -> cImage*
    {
        // Once an image has been chosen, later conversions keep acting on it, so expansion and
        // decompression stack up.
        if (src != &image) return const_cast<cImage*>(src);
        if (work)
        {
            // When work is the image itself, as ReloadTexture passes it, the image is converted in
            // place with no copy.
            if (work != &image) work->Copy(image);
            src = work;
            return work;
        }
        copy.Copy(image);
        src = &copy;
        return &copy;
    };

    bool needsExpansion = !IsPowerOfTwo(image.Width) || !IsPowerOfTwo(image.Height);
    // Without that renderer option, a texture whose size is not a power of two is uploaded at its
    // own size.
    if (needsExpansion && cRender::GetExpandTexturesToPowerOfTwo())
        if (!working()->MakePowerOfTwo()) return false;

    cFormat::Enum f = src->Format;
    // A volume block image is always decompressed. A flat DXT image is decompressed only when GL
    // lacks that DXT format. Single-row block images and cube images (depth 0) keep their block
    // format.
    if (cFormat::IsBlock(f) && !(src->Height == 1 && src->Depth == 1))
    {
        bool volume = src->Depth >= 2;
        bool flat = src->Height >= 2 && src->Depth == 1;
        if (volume || (flat && f <= cFormat::Dxt5 && !SupportsDxt(f))) working()->Uncompress();
    }

    // Nothing GL could take: no pixels, or a format without a GL format.
    f = src->Format;
    // The upper bound keeps the index inside the 25-entry table.
    if (f <= cFormat::None || f > cFormat::Pvrtc4Rgba || cRenderGL_INTERNAL_FORMAT[f] == 0 ||
        !src->GetPixels(0))
        return false;

    // Sizes come from the converted image, so an expanded texture records its power-of-two size.
    record->Width = src->Width;
    record->Height = src->Height;
    record->Depth = src->Depth;
    record->MipMapCount = src->MipMapCount;
    record->Format = f;
    record->IsCube = false;
    record->Applied = -1;
    record->Target = TargetOf(src->Height, src->Depth);
    glGenTextures(1, &record->Name);
    glBindTexture(record->Target, record->Name);

    GLenum internal = cRenderGL_INTERNAL_FORMAT[f];
    GLenum format = cRenderGL_SRC_FORMAT[cFormat::ChannelCount(f)];
    GLenum type = cRenderGL_SRC_TYPE[f];
    // Levels are uploaded until GetPixels returns no data for the next level.
    for (int level = 0; src->GetPixels(level); level++)
        UploadLevel(*src, record->Target, level, internal, format, type);
    // A partial mip chain stays complete (and samples) only with its top level set.
    glTexParameteri(record->Target, GL_TEXTURE_MAX_LEVEL, record->MipMapCount - 1);
    return true;
}

// ---- adding and looking up

int cRenderGL::AddTexture(const cImage& image)
{
    cRenderGL_TEXTURE record;
    if (!cRenderGL_CreateTexture(image, &record, nullptr)) return -1;
    int id = cRenderGL_AddRecord(s_Textures, s_TexturesFreeID, record);
    // Frees the GL name when no ID could be given.
    if (id < 0) record.Free();
    return id;
}

int cRenderGL::AddTexture(const char* path)
{
    if (!path || !path[0]) return -1;
    // The absolute path is stored as FilePn. Reloading matches on it, and unloading skips records
    // without it.
    cStr absolute = cIO::EnsureAbsolutePath(path);
    cImage image;
    if (!cIO::LoadImage(absolute.c_str(), &image)) return -1;
    int id = AddTexture(image);
    if (id >= 0) s_Textures[id].FilePn = absolute;
    return id;
}

int cRenderGL::GetTextureID(const char* path)
{
    if (!path || !path[0]) return -1;
    // The key is built from the path as given, not its absolute form, so a relative and an
    // absolute spelling of one file load twice.
    std::string key = UpperKey(path);
    auto found = s_TexturesMap.find(key);
    // A cached -1 is not returned, so a failed load is attempted again on each request.
    if (found != s_TexturesMap.end() && found->second != -1) return found->second;
    int id = AddTexture(path);
    s_TexturesMap[key] = id; // -1 too: the next request tries again
    if (id >= 0) s_TexturesMapID[id] = key;
    return id;
}

// ---- reloading and unloading

bool cRenderGL::ReloadTexture(int texture)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return false;
    // The flag is cleared even when no reload follows.
    s_Textures[texture].LazyReloadFailed = false;
    // Records with no file, such as render targets and textures added from an image, cannot be
    // reloaded.
    if (s_Textures[texture].FilePn.Length == 0) return false;
    cImage scratch;
    if (!cIO::LoadImage(s_Textures[texture].FilePn.c_str(), &scratch)) return false;
    cRenderGL_TEXTURE fresh;
    // The new texture is built before the old one is freed, so a failed load or upload leaves the
    // old texture in place.
    if (!cRenderGL_CreateTexture(scratch, &fresh, &scratch)) return false;
    cRenderGL_TEXTURE& old = s_Textures[texture];
    fresh.FilePn = old.FilePn;
    // Only the path and sampler state carry over. The other fields come from the new image, and
    // the ID stays the same, so the path maps stay correct.
    fresh.SamplerState = old.SamplerState;
    old.Free();
    old = fresh;
    return true;
}

void cRenderGL::ReloadTexture(const char* path)
{
    cStr absolute = cIO::EnsureAbsolutePath(path);
    // Every record whose file matches is reloaded. This includes duplicates added through
    // AddTexture(path), which are missing from the path map.
    for (int i = 0; i < s_Textures.Count(); i++)
        if (cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, i) &&
            cStr::ComparePath(s_Textures[i].FilePn.c_str(), absolute.c_str()) == 0)
            ReloadTexture(i);
}

void cRenderGL::ReloadTextures()
{
    cStr rule;
    // A rule of 60 dashes frames the log output.
    rule.Append('-', 60);
    cLog::Message("%s", rule.c_str());
    int reloaded = 0;
    for (int i = 0; i < s_Textures.Count(); i++)
        if (ReloadTexture(i)) reloaded++;
    cLog::Message("%s%sReloaded %d textures.", rule.c_str(), cStr::EndLn.c_str(), reloaded);
}

void cRenderGL::UnloadTextures()
{
    int unloaded = 0;
    for (int i = 0; i < s_Textures.Count(); i++)
    {
        cRenderGL_TEXTURE& t = s_Textures[i];
        // Only file-backed records are freed. Each keeps its ID, size and path, and with Target at
        // 0 a later ReloadTexture can rebuild it.
        if (t.FilePn.Length == 0) continue;
        t.Free();
        unloaded++;
    }
    cLog::Message("Unloaded %d Textures.", unloaded);
}

// ---- updates

void cRenderGL::UpdateTexture(int texture, const cList<cImage*>& images, const cList<cRect>& rects)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return;
    const cRenderGL_TEXTURE& t = s_Textures[texture];
    // Only uncompressed 2D textures can be updated.
    if (t.Target != GL_TEXTURE_2D || t.Format > cFormat::Rgba32f) return;
    glBindTexture(GL_TEXTURE_2D, t.Name);
    GLenum format = cRenderGL_SRC_FORMAT[cFormat::ChannelCount(t.Format)];
    GLenum type = cRenderGL_SRC_TYPE[t.Format];
    // Images and rects are paired by index, up to the shorter list.
    int n = images.Count() < rects.Count() ? images.Count() : rects.Count();
    for (int i = 0; i < n; i++)
    {
        const cImage* image = images[i];
        const cRect& r = rects[i];
        if (!image || image->Format != t.Format || !image->Pixels) continue;
        // Each image is read from its first pixel into the rect. A rect from x 10 to 42 and y 0 to
        // 16 needs an image at least 32 wide and 16 tall.
        int w = static_cast<int>(r.MaxX - r.MinX), h = static_cast<int>(r.MaxY - r.MinY);
        // GL reads w x h pixels from the image: never more than it holds.
        if (w > image->Width || h > image->Height) continue;
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<int>(r.MinX), static_cast<int>(r.MinY), w, h, format,
                        type, image->Pixels);
    }
}

void cRenderGL::UpdateTexture(int texture, const cImage& image)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return;
    cRenderGL_TEXTURE& t = s_Textures[texture];
    if (t.Target != GL_TEXTURE_2D || t.Format > cFormat::Rgba32f) return;
    if (image.Format != t.Format || !image.Pixels) return;
    glBindTexture(GL_TEXTURE_2D, t.Name);
    GLenum format = cRenderGL_SRC_FORMAT[cFormat::ChannelCount(t.Format)];
    // Level 0 is re-specified at the image's size.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(cRenderGL_INTERNAL_FORMAT[t.Format]), image.Width,
                 image.Height, 0, format, cRenderGL_SRC_TYPE[t.Format], image.Pixels);
    // At the same size, the other levels keep their old contents.
    if (image.Width != t.Width || image.Height != t.Height)
    {
        // The old levels no longer match: level 0 is the whole texture now.
        t.Width = image.Width;
        t.Height = image.Height;
        t.MipMapCount = 1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
}

// ---- freeing, sampler assignment and queries

void cRenderGL::FreeTexture(int texture)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return;
    s_Textures[texture].Free();
    // The slot is handed back with a blank record.
    cRenderGL_FreeRecord(s_Textures, s_TexturesFreeID, texture, cRenderGL_TEXTURE());
    auto found = s_TexturesMapID.find(texture);
    if (found == s_TexturesMapID.end()) return;
    // Removing both entries makes the next GetTextureID for this path load the file again.
    s_TexturesMap.erase(found->second);
    s_TexturesMapID.erase(found);
}

void cRenderGL::SetSamplerState(int texture, int samplerState)
{
    // An out-of-range sampler index leaves the record unchanged.
    if (samplerState < 0 || samplerState >= s_SamplerStates.Count()) return;
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return;
    s_Textures[texture].SamplerState = samplerState;
}

const cStr* cRenderGL::GetTextureFilePn(int texture)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return nullptr;
    // The path is empty for textures not loaded from a file.
    return &s_Textures[texture].FilePn;
}

int cRenderGL::GetTextureWidth(int texture)
{
    // An invalid ID gives -1. A texture emptied by UnloadTextures still reports its size.
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) ? s_Textures[texture].Width : -1;
}

int cRenderGL::GetTextureHeight(int texture)
{
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) ? s_Textures[texture].Height : -1;
}

int cRenderGL::GetTextureDepth(int texture)
{
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) ? s_Textures[texture].Depth : -1;
}

cFormat::Enum cRenderGL::GetTextureFormat(int texture)
{
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) ? s_Textures[texture].Format
                                                                      : cFormat::None;
}

int cRenderGL::GetTextureMipMapCount(int texture)
{
    // An invalid ID reports one level.
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) ? s_Textures[texture].MipMapCount : 1;
}

bool cRenderGL::GetTextureRenderTargetUsage(int texture)
{
    return cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture) &&
           s_Textures[texture].RenderTargetUsage;
}

} // namespace quorl
