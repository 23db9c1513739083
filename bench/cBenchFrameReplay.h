// A GL-level copy of one frame that the renderer drew, for the bare peers of
// the application benchmarks. While capturing, every glClear, glDrawArrays
// and glDrawElements is kept with the vertex and index bytes it read, its
// program and the values of all that program's uniforms, the 2D textures of
// units 0-3 and the fixed state it ran under (blend, depth, cull, scissor,
// colour mask, polygon mode, sRGB, viewport). Replay draws the same from one
// static buffer made once, with the same programs and textures, setting only
// the states and uniforms that change. The back buffer can be read just
// before a swap. Defines the wrappers of those GL calls and of glXSwapBuffers:
// include it in one source of a program, after cBenchGL.h.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchreplay
{
// The fixed state that a captured clear or draw ran under. Read fills it from the current context,
// and Replay::Apply compares it field by field against the last state it set, so that only the
// differences reach GL.
struct State
{
    // These fields hold glIsEnabled results and write masks. ColorMask keeps the four channels in
    // red, green, blue, alpha order, as glGetBooleanv returns them.
    GLboolean Blend, DepthTest, Cull, Scissor, Srgb, DepthMask, ColorMask[4];
    // Enum states are kept as GLint, as glGetIntegerv returns them. Textures holds the 2D texture
    // name bound on units 0 to 3, with 0 where a unit has none.
    GLint BlendSrcRgb, BlendDstRgb, BlendSrcAlpha, BlendDstAlpha, BlendEqRgb, BlendEqAlpha, DepthFunc,
        CullFace, FrontFace, PolygonMode[2], ScissorBox[4], Viewport[4], Textures[4];

    // Called at the moment each op is captured, so the snapshot is the state that this exact clear
    // or draw used.
    void Read()
    {
        Blend = glIsEnabled(GL_BLEND);
        DepthTest = glIsEnabled(GL_DEPTH_TEST);
        Cull = glIsEnabled(GL_CULL_FACE);
        Scissor = glIsEnabled(GL_SCISSOR_TEST);
        Srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, ColorMask);
        glGetIntegerv(GL_BLEND_SRC_RGB, &BlendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &BlendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &BlendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &BlendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &BlendEqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &BlendEqAlpha);
        glGetIntegerv(GL_DEPTH_FUNC, &DepthFunc);
        glGetIntegerv(GL_CULL_FACE_MODE, &CullFace);
        glGetIntegerv(GL_FRONT_FACE, &FrontFace);
        glGetIntegerv(GL_POLYGON_MODE, PolygonMode);
        glGetIntegerv(GL_SCISSOR_BOX, ScissorBox);
        glGetIntegerv(GL_VIEWPORT, Viewport);
        // Reading each unit's binding means switching the active unit, so the unit in use is saved
        // here and restored at the end; the renderer's next glBindTexture then still lands on the
        // unit it expects.
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (int i = 0; i < 4; i++)
        {
            glActiveTexture(GL_TEXTURE0 + i);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &Textures[i]);
        }
        glActiveTexture(active);
    }
};

// One uniform value as it stood at a draw. Float scalars, vectors and matrices fill F, and every
// other type fills a single int in I.
struct Uniform
{
    GLint Location;
    GLenum Type;
    std::vector<GLfloat> F;
    std::vector<GLint> I;
    // SetUniform uses this equality to skip uploading a value the program already holds.
    bool operator==(const Uniform& o) const { return Location == o.Location && F == o.F && I == o.I; }
};

// One enabled vertex array of a draw. For a buffer-backed array, the pointer query gives a byte
// offset into the bound buffer, and Build adds the base of that buffer's copy in the merged
// buffer.
struct Attrib
{
    GLuint Index;
    GLint Size;
    GLenum Type;
    GLboolean Normalized;
    GLsizei Stride;
    size_t Offset; // into the captured buffer
    int Buffer;    // index of the copy in g_Buffers
    GLuint Name;   // the buffer object it was read from
};

// A captured call. When Clear is set, only Mask, ClearColor, ClearDepth and St matter; otherwise
// the draw fields from Mode onward describe it.
struct Op
{
    bool Clear = false;
    GLbitfield Mask = 0;
    GLfloat ClearColor[4] = {0, 0, 0, 0};
    GLfloat ClearDepth = 1;
    GLenum Mode = 0;
    GLint First = 0;
    GLsizei Count = 0;
    bool Indexed = false;
    GLenum IndexType = 0;
    size_t IndexOffset = 0;
    // Stays -1 for clears and for glDrawArrays; only an indexed draw copies its element buffer.
    int IndexBuffer = -1;
    std::vector<Attrib> Attribs;
    GLuint Program = 0;
    std::vector<Uniform> Uniforms;
    State St;
    // Stays 0 for clears.
    GLuint Vao = 0; // made by Replay
};

// ---- capture

inline bool g_Capturing = false;
// The captured calls in the order they were issued. Frame replays them in that order, so each
// clear still precedes the draws that followed it.
inline std::vector<Op> g_Ops;
// Byte copies of buffer objects, indexed by Attrib::Buffer and Op::IndexBuffer. Copies are shared
// only among the attributes of one draw, so two draws reading one buffer each get their own copy.
inline std::vector<std::vector<unsigned char>> g_Buffers;

// A copy of the whole buffer object; its index in g_Buffers.
inline int CopyBuffer(GLuint name)
{
    // The copy-read binding is saved and restored, so capturing leaves the renderer's bindings as
    // they were.
    GLint previous = 0, size = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    // A size of zero or less gives an empty copy and skips the read, but it still gets an index,
    // so the caller's reference stays valid.
    std::vector<unsigned char> bytes(size > 0 ? size : 0);
    if (size > 0) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, previous);
    g_Buffers.push_back(std::move(bytes));
    return static_cast<int>(g_Buffers.size()) - 1;
}

// Lists the program's active uniforms and reads each element's current value, which is the value
// the draw about to run will use.
inline std::vector<Uniform> ReadUniforms(GLuint program)
{
    std::vector<Uniform> out;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint u = 0; u < count; u++)
    {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, u, sizeof name, &length, &size, &type, name);
        std::string base(name, length);
        // An array is reported under its first element's name. Stripping the "[0]" lets the loop
        // name every element: "c[0]" with size 3 becomes "c[0]", "c[1]", "c[2]".
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
        for (GLint e = 0; e < size; e++)
        {
            const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
            Uniform v;
            v.Location = glGetUniformLocation(program, element.c_str());
            v.Type = type;
            // An element with no location is left out, so the list holds only values that Upload
            // can set.
            if (v.Location < 0) continue;
            int floats = 0;
            // These float types must match the cases in Upload, which switches on the same Type to
            // choose the call.
            switch (type)
            {
            case GL_FLOAT:
                floats = 1;
                break;
            case GL_FLOAT_VEC2:
                floats = 2;
                break;
            case GL_FLOAT_VEC3:
                floats = 3;
                break;
            case GL_FLOAT_VEC4:
                floats = 4;
                break;
            case GL_FLOAT_MAT3:
                floats = 9;
                break;
            case GL_FLOAT_MAT4:
                floats = 16;
                break;
            default:
                break;
            }
            if (floats)
            {
                v.F.resize(floats);
                glGetUniformfv(program, v.Location, v.F.data());
            }
            else
            {
                v.I.resize(1); // int, bool and sampler uniforms
                glGetUniformiv(program, v.Location, v.I.data());
            }
            out.push_back(v);
        }
    }
    return out;
}

// Called by the wrappers before the real call, so the program, uniforms, state and arrays queried
// here are exactly those the draw uses. For glDrawElements, first is 0 and indices is the offset
// into the element buffer.
inline void CaptureDraw(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum type,
                        const void* indices)
{
    Op op;
    op.Mode = mode;
    op.First = first;
    op.Count = count;
    op.Indexed = indexed;
    op.IndexType = type;
    // With an element buffer bound, the indices pointer is a byte offset; it is kept as a number
    // and rebased in Build.
    op.IndexOffset = reinterpret_cast<size_t>(indices);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    op.Program = static_cast<GLuint>(program);
    op.Uniforms = ReadUniforms(op.Program);
    op.St.Read();
    GLint attribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    // Only the first 16 attribute slots are examined, even where GL_MAX_VERTEX_ATTRIBS reports
    // more.
    for (GLint a = 0; a < attribs && a < 16; a++)
    {
        GLint enabled = 0, buffer = 0, size = 0, kind = 0, normalized = 0, stride = 0;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled) continue;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &kind);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // Matching is by buffer name within this op only: two attributes interleaved in one buffer
        // reuse a single copy.
        int copied = -1; // attributes of one buffer share its copy
        for (const Attrib& other : op.Attribs)
            if (other.Name == static_cast<GLuint>(buffer)) copied = other.Buffer;
        if (copied < 0) copied = CopyBuffer(static_cast<GLuint>(buffer));
        op.Attribs.push_back({static_cast<GLuint>(a), size, static_cast<GLenum>(kind),
                              static_cast<GLboolean>(normalized), stride, reinterpret_cast<size_t>(pointer),
                              copied, static_cast<GLuint>(buffer)});
    }
    if (indexed)
    {
        GLint elements = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
        // The whole element buffer bound at the draw is copied, and IndexOffset locates this
        // draw's indices within it.
        op.IndexBuffer = CopyBuffer(static_cast<GLuint>(elements));
    }
    g_Ops.push_back(std::move(op));
}

// Keeps the clear values current at this clear, because glClearColor and glClearDepth may change
// between one clear and the next.
inline void CaptureClear(GLbitfield mask)
{
    Op op;
    op.Clear = true;
    op.Mask = mask;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, op.ClearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &op.ClearDepth);
    op.St.Read();
    g_Ops.push_back(std::move(op));
}

// ---- read-back before the next swap

inline bool g_ReadNextSwap = false;
// RGBA bytes in glReadPixels order, bottom row first: g_PictureWidth times g_PictureHeight times
// 4.
inline std::vector<unsigned char> g_Picture;
inline int g_PictureWidth = 0, g_PictureHeight = 0;

// Runs in the glXSwapBuffers wrapper before the real swap, while the back buffer still holds the
// finished frame.
inline void ReadBackBuffer()
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    g_PictureWidth = viewport[2];
    g_PictureHeight = viewport[3];
    // The size comes from the viewport. A 1440 x 900 viewport gives 1440 * 900 * 4 = 5,184,000
    // bytes, zero-filled before the read.
    g_Picture.assign(static_cast<size_t>(g_PictureWidth) * g_PictureHeight * 4, 0);
    glFinish();
    glReadBuffer(GL_BACK);
    // Alignment 1 packs the rows with no padding, which matches the size assigned above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], g_PictureWidth, g_PictureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 g_Picture.data());
}

// The share of pixels whose four channels are each within 1 of the other picture's.
inline double SamePixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    // Pictures of different sizes, or empty ones, score 0, which also keeps the division below off
    // zero.
    if (a.size() != b.size() || a.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); i += 4)
    {
        bool equal = true;
        for (size_t c = 0; c < 4; c++)
            equal &= std::abs(a[i + c] - b[i + c]) <= 1;
        same += equal;
    }
    // The count of matching pixels divided by the pixel count: 3 matching pixels out of 4 gives
    // 0.75.
    return static_cast<double>(same) / (a.size() / 4);
}

// ---- replay

class Replay
{
  public:
    // Uploads the captured bytes into one static buffer and makes a vertex
    // array per draw; false without a captured draw.
    bool Build()
    {
        // base[i] is where g_Buffers[i] starts in the merged bytes.
        std::vector<size_t> base;
        std::vector<unsigned char> all;
        for (const std::vector<unsigned char>& b : g_Buffers)
        {
            base.push_back(all.size());
            all.insert(all.end(), b.begin(), b.end());
            // Rounds each copy up to a multiple of 16 bytes, so a 100-byte copy is followed by the
            // next one at 112.
            all.resize((all.size() + 15) / 16 * 16);
        }
        glGenBuffers(1, &Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, Buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size()), all.data(), GL_STATIC_DRAW);
        // Works on a copy of g_Ops, so the rebased offsets and the new VAO names do not touch the
        // captured list.
        Ops = g_Ops;
        int draws = 0;
        for (Op& op : Ops)
        {
            if (op.Clear) continue;
            draws++;
            glGenVertexArrays(1, &op.Vao);
            glBindVertexArray(op.Vao);
            // glVertexAttribPointer records the buffer currently bound to GL_ARRAY_BUFFER, so
            // binding the merged buffer first makes every attribute read from it.
            glBindBuffer(GL_ARRAY_BUFFER, Buffer);
            for (const Attrib& a : op.Attribs)
            {
                glEnableVertexAttribArray(a.Index);
                glVertexAttribPointer(a.Index, a.Size, a.Type, a.Normalized, a.Stride,
                                      reinterpret_cast<void*>(base[a.Buffer] + a.Offset));
            }
            if (op.Indexed)
            {
                // The element binding belongs to the bound VAO, so this op's indices also come
                // from the merged buffer.
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Buffer);
                // Rebases the captured offset: a copy at base 4096 with an offset of 24 gives
                // 4120.
                op.IndexOffset += base[op.IndexBuffer];
            }
        }
        // Unbinding keeps later calls from altering the last VAO made here.
        glBindVertexArray(0);
        // Clears the caches, so the first Frame sets every state and uniform.
        Reset();
        return draws > 0;
    }

    // Forgets what was set, so the next frame sets every state and uniform
    // (another drawer may have changed them meanwhile).
    void Reset()
    {
        HaveState = false;
        Program = 0;
        Set.clear();
    }

    // Replays each op under its captured state. A clear sets its clear values and clears; a draw
    // switches program only when it differs, uploads the uniforms that changed, and draws from its
    // VAO.
    void Frame()
    {
        for (const Op& op : Ops)
        {
            Apply(op.St);
            if (op.Clear)
            {
                glClearColor(op.ClearColor[0], op.ClearColor[1], op.ClearColor[2], op.ClearColor[3]);
                glClearDepth(op.ClearDepth);
                glClear(op.Mask);
                continue;
            }
            // Program remembers the last program bound, so a run of draws with one program binds
            // it once.
            if (op.Program != Program) glUseProgram(Program = op.Program);
            for (const Uniform& u : op.Uniforms)
                SetUniform(op.Program, u);
            glBindVertexArray(op.Vao);
            if (op.Indexed)
                glDrawElements(op.Mode, op.Count, op.IndexType, reinterpret_cast<void*>(op.IndexOffset));
            else
                glDrawArrays(op.Mode, op.First, op.Count);
        }
        // Leaves no replay VAO bound once the frame ends.
        glBindVertexArray(0);
    }

    // The number of ops that are draws; clears do not count.
    int Draws() const
    {
        int n = 0;
        for (const Op& op : Ops)
            n += !op.Clear;
        return n;
    }

  private:
    // Buffer is the merged static buffer made by Build; Program is the last program Frame made
    // current.
    GLuint Buffer = 0, Program = 0;
    std::vector<Op> Ops;
    // Have is meaningful only while HaveState is true.
    State Have;
    bool HaveState = false;
    struct Current
    {
        GLuint Program;
        Uniform Value;
    };
    // The last value uploaded for each pair of program and location. Uniforms belong to a program,
    // so the same location in two programs is tracked separately.
    std::vector<Current> Set;

    // Must run while the program is current, which Frame ensures by binding it just before. A
    // first value or a changed value is stored, then uploaded.
    void SetUniform(GLuint program, const Uniform& u)
    {
        for (Current& c : Set)
            if (c.Program == program && c.Value.Location == u.Location)
            {
                if (c.Value == u) return;
                c.Value = u;
                Upload(u);
                return;
            }
        Set.push_back({program, u});
        Upload(u);
    }

    // Picks the glUniform call from the captured type, one element per call. Every other type goes
    // through glUniform1iv with the int read at capture.
    static void Upload(const Uniform& u)
    {
        const GLfloat* f = u.F.data();
        switch (u.Type)
        {
        case GL_FLOAT:
            return glUniform1fv(u.Location, 1, f);
        case GL_FLOAT_VEC2:
            return glUniform2fv(u.Location, 1, f);
        case GL_FLOAT_VEC3:
            return glUniform3fv(u.Location, 1, f);
        case GL_FLOAT_VEC4:
            return glUniform4fv(u.Location, 1, f);
        case GL_FLOAT_MAT3:
            return glUniformMatrix3fv(u.Location, 1, GL_FALSE, f);
        case GL_FLOAT_MAT4:
            return glUniformMatrix4fv(u.Location, 1, GL_FALSE, f);
        default:
            return glUniform1iv(u.Location, 1, u.I.data());
        }
    }

    static void Enable(GLenum cap, GLboolean on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }

    // Sets the states of s that differ from the last ones set.
    void Apply(const State& s)
    {
        // After Reset, every field counts as changed.
        const bool all = !HaveState;
        const State& h = Have;
// memcmp over sizeof the field handles scalars and arrays alike.
#define QUORL_CHANGED(field) (all || memcmp(&s.field, &h.field, sizeof s.field) != 0)
        if (QUORL_CHANGED(Blend)) Enable(GL_BLEND, s.Blend);
        if (QUORL_CHANGED(DepthTest)) Enable(GL_DEPTH_TEST, s.DepthTest);
        if (QUORL_CHANGED(Cull)) Enable(GL_CULL_FACE, s.Cull);
        if (QUORL_CHANGED(Scissor)) Enable(GL_SCISSOR_TEST, s.Scissor);
        if (QUORL_CHANGED(Srgb)) Enable(GL_FRAMEBUFFER_SRGB, s.Srgb);
        if (QUORL_CHANGED(DepthMask)) glDepthMask(s.DepthMask);
        if (QUORL_CHANGED(ColorMask))
            glColorMask(s.ColorMask[0], s.ColorMask[1], s.ColorMask[2], s.ColorMask[3]);
        // One call sets all four blend factors, so a change in any one of them sets them all.
        if (QUORL_CHANGED(BlendSrcRgb) || QUORL_CHANGED(BlendDstRgb) || QUORL_CHANGED(BlendSrcAlpha) ||
            QUORL_CHANGED(BlendDstAlpha))
            glBlendFuncSeparate(s.BlendSrcRgb, s.BlendDstRgb, s.BlendSrcAlpha, s.BlendDstAlpha);
        if (QUORL_CHANGED(BlendEqRgb) || QUORL_CHANGED(BlendEqAlpha))
            glBlendEquationSeparate(s.BlendEqRgb, s.BlendEqAlpha);
        if (QUORL_CHANGED(DepthFunc)) glDepthFunc(s.DepthFunc);
        if (QUORL_CHANGED(CullFace)) glCullFace(s.CullFace);
        if (QUORL_CHANGED(FrontFace)) glFrontFace(s.FrontFace);
        if (QUORL_CHANGED(PolygonMode)) glPolygonMode(GL_FRONT_AND_BACK, s.PolygonMode[0]);
        if (QUORL_CHANGED(ScissorBox))
            glScissor(s.ScissorBox[0], s.ScissorBox[1], s.ScissorBox[2], s.ScissorBox[3]);
        if (QUORL_CHANGED(Viewport)) glViewport(s.Viewport[0], s.Viewport[1], s.Viewport[2], s.Viewport[3]);
        // Each unit that differs is made active and rebound, which leaves the active unit at the
        // last unit changed.
        for (int i = 0; i < 4; i++)
            if (all || s.Textures[i] != h.Textures[i])
            {
                glActiveTexture(GL_TEXTURE0 + i);
                glBindTexture(GL_TEXTURE_2D, s.Textures[i]);
            }
#undef QUORL_CHANGED
        // The next op is compared against the state just applied.
        Have = s;
        HaveState = true;
    }
};
} // namespace benchreplay

// ---- the wrappers: this program's definitions come before libGL's

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    using Fn = void (*)(GLenum, GLint, GLsizei);
    // Looks up the next definition of the name once, through RTLD_NEXT, and forwards every call to
    // it, so drawing still reaches the driver while capture records.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawArrays"));
    // Capturing before the real call records the state that the call runs under.
    if (benchreplay::g_Capturing) benchreplay::CaptureDraw(mode, first, count, false, 0, nullptr);
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    using Fn = void (*)(GLenum, GLsizei, GLenum, const void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawElements"));
    // Indexed draws record first as 0; their start is given by the indices offset.
    if (benchreplay::g_Capturing) benchreplay::CaptureDraw(mode, 0, count, true, type, indices);
    real(mode, count, type, indices);
}

extern "C" void glClear(GLbitfield mask)
{
    using Fn = void (*)(GLbitfield);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glClear"));
    // The clear values are queried before the real clear, though clearing does not change them.
    if (benchreplay::g_Capturing) benchreplay::CaptureClear(mask);
    real(mask);
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    using Fn = void (*)(Display*, GLXDrawable);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    // The flag is cleared before the read, so one request reads exactly one frame.
    if (benchreplay::g_ReadNextSwap)
    {
        benchreplay::g_ReadNextSwap = false;
        benchreplay::ReadBackBuffer();
    }
    real(dpy, drawable);
}
