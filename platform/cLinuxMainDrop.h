// The shell's drop handling (cLinuxMainDrop.cpp): the two GTK handlers that
// the shell connects to the drawing area's "drag-drop" and
// "drag-data-received", and below them the GTK-free steps that tests and the
// fuzzer call directly. GTK thread only. GTK types are only named here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cStr.h"

struct _GtkWidget;
struct _GdkDragContext;
struct _GtkSelectionData;

namespace quorl
{
class cFile;

// ---- GTK handlers

// Answers false when nothing is offered. When a registered target is offered
// the destination's defaults have already asked for it, so nothing more is
// requested; otherwise the first offered target is asked for.
int cLinuxMain_DragDrop(_GtkWidget* widget, _GdkDragContext* context, int x, int y, unsigned time,
                        void* user);
// Handles the delivered text (none: the application is not called). The
// destination's defaults finish the drop, once, after it returns.
void cLinuxMain_DragDataReceived(_GtkWidget* widget, _GdkDragContext* context, int x, int y,
                                 _GtkSelectionData* data, unsigned info, unsigned time, void* user);

// ---- the steps under them

enum
{
    cLinuxMain_DropNothing = 0, // a path that cannot be named (an escaped NUL)
    cLinuxMain_DropPath = 1,    // out: the decoded local path
    cLinuxMain_DropURL = 2      // out: the text before its first '?'
};
// What a dropped text names; no file system or network access.
int cLinuxMain_ParseDroppedText(const char* text, cStr* out);
// The whole drop of one text at (x, y) from the drawing area's top-left.
void cLinuxMain_HandleDroppedText(const char* text, int x, int y);
// Downloads url into cLinuxMain_DropFile; false (one log line) on any failure,
// and when an end signal stops it (within a second of the signal, also
// while the host name is still being looked up).
bool cLinuxMain_DownloadDrop(const char* url);
// libcurl's write callback: appends, and answers 0 past the size cap.
size_t cLinuxMain_DropWrite(void* data, size_t size, size_t count, void* user);

// The bytes of the download under way; without a block between drops.
extern cFile cLinuxMain_DropFile;
// Limits of one download: seconds to connect, seconds in all, bytes.
extern long cLinuxMain_DropConnectTimeout;
extern long cLinuxMain_DropTimeout;
extern int64_t cLinuxMain_DropMaxBytes;
} // namespace quorl
