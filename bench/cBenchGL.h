// Shared set-up of the GL benchmarks: one double-buffered X window with a GLX
// context made current under $DISPLAY (Mesa's software GL), handed to the
// shell's display and drawable so cRender::EndFrame swaps it, the renderer
// started on the repository's data folder, and small helpers for the bare GL
// peers (shader build, matrix upload). No display: Open answers false.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "core/cMat4.h"
#include "io/cIO.h"
#include "render/cRender.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Always

namespace quorl
{
// The shell's globals behind cLinuxMain_GetDisplay and cLinuxMain_GetDrawable.
extern _XDisplay* cLinuxMain_Display;
extern unsigned long cLinuxMain_Drawable;
} // namespace quorl

namespace benchgl
{
// The size the shell opens at where the work area holds it: the GTK peers of
// the shell benchmarks open at it too, and both sides must report it.
constexpr int ShellOpenWidth = 1440, ShellOpenHeight = 900;

// Null for a drawing area of the open size, else why the row must fail (the
// text lives until the next call).
inline const char* OpenSizeError(int width, int height)
{
    if (width == ShellOpenWidth && height == ShellOpenHeight) return nullptr;
    static std::string text;
    text = "the drawing area was " + std::to_string(width) + "x" + std::to_string(height) + ", not " +
           std::to_string(ShellOpenWidth) + "x" + std::to_string(ShellOpenHeight) +
           ": the two sides would present different pixels (does the screen hold the open size?)";
    return text.c_str();
}

// The visual the shell asks for: double-buffered RGBA8 with depth 24 and
// stencil 8. Free it with XFree.
inline XVisualInfo* ShellVisual(Display* dpy)
{
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_ALPHA_SIZE,
                        8,
                        GLX_DEPTH_SIZE,
                        24,
                        GLX_STENCIL_SIZE,
                        8,
                        0};
    return glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
}

// The repository root, from this header's own path. A compiler launcher
// that rewrites paths (ccache with a base folder) makes that path relative
// to the build folder, so a relative one is looked for upward from the
// program's own folder.
inline std::string RepositoryRoot()
{
    const std::string file = __FILE__;
    const std::string root = file.substr(0, file.rfind("/bench/"));
    if (!root.empty() && root[0] == '/') return root;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder(self, n > 0 ? static_cast<size_t>(n) : 0);
    for (size_t cut; (cut = folder.rfind('/')) != std::string::npos && cut > 0;)
    {
        folder.resize(cut);
        if (access((folder + "/bench/cBenchGL.h").c_str(), F_OK) == 0) return folder;
    }
    return root;
}

// Makes the repository (data/Shaders, data/Fonts) the default source folder.
inline void UseRepositoryData()
{
    const std::string root = RepositoryRoot();
    quorl::cIO::GetDefaultSourceFolder(); // the file system's set-up runs first
    std::lock_guard<std::recursive_mutex> lock(quorl::cIO::GetSourcesMutex());
    static_cast<quorl::SourceFolder*>(quorl::cIO::GetSourcesMutable()[0])->Folder = root.c_str();
}

struct Window
{
    Display* Dpy = nullptr;
    ::Window Win = 0;
    GLXContext Ctx = nullptr;
    int Width = 0, Height = 0;
    bool Ok = false;

    // The window (RGBA8, depth 24, stencil 8, as the shell asks) and, when
    // asked, the renderer on it.
    bool Open(int width, int height, bool startRenderer)
    {
        Width = width;
        Height = height;
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        Dpy = XOpenDisplay(nullptr);
        if (!Dpy) return false;
        XVisualInfo* vi = ShellVisual(Dpy);
        if (!vi) return false;
        XSetWindowAttributes wa = {};
        wa.colormap = XCreateColormap(Dpy, RootWindow(Dpy, vi->screen), vi->visual, 0);
        Win = XCreateWindow(Dpy, RootWindow(Dpy, vi->screen), 0, 0, width, height, 0, vi->depth, InputOutput,
                            vi->visual, CWColormap, &wa);
        XMapWindow(Dpy, Win);
        XSync(Dpy, 0);
        Ctx = glXCreateContext(Dpy, vi, nullptr, 1);
        XFree(vi);
        if (!Ctx || !glXMakeCurrent(Dpy, Win, Ctx)) return false;
        quorl::cLinuxMain_Display = Dpy;
        quorl::cLinuxMain_Drawable = Win;
        if (startRenderer)
        {
            UseRepositoryData();
            if (!quorl::cRender::Init(0)) return false;
        }
        glViewport(0, 0, width, height);
        Ok = true;
        return true;
    }

    void Swap() { glXSwapBuffers(Dpy, Win); }
};

inline GLuint Compile(GLenum type, const char* text)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// A program of the two stage texts with the attributes bound in order
// (location 0 the first name, and so on); 0 when it does not link.
inline GLuint Link(const char* vertex, const char* fragment, const char* const* attributes, int count)
{
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    for (int i = 0; i < count; i++)
        glBindAttribLocation(program, i, attributes[i]);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A framework matrix (row by row, row vectors) as GL takes it untransposed,
// so the shader sees the same rows and columns.
inline void Columns(const quorl::cMat4& m, float out[16])
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[c * 4 + r] = m.m[r][c];
}
} // namespace benchgl
