// OpenGL back end of the renderer: the one cRender::Stub implementation. It
// has no data members; its state lives at file scope (declared here for the
// cRenderGL*.cpp sources only), so one back end works at a time. GL is called
// directly through libGL with prototypes, no loader. Only cRenderGL* files
// include this header.
// Sources: cRenderGL.cpp (device, capabilities, viewport, clip, clear, frames),
// cRenderGLStates.cpp (depth, blend, sampler states, cull, wireframe),
// cRenderGLBuffers.cpp (vertex formats, buffers, draws), cRenderGLShaders.cpp
// (shaders, templates), cRenderGLConstants.cpp (constants, automatic
// constants, texture binding), cRenderGLTextures.cpp (textures),
// cRenderGLTargets.cpp (render targets, format probe, read-backs).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/cList.h"
#include "core/cStr.h"
#include "render/cRender.h"

namespace quorl
{

class cRenderGL : public cRender::Stub
{
  public:
    ~cRenderGL() override;

    // ---- device, capabilities and frame (cRenderGL.cpp)

    int GetType() override;
    bool Init(int argument) override;
    void Free() override;
    void SetViewport(const cRect& rect) override;
    void SetClipRect(const cRect& rect) override;
    const cStr& GetVendor() const override;
    const cStr& GetVersion() const override;
    const cStr& GetRenderer() const override;
    int GetMRTCount() override;
    bool SupportsFormat(cFormat::Enum format) override;
    bool SupportsNonPowerOfTwo() override;
    bool ScreenShot(cImage* image) override;
    bool GetDeviceRecentReset() override;

    // ---- textures

    int GetTextureID(const char* path) override;
    void ReloadTextures() override;
    bool ReloadTexture(int texture) override;
    void ReloadTexture(const char* path) override;
    void UnloadTextures() override;
    int AddTexture(const char* path) override;
    int AddTexture(const cImage& image) override;
    void UpdateTexture(int texture, const cList<cImage*>& images, const cList<cRect>& rects) override;
    void UpdateTexture(int texture, const cImage& image) override;
    void FreeTexture(int texture) override;
    const cStr* GetTextureFilePn(int texture) override;
    int GetTextureWidth(int texture) override;
    int GetTextureHeight(int texture) override;
    int GetTextureDepth(int texture) override;
    cFormat::Enum GetTextureFormat(int texture) override;
    int GetTextureMipMapCount(int texture) override;
    bool GetTextureRenderTargetUsage(int texture) override;

    // ---- shaders

    int GetShaderID(const char* name, int vertexFormat, const char* defines, cStr* errors) override;
    int AddShader(const char* name, int vertexFormat, const char* defines, cStr* errors) override;
    int GetShaderConstID(int shader, const char* name) override;
    void SetShader(int shader) override;
    void FreeShader(int shader) override;
    void ReloadShaders() override;
    int GetCurShaderVertexFormat() override;

    // ---- vertex formats, buffers and draws

    int AddVertexFormat(const cVertex::Format& format) override;
    int GetVertexSize(int format) override;
    int AddVertexBuffer(const void* data, unsigned long bytes) override;
    int AddIndexBuffer(const void* data, int count, int indexSize) override;
    void FreeVertexBuffer(int buffer) override;
    void FreeIndexBuffer(int buffer) override;
    void SetVertexBuffer(int buffer) override;
    void SetIndexBuffer(int buffer) override;
    void DrawArrays(cTopology::Enum topology) override;
    void DrawArrays(cTopology::Enum topology, const void* vertices, int count) override;
    void DrawIndexed(cTopology::Enum topology) override;
    void DrawIndexed(cTopology::Enum topology, const void* vertices, int vertexCount, const void* indices,
                     int indexCount, int indexSize) override;
    // The upload half of the immediate draws, without drawing.
    void SetDynVertexBuffer(const void* data, unsigned long bytes);
    void SetDynIndexBuffer(const void* data, int count, int indexSize);

    // ---- samplers, texture binding, constants

    void SetWireframe(bool on) override;
    int GetSamplerStateID(cFilter::Enum filter, cAddressMode::Enum u, cAddressMode::Enum v,
                          cAddressMode::Enum w) override;
    void SetSamplerState(int texture, int samplerState) override;
    int GetSamplerID(int shader, const char* name) const override;
    void SetTexture(int sampler, int texture) override;
    bool IsSupported_BindlessTexture() override;
    void SetShaderConst(int id, int value) override;
    void SetShaderConst(int id, float value) override;
    void SetShaderConst(int id, const cVec2& value) override;
    void SetShaderConst(int id, const cVec3& value) override;
    void SetShaderConst(int id, const cVec4& value) override;
    void SetShaderConst(int id, const cMat3& value) override;
    void SetShaderConst(int id, const cMat4& value) override;
    void SetShaderConst(int id, const float* values, int count) override;
    void SetShaderConst(int id, const cVec2* values, int count) override;
    void SetShaderConst(int id, const cVec3* values, int count) override;
    void SetShaderConst(int id, const cVec4* values, int count) override;
    void SetShaderAutoConstants() override;

    // ---- blend, depth and cull states (cRenderGLStates.cpp)

    int GetBlendStateID(cBlendFactor::Enum src, cBlendFactor::Enum dst, cBlendMode::Enum mode,
                        unsigned mask) override;
    void SetBlendState(int state) override;
    int GetDepthStateID(bool test, bool write, cDepthFunc::Enum func) override;
    void SetDepthState(int state) override;
    void SetCullMode(cCullMode::Enum mode) override;

    // ---- clear and frames (cRenderGL.cpp)

    void Clear(bool color, bool depth, const cColor& clearColor, float clearDepth) override;
    void BeginFrame() override;
    void EndFrame() override;
    void Finish() override;

    // ---- render targets and read-back

    int AddRenderTarget(int width, int height, cFormat::Enum format, bool cube, int unused) override;
    int AddRenderDepth(int renderTarget, cFormat::Enum format) override;
    void SetRenderTargets(const int* targets, int count, int depth, const int* faces) override;
    void SetRenderTargetSize(int renderTarget, int width, int height) override;
    bool SaveRenderTargetRaw(int renderTarget, cRender::SaveRenderTargetArgs* args) override;
};

// ---- capabilities (cRenderGL.cpp; written by Init)

namespace glExt_Supported
{
extern int MaxTexUnits;
extern int MaxAnisotropy; // 0 without anisotropic filtering
extern bool TextureCompressionDXT1;
extern bool TextureCompressionDXT3;
extern bool TextureCompressionDXT5;
extern bool TextureCompressionPVR;
extern cStr Vendor;
extern cStr Renderer;
extern cStr Version;
extern int FrameBufferMaxSize;
// Entry i is GL_COLOR_ATTACHMENT0 + i; the count is the usable colour targets.
extern cList<unsigned> DrawBuffers;
// The one framebuffer object, 0 until render targets first need it.
extern unsigned FBO;
extern bool BindlessTexture;
extern bool TessellationShader;
extern bool Include;
} // namespace glExt_Supported

// Extension names of the context, read once per process.
extern cList<cStr> glExt_List;
// Whether the context reports exactly that extension name (case included).
bool glExt_IsSupported(const char* name);

// True while render targets are bound (then no PixelsPerPoint scaling).
extern bool cRenderGL_DrawingIntoFrameBuffer;

// ---- resource ID tables

// An ID is the index of its record; -1 is none. A freed ID goes on the free
// list and is handed out again, most recently freed first. Tables never
// shrink while the back end lives.

template <class T> bool cRenderGL_IsValidID(const cList<T>& table, const cList<int>& freeIDs, int id)
{
    if (id < 0 || id >= table.Count()) return false;
    for (int i = 0; i < freeIDs.Count(); i++)
        if (freeIDs[i] == id) return false;
    return true;
}

// Stores record at the most recently freed ID, or appends it; answers the ID
// (-1 when the table could not grow).
template <class T> int cRenderGL_AddRecord(cList<T>& table, cList<int>& freeIDs, const T& record)
{
    int n = freeIDs.Count();
    if (n > 0)
    {
        int id = freeIDs[n - 1];
        freeIDs.Remove(n - 1);
        table[id] = record;
        return id;
    }
    int before = table.Count();
    int id = table.Add(record);
    return id == before ? id : -1;
}

// Resets a valid ID's record to initial and puts the ID on the free list
// (the caller has released the GL object).
template <class T> void cRenderGL_FreeRecord(cList<T>& table, cList<int>& freeIDs, int id, const T& initial)
{
    if (!cRenderGL_IsValidID(table, freeIDs, id)) return;
    table[id] = initial;
    freeIDs.Add(id);
}

// ---- state objects (cRenderGLStates.cpp)

struct cRenderGL_DEPTH_STATE
{
    bool Test;
    bool Write;
    cDepthFunc::Enum Func;
};

struct cRenderGL_BLEND_STATE
{
    cBlendFactor::Enum Src;
    cBlendFactor::Enum Dst;
    cBlendMode::Enum Mode;
    unsigned Mask; // bit 0 red .. bit 3 alpha
    bool Enabled;  // false exactly for One, Zero
};

// GL values, ready to write.
struct cRenderGL_SAMPLER_STATE
{
    GLenum MinFilter;
    GLenum MagFilter;
    GLenum WrapS, WrapT, WrapR;
    bool Anisotropic;
    bool MipMapped;
};

extern cList<cRenderGL_DEPTH_STATE> s_DepthStates;
extern cList<cRenderGL_BLEND_STATE> s_BlendStates;
extern cList<cRenderGL_SAMPLER_STATE> s_SamplerStates;

// Writes wraps (per target), filters and anisotropy (2D only) into the texture
// object bound to target.
void cRenderGL_SetupSampler(GLenum target, const cRenderGL_SAMPLER_STATE& state);
// The binding step of a texture bound to target: writes samplerState (a valid
// ID) unless it equals *applied; a mip filter on a texture with one level
// becomes linear. Updates *applied.
void cRenderGL_ApplySamplerState(GLenum target, int samplerState, int mipMapCount, int* applied);

// ---- device life cycle hooks of the resource families

// Init and Free of the device call these at their fixed places in the order.

// Creates and binds the one vertex array object when there is none.
void cRenderGL_CreateVertexArray();
// Empties vertex formats and buffers, deletes the vertex array object.
void cRenderGL_FreeBuffers();
// Releases every shader program and stage, empties the shader table.
void cRenderGL_FreeShaders();
// Deletes every texture, render target and depth buffer, empties the name maps.
void cRenderGL_FreeTextures();
// Loads the shader include templates.
void cRenderGL_LoadTemplates();

// ---- vertex formats, buffers and draws (cRenderGLBuffers.cpp)

// A registered format: the back end's own copy and one slot per location.
struct cRenderGL_VERTEX_FORMAT
{
    struct Attrib
    {
        cVertexType::Enum Type;
        int Count; // 0 past the format's attributes
        int Offset;
    };
    cVertex::Format Format;
    Attrib Attribs[16];
    int Stride;

    // Largest attribute count registered so far: draws enable or disable
    // exactly this many locations.
    static int UsedAttribs;
};

struct cRenderGL_VERTEX_BUFFER
{
    GLuint Name;
    uint64_t Size; // bytes of data

    // Size = bytes and a new store for the buffer bound to GL_ARRAY_BUFFER.
    void SetData(const void* data, unsigned long bytes, bool isStatic);

    // The one vertex array object, bound for the back end's life (0 none).
    static GLuint Array;
};

struct cRenderGL_INDEX_BUFFER
{
    GLuint Name;
    int Count;
    int IndexSize; // 2 or 4

    // Count, IndexSize and a new store for the buffer bound to GL_ELEMENT_ARRAY_BUFFER.
    void SetData(const void* data, int count, int indexSize, bool isStatic);
};

extern cList<cRenderGL_VERTEX_FORMAT> s_VertexFormats;
extern cList<cRenderGL_VERTEX_BUFFER> s_VertexBuffers;
extern cList<int> s_VertexBuffersFreeID;
extern cList<cRenderGL_INDEX_BUFFER> s_IndexBuffers;
extern cList<int> s_IndexBuffersFreeID;
extern int s_CurVertexBufferID; // -1 when nothing is bound
extern int s_CurIndexBufferID;
extern int s_DynVertexBufferID; // immediate-draw buffers, -1 until first used
extern int s_DynIndexBufferID;

// Points and enables the locations of the current shader's vertex format.
void ApplyVertexFormat();

// ---- shaders and constants (cRenderGLShaders.cpp, cRenderGLConstants.cpp)

struct cRenderGL_SHADER
{
    struct Sampler
    {
        cStr Name;
        int Unit; // texture unit given at build time
        // Name order, byte by byte with case.
        static int Compare(const Sampler* a, const Sampler* b);
    };
    struct AutoConstant
    {
        int AutoConst; // cRender::AutoConst index
        int Location;
    };
    struct Const
    {
        cStr Name;
        int Location;
    };

    cStr Name;
    int VertexFormat;
    cStr Defines;
    cStr FileName;
    GLuint Program, VertexShader, GeometryShader, TessControlShader, TessEvaluationShader, FragmentShader;
    cList<Sampler> Samplers; // a sampler ID is an index in name order
    cList<AutoConstant> AutoConsts;
    cList<Const> Consts; // a constant ID is an index in scan order

    cRenderGL_SHADER() { Clear(); }
    // Empties the texts and lists, zeroes the GL names without deleting.
    void Clear();
    // Deletes the program and every stage object that is not 0.
    void Free();
};

extern cList<cRenderGL_SHADER> s_Shaders;
extern cList<int> s_ShadersFreeID;
extern int s_CurShaderID; // -1 when no shader is bound

// Builds one program into a cleared record; compile and link logs are
// appended to errors when it is given.
bool CreateShader(const char* name, int vertexFormat, const char* defines, cRenderGL_SHADER* out,
                  cStr* errors);
// Logs the info log of a stage (shader not 0) or of a program, '%' as 'P'.
void CreateShader_ShowLog(GLuint shader, GLuint program, bool ok, cStr* errors);

// ---- textures (cRenderGLTextures.cpp)

// Textures from images and files, render targets and depth buffers.
struct cRenderGL_TEXTURE
{
    cStr FilePn; // absolute path of a file texture, else empty
    int SamplerState;
    int Applied; // sampler state last written to the GL object
    cFormat::Enum Format;
    int Width, Height, Depth; // Depth 1 for 1D and 2D, 0 for a cube map
    int MipMapCount;
    bool IsCube;
    bool RenderTargetUsage;
    GLuint Name;
    GLenum Target; // 0 while there is no GL object
    // A reload at binding failed: binding waits for an explicit reload.
    bool LazyReloadFailed;

    cRenderGL_TEXTURE() { Clear(); }
    void Clear();
    // Deletes the GL object (renderbuffer or texture) when there is one.
    void Free();
};

extern cList<cRenderGL_TEXTURE> s_Textures;
extern cList<int> s_TexturesFreeID;

// GL formats by cFormat::Enum (internal format and pixel type) and by
// channel count (pixel format, 0..4 channels).
extern const GLenum cRenderGL_INTERNAL_FORMAT[25];
extern const GLenum cRenderGL_SRC_FORMAT[5];
extern const GLenum cRenderGL_SRC_TYPE[25];

// Uploads image into a new GL texture described by record, left bound on the
// active unit. Conversions happen on work when given, else on a private copy.
bool cRenderGL_CreateTexture(const cImage& image, cRenderGL_TEXTURE* record, cImage* work);

} // namespace quorl
