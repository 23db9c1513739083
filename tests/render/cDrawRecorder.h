// A capturing back end for the drawing tests: shaders are kept by name, vertex
// format and defines like the real one, each draw keeps a copy of its vertex
// bytes (the stride of the bound shader's format times the count, as the GL
// back end uploads) and its indices, and state and lookup calls become text
// lines (the line log and the calls logged alike come from cRecorderBase).
// Including it defines the program's cRender_CreateGL and the fixtures that
// start the renderer on it (DrawTest, DrawViewerTest with a camera); include
// it in one source of a program.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/cVec4.h"
#include "render/cRender.h"
#include "render/cVertex.h"
#include "render/cViewer.h"

#define QUORL_RECORDER_BASE_ONLY
#include "cRenderRecorder.h"
#undef QUORL_RECORDER_BASE_ONLY

namespace quorl
{

struct cDrawRecord
{
    cTopology::Enum Topology;
    bool Indexed;
    int Shader;
    std::vector<unsigned char> Bytes;
    int VertexCount;
    std::vector<int> Indices;
    int IndexSize;

    // The caller picks a V whose size equals the stride of the draw's format, or the offsets
    // drift: with a 20-byte stride, vertex 2 is read from bytes 40 to 59. The index must stay
    // below VertexCount. memcpy lets the bytes be read whatever the buffer's alignment.
    template <class V> V Vertex(int i) const
    {
        V v;
        memcpy(static_cast<void*>(&v), Bytes.data() + i * sizeof(V), sizeof(V));
        return v;
    }
};

class cDrawRecorder : public cRecorderBase
{
  public:
    struct Shader
    {
        std::string Name;
        int Format;
        std::string Defines;
    };

    // Static, so every recorder instance shares these lists, and they outlive cRender::Free; only
    // Forget clears any of them, and it clears just calls, draws and matrices.
    static inline std::vector<cDrawRecord> Draws;
    // Each AddVertexFormat call appends a new entry, so the same layout added twice gets two IDs.
    static inline std::vector<int> Strides; // by format ID
    // The index into this list is the shader ID that GetShaderID answers.
    static inline std::vector<Shader> Shaders;
    // A test puts names here to make GetShaderID answer -1. The match is exact, while the lookup
    // of shaders already kept ignores case.
    static inline std::set<std::string> MissingShaders;
    static inline std::set<std::string> MissingTextures;
    static inline std::vector<std::string> Textures;
    static inline std::vector<cMat4> Matrices; // every mat4 constant set
    // -1 when no shader is bound or an out-of-range ID was set; Record then keeps no draw.
    static inline int CurShader = -1;
    // The one string answered as vendor, version and renderer alike.
    static inline cStr Vendor = cStr("Test vendor");

    // Calls and draws forgotten; shaders, formats and textures kept.
    static void Forget()
    {
        Calls.clear();
        Draws.clear();
        Matrices.clear();
    }
    // Exact, case-sensitive name match; it returns the first shader of that name whatever its
    // format or defines, and -1 when there is none.
    static int ShaderID(const char* name)
    {
        for (size_t i = 0; i < Shaders.size(); i++)
            if (Shaders[i].Name == name) return static_cast<int>(i);
        return -1;
    }

    bool Init(int) override { return true; }
    void Free() override {}
    void SetViewport(const cRect&) override {}
    void SetClipRect(const cRect&) override {}
    const cStr& GetVendor() const override { return Vendor; }
    const cStr& GetVersion() const override { return Vendor; }
    const cStr& GetRenderer() const override { return Vendor; }
    int GetMRTCount() override { return 1; }
    bool SupportsFormat(cFormat::Enum) override { return true; }
    bool ScreenShot(cImage*) override { return false; }

    // The lookup is logged even when the texture is reported missing. IDs are handed out densely
    // from 0, so asking for "a", "b", "a" gives 0, 1, 0.
    int GetTextureID(const char* path) override
    {
        Log("GetTextureID %s", path);
        if (MissingTextures.count(path)) return -1;
        for (size_t i = 0; i < Textures.size(); i++)
            if (Textures[i] == path) return static_cast<int>(i);
        Textures.push_back(path);
        return static_cast<int>(Textures.size()) - 1;
    }
    void ReloadTextures() override {}
    bool ReloadTexture(int) override { return false; }
    void ReloadTexture(const char*) override {}
    void UnloadTextures() override {}
    int AddTexture(const char*) override { return -1; }
    int AddTexture(const cImage&) override { return -1; }
    void UpdateTexture(int, const cList<cImage*>&, const cList<cRect>&) override {}
    void UpdateTexture(int, const cImage&) override {}
    void FreeTexture(int) override {}
    // -1 stands for an unknown size; cConstRecorder answers sizes a test sets.
    int GetTextureWidth(int) override { return -1; }
    int GetTextureHeight(int) override { return -1; }
    int GetTextureDepth(int) override { return -1; }
    cFormat::Enum GetTextureFormat(int) override { return cFormat::None; }

    // A shader is identified by its name (ignoring case), format and defines, with null defines
    // the same as "". The same name with a different format or defines gets a new ID.
    int GetShaderID(const char* name, int format, const char* defines, cStr*) override
    {
        Log("GetShaderID %s %d", name, format);
        if (MissingShaders.count(name)) return -1;
        std::string d = defines ? defines : "";
        for (size_t i = 0; i < Shaders.size(); i++)
            if (cStr::CompareNoCase(Shaders[i].Name.c_str(), name) == 0 && Shaders[i].Format == format &&
                Shaders[i].Defines == d)
                return static_cast<int>(i);
        Shaders.push_back({name, format, d});
        return static_cast<int>(Shaders.size()) - 1;
    }
    int AddShader(const char*, int, const char*, cStr*) override { return -1; }
    // An out-of-range ID leaves nothing bound rather than an index that could not be looked up
    // later.
    void SetShader(int shader) override
    {
        Log("SetShader %d", shader);
        CurShader = shader >= 0 && shader < static_cast<int>(Shaders.size()) ? shader : -1;
    }
    void FreeShader(int) override {}
    void ReloadShaders() override {}
    // -1 while no shader is bound.
    int GetCurShaderVertexFormat() override { return CurShader >= 0 ? Shaders[CurShader].Format : -1; }

    // The stride is the sum of element count times type size. For example, 3 elements plus 2
    // elements of a 4-byte type give 3 x 4 + 2 x 4 = 20.
    int AddVertexFormat(const cVertex::Format& f) override
    {
        int stride = 0;
        for (int i = 0; i < f.Count(); i++)
            stride += f[i].Count * cVertexType::SizeOf(f[i].Type);
        Strides.push_back(stride);
        return static_cast<int>(Strides.size()) - 1;
    }
    // 0 for an unknown format, so a draw with it copies no vertex bytes.
    int GetVertexSize(int f) override
    {
        return f >= 0 && f < static_cast<int>(Strides.size()) ? Strides[f] : 0;
    }
    int AddVertexBuffer(const void*, unsigned long) override { return -1; }
    int AddIndexBuffer(const void*, int, int) override { return -1; }
    void FreeVertexBuffer(int) override {}
    void FreeIndexBuffer(int) override {}
    void SetVertexBuffer(int) override {}
    void SetIndexBuffer(int) override {}
    void DrawArrays(cTopology::Enum) override {}
    void DrawArrays(cTopology::Enum t, const void* vertices, int count) override
    {
        Record(t, false, vertices, count, nullptr, 0, 0);
    }
    void DrawIndexed(cTopology::Enum) override {}
    void DrawIndexed(cTopology::Enum t, const void* vertices, int count, const void* indices, int indexCount,
                     int indexSize) override
    {
        Record(t, true, vertices, count, indices, indexCount, indexSize);
    }

    void SetShaderConst(int, int) override {}
    void SetShaderConst(int, float) override {}
    void SetShaderConst(int, const cVec2&) override {}
    void SetShaderConst(int, const cVec3&) override {}
    void SetShaderConst(int, const cVec4&) override {}
    void SetShaderConst(int, const cMat3&) override {}
    // Of all the constant setters, only the mat4 one is logged here, and it also keeps the matrix
    // for tests that check transforms.
    void SetShaderConst(int id, const cMat4& m) override
    {
        Log("SetShaderConst %d mat4", id);
        Matrices.push_back(m);
    }
    void SetShaderConst(int, const float*, int) override {}
    void SetShaderConst(int, const cVec2*, int) override {}
    void SetShaderConst(int, const cVec3*, int) override {}
    void SetShaderConst(int, const cVec4*, int) override {}
    void SetShaderAutoConstants() override {}

    // Every combination of depth settings answers the same ID.
    int GetDepthStateID(bool, bool, cDepthFunc::Enum) override { return 5; }

    void Clear(bool, bool, const cColor&, float) override {}
    void BeginFrame() override {}
    void EndFrame() override {}
    void Finish() override {}

    int AddRenderTarget(int, int, cFormat::Enum, bool, int) override { return -1; }
    int AddRenderDepth(int, cFormat::Enum) override { return -1; }
    void SetRenderTargets(const int*, int, int, const int*) override {}
    void SetRenderTargetSize(int, int, int) override {}
    bool SaveRenderTargetRaw(int, cRender::SaveRenderTargetArgs*) override { return false; }

  private:
    // Like the GL back end: nothing without a bound shader, else the bytes of
    // its format's stride times the count.
    void Record(cTopology::Enum t, bool indexed, const void* vertices, int count, const void* indices,
                int indexCount, int indexSize)
    {
        // The line is logged before the shader check, so a draw made without a bound shader still
        // shows in Calls, though it is absent from Draws.
        Log("Draw%s %d %d %d", indexed ? "Indexed" : "Arrays", t, count, indexCount);
        if (CurShader < 0) return;
        cDrawRecord r;
        r.Topology = t;
        r.Indexed = indexed;
        r.Shader = CurShader;
        // For example, a stride of 20 and a count of 4 copy 80 bytes; vertices must point at least
        // that many.
        const size_t bytes = static_cast<size_t>(GetVertexSize(Shaders[CurShader].Format)) * count;
        const unsigned char* v = static_cast<const unsigned char*>(vertices);
        r.Bytes.assign(v, v + bytes);
        r.VertexCount = count;
        r.IndexSize = indexSize;
        if (indexed)
        {
            // Indices are read as 4-byte ints, so an indexed draw with any other index size fails
            // the test here.
            EXPECT_EQ(indexSize, 4);
            const int* ix = static_cast<const int*>(indices);
            r.Indices.assign(ix, ix + indexCount);
        }
        Draws.push_back(r);
    }
};

// Each call makes a fresh recorder, but all of them share the static lists above.
cRender::Stub* cRender_CreateGL()
{
    return new cDrawRecorder();
}

// Starts the renderer on the recorder and forgets what Init did.
class DrawTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(cRender::Init(0));
        cDrawRecorder::Forget();
    }
    void TearDown() override { cRender::Free(); }

    // The test fails unless exactly one draw was kept. When none was, a zeroed record is returned
    // so callers can still read its fields; when several were, the first is returned.
    static const cDrawRecord& OnlyDraw()
    {
        static const cDrawRecord none{};
        EXPECT_EQ(cDrawRecorder::Draws.size(), 1u);
        return cDrawRecorder::Draws.empty() ? none : cDrawRecorder::Draws[0];
    }
};

// DrawTest with a fresh default camera at pos over a width x height viewport
// as the renderer's viewer; what setting it did is forgotten.
class DrawViewerTest : public DrawTest
{
  protected:
    // A fixture deriving from this one passes its viewport size and camera position here, and
    // SetUp uses them.
    DrawViewerTest(float width, float height, const cVec3& pos = cVec3(0, 0, 0))
        : Width(width), Height(height), Pos(pos)
    {
    }
    void SetUp() override
    {
        DrawTest::SetUp();
        cViewer::CtorArgs args;
        args.SetDefaults();
        args.Pos = Pos;
        Viewer = new cViewer(args);
        // The viewport is set before Update, so the camera is brought up to date with the wanted
        // size before the renderer is given it.
        Viewer->State.Viewport = cRect(0, 0, Width, Height);
        Viewer->Update();
        cRender::SetViewer(Viewer);
        cDrawRecorder::Forget();
    }
    void TearDown() override
    {
        // The renderer is freed while the viewer it was given still exists; the viewer is deleted
        // after that.
        DrawTest::TearDown();
        delete Viewer;
    }

    float Width, Height;
    cVec3 Pos;
    cViewer* Viewer = nullptr;
};

} // namespace quorl
