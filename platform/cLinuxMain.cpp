// Start-up and shut-down of the Linux shell: GTK without the command line,
// the crash handler, the keyboard tables, the cursors, a GLX visual, the
// window with its drawing area and a direct GLX context made current on it,
// the renderer, the application, the handlers and the GTK main loop; then
// the fixed release order. Every GTK call stays on this thread. Closed
// standard descriptors are opened on /dev/null first; end signals close the
// window as its close button does (cLinuxMainEnd.cpp). Exit status: 0
// orderly, 1 when the renderer did not start, -1 (255) for a GLX failure or
// a crash (faults and abort).
#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>

#include "core/cLog.h"
#include "core/cMutex.h"
#include "platform/cLinuxMainDrop.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "render/cRender.h"

// Last: Xlib's macros (None, Status, ...) clash with framework names.
#include <gdk/gdkx.h>
#include <GL/glx.h>

namespace quorl
{
namespace
{
// Async-signal-safe: the hook, the log's waiting text (when no lock stands
// in the way), then _exit (exit could hang inside malloc or the log's
// locks). SA_RESETHAND makes a fault inside the hook end the process.
void CrashHandler(int)
{
    cMain_OnCrash();
    cLog::WriteWaitingOnCrash();
    _exit(-1);
}

// Faults and abort (failed assertions, std::terminate) end the same way.
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

void InstallCrashHandler()
{
    struct sigaction action = {};
    action.sa_handler = CrashHandler;
    sigemptyset(&action.sa_mask);
    for (int s : CrashSignals)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESETHAND;
    for (int s : CrashSignals)
        sigaction(s, &action, nullptr);
}

// The GL driver allocates and frees a store of each immediate draw's size;
// glibc's default trim gave the heap's top back and the next draw faulted it
// in again. Fixed thresholds (glibc's moving ones would shift the trim):
// blocks under 16 MiB come from the heap and up to 32 MiB of free top stays
// in it; larger blocks (a download buffer) are still mapped and given back.
void KeepFrameHeapResident()
{
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

// A closed standard descriptor would be the next one opened, the X
// connection's among them: the device table would then go into the X socket.
void OpenClosedStandardFiles()
{
    // In order: open takes the lowest free descriptor, which is then fd.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
}

void JoinArguments(int argc, char** argv)
{
    cLinuxMain_CmdLineArgs.Clear();
    for (int i = 1; i < argc; i++)
    {
        if (!argv[i]) continue;
        if (cLinuxMain_CmdLineArgs.Length > 0) cLinuxMain_CmdLineArgs.Append(' ');
        cLinuxMain_CmdLineArgs.Append(argv[i]);
    }
}

void DrainEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The first size: room for the labels of both tests side by side.
const int OpenWidth = 1440, OpenHeight = 900;

// The part of the screen a window may take: the window manager's work area
// (panels left out) within the first monitor; the monitor without one.
GdkRectangle WorkArea()
{
    GdkScreen* screen = gdk_screen_get_default();
    GdkRectangle area = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    if (gdk_screen_get_n_monitors(screen) > 0) gdk_screen_get_monitor_geometry(screen, 0, &area);
    GdkAtom type = GDK_NONE;
    int format = 0, length = 0;
    guchar* data = nullptr;
    // The length asked is in bytes of the 32-bit values: 4 * 4 for x, y, w, h.
    if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern_static_string("_NET_WORKAREA"),
                         gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format, &length,
                         &data) &&
        data && format == 32 && length >= static_cast<int>(4 * sizeof(long)))
    {
        const long* v = reinterpret_cast<const long*>(data); // format 32 comes as longs
        GdkRectangle work = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                             static_cast<int>(v[3])};
        GdkRectangle both;
        if (gdk_rectangle_intersect(&area, &work, &both)) area = both;
    }
    g_free(data);
    return area;
}

bool WorkAreaHoldsOpenSize()
{
    const GdkRectangle area = WorkArea();
    return area.width >= OpenWidth && area.height >= OpenHeight;
}
bool s_OpenSizeFits = false; // decided once, when the window is built

// The window and its drawing area (shown), with the colormap of the visual.
// It opens at the open size where that fits; 800x600 stays its smallest.
void BuildWindow(XVisualInfo* visual)
{
    GdkVisual* gdkVisual = gdkx_visual_get(visual->visualid);
    GdkColormap* colormap = gdk_colormap_new(gdkVisual, TRUE);
    gtk_widget_push_colormap(colormap);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    cLinuxMain_Window = window;
    cLinuxMain_SetIcon();
    gtk_widget_set_double_buffered(window, FALSE);
    gtk_window_set_policy(GTK_WINDOW(window), TRUE, TRUE, FALSE);
    gtk_window_set_title(GTK_WINDOW(window), cMain_Title.c_str());
    gtk_widget_set_size_request(window, 800, 600);
    s_OpenSizeFits = WorkAreaHoldsOpenSize();
    if (s_OpenSizeFits) gtk_window_set_default_size(GTK_WINDOW(window), OpenWidth, OpenHeight);
    g_signal_connect(window, "delete_event", G_CALLBACK(cLinuxMain_DeleteHandler), nullptr);
    gtk_container_set_reallocate_redraws(GTK_CONTAINER(window), TRUE);
    gtk_container_set_resize_mode(GTK_CONTAINER(window), GTK_RESIZE_IMMEDIATE);

    GtkWidget* area = gtk_drawing_area_new();
    cLinuxMain_DrawingArea = area;
    gtk_widget_set_double_buffered(area, FALSE);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_set_events(area, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                    GDK_SCROLL_MASK);
    gtk_widget_set_extension_events(area, GDK_EXTENSION_EVENTS_CURSOR);
    gtk_widget_show(area);
    gtk_widget_show(window);
    gdk_window_set_back_pixmap(area->window, nullptr, FALSE); // the frames paint everything
    g_object_unref(colormap);                                 // the widgets hold it now
}

// Input handlers, after the application's set-up: mouse on the drawing area,
// keys on the window.
void ConnectHandlers()
{
    GtkWidget* area = cLinuxMain_DrawingArea;
    g_signal_connect(area, "button_press_event", G_CALLBACK(cLinuxMain_MouseButtonHandler), nullptr);
    g_signal_connect(area, "button_release_event", G_CALLBACK(cLinuxMain_MouseButtonHandler), nullptr);
    g_signal_connect(area, "motion_notify_event", G_CALLBACK(cLinuxMain_MouseMotionHandler), nullptr);
    g_signal_connect(area, "scroll_event", G_CALLBACK(cLinuxMain_MouseScrollHandler), nullptr);
    g_signal_connect(cLinuxMain_Window, "key_press_event", G_CALLBACK(cLinuxMain_KeyboardHandler), nullptr);
    g_signal_connect(cLinuxMain_Window, "key_release_event", G_CALLBACK(cLinuxMain_KeyboardHandler), nullptr);
}

void MakeDropDestination()
{
    GtkWidget* area = cLinuxMain_DrawingArea;
    gtk_drag_dest_set(area, static_cast<GtkDestDefaults>(7), nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_text_targets(area);
    gtk_drag_dest_add_uri_targets(area);
    g_signal_connect(area, "drag-drop", G_CALLBACK(cLinuxMain_DragDrop), nullptr);
    g_signal_connect(area, "drag-data-received", G_CALLBACK(cLinuxMain_DragDataReceived), nullptr);
}

// The end of every path: the log complete on disk, libcurl released.
int Finish(int status)
{
    cLog::Flush();
    curl_global_cleanup();
    return status;
}

// Runs the application between a current context and its release.
int RunWithContext()
{
    if (!cRender::Init(0))
    {
        const char* text = "The renderer did not start: see the log for the reason";
        cLog::Error("%s", text);
        fprintf(stderr, "%s\n", text);
        return 1;
    }
    cMain_OnInit();
    g_idle_add_full(100, reinterpret_cast<GSourceFunc>(cLinuxMain_OnRender), nullptr, nullptr);
    ConnectHandlers();
    cLinuxMain_InitTablet();
    g_3Dconnexion.Init();
    MakeDropDestination();
    gtk_main();
    g_3Dconnexion.Free(); // safe also when the connection never opened
    cMain_OnFree();
    cRender::Free();
    return 0;
}
} // namespace

gboolean cLinuxMain_DeleteHandler(GtkWidget*, GdkEvent*, void*)
{
    cLinuxMain_Close = true;
    return TRUE; // the window stays; the frame asks the application
}

int cLinuxMain_Main(int argc, char** argv)
{
    KeepFrameHeapResident(); // before GTK and the driver make their heap
    OpenClosedStandardFiles();
    cLinuxMain_HoldEndSignals();
    cLinuxMain_Ending = false;
    // Before anything can start a thread (the log's saving thread starts in
    // the file system's set-up).
    curl_global_init(CURL_GLOBAL_DEFAULT);
    gtk_init(nullptr, nullptr);
    // Numbers the system prints (shader texts, labels, log lines) keep '.'.
    setlocale(LC_NUMERIC, "C");
    cMutex::GetInstance();
    JoinArguments(argc, argv);
    InstallCrashHandler();
    cLinuxMain_InstallEndSignals();
    cLinuxMain_BuildKeyTables();
    cMain_OnPreInit();
    cLinuxMain_LoadCursors();

    cLinuxMain_Display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Display* display = cLinuxMain_Display;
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
                        GLX_SAMPLE_BUFFERS,
                        0,
                        GLX_SAMPLES,
                        0,
                        None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
    {
        cLog::Error("Couldn't choose visual");
        return Finish(-1);
    }
    BuildWindow(visual);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context)
    {
        cLog::Error("Couldn't create context");
        return Finish(-1);
    }
    cLinuxMain_Drawable = GDK_WINDOW_XID(cLinuxMain_DrawingArea->window);
    if (!glXMakeCurrent(display, cLinuxMain_Drawable, context))
    {
        cLog::Error("Couldn't make context current");
        glXDestroyContext(display, context);
        return Finish(-1);
    }
    gtk_widget_pop_colormap();
    // Too small a screen for the open size: as much of it as there is.
    if (!s_OpenSizeFits) gtk_window_maximize(GTK_WINDOW(cLinuxMain_Window));
    DrainEvents();

    int status = RunWithContext();

    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    cMain_OnPostFree();
    return Finish(status);
}
} // namespace quorl
