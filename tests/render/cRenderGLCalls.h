// Counts the GL state calls that the back end makes: the test program is
// linked with -Wl,--wrap=<name> for each entry point below (tests/
// CMakeLists.txt), so every call of the library lands here first, is written
// as one line ("glEnable 0x0B71") and then goes to the real function.
// Include in exactly one source of a wrapped test program.
#pragma once

#include "render/cRenderGL.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quorl
{
// Lines keeps one string per wrapped GL call, in call order, made of the call's name plus its
// formatted arguments. With Recording off no new lines are kept, but the calls still reach GL.
struct cRenderGLCalls
{
    // These are inline statics, so every wrapper in the program shares one definition.
    static inline std::vector<std::string> Lines;
    static inline bool Recording = true;

    static void Add(const char* name, const char* args)
    {
        // The space is added only when args is non-empty, so a call without arguments logs as its
        // bare name, for example "glFinish".
        if (Recording) Lines.push_back(std::string(name) + (*args ? " " : "") + args);
    }
    // Formats as 0x with at least four upper-case hex digits, for example 0x0B71. The 16-byte
    // buffer fits the widest 32-bit value: 0x, eight digits and the terminator.
    static std::string Hex(unsigned v)
    {
        char s[16];
        snprintf(s, sizeof s, "0x%04X", v);
        return s;
    }
};
} // namespace quorl

// The arguments are formatted into a 128-byte buffer, which truncates longer text, and then the
// line is appended; the do-while(0) makes the macro a single statement. A format argument is
// always required, so glFinish passes an empty string through %s.
#define QUORL_GL_LOG(name, ...)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        char args_[128];                                                                                     \
        snprintf(args_, sizeof args_, __VA_ARGS__);                                                          \
        quorl::cRenderGLCalls::Add(name, args_);                                                             \
    } while (0)

// C linkage keeps these names unmangled, so they match the symbols the linker's --wrap uses.
// References to glX resolve to __wrap_glX, and __real_glX resolves to the real glX.
extern "C"
{
    void __real_glEnable(GLenum cap);
    void __real_glDisable(GLenum cap);
    void __real_glDepthMask(GLboolean flag);
    void __real_glDepthFunc(GLenum func);
    void __real_glBlendFunc(GLenum s, GLenum d);
    void __real_glBlendEquation(GLenum mode);
    void __real_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    void __real_glCullFace(GLenum mode);
    void __real_glFrontFace(GLenum mode);
    void __real_glPolygonMode(GLenum face, GLenum mode);
    void __real_glTexParameteri(GLenum target, GLenum name, GLint value);
    void __real_glScissor(GLint x, GLint y, GLsizei w, GLsizei h);
    void __real_glViewport(GLint x, GLint y, GLsizei w, GLsizei h);
    void __real_glClear(GLbitfield bits);
    void __real_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void __real_glClearDepth(GLclampd d);
    void __real_glFinish();

    void __wrap_glEnable(GLenum cap)
    {
        QUORL_GL_LOG("glEnable", "0x%04X", cap);
        __real_glEnable(cap);
    }
    void __wrap_glDisable(GLenum cap)
    {
        QUORL_GL_LOG("glDisable", "0x%04X", cap);
        __real_glDisable(cap);
    }
    void __wrap_glDepthMask(GLboolean flag)
    {
        // GLboolean is promoted to int for %d, so the flag logs as 0 or 1.
        QUORL_GL_LOG("glDepthMask", "%d", flag);
        __real_glDepthMask(flag);
    }
    void __wrap_glDepthFunc(GLenum func)
    {
        QUORL_GL_LOG("glDepthFunc", "0x%04X", func);
        __real_glDepthFunc(func);
    }
    void __wrap_glBlendFunc(GLenum s, GLenum d)
    {
        QUORL_GL_LOG("glBlendFunc", "0x%04X 0x%04X", s, d);
        __real_glBlendFunc(s, d);
    }
    void __wrap_glBlendEquation(GLenum mode)
    {
        QUORL_GL_LOG("glBlendEquation", "0x%04X", mode);
        __real_glBlendEquation(mode);
    }
    void __wrap_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
    {
        QUORL_GL_LOG("glColorMask", "%d %d %d %d", r, g, b, a);
        __real_glColorMask(r, g, b, a);
    }
    void __wrap_glCullFace(GLenum mode)
    {
        QUORL_GL_LOG("glCullFace", "0x%04X", mode);
        __real_glCullFace(mode);
    }
    void __wrap_glFrontFace(GLenum mode)
    {
        QUORL_GL_LOG("glFrontFace", "0x%04X", mode);
        __real_glFrontFace(mode);
    }
    void __wrap_glPolygonMode(GLenum face, GLenum mode)
    {
        QUORL_GL_LOG("glPolygonMode", "0x%04X 0x%04X", face, mode);
        __real_glPolygonMode(face, mode);
    }
    void __wrap_glTexParameteri(GLenum target, GLenum name, GLint value)
    {
        // value is cast to unsigned for %X, so a negative parameter prints as its 32-bit
        // two's-complement hex.
        QUORL_GL_LOG("glTexParameteri", "0x%04X 0x%04X 0x%04X", target, name, static_cast<unsigned>(value));
        __real_glTexParameteri(target, name, value);
    }
    void __wrap_glScissor(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        QUORL_GL_LOG("glScissor", "%d %d %d %d", x, y, w, h);
        __real_glScissor(x, y, w, h);
    }
    void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        QUORL_GL_LOG("glViewport", "%d %d %d %d", x, y, w, h);
        __real_glViewport(x, y, w, h);
    }
    void __wrap_glClear(GLbitfield bits)
    {
        QUORL_GL_LOG("glClear", "0x%04X", bits);
        __real_glClear(bits);
    }
    void __wrap_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
    {
        // %g prints the shortest form, so a clear colour component of 0 logs as 0 and 0.5 logs as
        // 0.5.
        QUORL_GL_LOG("glClearColor", "%g %g %g %g", r, g, b, a);
        __real_glClearColor(r, g, b, a);
    }
    void __wrap_glClearDepth(GLclampd d)
    {
        QUORL_GL_LOG("glClearDepth", "%g", d);
        __real_glClearDepth(d);
    }
    void __wrap_glFinish()
    {
        QUORL_GL_LOG("glFinish", "%s", "");
        __real_glFinish();
    }
}
