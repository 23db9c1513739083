// Real-GL fixture for the back-end tests: an X window with a GLX context made
// current (the test command's Xvfb, Mesa's software GL), a fresh default
// folder below TMPDIR (or /tmp) for shader and image files, and the renderer
// started on it. Include it in exactly one source of a test program: it
// defines the program's path hook. Without a display the tests skip; with
// one, a context that does not open fails the case.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "platform/cMain.h"
#include "render/cRender.h"
#include "render/cRenderGL.h"
#include "render/cVertex.h"
#include "render/cViewer.h"
#include "tests/support/cTestKit.h"

// X11 last: its macros would clash with the framework's enumerators.
#include <GL/glx.h>
#include <X11/Xlib.h>
#undef None
#undef Always
#undef Status
#undef Bool

namespace glkit
{
// ---- files of the default folder

inline std::string& Root()
{
    static std::string* root = new std::string;
    return *root;
}

// Writes a file below the default folder, creating its folders.
inline void WriteFile(const std::string& relative, const std::string& text)
{
    testkit::WriteFile(Root() + "/" + relative, text);
}

inline void RemoveFile(const std::string& relative)
{
    std::error_code ec;
    std::filesystem::remove(Root() + "/" + relative, ec);
}

inline std::string ReadRepoFile(const std::string& relative)
{
    // QUORL_TEST_DATA is <repository>/tests/data, which need not exist.
    std::string root = QUORL_TEST_DATA;
    root.resize(root.size() - strlen("/tests/data"));
    return testkit::ReadFile(root + "/" + relative);
}

// Copies a file of the repository (say "data/Shaders/Colored.glsl") to the
// same place below the default folder.
inline void CopyRepoFile(const std::string& relative)
{
    WriteFile(relative, ReadRepoFile(relative));
}

// ---- shader texts more than one program draws with

// Clip-space positions in their vertex colour.
inline const char* const FlatShader = R"(// Clip-space positions in their vertex colour.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;

void main()
{
    gl_Position = vec4(Pos, 1.0);
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
)";

// Pixel-frame positions through the repository's 2D mapping template,
// pulled in by its marker (copy "data/Shaders/Templates/Pixel2D.glsl" too).
inline const char* const TemplateShader = R"(// Pixel-frame positions through the 2D mapping template.

// Vertex shader
//@insert:Pixel2D
in vec3 Pos;
in vec4 Color;
out vec4 vColor;

void main()
{
    gl_Position = PixelToClip(Pos);
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
)";

// Positions only, through the camera, in one flat yellow: the bound shader of
// the members that draw with the current shader.
inline const char* const FlatYellowShader = R"(// Positions through the camera in flat yellow.

// Vertex shader
in vec3 Pos;
uniform mat4 g_WorldViewProjectionMatrix;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldViewProjectionMatrix;
}

// Fragment shader
out vec4 FragColor;

void main()
{
    FragColor = vec4(1.0, 1.0, 0.0, 1.0);
}
)";

// One clip-space triangle over the whole viewport, for FlatShader.
inline void FullTriangle(quorl::cVertex::PositionColored* v, unsigned color)
{
    v[0] = {quorl::cVec3(-1, -1, 0), color};
    v[1] = {quorl::cVec3(3, -1, 0), color};
    v[2] = {quorl::cVec3(-1, 3, 0), color};
}

// ---- log, context and fixtures

// Log text written since the mark (the log keeps the whole run).
class LogMark
{
  public:
    LogMark() : Start(testkit::LogMark()) {}
    std::string Since() const { return testkit::LogSince(Start); }
    size_t Start;
};

inline bool HaveDisplay()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

// One window and context for the whole program.
struct Context;
inline Context& GetContext();

struct Context
{
    Display* Dpy = nullptr;
    Window Win = 0;
    GLXContext Ctx = nullptr;
    int Width = 64, Height = 64;

    // True once the context is current. A busy server that refuses a
    // connection for a moment gets a few more tries.
    bool Open()
    {
        if (Ctx) return true;
        if (!HaveDisplay()) return false;
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        for (int attempt = 0; !Dpy && attempt < 10; attempt++)
        {
            Dpy = XOpenDisplay(nullptr);
            if (!Dpy) usleep(300000);
        }
        if (!Dpy) return false;
        int attributes[] = {
            GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE,
            8,        GLX_DEPTH_SIZE,   24,           0};
        XVisualInfo* vi = glXChooseVisual(Dpy, DefaultScreen(Dpy), attributes);
        if (!vi) return false;
        XSetWindowAttributes wa = {};
        wa.colormap = XCreateColormap(Dpy, RootWindow(Dpy, vi->screen), vi->visual, AllocNone);
        Win = XCreateWindow(Dpy, RootWindow(Dpy, vi->screen), 0, 0, Width, Height, 0, vi->depth, InputOutput,
                            vi->visual, CWColormap, &wa);
        XMapWindow(Dpy, Win);
        XSync(Dpy, 0);
        Ctx = glXCreateContext(Dpy, vi, nullptr, 1);
        XFree(vi);
        if (Ctx && !glXMakeCurrent(Dpy, Win, Ctx))
        {
            glXDestroyContext(Dpy, Ctx);
            Ctx = nullptr;
        }
        if (!Ctx) return false;
        // llvmpipe's rasteriser threads end with the context: gone before the
        // leak check stops the world, which can crash on a thread still
        // starting. The display stays open so the driver stays loaded and its
        // suppressed allocations keep their names.
        atexit([] { GetContext().Close(); });
        return true;
    }

    void Close()
    {
        if (!Dpy || !Ctx) return;
        glXMakeCurrent(Dpy, 0, nullptr);
        glXDestroyContext(Dpy, Ctx);
        Ctx = nullptr;
    }
};

inline Context& GetContext()
{
    static Context* c = new Context;
    return *c;
}

// Base fixture: starts the renderer in the shared context; SetUpFiles runs
// first so templates and shaders can be in place for Init.
class GLTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(GetContext().Open()) << "no GLX window and context on display " << getenv("DISPLAY");
        quorl::cIO::GetDefaultSourceFolder(); // runs the path hook: the fresh root
        SetUpFiles();
        ASSERT_TRUE(quorl::cRender::Init(0)) << quorl::cLog::GetText().c_str();
        glViewport(0, 0, GetContext().Width, GetContext().Height);
    }
    void TearDown() override
    {
        if (quorl::cRender::GetInstance()) quorl::cRender::Free();
    }
    virtual void SetUpFiles() {}

    // The pixel at (x, y) of the back buffer, bottom-left origin, as RGBA bytes.
    static unsigned ReadPixel(int x, int y)
    {
        unsigned char p[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
    }
    static void ClearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static GLint GetInt(GLenum name)
    {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    }
    // Clears to black and draws the pixel-frame rectangle (0, 0)-(w, h) in
    // one colour with the shader, as two triangles.
    static void DrawPixelRect(int shader, float w, float h, unsigned color)
    {
        using quorl::cVec3;
        quorl::cVertex::PositionColored v[6] = {{cVec3(0, 0, 0), color}, {cVec3(w, 0, 0), color},
                                                {cVec3(w, h, 0), color}, {cVec3(0, 0, 0), color},
                                                {cVec3(w, h, 0), color}, {cVec3(0, h, 0), color}};
        ClearTo(0, 0, 0);
        quorl::cRender::SetShader(shader);
        quorl::cRender::DrawArrays(quorl::cTopology::TriangleList, v, 6);
    }
};

// The whole window, bottom row first, one RGBA word a pixel.
inline std::vector<unsigned> ReadWindow()
{
    const Context& c = GetContext();
    std::vector<unsigned> p(static_cast<size_t>(c.Width) * c.Height);
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, c.Width, c.Height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Fixture of the pixel tests of drawing: a square window of the given size,
// a default camera over it as the renderer's viewer (a fresh one each test),
// and the back buffer cleared black.
class PixelGLTest : public GLTest
{
  protected:
    explicit PixelGLTest(int size)
    {
        GetContext().Width = size;
        GetContext().Height = size;
    }
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        quorl::cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new quorl::cViewer(args);
        Viewer->State.Viewport = quorl::cRect(0, 0, static_cast<float>(GetContext().Width),
                                              static_cast<float>(GetContext().Height));
        Viewer->Update();
        quorl::cRender::SetViewer(Viewer);
        ClearTo(0, 0, 0);
    }
    void TearDown() override
    {
        GLTest::TearDown();
        delete Viewer;
    }
    static std::vector<unsigned> Pixels() { return ReadWindow(); }

    quorl::cViewer* Viewer = nullptr;
};

// ---- cameras and counters

// The program's one camera, set as the renderer's viewer: perspective, at pos
// looking down -Z over the whole test window. It lives to the end of the
// process, since the renderer keeps pointing at it.
inline quorl::cViewer* UseViewer(const quorl::cVec3& pos)
{
    static quorl::cViewer* v = nullptr;
    quorl::cViewer::CtorArgs args;
    args.SetDefaults();
    if (!v) v = new quorl::cViewer(args);
    v->State = quorl::cViewer(args).State;
    v->State.Pos = pos;
    v->State.Viewport =
        quorl::cRect(0, 0, static_cast<float>(GetContext().Width), static_cast<float>(GetContext().Height));
    v->Update();
    quorl::cRender::SetViewer(v);
    return v;
}

// The window position of a world point under the viewer.
inline quorl::cVec2 ScreenPoint(const quorl::cViewer& viewer, const quorl::cVec3& w)
{
    const quorl::cVec4 s = quorl::cVec4(w, 1) * viewer.WorldToScreen;
    return quorl::cVec2(s.x / s.w, s.y / s.w);
}

// Counts primitives generated by the draws run inside.
class PrimitiveQuery
{
  public:
    PrimitiveQuery()
    {
        glGenQueries(1, &Query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, Query);
    }
    ~PrimitiveQuery() { glDeleteQueries(1, &Query); }
    GLuint End()
    {
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint n = 0;
        glGetQueryObjectuiv(Query, GL_QUERY_RESULT, &n);
        return n;
    }
    GLuint Query = 0;
};
} // namespace glkit

// Mesa's software driver keeps a few strings of its shader-include table
// for the life of the context; the context lives to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n";
}

namespace quorl
{
// Every test program of this kit runs on a fresh folder below TMPDIR (or /tmp).
void cMain_OnInitPath(cStr* folder)
{
    glkit::Root() = testkit::MakeProcessTempFolder("gl");
    *folder = glkit::Root().c_str();
}
} // namespace quorl
