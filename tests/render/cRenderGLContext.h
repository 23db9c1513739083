// A small Xlib + GLX fixture for back-end tests: one double-buffered window
// with a depth buffer under $DISPLAY (the test command's Xvfb) and a direct
// compatibility context made current, handed to the shell's display and
// drawable globals so EndFrame swaps it. No GTK. Without a display the test
// is skipped. Include it after every other header: Xlib's macros (None,
// Bool) clash with the framework's names.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorl
{
// The shell's globals behind cLinuxMain_GetDisplay and cLinuxMain_GetDrawable.
extern _XDisplay* cLinuxMain_Display;
extern unsigned long cLinuxMain_Drawable;

class cRenderGLContext
{
  public:
    Display* Dpy = nullptr;
    Window Win = 0;
    GLXContext Ctx = nullptr;
    int Width = 0, Height = 0;

    // Opens the window of width x height and makes its context current.
    bool Open(int width, int height)
    {
        Width = width;
        Height = height;
        Dpy = SharedDisplay();
        if (!Dpy) return false;
        int attribs[] = {GLX_RGBA,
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
                         None};
        XVisualInfo* vi = glXChooseVisual(Dpy, DefaultScreen(Dpy), attribs);
        if (!vi) return false;
        XSetWindowAttributes swa = {};
        swa.colormap = XCreateColormap(Dpy, RootWindow(Dpy, vi->screen), vi->visual, AllocNone);
        swa.event_mask = StructureNotifyMask;
        // Parallel cases open their windows at the same place on the shared
        // server; with backing store an obscured window still reads back its
        // own pixels.
        swa.backing_store = Always;
        Win = XCreateWindow(Dpy, RootWindow(Dpy, vi->screen), 0, 0, width, height, 0, vi->depth, InputOutput,
                            vi->visual, CWColormap | CWEventMask | CWBackingStore, &swa);
        XMapWindow(Dpy, Win);
        XEvent e;
        do
            XNextEvent(Dpy, &e);
        while (e.type != MapNotify);
        Ctx = glXCreateContext(Dpy, vi, nullptr, True);
        XFree(vi);
        if (!Ctx || !glXMakeCurrent(Dpy, Win, Ctx)) return false;
        cLinuxMain_Display = Dpy;
        cLinuxMain_Drawable = Win;
        return true;
    }

    // 0xRRGGBB of the window's pixel at (x, y) from the top-left, as the X
    // server shows it.
    unsigned long WindowPixel(int x, int y)
    {
        XImage* image = XGetImage(Dpy, Win, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
        XDestroyImage(image);
        return p;
    }

    void Close()
    {
        cLinuxMain_Display = nullptr;
        cLinuxMain_Drawable = 0;
        if (Dpy)
        {
            glXMakeCurrent(Dpy, None, nullptr);
            if (Ctx) glXDestroyContext(Dpy, Ctx);
            if (Win) XDestroyWindow(Dpy, Win);
            XSync(Dpy, False);
        }
        Dpy = nullptr;
        Win = 0;
        Ctx = nullptr;
    }

    ~cRenderGLContext() { Close(); }

    // One connection for the whole process, never closed: closing it unloads
    // Mesa's driver, and the driver's teardown leaks would then show up in the
    // leak report with no module to tell them apart.
    static Display* SharedDisplay()
    {
        static Display* display = XOpenDisplay(nullptr);
        return display;
    }
};

} // namespace quorl

// Skips the test without a display; with one, the context must open.
#define QUORL_OPEN_GL(ctx, w, h)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        const char* display_ = getenv("DISPLAY");                                                            \
        if (!display_ || !*display_) GTEST_SKIP() << "no X display";                                         \
        ASSERT_TRUE((ctx).Open(w, h)) << "GLX window and context";                                           \
    } while (0)

// Names of the framework that Xlib takes as macros.
#undef None
#undef Always
