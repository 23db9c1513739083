// A recording back end for façade tests: every cRender::Stub call becomes one
// line of text ("SetDepthState 5"), so a test compares line lists. Queries
// answer values the test sets. Including this header defines the test
// program's cRender_CreateGL, so cRender::Init installs the recorder; include
// it in exactly one source of a test program. cDrawRecorder.h builds on the
// shared part (cRecorderBase) and defines QUORL_RECORDER_BASE_ONLY first.
#pragma once

#include "core/cColor.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/cVec4.h"
#include "io/cImage.h"
#include "render/cRender.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quorl
{

// ---- the line log and the calls every recorder logs alike

class cRecorderBase : public cRender::Stub
{
  public:
    // What the recorder saw, one line per call, in order.
    static inline std::vector<std::string> Calls;
    // The answer to GetType. Tests may change it before running code that branches on the back-end
    // type. Because it is static, the value is shared by every recorder and lasts until the
    // process ends.
    static inline int Type = 1;

    // Every recorder call comes through here. vsnprintf truncates anything longer than the 511
    // characters that fit before the terminator. The printf attribute lets the compiler check each
    // format against its arguments. Calls is static, so all instances write to one log.
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        Calls.push_back(line);
    }
    // The lines that start with prefix, in order.
    static std::vector<std::string> Only(const char* prefix)
    {
        std::vector<std::string> out;
        // Only the first strlen(prefix) characters are compared. For example, "SetShaderConst"
        // matches "SetShaderConst 2 int 1" but not "SetShader 3".
        for (const std::string& s : Calls)
            if (s.compare(0, strlen(prefix), prefix) == 0) out.push_back(s);
        return out;
    }

    // These queries return fixed answers and log nothing, so they never show up in an expected
    // line list.
    int GetType() override { return Type; }
    bool SupportsNonPowerOfTwo() override { return true; }
    bool GetDeviceRecentReset() override { return false; }
    const cStr* GetTextureFilePn(int) override { return nullptr; }
    int GetTextureMipMapCount(int) override { return 1; }
    bool GetTextureRenderTargetUsage(int) override { return false; }

    // Logs the query and answers 0 for every name. The shader registry test expects that 0 to be
    // written back through each out pointer on reload.
    int GetShaderConstID(int shader, const char* name) override
    {
        Log("GetShaderConstID %d %s", shader, name);
        return 0;
    }

    void SetWireframe(bool on) override { Log("SetWireframe %d", on); }
    // Every combination of filter and address modes gets state ID 2. The enums are logged as plain
    // numbers.
    int GetSamplerStateID(cFilter::Enum f, cAddressMode::Enum u, cAddressMode::Enum v,
                          cAddressMode::Enum w) override
    {
        Log("GetSamplerStateID %d %d %d %d", f, u, v, w);
        return 2;
    }
    void SetSamplerState(int texture, int state) override { Log("SetSamplerState %d %d", texture, state); }
    // This method is const but can still log because Log and Calls are static.
    int GetSamplerID(int shader, const char* name) const override
    {
        Log("GetSamplerID %d %s", shader, name);
        return 0;
    }
    void SetTexture(int sampler, int texture) override { Log("SetTexture %d %d", sampler, texture); }
    bool IsSupported_BindlessTexture() override { return false; }

    // Any blend description gets ID 1. The write mask is printed unsigned, so 15 logs as "15".
    int GetBlendStateID(cBlendFactor::Enum s, cBlendFactor::Enum d, cBlendMode::Enum m,
                        unsigned mask) override
    {
        Log("GetBlendStateID %d %d %d %u", s, d, m, mask);
        return 1;
    }
    void SetBlendState(int s) override { Log("SetBlendState %d", s); }
    void SetDepthState(int s) override { Log("SetDepthState %d", s); }
    // Enums print as their numeric value, so cCullMode::Back appears as "SetCullMode 1" in the
    // state tests.
    void SetCullMode(cCullMode::Enum m) override { Log("SetCullMode %d", m); }
};

#ifndef QUORL_RECORDER_BASE_ONLY

// ---- the façade recorder: every other call a line too

class cRenderRecorder : public cRecorderBase
{
  public:
    // Answers of the queries.
    static inline bool InitAnswer = true;
    // Every texture reports 64x32. Pushing a render target therefore sets a 64x32 viewport and an
    // aspect of 2.
    static inline int TextureWidth = 64;
    static inline int TextureHeight = 32;
    // The texture ID handed out by the loading calls. Those calls return -1 instead when the path
    // is null or empty.
    static inline int NextTextureID = 7;
    static inline cRender::SaveRenderTargetArgs SaveAnswer = {};
    // Counts the recorders currently alive: the constructor increments it and the destructor
    // decrements it. A test can use it to check that the façade created or deleted its back end.
    static inline int Alive = 0;
    // Vendor, version and renderer all return a reference to this one static string, so the
    // reference stays valid after the call.
    static inline cStr Text = cStr("recorder");

    cRenderRecorder() { Alive++; }
    ~cRenderRecorder() override { Alive--; }

    // Formats n ints as a bracketed list. For example, {9,11} with n=2 gives "[9,11]" and a null
    // pointer gives "null". SetRenderTargets uses it for both targets and faces.
    static std::string Ints(const int* v, int n)
    {
        if (!v) return "null";
        std::string s = "[";
        for (int i = 0; i < n; i++)
            s += (i ? "," : "") + std::to_string(v[i]);
        return s + "]";
    }

    // Logs the argument, then returns InitAnswer, which lets a test make back-end initialisation
    // fail.
    bool Init(int argument) override
    {
        Log("Init %d", argument);
        return InitAnswer;
    }
    void Free() override { Log("Free"); }
    void SetViewport(const cRect& r) override
    {
        Log("SetViewport %g %g %g %g", r.MinX, r.MinY, r.MaxX, r.MaxY);
    }
    void SetClipRect(const cRect& r) override
    {
        // A rectangle whose min is past its max on either axis is logged as "empty" instead of by
        // coordinates. For example, both cRect(1,1,0,0) and cRect(5,0,4,10) log "SetClipRect
        // empty".
        if (r.MinX > r.MaxX || r.MinY > r.MaxY)
            Log("SetClipRect empty");
        else
            Log("SetClipRect %g %g %g %g", r.MinX, r.MinY, r.MaxX, r.MaxY);
    }
    const cStr& GetVendor() const override { return Text; }
    const cStr& GetVersion() const override { return Text; }
    const cStr& GetRenderer() const override { return Text; }
    // Reports four render targets without logging the query.
    int GetMRTCount() override { return 4; }
    bool SupportsFormat(cFormat::Enum format) override
    {
        Log("SupportsFormat %d", format);
        return true;
    }
    bool ScreenShot(cImage*) override
    {
        Log("ScreenShot");
        return true;
    }

    int GetTextureID(const char* path) override
    {
        Log("GetTextureID %s", path);
        // A non-null, non-empty path gets NextTextureID; anything else gets -1.
        return path && *path ? NextTextureID : -1;
    }
    void ReloadTextures() override { Log("ReloadTextures"); }
    bool ReloadTexture(int t) override
    {
        Log("ReloadTexture %d", t);
        return true;
    }
    void ReloadTexture(const char* path) override { Log("ReloadTexture %s", path); }
    void UnloadTextures() override { Log("UnloadTextures"); }
    int AddTexture(const char* path) override
    {
        Log("AddTexture %s", path);
        return path && *path ? NextTextureID : -1;
    }
    int AddTexture(const cImage& image) override
    {
        // Image uploads always succeed with NextTextureID.
        Log("AddTexture image %dx%d", image.Width, image.Height);
        return NextTextureID;
    }
    void UpdateTexture(int t, const cList<cImage*>& images, const cList<cRect>& rects) override
    {
        // This line is built by hand instead of through Log, so long image lists are not cut off
        // at Log's buffer size.
        std::string s = "UpdateTexture " + std::to_string(t);
        for (int i = 0; i < images.Count(); i++)
        {
            char part[128];
            const cImage* im = images[i];
            // Each image adds " WxH:first", where first is the first element of Pixels, or -1 when
            // Pixels is null. For example, one 2x2 image whose first element is 5, with 3 rects,
            // gives "UpdateTexture 7 2x2:5 rects 3".
            snprintf(part, sizeof part, " %dx%d:%d", im->Width, im->Height, im->Pixels ? im->Pixels[0] : -1);
            s += part;
        }
        s += " rects " + std::to_string(rects.Count());
        Calls.push_back(s);
    }
    void UpdateTexture(int t, const cImage& image) override
    {
        Log("UpdateTexture %d image %dx%d", t, image.Width, image.Height);
    }
    void FreeTexture(int t) override { Log("FreeTexture %d", t); }
    int GetTextureWidth(int t) override
    {
        Log("GetTextureWidth %d", t);
        return TextureWidth;
    }
    int GetTextureHeight(int t) override
    {
        Log("GetTextureHeight %d", t);
        return TextureHeight;
    }
    // Fixed, unlogged answers: every texture is flat and Rgba8.
    int GetTextureDepth(int) override { return 1; }
    cFormat::Enum GetTextureFormat(int) override { return cFormat::Rgba8; }

    int GetShaderID(const char* name, int vf, const char* defines, cStr* errors) override
    {
        // Optional arguments log as "null" when absent. The errors pointer only logs "errors" when
        // given; its contents are never written.
        Log("GetShaderID %s %d %s %s", name, vf, defines ? defines : "null", errors ? "errors" : "null");
        return 3;
    }
    int AddShader(const char* name, int vf, const char* defines, cStr* errors) override
    {
        Log("AddShader %s %d %s %s", name, vf, defines ? defines : "null", errors ? "errors" : "null");
        return 4;
    }
    void SetShader(int s) override { Log("SetShader %d", s); }
    void FreeShader(int s) override { Log("FreeShader %d", s); }
    void ReloadShaders() override { Log("ReloadShaders"); }

    int AddVertexFormat(const cVertex::Format& f) override
    {
        Log("AddVertexFormat %d", f.Count());
        // Log runs first, so the count includes this call. The first call after Calls.clear()
        // returns 0, the next 1, and so on. Clearing Calls restarts the numbering, and the same
        // format added twice gets two IDs.
        return static_cast<int>(Only("AddVertexFormat").size()) - 1;
    }
    int GetVertexSize(int f) override
    {
        Log("GetVertexSize %d", f);
        return 16;
    }
    // Buffers are never created; every add returns 0 and only the byte or index counts are logged.
    int AddVertexBuffer(const void*, unsigned long bytes) override
    {
        Log("AddVertexBuffer %lu", bytes);
        return 0;
    }
    int AddIndexBuffer(const void*, int count, int size) override
    {
        Log("AddIndexBuffer %d %d", count, size);
        return 0;
    }
    void FreeVertexBuffer(int b) override { Log("FreeVertexBuffer %d", b); }
    void FreeIndexBuffer(int b) override { Log("FreeIndexBuffer %d", b); }
    void SetVertexBuffer(int b) override { Log("SetVertexBuffer %d", b); }
    void SetIndexBuffer(int b) override { Log("SetIndexBuffer %d", b); }
    void DrawArrays(cTopology::Enum t) override { Log("DrawArrays %d", t); }
    void DrawArrays(cTopology::Enum t, const void*, int n) override { Log("DrawArrays %d %d", t, n); }
    void DrawIndexed(cTopology::Enum t) override { Log("DrawIndexed %d", t); }
    void DrawIndexed(cTopology::Enum t, const void*, int vn, const void*, int in, int size) override
    {
        Log("DrawIndexed %d %d %d %d", t, vn, in, size);
    }

    void SetShaderConst(int id, int v) override { Log("SetShaderConst %d int %d", id, v); }
    void SetShaderConst(int id, float v) override { Log("SetShaderConst %d float %g", id, v); }
    void SetShaderConst(int id, const cVec2& v) override
    {
        Log("SetShaderConst %d vec2 %g %g", id, v.x, v.y);
    }
    void SetShaderConst(int id, const cVec3& v) override
    {
        Log("SetShaderConst %d vec3 %g %g %g", id, v.x, v.y, v.z);
    }
    void SetShaderConst(int id, const cVec4& v) override
    {
        Log("SetShaderConst %d vec4 %g %g %g %g", id, v.x, v.y, v.z, v.w);
    }
    // A matrix is identified only by one diagonal element ([2][2] for mat3, [3][3] for mat4). An
    // identity matrix therefore logs 1, and matrices that differ elsewhere produce the same line.
    void SetShaderConst(int id, const cMat3& m) override { Log("SetShaderConst %d mat3 %g", id, m.m[2][2]); }
    void SetShaderConst(int id, const cMat4& m) override { Log("SetShaderConst %d mat4 %g", id, m.m[3][3]); }
    void SetShaderConst(int id, const float*, int n) override { Log("SetShaderConst %d float[%d]", id, n); }
    void SetShaderConst(int id, const cVec2*, int n) override { Log("SetShaderConst %d vec2[%d]", id, n); }
    void SetShaderConst(int id, const cVec3*, int n) override { Log("SetShaderConst %d vec3[%d]", id, n); }
    void SetShaderConst(int id, const cVec4* v, int n) override
    {
        // Unlike the other array overloads, vec4 arrays log every element. For example, two
        // vectors give "SetShaderConst 2 vec4[2] (1 0 0 1) (0 1 0 1)".
        std::string s = "SetShaderConst " + std::to_string(id) + " vec4[" + std::to_string(n) + "]";
        for (int i = 0; i < n; i++)
        {
            char part[96];
            snprintf(part, sizeof part, " (%g %g %g %g)", v[i].x, v[i].y, v[i].z, v[i].w);
            s += part;
        }
        Calls.push_back(s);
    }
    void SetShaderAutoConstants() override { Log("SetShaderAutoConstants"); }

    // Every depth description gets ID 5. The state tests rely on GetDepthStateID forwarding each
    // call with bools as 1/0 and the function as its enum number.
    int GetDepthStateID(bool test, bool write, cDepthFunc::Enum f) override
    {
        Log("GetDepthStateID %d %d %d", test, write, f);
        return 5;
    }

    void Clear(bool color, bool depth, const cColor& c, float d) override
    {
        Log("Clear %d %d %g %g %g %g %g", color, depth, c.r, c.g, c.b, c.a, d);
    }
    void BeginFrame() override { Log("BeginFrame"); }
    void EndFrame() override { Log("EndFrame"); }
    void Finish() override { Log("Finish"); }

    int AddRenderTarget(int w, int h, cFormat::Enum f, bool cube, int unused) override
    {
        Log("AddRenderTarget %d %d %d %d %d", w, h, f, cube, unused);
        // Formats from cFormat::Dxt1 onwards in enum order fail with -1; every other format gets
        // target 9, the ID the target tests push.
        return f >= cFormat::Dxt1 ? -1 : 9;
    }
    int AddRenderDepth(int t, cFormat::Enum f) override
    {
        Log("AddRenderDepth %d %d", t, f);
        return 10;
    }
    void SetRenderTargets(const int* targets, int count, int depth, const int* faces) override
    {
        Log("SetRenderTargets %s %d %d %s", Ints(targets, count).c_str(), count, depth,
            Ints(faces, count).c_str());
    }
    void SetRenderTargetSize(int t, int w, int h) override { Log("SetRenderTargetSize %d %d %d", t, w, h); }
    bool SaveRenderTargetRaw(int t, cRender::SaveRenderTargetArgs* a) override
    {
        // Logs what the caller asked for before the fields below are overwritten. The requested
        // Width and Height therefore appear in the log, not the answer.
        Log("SaveRenderTargetRaw %d data=%s capacity=%llu %d %d %d %d", t, a->Data ? "set" : "null",
            static_cast<unsigned long long>(a->Capacity), a->X, a->Y, a->Width, a->Height);
        a->Format = SaveAnswer.Format;
        a->Width = SaveAnswer.Width;
        a->Height = SaveAnswer.Height;
        a->Size = SaveAnswer.Size;
        // The caller's Format, Width, Height and Size come from SaveAnswer. For example, Size 16
        // with Capacity 8 returns false and leaves Data untouched. Capacity 16 fills those 16
        // bytes with 0xAB and returns true.
        if (a->Size == 0 || a->Capacity < a->Size) return false;
        memset(a->Data, 0xAB, a->Size);
        return true;
    }
};

cRender::Stub* cRender_CreateGL()
{
    // Each call heap-allocates a fresh recorder and raises Alive by one.
    return new cRenderRecorder();
}

#endif

} // namespace quorl
