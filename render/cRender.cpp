// Façade life cycle, frames and the operations that only forward to the back
// end. Init installs the GL back end (kept even when its Init fails, so a
// second Init answers false); Free deletes it and empties the state stacks.
// Only Init, Free, GetInstance, GetType, GetFlipRenderTarget and the Free*
// operations may run without a back end.
#include "render/cRender.h"

#include "core/cColor.h"
#include "core/cLog.h"
#include "core/cRect.h"
#include "core/cVec4.h"
#include "io/cImage.h"

namespace quorl
{

// The back end, null while none is installed.
static cRender::Stub* cRender_Instance = nullptr;
// A frame is open.
static bool cRender_BeginFrame = false;

// Empties the state stacks (cRenderStates.cpp).
void cRender_ClearStacks();

// ---- life cycle and frames

bool cRender::Init(int argument)
{
    // A second Init is refused while any back end is installed, including one whose own Init
    // failed, so only a Free in between allows another attempt.
    if (cRender_Instance) return false;
    cRender_Instance = cRender_CreateGL();
    // On failure the back end stays installed, and the frame flag, state cache and vertex formats
    // are left as they were; the caller still needs Free to delete it.
    if (!cRender_Instance->Init(argument)) return false;
    // A newly installed back end has no open frame. Free does not clear this flag, so a true value
    // left over would make the next BeginFrame skip the back end.
    cRender_BeginFrame = false;
    // States are reset only once the back end's Init has succeeded, and before the vertex formats
    // are registered.
    ResetStates();
    cLog::Message("Registering vertex formats...");
    cVertex::Register();
    return true;
}

void cRender::Free()
{
    // Without a back end this returns at once, so a repeated Free does nothing.
    if (!cRender_Instance) return;
    // The back end releases its resources before the object is deleted. The pointer is then
    // cleared, so GetInstance answers null and a later Init can install a new one.
    cRender_Instance->Free();
    delete cRender_Instance;
    cRender_Instance = nullptr;
    // The stacks are emptied after the back end is gone. The open-frame flag is not touched here;
    // Init resets it.
    cRender_ClearStacks();
}

cRender::Stub* cRender::GetInstance()
{
    return cRender_Instance;
}

int cRender::GetType()
{
    return cRender_Instance ? cRender_Instance->GetType() : 0;
}

bool cRender::GetFlipRenderTarget()
{
    // True only when the back end reports kind 2, so a kind-1 back end and a missing one both
    // answer false.
    return cRender_Instance ? cRender_Instance->GetType() == 2 : false;
}

void cRender::BeginFrame()
{
    // Only the first BeginFrame reaches the back end. Begin, Begin, End sends one BeginFrame and
    // one EndFrame, and the frame is closed after that first End, since there is no depth count.
    if (cRender_BeginFrame) return;
    cRender_Instance->BeginFrame();
    cRender_BeginFrame = true;
}

void cRender::EndFrame()
{
    // An EndFrame with no open frame is dropped, so the back end never sees an unmatched EndFrame.
    if (!cRender_BeginFrame) return;
    cRender_Instance->EndFrame();
    cRender_BeginFrame = false;
}

void cRender::Finish()
{
    cRender_Instance->Finish();
}

void cRender::Clear(bool color, bool depth, const cColor& clearColor, float clearDepth)
{
    cRender_Instance->Clear(color, depth, clearColor, clearDepth);
}

// ---- device queries

const cStr& cRender::GetVendor()
{
    return cRender_Instance->GetVendor();
}

const cStr& cRender::GetVersion()
{
    return cRender_Instance->GetVersion();
}

const cStr& cRender::GetRenderer()
{
    return cRender_Instance->GetRenderer();
}

int cRender::GetMRTCount()
{
    return cRender_Instance->GetMRTCount();
}

bool cRender::SupportsFormat(cFormat::Enum format)
{
    return cRender_Instance->SupportsFormat(format);
}

bool cRender::SupportsNonPowerOfTwo()
{
    return cRender_Instance->SupportsNonPowerOfTwo();
}

bool cRender::GetDeviceRecentReset()
{
    return cRender_Instance->GetDeviceRecentReset();
}

bool cRender::IsSupported_BindlessTexture()
{
    return cRender_Instance->IsSupported_BindlessTexture();
}

bool cRender::ScreenShot(cImage* image)
{
    // io's screenshot service may run before the renderer has started.
    return cRender_Instance && cRender_Instance->ScreenShot(image);
}

// ---- textures and samplers

int cRender::GetSamplerStateID(cFilter::Enum filter, cAddressMode::Enum u, cAddressMode::Enum v,
                               cAddressMode::Enum w)
{
    return cRender_Instance->GetSamplerStateID(filter, u, v, w);
}

void cRender::SetSamplerState(int texture, int samplerState)
{
    cRender_Instance->SetSamplerState(texture, samplerState);
}

void cRender::SetTexture(int sampler, int texture, int samplerState)
{
    cRender_Instance->SetSamplerState(texture, samplerState);
    cRender_Instance->SetTexture(sampler, texture);
}

int cRender::GetTextureID(const char* path, int samplerState)
{
    // The ID goes straight to SetSamplerState without a check. For a failed lookup the back end
    // receives the invalid ID and, by the interface's rule, ignores it.
    int id = cRender_Instance->GetTextureID(path);
    cRender_Instance->SetSamplerState(id, samplerState);
    return id;
}

int cRender::AddTexture(const char* path, int samplerState)
{
    int id = cRender_Instance->AddTexture(path);
    cRender_Instance->SetSamplerState(id, samplerState);
    return id;
}

int cRender::AddTexture(const cImage& image, int samplerState)
{
    int id = cRender_Instance->AddTexture(image);
    cRender_Instance->SetSamplerState(id, samplerState);
    return id;
}

void cRender::UpdateTexture(int texture, const cList<cImage*>& images, const cList<cRect>& rects)
{
    cRender_Instance->UpdateTexture(texture, images, rects);
}

void cRender::UpdateTexture(int texture, const cImage& image)
{
    cRender_Instance->UpdateTexture(texture, image);
}

void cRender::UpdateTexture(int texture, const cImage& image, const cList<cRect>& rects)
{
    // One sub-image per rectangle is allocated here and deleted after the back end call, so
    // parts[i] always pairs with rects[i]. Three rectangles mean three sub-images made and freed,
    // and an empty rectangle list forwards two empty lists.
    cList<cImage*> parts;
    for (int i = 0; i < rects.Count(); i++)
        parts.Add(new cImage(image, rects[i]));
    cRender_Instance->UpdateTexture(texture, parts, rects);
    for (int i = 0; i < parts.Count(); i++)
        delete parts[i];
}

void cRender::ReloadTextures()
{
    cRender_Instance->ReloadTextures();
}

bool cRender::ReloadTexture(int texture)
{
    return cRender_Instance->ReloadTexture(texture);
}

void cRender::ReloadTexture(const char* path)
{
    cRender_Instance->ReloadTexture(path);
}

void cRender::UnloadTextures()
{
    cRender_Instance->UnloadTextures();
}

const cStr* cRender::GetTextureFilePn(int texture)
{
    return cRender_Instance->GetTextureFilePn(texture);
}

int cRender::GetTextureWidth(int texture)
{
    return cRender_Instance->GetTextureWidth(texture);
}

int cRender::GetTextureHeight(int texture)
{
    return cRender_Instance->GetTextureHeight(texture);
}

int cRender::GetTextureDepth(int texture)
{
    return cRender_Instance->GetTextureDepth(texture);
}

cFormat::Enum cRender::GetTextureFormat(int texture)
{
    return cRender_Instance->GetTextureFormat(texture);
}

int cRender::GetTextureMipMapCount(int texture)
{
    return cRender_Instance->GetTextureMipMapCount(texture);
}

bool cRender::GetTextureRenderTargetUsage(int texture)
{
    return cRender_Instance->GetTextureRenderTargetUsage(texture);
}

void cRender::FreeTexture(int texture)
{
    if (cRender_Instance) cRender_Instance->FreeTexture(texture);
}

// ---- render targets

int cRender::AddRenderTarget(int width, int height, cFormat::Enum format, int samplerState, bool cube,
                             int unused)
{
    // The back end's AddRenderTarget takes no sampler state, so it is applied to the returned ID
    // afterwards, as for textures.
    int id = cRender_Instance->AddRenderTarget(width, height, format, cube, unused);
    cRender_Instance->SetSamplerState(id, samplerState);
    return id;
}

int cRender::AddRenderDepth(int renderTarget)
{
    // The depth format is fixed here: the back end's AddRenderDepth takes a format, but the façade
    // offers no choice.
    return cRender_Instance->AddRenderDepth(renderTarget, cFormat::Depth24Stencil8);
}

void cRender::SetRenderTargetSize(int renderTarget, int width, int height)
{
    cRender_Instance->SetRenderTargetSize(renderTarget, width, height);
}

bool cRender::SaveRenderTargetRaw(int renderTarget, SaveRenderTargetArgs* args)
{
    return cRender_Instance->SaveRenderTargetRaw(renderTarget, args);
}

bool cRender::SaveRenderTarget(int renderTarget, cImage* image)
{
    // In the first call Data is null and Capacity, Width and Height are 0, so the back end only
    // fills Format, Width, Height and Size for the whole target; no pixels are copied.
    SaveRenderTargetArgs args = {};
    cRender_Instance->SaveRenderTargetRaw(renderTarget, &args);
    // A Size of 0 marks an invalid target, and the image is not touched in that case.
    if (args.Size == 0) return false;
    if (!image->Create(args.Format, args.Width, args.Height, 1, 1)) return false;
    // The second call reuses the Width and Height the first one filled, so it asks for the same
    // area. Capacity equal to Size lets the back end copy into the image's pixels.
    args.Data = image->Pixels;
    args.Capacity = args.Size;
    return cRender_Instance->SaveRenderTargetRaw(renderTarget, &args);
}

// ---- shaders, constants and buffers

int cRender::GetShaderID(const char* name, int vertexFormat, const char* defines, cStr* errors)
{
    return cRender_Instance->GetShaderID(name, vertexFormat, defines, errors);
}

int cRender::AddShader(const char* name, int vertexFormat, const char* defines)
{
    // No error text is requested here; GetShaderID is the form that can hand compile errors back.
    return cRender_Instance->AddShader(name, vertexFormat, defines, nullptr);
}

void cRender::SetShader(int shader)
{
    cRender_Instance->SetShader(shader);
}

void cRender::FreeShader(int shader)
{
    // Like the other Free* forwards, this drops the ID when no back end is installed.
    if (cRender_Instance) cRender_Instance->FreeShader(shader);
}

void cRender::SetShaderConst(int id, int value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, float value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const cVec2& value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const cVec3& value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const cVec4& value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const cMat3& value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const cMat4& value)
{
    cRender_Instance->SetShaderConst(id, value);
}

void cRender::SetShaderConst(int id, const float* values, int count)
{
    cRender_Instance->SetShaderConst(id, values, count);
}

void cRender::SetShaderConst(int id, const cVec2* values, int count)
{
    cRender_Instance->SetShaderConst(id, values, count);
}

void cRender::SetShaderConst(int id, const cVec3* values, int count)
{
    cRender_Instance->SetShaderConst(id, values, count);
}

void cRender::SetShaderConst(int id, const cVec4* values, int count)
{
    cRender_Instance->SetShaderConst(id, values, count);
}

void cRender::SetShaderConst(int id, const cColor& value)
{
    cRender_Instance->SetShaderConst(id, cVec4(value.r, value.g, value.b, value.a));
}

void cRender::SetShaderConst(int id, const cRect& value)
{
    cRender_Instance->SetShaderConst(id, cVec4(value.MinX, value.MinY, value.MaxX, value.MaxY));
}

void cRender::SetShaderConst(int id, const cColor* values, int count)
{
    // The back end has no colour overload, so the colours become a temporary list of 4-vectors
    // that lives until the forward returns. The count forwarded is the list's own, so a count of 0
    // or less forwards 0.
    cList<cVec4> vectors;
    for (int i = 0; i < count; i++)
        vectors.Add(cVec4(values[i].r, values[i].g, values[i].b, values[i].a));
    cRender_Instance->SetShaderConst(id, vectors.Data(), vectors.Count());
}

int cRender::AddVertexFormat(const cVertex::Format& format)
{
    return cRender_Instance->AddVertexFormat(format);
}

int cRender::GetVertexSize(int format)
{
    return cRender_Instance->GetVertexSize(format);
}

int cRender::AddVertexBuffer(const void* data, unsigned long bytes)
{
    return cRender_Instance->AddVertexBuffer(data, bytes);
}

int cRender::AddIndexBuffer(const void* data, int count, int indexSize)
{
    return cRender_Instance->AddIndexBuffer(data, count, indexSize);
}

void cRender::FreeVertexBuffer(int buffer)
{
    if (cRender_Instance) cRender_Instance->FreeVertexBuffer(buffer);
}

void cRender::FreeIndexBuffer(int buffer)
{
    if (cRender_Instance) cRender_Instance->FreeIndexBuffer(buffer);
}

void cRender::SetVertexBuffer(int buffer)
{
    cRender_Instance->SetVertexBuffer(buffer);
}

void cRender::SetIndexBuffer(int buffer)
{
    cRender_Instance->SetIndexBuffer(buffer);
}

void cRender::DrawArrays(cTopology::Enum topology)
{
    cRender_Instance->DrawArrays(topology);
}

void cRender::DrawArrays(cTopology::Enum topology, const void* vertices, int count)
{
    // This form passes the caller's vertex memory and count, while the form above takes no vertex
    // data of its own.
    cRender_Instance->DrawArrays(topology, vertices, count);
}

void cRender::DrawIndexed(cTopology::Enum topology)
{
    cRender_Instance->DrawIndexed(topology);
}

void cRender::DrawIndexed(cTopology::Enum topology, const void* vertices, int vertexCount,
                          const void* indices, int indexCount, int indexSize)
{
    // All six arguments pass through unchanged; the façade makes no vertex format or shader check
    // before drawing.
    cRender_Instance->DrawIndexed(topology, vertices, vertexCount, indices, indexCount, indexSize);
}

} // namespace quorl
