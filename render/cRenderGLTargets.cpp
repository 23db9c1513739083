// GL back end: colour render targets (2D or cube textures) and depth buffers
// (renderbuffers) as records of the texture table, bound through the one
// framebuffer object; the render-target format probe; the window read-back and
// the render-target read-back. Block formats and None make no render target;
// a read-back never writes past the caller's block (sizes in 64 bits), and a
// cube map target is refused before any GL call.
#include <cstdint>

#include "io/cImage.h"
#include "platform/cMain.h"
#include "render/cRenderGL.h"

namespace quorl
{

namespace
{
// Binds the one framebuffer object, making it on first need.
void BindFBO()
{
    if (glExt_Supported::FBO == 0) glGenFramebuffers(1, &glExt_Supported::FBO);
    glBindFramebuffer(GL_FRAMEBUFFER, glExt_Supported::FBO);
}

// Detaches colour attachments from first up to the last usable one.
void DetachColors(int first)
{
    for (int i = first; i < glExt_Supported::DrawBuffers.Count(); i++)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D,
                               0, 0);
}

void AttachDepth(GLuint depth, GLuint stencil)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
}

// Attaches one 2D texture alone as colour 0, for the probe and the read-back.
void AttachSingle(GLuint texture)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    DetachColors(1);
    if (glExt_Supported::DrawBuffers.Count() > 0) glDrawBuffers(1, &glExt_Supported::DrawBuffers[0]);
    AttachDepth(0, 0);
}

void Unbind()
{
    DetachColors(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Render targets are allocated as floats whatever their float width.
GLenum AllocType(cFormat::Enum format)
{
    if (format >= cFormat::R16f && format <= cFormat::Rgba32f) return GL_FLOAT;
    return cRenderGL_SRC_TYPE[format];
}

void AllocLevel0(GLenum target, cFormat::Enum format, int width, int height)
{
    glTexImage2D(target, 0, static_cast<GLint>(cRenderGL_INTERNAL_FORMAT[format]), width, height, 0,
                 cRenderGL_SRC_FORMAT[cFormat::ChannelCount(format)], AllocType(format), nullptr);
}

// Nearest filter, clamp on all axes: written into every render target and probe.
void SetupNearestClamp(GLenum target, int* cached)
{
    if (*cached < 0)
        *cached = cRender::GetSamplerStateID(cFilter::Nearest, cAddressMode::Clamp, cAddressMode::Clamp,
                                             cAddressMode::Clamp);
    if (*cached >= 0 && *cached < s_SamplerStates.Count())
        cRenderGL_SetupSampler(target, s_SamplerStates[*cached]);
}
} // namespace

// ---- creating and sizing

int cRenderGL::AddRenderTarget(int width, int height, cFormat::Enum format, bool cube, int)
{
    if (format <= cFormat::None || format >= cFormat::Dxt1) return -1;
    cRenderGL_TEXTURE record;
    record.Format = format;
    record.RenderTargetUsage = true;
    record.IsCube = cube;
    record.Depth = cube ? 0 : 1;
    record.Target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &record.Name);
    glBindTexture(record.Target, record.Name);
    static int SS = -1;
    SetupNearestClamp(record.Target, &SS);
    int id = cRenderGL_AddRecord(s_Textures, s_TexturesFreeID, record);
    if (id < 0)
    {
        record.Free();
        return -1;
    }
    SetRenderTargetSize(id, width, height);
    return id;
}

int cRenderGL::AddRenderDepth(int renderTarget, cFormat::Enum format)
{
    if (!cFormat::IsDepth(format) || !cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, renderTarget))
        return -1;
    cRenderGL_TEXTURE record;
    record.Format = format;
    record.Depth = 0;
    record.Target = GL_RENDERBUFFER;
    glGenRenderbuffers(1, &record.Name);
    int id = cRenderGL_AddRecord(s_Textures, s_TexturesFreeID, record);
    if (id < 0)
    {
        record.Free();
        return -1;
    }
    SetRenderTargetSize(id, s_Textures[renderTarget].Width, s_Textures[renderTarget].Height);
    return id;
}

void cRenderGL::SetRenderTargetSize(int renderTarget, int width, int height)
{
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, renderTarget)) return;
    int max = glExt_Supported::FrameBufferMaxSize;
    if (max > 0)
    {
        if (width > max) width = max;
        if (height > max) height = max;
    }
    cRenderGL_TEXTURE& t = s_Textures[renderTarget];
    if (t.Width == width && t.Height == height) return;
    t.Width = width;
    t.Height = height;
    if (t.Target == GL_RENDERBUFFER)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, t.Name);
        glRenderbufferStorage(GL_RENDERBUFFER, cRenderGL_INTERNAL_FORMAT[t.Format], width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return;
    }
    glBindTexture(t.Target, t.Name);
    if (t.Target == GL_TEXTURE_CUBE_MAP)
    {
        for (int face = 0; face < 6; face++)
            AllocLevel0(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), t.Format, width, height);
    }
    else
        AllocLevel0(t.Target, t.Format, width, height);
}

// ---- binding

void cRenderGL::SetRenderTargets(const int* targets, int count, int depth, const int* faces)
{
    if (!targets)
    {
        if (glExt_Supported::FBO != 0)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, glExt_Supported::FBO);
            DetachColors(0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        cRenderGL_DrawingIntoFrameBuffer = false;
        return;
    }
    // More targets than colour attachments would read past the draw-buffer list.
    if (count > GetMRTCount()) count = GetMRTCount();
    if (count < 0) count = 0;
    BindFBO();
    for (int i = 0; i < count; i++)
    {
        if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, targets[i])) return;
        const cRenderGL_TEXTURE& t = s_Textures[targets[i]];
        GLenum target = GL_TEXTURE_2D;
        if (t.IsCube)
        {
            if (!faces) return;
            target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(faces[i]);
        }
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), target, t.Name,
                               0);
    }
    DetachColors(count);
    if (count > 0) glDrawBuffers(count, &glExt_Supported::DrawBuffers[0]);
    GLuint d = 0, s = 0;
    if (depth >= 0 && cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, depth))
    {
        d = s_Textures[depth].Name;
        if (s_Textures[depth].Format == cFormat::Depth24Stencil8) s = d;
    }
    AttachDepth(d, s);
    cRenderGL_DrawingIntoFrameBuffer = true;
}

// ---- format probe

bool cRenderGL::SupportsFormat(cFormat::Enum format)
{
    if (cFormat::IsDepth(format)) return true;
    if (format <= cFormat::None || format >= cFormat::Dxt1) return false;
    // The probe reads the error flags: errors left by earlier calls are not its
    // own. GL keeps one flag per error kind, so a few reads clear them all.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++)
    {
    }
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    static int SamplerState_Nearest = -1;
    SetupNearestClamp(GL_TEXTURE_2D, &SamplerState_Nearest);
    AllocLevel0(GL_TEXTURE_2D, format, 32, 32);
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok)
    {
        BindFBO();
        AttachSingle(probe);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        Unbind();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &probe);
    return ok;
}

// ---- read-back

bool cRenderGL::ScreenShot(cImage* image)
{
    int w = cMain_GetClientWidth(), h = cMain_GetClientHeight();
    if (!image || w <= 0 || h <= 0) return false;
    int64_t pw = static_cast<int64_t>(w) * cRender::PixelsPerPoint;
    int64_t ph = static_cast<int64_t>(h) * cRender::PixelsPerPoint;
    if (pw <= 0 || ph <= 0 || pw > INT32_MAX || ph > INT32_MAX) return false;
    if (!image->Create(cFormat::Rgb8, static_cast<int>(pw), static_cast<int>(ph), 1, 1) || !image->Pixels)
        return false;
    // The window's own pixels, whatever render targets are bound for drawing.
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows come tightly packed and bottom first, as the image stores them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image->Width, image->Height, GL_RGB, GL_UNSIGNED_BYTE, image->Pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    return true;
}

bool cRenderGL::SaveRenderTargetRaw(int renderTarget, cRender::SaveRenderTargetArgs* args)
{
    if (!args || !cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, renderTarget)) return false;
    const cRenderGL_TEXTURE& t = s_Textures[renderTarget];
    // A cube map cannot be attached as the 2D texture the read-back uses.
    if (!t.RenderTargetUsage || t.Target != GL_TEXTURE_2D || t.Name == 0) return false;
    args->Format = t.Format;
    if (args->Width <= 0 || args->Height <= 0)
    {
        args->Width = t.Width;
        args->Height = t.Height;
    }
    int bpp = cFormat::BytesPerPixel(t.Format);
    if (bpp <= 0 || args->Width <= 0 || args->Height <= 0)
    {
        args->Size = 0;
        return false;
    }
    // Each factor is below 2^31 and bpp at most 16: the product fits in 64 bits.
    args->Size =
        static_cast<uint64_t>(args->Width) * static_cast<uint64_t>(bpp) * static_cast<uint64_t>(args->Height);
    if (!args->Data || args->Capacity < args->Size) return false;
    BindFBO();
    AttachSingle(t.Name);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(args->X, args->Y, args->Width, args->Height,
                     cRenderGL_SRC_FORMAT[cFormat::ChannelCount(t.Format)], cRenderGL_SRC_TYPE[t.Format],
                     args->Data);
    }
    Unbind();
    return complete;
}

} // namespace quorl
