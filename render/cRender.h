// Renderer façade: static members over one back end (cRender::Stub), with a
// cache of the current render states so only real changes reach the device,
// push/pop stacks, the world and texture matrices and the current camera.
// Free of GL, GTK and X11 types; only the life cycle names the GL back end.
// Sources: cRender.cpp (life cycle, frames, forwarding), cRenderStates.cpp
// (enumeration texts, state cache, stacks, matrices, viewer, render targets).
#pragma once

#include "core/cList.h"
#include "core/cMat4.h"
#include "core/cMathFwd.h"
#include "io/cFormat.h"
#include "render/cVertex.h"

#include <cstdint>

namespace quorl
{

class cStr;
class cRect;
class cColor;
class cImage;
class cFile;
class cViewer;
class cFont;
class cFrustum;
struct cRender_FONT;

// ---- render enumerations (the back end maps each by table in this order).
// Every enumeration of the renderer has a fixed int base: any int is a value of the type, so an unnamed value
// is refused where it is used, not undefined.

struct cCullMode
{
    enum Enum : int
    {
        None = 0,
        Back = 1,  // back faces culled
        Front = 2, // front (counter-clockwise) faces culled
    };
};

struct cDepthFunc
{
    enum Enum : int
    {
        Never = 0,
        Less = 1,
        Equal = 2,
        LessEqual = 3,
        Greater = 4,
        NotEqual = 5,
        GreaterEqual = 6,
        Always = 7,
    };
};

struct cBlendFactor
{
    enum Enum : int
    {
        Zero = 0,
        One = 1,
        SrcColor = 2,
        InvSrcColor = 3,
        SrcAlpha = 4,
        InvSrcAlpha = 5,
        DestAlpha = 6,
        InvDestAlpha = 7,
        DestColor = 8,
        InvDestColor = 9,
        SrcAlphaSat = 10,
    };
};

struct cBlendMode
{
    enum Enum : int
    {
        Add = 0,
        Subtract = 1,
        RevSubtract = 2,
        Min = 3,
        Max = 4,
    };
};

struct cTopology
{
    enum Enum : int
    {
        PointList = 0,
        LineList = 1,
        LineStrip = 2,
        TriangleList = 3,
        TriangleStrip = 4,
        Patches3 = 5,
        Patches4 = 6,
    };
};

struct cFilter
{
    enum Enum : int
    {
        Nearest = 0,
        Linear = 1,
        Bilinear = 2,
        Trilinear = 3,
        BilinearAniso = 4,
        TrilinearAniso = 5,
    };
    // Fixed text of a valid enumerator ("Bilinear Aniso", ...).
    static const char* ToString(Enum filter);
};

struct cAddressMode
{
    enum Enum : int
    {
        Wrap = 0,
        Clamp = 1,
        Mirror = 2,
        Clip = 3,
    };
    // Fixed text of a valid enumerator ("Wrap", "Clamp", "Mirror", "Clip").
    static const char* ToString(Enum mode);
};

class cRender
{
  public:
    // In and out record of Stub::SaveRenderTargetRaw. Width or Height <= 0 asks
    // for the whole texture; the back end always fills Format, Width, Height
    // and Size, and copies pixels only when Capacity >= Size.
    struct SaveRenderTargetArgs
    {
        void* Data;
        uint64_t Capacity;
        int X, Y, Width, Height;
        cFormat::Enum Format;
        uint64_t Size;
    };

    // Bits of the text flags of DrawString.
    struct TextFlags
    {
        enum Enum : int
        {
            CenterX = 1,
            Right = 2,
            CenterY = 4,
            Baseline = 8,
            Bottom = 16,
            MeasureOnly = 32,
            Tight = 64,
        };
    };

    // The back-end interface. The order of the virtual operations is part of
    // the interface; the back end ignores invalid IDs and answers neutral
    // values for them.
    class Stub
    {
      public:
        virtual ~Stub() {}
        virtual int GetType() = 0;
        virtual bool Init(int argument) = 0;
        virtual void Free() = 0;
        virtual void SetViewport(const cRect& rect) = 0;
        virtual void SetClipRect(const cRect& rect) = 0;
        virtual const cStr& GetVendor() const = 0;
        virtual const cStr& GetVersion() const = 0;
        virtual const cStr& GetRenderer() const = 0;
        virtual int GetMRTCount() = 0;
        virtual bool SupportsFormat(cFormat::Enum format) = 0;
        virtual bool SupportsNonPowerOfTwo() = 0;
        virtual bool ScreenShot(cImage* image) = 0;
        virtual bool GetDeviceRecentReset() = 0;

        virtual int GetTextureID(const char* path) = 0;
        virtual void ReloadTextures() = 0;
        virtual bool ReloadTexture(int texture) = 0;
        virtual void ReloadTexture(const char* path) = 0;
        virtual void UnloadTextures() = 0;
        virtual int AddTexture(const char* path) = 0;
        virtual int AddTexture(const cImage& image) = 0;
        virtual void UpdateTexture(int texture, const cList<cImage*>& images, const cList<cRect>& rects) = 0;
        virtual void UpdateTexture(int texture, const cImage& image) = 0;
        virtual void FreeTexture(int texture) = 0;
        virtual const cStr* GetTextureFilePn(int texture) = 0;
        virtual int GetTextureWidth(int texture) = 0;
        virtual int GetTextureHeight(int texture) = 0;
        virtual int GetTextureDepth(int texture) = 0;
        virtual cFormat::Enum GetTextureFormat(int texture) = 0;
        virtual int GetTextureMipMapCount(int texture) = 0;
        virtual bool GetTextureRenderTargetUsage(int texture) = 0;

        virtual int GetShaderID(const char* name, int vertexFormat, const char* defines, cStr* errors) = 0;
        virtual int AddShader(const char* name, int vertexFormat, const char* defines, cStr* errors) = 0;
        virtual int GetShaderConstID(int shader, const char* name) = 0;
        virtual void SetShader(int shader) = 0;
        virtual void FreeShader(int shader) = 0;
        virtual void ReloadShaders() = 0;

        virtual int AddVertexFormat(const cVertex::Format& format) = 0;
        virtual int GetVertexSize(int format) = 0;
        virtual int AddVertexBuffer(const void* data, unsigned long bytes) = 0;
        virtual int AddIndexBuffer(const void* data, int count, int indexSize) = 0;
        virtual void FreeVertexBuffer(int buffer) = 0;
        virtual void FreeIndexBuffer(int buffer) = 0;
        virtual void SetVertexBuffer(int buffer) = 0;
        virtual void SetIndexBuffer(int buffer) = 0;
        virtual void DrawArrays(cTopology::Enum topology) = 0;
        virtual void DrawArrays(cTopology::Enum topology, const void* vertices, int count) = 0;
        virtual void DrawIndexed(cTopology::Enum topology) = 0;
        virtual void DrawIndexed(cTopology::Enum topology, const void* vertices, int vertexCount,
                                 const void* indices, int indexCount, int indexSize) = 0;

        virtual void SetWireframe(bool on) = 0;
        virtual int GetSamplerStateID(cFilter::Enum filter, cAddressMode::Enum u, cAddressMode::Enum v,
                                      cAddressMode::Enum w) = 0;
        virtual void SetSamplerState(int texture, int samplerState) = 0;
        virtual int GetSamplerID(int shader, const char* name) const = 0;
        virtual void SetTexture(int sampler, int texture) = 0;
        virtual bool IsSupported_BindlessTexture() = 0;

        virtual void SetShaderConst(int id, int value) = 0;
        virtual void SetShaderConst(int id, float value) = 0;
        virtual void SetShaderConst(int id, const cVec2& value) = 0;
        virtual void SetShaderConst(int id, const cVec3& value) = 0;
        virtual void SetShaderConst(int id, const cVec4& value) = 0;
        virtual void SetShaderConst(int id, const cMat3& value) = 0;
        virtual void SetShaderConst(int id, const cMat4& value) = 0;
        virtual void SetShaderConst(int id, const float* values, int count) = 0;
        virtual void SetShaderConst(int id, const cVec2* values, int count) = 0;
        virtual void SetShaderConst(int id, const cVec3* values, int count) = 0;
        virtual void SetShaderConst(int id, const cVec4* values, int count) = 0;
        virtual void SetShaderAutoConstants() = 0;

        virtual int GetBlendStateID(cBlendFactor::Enum src, cBlendFactor::Enum dst, cBlendMode::Enum mode,
                                    unsigned mask) = 0;
        virtual void SetBlendState(int state) = 0;
        virtual int GetDepthStateID(bool test, bool write, cDepthFunc::Enum func) = 0;
        virtual void SetDepthState(int state) = 0;
        virtual void SetCullMode(cCullMode::Enum mode) = 0;

        virtual void Clear(bool color, bool depth, const cColor& clearColor, float clearDepth) = 0;
        virtual void BeginFrame() = 0;
        virtual void EndFrame() = 0;
        virtual void Finish() = 0;

        virtual int AddRenderTarget(int width, int height, cFormat::Enum format, bool cube, int unused) = 0;
        virtual int AddRenderDepth(int renderTarget, cFormat::Enum format) = 0;
        virtual void SetRenderTargets(const int* targets, int count, int depth, const int* faces) = 0;
        virtual void SetRenderTargetSize(int renderTarget, int width, int height) = 0;
        virtual bool SaveRenderTargetRaw(int renderTarget, SaveRenderTargetArgs* args) = 0;
        // Vertex format ID of the bound shader, -1 when none is bound (the
        // members that draw with the caller's shader check it first).
        virtual int GetCurShaderVertexFormat() { return -1; }

        // Splits one shader file into its five stage texts (cRenderShaders.cpp).
        static bool LoadShader(const char* path, cStr* vertex, cStr* geometry, cStr* tessControl,
                               cStr* tessEvaluation, cStr* fragment, int* vertexLine, int* geometryLine,
                               int* tessControlLine, int* tessEvaluationLine, int* fragmentLine);
        // There is no cache of compiled shaders: always false.
        static bool LoadShaderFromCache(const char* name, const char* defines, cFile* vertex,
                                        cFile* fragment);
    };

    // ---- life cycle and frames

    // Creates the GL back end in the current context; false when one exists
    // already or its Init fails (a failed back end stays installed).
    static bool Init(int argument);
    // Frees and deletes the back end and empties the state stacks.
    static void Free();
    static Stub* GetInstance();
    // 0 without a back end, else the back end's kind (1 = OpenGL).
    static int GetType();
    static bool GetFlipRenderTarget();
    // Act only when the open-frame flag changes, so nested frames work.
    static void BeginFrame();
    static void EndFrame();
    static void Finish();
    static void Clear(bool color, bool depth, const cColor& clearColor, float clearDepth);

    // ---- device queries

    static const cStr& GetVendor();
    static const cStr& GetVersion();
    static const cStr& GetRenderer();
    static int GetMRTCount();
    static bool SupportsFormat(cFormat::Enum format);
    static bool SupportsNonPowerOfTwo();
    static bool GetDeviceRecentReset();
    static bool IsSupported_BindlessTexture();
    static bool ScreenShot(cImage* image);

    // ---- textures and samplers

    static int GetSamplerStateID(cFilter::Enum filter, cAddressMode::Enum u, cAddressMode::Enum v,
                                 cAddressMode::Enum w);
    static void SetSamplerState(int texture, int samplerState);
    // Applies the sampler state to the texture first, then binds it.
    static void SetTexture(int sampler, int texture, int samplerState);
    // These three apply the sampler state to the answered ID (also to -1).
    static int GetTextureID(const char* path, int samplerState);
    static int AddTexture(const char* path, int samplerState);
    static int AddTexture(const cImage& image, int samplerState);
    static void UpdateTexture(int texture, const cList<cImage*>& images, const cList<cRect>& rects);
    static void UpdateTexture(int texture, const cImage& image);
    // Rectangle i of the texture gets the part of image under rectangle i.
    static void UpdateTexture(int texture, const cImage& image, const cList<cRect>& rects);
    static void ReloadTextures();
    static bool ReloadTexture(int texture);
    static void ReloadTexture(const char* path);
    static void UnloadTextures();
    static const cStr* GetTextureFilePn(int texture);
    static int GetTextureWidth(int texture);
    static int GetTextureHeight(int texture);
    static int GetTextureDepth(int texture);
    static cFormat::Enum GetTextureFormat(int texture);
    static int GetTextureMipMapCount(int texture);
    static bool GetTextureRenderTargetUsage(int texture);
    // The Free* operations do nothing without a back end.
    static void FreeTexture(int texture);

    // ---- render targets

    static int AddRenderTarget(int width, int height, cFormat::Enum format, int samplerState, bool cube,
                               int unused);
    // Always a Depth24Stencil8 buffer.
    static int AddRenderDepth(int renderTarget);
    static void SetRenderTargetSize(int renderTarget, int width, int height);
    static bool SaveRenderTargetRaw(int renderTarget, SaveRenderTargetArgs* args);
    // The whole target into image; false (image untouched) for an invalid one.
    static bool SaveRenderTarget(int renderTarget, cImage* image);

    // ---- shaders, constants and buffers

    static int GetShaderID(const char* name, int vertexFormat, const char* defines, cStr* errors);
    // Offline tool (cRenderPrecompile.cpp): compiles every permutation of the
    // "hlsl" sources below data/Shaders with the platform's (0 or 1) external
    // compiler, waiting for each run, into a cache folder with "Cache.txt".
    static void PrecompileShaders(int platform);
    static int AddShader(const char* name, int vertexFormat, const char* defines);
    static void SetShader(int shader);
    static void FreeShader(int shader);
    static void SetShaderConst(int id, int value);
    static void SetShaderConst(int id, float value);
    static void SetShaderConst(int id, const cVec2& value);
    static void SetShaderConst(int id, const cVec3& value);
    static void SetShaderConst(int id, const cVec4& value);
    static void SetShaderConst(int id, const cMat3& value);
    static void SetShaderConst(int id, const cMat4& value);
    static void SetShaderConst(int id, const float* values, int count);
    static void SetShaderConst(int id, const cVec2* values, int count);
    static void SetShaderConst(int id, const cVec3* values, int count);
    static void SetShaderConst(int id, const cVec4* values, int count);
    // (r, g, b, a), (MinX, MinY, MaxX, MaxY) and colours as 4-vectors.
    static void SetShaderConst(int id, const cColor& value);
    static void SetShaderConst(int id, const cRect& value);
    static void SetShaderConst(int id, const cColor* values, int count);
    static int AddVertexFormat(const cVertex::Format& format);
    static int GetVertexSize(int format);
    static int AddVertexBuffer(const void* data, unsigned long bytes);
    static int AddIndexBuffer(const void* data, int count, int indexSize);
    static void FreeVertexBuffer(int buffer);
    static void FreeIndexBuffer(int buffer);
    static void SetVertexBuffer(int buffer);
    static void SetIndexBuffer(int buffer);
    static void DrawArrays(cTopology::Enum topology);
    static void DrawArrays(cTopology::Enum topology, const void* vertices, int count);
    static void DrawIndexed(cTopology::Enum topology);
    static void DrawIndexed(cTopology::Enum topology, const void* vertices, int vertexCount,
                            const void* indices, int indexCount, int indexSize);

    // ---- state cache and stacks

    // Cached: the back end hears only of real changes.
    static void SetDepthState(int state);
    static void SetBlendState(int state);
    static void SetCullMode(cCullMode::Enum mode);
    static void SetWireframe(bool on);
    static bool GetWireframe();
    static int GetDepthStateID(bool test, bool write, cDepthFunc::Enum func);
    static int GetBlendStateID(cBlendFactor::Enum src, cBlendFactor::Enum dst, cBlendMode::Enum mode,
                               unsigned mask);
    // Pushes never call the back end; a pop forwards only a different value.
    static void PushDepthState();
    static void PopDepthState();
    static void PushBlendState();
    static void PopBlendState();
    static void PushCullMode();
    static void PopCullMode();

    // Both empty, or every edge within cMath::Epsilon: nothing happens.
    static void SetClipRect(const cRect& rect);
    static void PushClipRect();
    static void PopClipRect();
    static const cRect& GetClipRect();

    // Setting or popping the world matrix always uploads the automatic constants.
    static void SetWorldMatrix(const cMat4& m);
    static void PushWorldMatrix();
    static void PopWorldMatrix();
    static const cMat4& GetWorldMatrix();
    // Identity when the world matrix cannot be inverted.
    static const cMat4& GetWorldMatrixInverse();
    static const cMat3& GetNormalMatrix();
    // Indexes outside 0..3: Set ignores them, Get answers matrix 0.
    static void SetTextureMatrix(const cMat4& m, int index);
    static const cMat4& GetTextureMatrix(int index);

    // The back end reads the viewer's viewport and matrices at every upload.
    static void SetViewer(cViewer* viewer);
    static cViewer* GetViewer();
    // Draws into the targets with the camera's viewport fitted to the first
    // one and clipping off; the pop puts targets, camera and clip back.
    static void PushRenderTarget(const int* targets, int count, int depth, const int* faces, bool keepAspect);
    static void PopRenderTarget();

    static void ResetStates();

    static bool GetExpandTexturesToPowerOfTwo();
    static void SetExpandTexturesToPowerOfTwo(bool expand);

    // Device pixels per interface pixel when drawing to the window.
    static int PixelsPerPoint;
    // Redraw request of the 3D-mouse handler; nothing reads it.
    static bool _NeedUpdate;

    // ---- shader sources and IDs (cRenderShaders.cpp)

    // The 21 constants the back end fills by itself, by index.
    struct AutoConst
    {
        enum Enum : int
        {
            ViewportWidth = 0,
            ViewportHeight = 1,
            ViewportInvWidth = 2,
            ViewportInvHeight = 3,
            WorldMatrix = 4,
            WorldMatrixInverse = 5,
            ViewerPos = 6,
            WorldViewMatrix = 7,
            ViewProjectionMatrix = 8,
            WorldViewProjectionMatrix = 9,
            ProjectionMatrix = 10,
            ScreenMatrix = 11,
            ScreenMatrixInverse = 12,
            NormalMatrix = 13,
            NormalViewMatrix = 14,
            TimeSec = 15,
            FrameTimeSec = 16,
            TextureMatrix0 = 17,
            TextureMatrix1 = 18,
            TextureMatrix2 = 19,
            TextureMatrix3 = 20,
            Count = 21
        };
        // "g_ViewportWidth" .. "g_TextureMatrix3"; null outside 0..20.
        static const char* ToString(int index);
        // The index of exactly that name (case included), -1 for none.
        static int FromString(const char* name);
    };

    // Adds a pair to the shader text replacement table, or replaces the
    // text of an existing search text. Pairs live until the process ends.
    static void ReplaceInShaders(const char* find, const char* replace);
    // The back end's lookups; a non-null out also registers the lookup, so
    // ReloadShaders can store the new ID through it (the caller stores the
    // answer itself).
    static int GetShaderConstID(int shader, const char* name, int* out);
    static int GetSamplerID(int shader, const char* name, int* out);
    // Rebuilds every shader in place, then re-queries every registered ID.
    static void ReloadShaders();

    // ---- fonts (cRenderFont.cpp)

    // The loaded font of that name (letter case ignored), else loads
    // "data/Fonts/<name>.cFont" and its atlas ".png"; -1 on failure, retried
    // and logged on every call.
    static int GetFontID(const char* name);
    // Null and -1 for an ID outside the table.
    static const cFont* GetFont(int font);
    static int GetFontTextureID(int font);
    static cList<cRender_FONT>* GetRenderFonts();
    // Removes every byte that the font has no glyph for (bytes widened as signed).
    static void EnsurePrintable(int font, cStr* text);

    // ---- text (cRenderText.cpp)

    // UTF-8 text in the pixel frame, its cell's top-left at (x, y) unless the
    // TextFlags say otherwise; answers the cell or, with Tight, the ink
    // rectangle. One draw call per string; black without a colour.
    static cRect DrawString(int font, const char* text, float x, float y);
    static cRect DrawString(int font, const char* text, float x, float y, int flags);
    static cRect DrawString(int font, const char* text, float x, float y, const cColor& color);
    static cRect DrawString(int font, const char* text, float x, float y, int flags, const cColor& color);
    static cRect DrawString(int font, const char* text, const cVec2& p);
    static cRect DrawString(int font, const char* text, const cVec2& p, int flags);
    static cRect DrawString(int font, const char* text, const cVec2& p, const cColor& color);
    static cRect DrawString(int font, const char* text, const cVec2& p, int flags, const cColor& color);
    // The layout core; a null colour is black.
    static cRect DrawString(int font, const char* text, float x, float y, int flags, const cColor* color);
    // At a world point projected by the current camera (world matrix applied,
    // point rounded); cRect::Zero when the camera culls it.
    static cRect DrawString(int font, const char* text, const cVec3& p);
    static cRect DrawString(int font, const char* text, const cVec3& p, int flags);
    // The same without the world matrix and the rounding.
    static cRect DrawString(int font, const char* text, const cVec3& p, const cColor& color);
    static cRect DrawString(int font, const char* text, const cVec3& p, int flags, const cColor& color);
    // The ink rectangle with its top-left at the origin; nothing is drawn.
    static cRect MeasureStringTightRect(int font, const char* text);
    // (0, -LineHeight, advance sum, 0); nothing is drawn.
    static cRect MeasureStringCells(int font, const char* text);

    // ---- 2D primitives (cRender2D.cpp, cRender2DCircles.cpp)

    // Pixel frame, y up; number forms are (x0, y0, x1, y1) for lines and
    // (x, y, width, height) for rectangles. None of these restores a state.
    static void DrawLine(const cVec2& a, const cVec2& b, const cColor& color);
    static void DrawLine(int x0, int y0, int x1, int y1, const cColor& color);
    static void DrawLine(float x0, float y0, float x1, float y1, const cColor& color);
    // One-pixel outline; the rectangle is used as given.
    static void DrawRectangle(const cRect& rect, const cColor& color);
    static void DrawRectangle(int x, int y, int width, int height, const cColor& color);
    static void DrawRectangle(float x, float y, float width, float height, const cColor& color);
    // Every second border pixel; inverted or non-finite rectangles are skipped.
    static void DrawRectanglesDot(const cRect* rects, int count, const cColor& color);
    static void DrawRectangleDot(const cRect& rect, const cColor& color);
    // One draw for all; shader -1 is "SolidUI". Forces depth -1 and cull none.
    static void FillRectanglesSolid(const cRect* rects, int count, const cColor& color, int shader);
    static void FillRectangleSolid(const cRect& rect, const cColor& color);
    static void FillRectangleSolid(int x, int y, int width, int height, const cColor& color);
    static void FillRectangleSolid(float x, float y, float width, float height, const cColor& color);
    // Triangle fans (angles in degrees, counter-clockwise) in one draw with the
    // bound shader, which must take PositionColored vertices (else nothing).
    static void FillCirclesColoredCurShader(const cVec2* centres, const float* radii, int count,
                                            const cColor& color, float start, float sweep, int segments);
    // The same with "SolidUI" bound first; no state is forced.
    static void FillCirclesSolid(const cVec2* centres, const float* radii, int count, const cColor& color,
                                 float start, float sweep, int segments);
    static void FillCirclesSolid(const cVec2* centres, float radius, int count, const cColor& color,
                                 float start, float sweep, int segments);
    static void FillCircleSolid(float x, float y, float radius, const cColor& color, float start, float sweep,
                                int segments);
    static void FillCircleSolid(int x, int y, int radius, const cColor& color, int start, int sweep,
                                int segments);
    // The outline as one 2D line per segment.
    static void DrawCircle(const cVec2& centre, float radius, float start, float sweep, const cColor& color,
                           int segments);

    // Dither and linear gradients (cRender2DGradients.cpp). Alpha blending,
    // depth -1 and cull none are forced when something is drawn.
    struct LinearGradient
    {
        enum Enum : int
        {
            Horizontal = 0,   // c1 left, c2 right
            Vertical = 1,     // c1 top, c2 bottom
            DiagonalDown = 2, // c1 top-left, c2 bottom-right
            DiagonalUp = 3    // c1 bottom-left, c2 top-right
        };
    };
    // Two-colour pattern anchored at a pixel origin; inverted rectangles are skipped.
    static void FillRectangleDither(const cRect& rect, const cVec2& origin, const cColor& c0,
                                    const cColor& c1);
    // One draw for all; rectangles are used as given. A kind outside 0-3 draws nothing.
    static void FillRectanglesLinearGradient(const cRect* rects, int count, const cColor& c1,
                                             const cColor& c2, LinearGradient::Enum kind);
    static void FillRectangleLinearGradient(const cRect& rect, const cColor& c1, const cColor& c2,
                                            LinearGradient::Enum kind);
    static void FillRectangleLinearGradient(int x, int y, int width, int height, const cColor& c1,
                                            const cColor& c2, LinearGradient::Enum kind);
    static void FillRectangleLinearGradient(float x, float y, float width, float height, const cColor& c1,
                                            const cColor& c2, LinearGradient::Enum kind);

    // Textured quads and icons (cRender2DTextured.cpp).
    struct IconState
    {
        enum Enum : int
        {
            Normal = 0,
            Disabled = 1,
            Hot = 2
        };
    };
    struct FillRectangleTexturedArgs
    {
        int DepthStateID;         // -1: no depth test or writes
        float Z;                  // z of the quad
        float Alpha;              // -1 keeps the texture's alpha, else overrides it
        bool AlphaChannelAsColor; // shows alpha as the colour
        int SamplerStateID;       // -1: linear, clamped
        int FaceIndex;            // cube face 0-5; anything else lays out all six as a cross
    };
    struct FillRectangleTexturedCurShaderArgs
    {
        bool FlipV; // v = 1 at the bottom edge
        float Z;
        float U0; // u at MinX
        float U1; // u at MaxX
    };
    // One atlas cell (icons numbered left to right, top row first); nothing
    // when the atlas or an icon side is under 1 texel, or when the index is
    // not one of the atlas's whole cells.
    static void DrawIcon(const cRect& rect, int atlas, int index, IconState::Enum state, float alpha,
                         int iconWidth, int iconHeight);
    // A 1D, 2D, 3D or cube texture; sets the depth state and cull none, keeps the blend.
    static void FillRectangleTextured(const cRect& rect, int texture, const FillRectangleTexturedArgs& args);
    // Quads with the bound shader; only wireframe is touched, and restored.
    static void FillRectangleTexturedCurShader(const cRect& rect,
                                               const FillRectangleTexturedCurShaderArgs& args);
    // 24-byte vertices: position, then far minus near frustum corner with z negated.
    static void FillRectangleCubeCurShader(const cRect& rect, float z, const cFrustum& frustum);

    // The cross standing for a missing preview (cRender2DNoPreview.cpp).
    static void DrawNoPreview(const cRect& rect, const cColor& color);

    // Radial gradients from a segment (cRender2DGradients.cpp). Flags:
    // 0x001/0x008 cave from/to, 0x002/0x010 cut from/to, 0x004/0x020 flat
    // from/to, 0x040/0x080 drop the right side (0x080 flat half), 0x100/0x200
    // the left. The clip rectangle is restored; the states stay forced.
    static void FillSegmentRadialGradient(const cVec2& from, const cVec2& to, float segRadius,
                                          float gradRadius, float power, int flags, const cColor& centre,
                                          const cColor& bound);
    // The segment fitted into a rectangle; a gradient radius of 0 means the segment radius.
    static void FillSegmentRadialGradient(const cRect& rect, float gradRadius, float power, int flags,
                                          const cColor& centre, const cColor& bound);
    static void FillCircleRadialGradient(const cVec2& centre, float radius, float gradRadius, float power,
                                         const cColor& centreColor, const cColor& bound);
    static void FillCircleRadialGradient(float x, float y, float radius, float gradRadius, float power,
                                         const cColor& centreColor, const cColor& bound);
    static void FillCircleRadialGradient(int x, int y, int radius, int gradRadius, int power,
                                         const cColor& centreColor, const cColor& bound);
    // Solid inside, a soft border of the given width; gradient radius 0 means the border.
    static void FillRectangleRadialGradient(const cRect& rect, float border, float gradRadius, float power,
                                            const cColor& centre, const cColor& bound);
    // Two passes around the top-left corner; the clip is not touched.
    static void DrawCaveCaveCorner(const cRect& rect, float gradRadius, float power, const cColor& centre,
                                   const cColor& bound);
    // Vertex format ID of the bound shader, -1 when none is bound.
    static int GetCurShaderVertexFormat();

    // ---- 3D primitives (cRender3D.cpp, cRenderGrid.cpp)

    // World coordinates with "Colored", under the current world matrix and
    // camera; no state is set.
    static void DrawLine(const cVec3& a, const cVec3& b, const cColor& color);
    // The twelve edges; skipped only when x or y is inverted.
    static void DrawBounds(const cBounds& box, const cColor& color);
    static void DrawCubeSolid(const cVec3& centre, float edge, const cColor& color, const cQuat& orientation);
    // At the origin: X faces red, Y green, Z blue.
    static void DrawCubeColored(float edge);
    static void DrawCubeWire(const cVec3& centre, float edge, const cColor& color);
    // Position-only cubes with the bound shader, which must take PositionOnly
    // vertices (else nothing).
    static void DrawCubesCurShader(const cVec3* centres, const float* edges, int count);

    // Circular figures (cRender3DCircles.cpp), "Colored", no state set. The
    // members reading the viewer need an updated one and draw nothing without
    // a current one. A sector between two directions, filled then outlined;
    // steps of stepDeg degrees, capped.
    static void DrawSector(const cVec3& centre, float r, const cVec3& from, const cVec3& to,
                           const cColor& lineColor, const cColor& fillColor, float stepDeg);
    // 360 segments; a null normal faces the viewer.
    static void DrawCircle(const cVec3& centre, float r, const cColor& color, const cVec3* normal);
    // A disc facing the viewer, 360 triangles.
    static void FillCircleSolid(const cVec3& centre, float r, const cColor& color);
    // Discs with the bound shader, which must take PositionOnly vertices; count < 1 or segments < 3 draw
    // nothing.
    static void FillCirclesCurShader(const cVec3* centres, const float* radii, int count, const cVec3& normal,
                                     int segments);
    // Only the pieces on the viewer's half of the sphere; one draw call per visible piece.
    static void DrawFacingCircle(const cVec3& centre, float r, const cVec3& normal, const cColor& color,
                                 int segments);
    // Tip, direction from base to tip, base radius, height; segments <= 0 draw nothing.
    static void DrawConeSolid(const cVec3& tip, const cVec3& dir, float r, float h, const cColor& color,
                              int segments);
    static void DrawConeWire(const cVec3& tip, const cVec3& dir, float r, float h, const cColor& color,
                             int segments);

    // The reference grid in the XZ plane; fill with SetDefaults, then change fields.
    struct GridArgs
    {
        float Extent;
        float AxisYLength;
        float MajorStep;
        int Subdivisions;
        bool ShowAxes;
        bool ShowMajor;
        bool ShowMinor;
        bool UseOwnMatrix;
        cMat4 Matrix;

        void SetDefaults();
        // Out-of-range (or NaN) fields take their defaults.
        void Validate();
    };
    // One line-list draw with "Grid" and World x (Matrix or the viewer's ViewProj).
    static void DrawGrid(GridArgs args);

    // ---- camera drawing

    // Markers, the camera model and frustums (cRenderViewerDraw.cpp), world
    // coordinates with "Colored"; no state is set. Lines of half-length size along X, Y, Z.
    static void DrawCrossHair(const cVec3& centre, float size, const cColor& color);
    // One line per point along its normal times length; nothing when the counts differ.
    static void DrawNormals(const cList<cVec3>& points, const cList<cVec3>& normals, const cColor& color,
                            float length);
    // Squares of edge size facing the current viewer (nothing without one).
    static void DrawBillboardQuadsSolid(const cVec3* centres, int count, float size, const cColor& color);
    // Poles on a unit axis; meridians < 1 or divisions < 2 draw nothing.
    static void DrawSphereWire(const cVec3& centre, float radius, const cColor& color, int meridians,
                               int divisions, const cVec3& axis);
    // The camera model in model space (front towards -Z); place it with the world matrix.
    static void DrawCamera(const cColor& color);
    static void DrawFrustumWire(const cFrustum& f, const cColor& color);
    // With the bound shader, which must take PositionOnly vertices (else nothing).
    static void DrawFrustumWireCurShader(const cFrustum& f);
    static void DrawFrustumSolidCurShader(const cFrustum& f);
};

// The GL back end's factory (cRenderGL.cpp); a test program may define its own.
cRender::Stub* cRender_CreateGL();

} // namespace quorl
