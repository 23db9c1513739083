// Pen and eraser devices: picks the stylus, eraser and mouse among GDK's
// extended input devices by name rules or the VELM_PEN, VELM_ERASER and
// VELM_MOUSE variables, switches them to screen mode, prints the device
// table, and reads the pen pressure of each event. Names and values from
// outside are printed through "%s". GTK thread only.
#include <cmath>
#include <cstdio>

#include "core/cLog.h"
#include "io/cIO.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"

namespace quorl
{
// Tracks the pen: the first walk over the device list picks the stylus, eraser and mouse roles,
// with the first matching device winning each role. A second walk prints one row per device and
// switches each chosen device to screen mode through cLinuxMain_SetDeviceMode. The three role
// pointers point into the list they were taken from and own nothing. ExtractPressure turns the
// pressure axis of one event into CurPressure in 0..1, and cMain_GetTabletState reports it
// together with PenPressed and EraserUsed.
GdkDevice* cLinuxMain_Stylus = nullptr;
GdkDevice* cLinuxMain_Eraser = nullptr;
GdkDevice* cLinuxMain_Mouse = nullptr;
bool cLinuxMain_Tablet::PenPressed = false;
bool cLinuxMain_Tablet::EraserUsed = false;
float cLinuxMain_Tablet::CurPressure = 0;

namespace
{
void SetModeThroughGdk(GdkDevice* device, GdkInputMode mode)
{
    gdk_device_set_mode(device, mode);
}

bool Given(const char* variable)
{
    return variable && variable[0];
}

bool StartsWith(const char* name, const char* prefix)
{
    return strncmp(name, prefix, strlen(prefix)) == 0;
}

// Substring tests; noCase folds A-Z only.
bool Has(const cStr& name, const char* text)
{
    return name.Contains(text, false);
}

bool HasNoCase(const cStr& name, const char* text)
{
    return name.Contains(text, true);
}

const char* SourceWord(GdkInputSource source)
{
    switch (source)
    {
    case GDK_SOURCE_MOUSE:
        return "Mouse";
    case GDK_SOURCE_PEN:
        return "Pen";
    case GDK_SOURCE_ERASER:
        return "Eraser";
    case GDK_SOURCE_CURSOR:
        return "Cursor";
    }
    return "";
}

const char* ModeWord(GdkInputMode mode)
{
    switch (mode)
    {
    case GDK_MODE_DISABLED:
        return "Disabled";
    case GDK_MODE_SCREEN:
        return "Screen";
    case GDK_MODE_WINDOW:
        return "Window";
    }
    return "";
}

// Strips trailing blanks, then pads the row with blanks to width (never cuts).
void PadColumn(cStr* row, int width)
{
    row->TrimEnd(" ");
    if (row->Length < width) row->Append(' ', width - row->Length);
}

const char* NameOf(GdkDevice* device)
{
    return device->name ? device->name : "";
}

void PrintVariable(const char* variable, const cStr& value, bool roleEmpty, const char* role)
{
    cStr line("Environment variable \"");
    line.Append(variable);
    line.Append("\" = ");
    line.Append(value.Length > 0 ? value.c_str() : "empty");
    if (roleEmpty)
    {
        line.Append("\n(define the name of your ");
        line.Append(role);
        line.Append(" input device from the list below)");
    }
    cLog::TerminalMessage("%s", line.c_str());
}

void PrintRule()
{
    cStr rule;
    rule.Append('-', 65);
    cLog::TerminalMessage("%s", rule.c_str());
}
} // namespace

// A replaceable pointer; by default it calls gdk_device_set_mode through SetModeThroughGdk.
void (*cLinuxMain_SetDeviceMode)(GdkDevice*, GdkInputMode) = SetModeThroughGdk;

// ---- role rules

bool cLinuxMain_IsStylusDevice(const char* text, GdkInputSource source, const char* variable)
{
    if (!text) text = "";
    // A non-empty variable overrides every rule below: only an exact, case-sensitive name match
    // counts, so with VELM_PEN set even an "xwayland-tablet stylus:" device is refused unless it
    // carries that very name.
    if (Given(variable)) return strcmp(text, variable) == 0;
    cStr name(text);
    bool pen = source == GDK_SOURCE_PEN;
    if (StartsWith(text, "xwayland-tablet stylus:")) return true;
    if (pen && cStr::CompareNoCase(text, "stylus") == 0) return true;
    // A Wacom pen-source device counts unless its name holds any of the six words, ignoring case;
    // "Wacom Intuos Pen eraser" is refused here and left to the eraser rule.
    if (pen && HasNoCase(name, "Wacom"))
    {
        bool excluded = false;
        for (const char* word : {"Mouse", "pad", "cursor", "eraser", "Pointer", "Finger"})
            excluded = excluded || HasNoCase(name, word);
        if (!excluded) return true;
    }
    // These two rules do not ask for the pen source, and Has matches case exactly.
    if (Has(name, "UC-LOGIC Tablet")) return true;
    if (Has(name, "WALTOP") && HasNoCase(name, "Tablet") && HasNoCase(name, "Stylus")) return true;
    if (pen && (Has(name, "Tablet Monitor Pen") || strcmp(text, "ELAN22CA:00 04F3:22CA Pen") == 0))
        return true;
    if (pen && (Has(name, "XPPEN") || Has(name, "XP-PEN") || Has(name, "XPPen")) && Has(name, "Pen (0)"))
        return true;
    return pen && HasNoCase(name, "HUION") && HasNoCase(name, "STYLUS") && HasNoCase(name, "PEN");
}

bool cLinuxMain_IsEraserDevice(const char* text, GdkInputSource source, const char* variable)
{
    if (!text) text = "";
    if (Given(variable)) return strcmp(text, variable) == 0;
    cStr name(text);
    if (StartsWith(text, "xwayland-tablet eraser:")) return true;
    if (source == GDK_SOURCE_ERASER && cStr::CompareNoCase(text, "eraser") == 0) return true;
    // The Wacom eraser rule accepts either the pen or the eraser source, since the name alone
    // decides here.
    return (source == GDK_SOURCE_PEN || source == GDK_SOURCE_ERASER) && HasNoCase(name, "Wacom") &&
           HasNoCase(name, "eraser");
}

bool cLinuxMain_IsMouseDevice(const char* text, GdkInputSource, const char* variable)
{
    if (!text) text = "";
    if (Given(variable)) return strcmp(text, variable) == 0;
    // Without the variable, only an Xwayland relative pointer counts; the source is ignored.
    return StartsWith(text, "xwayland-relative-pointer:");
}

// ---- classification and the terminal table

void cLinuxMain_ClassifyDevices(GList* devices)
{
    cLinuxMain_Stylus = cLinuxMain_Eraser = cLinuxMain_Mouse = nullptr;
    int count = 0;
    for (GList* l = devices; l; l = l->next)
        if (l->data) count++;
    // Counting comes before the variables are read, so an empty or all-null list leaves the three
    // roles null, prints nothing and switches no mode.
    if (count == 0) return; // an empty list prints nothing

    cStr pen = cIO::GetEnvironmentVariable("VELM_PEN");
    cStr eraser = cIO::GetEnvironmentVariable("VELM_ERASER");
    cStr mouse = cIO::GetEnvironmentVariable("VELM_MOUSE");
    for (GList* l = devices; l; l = l->next)
    {
        GdkDevice* d = static_cast<GdkDevice*>(l->data);
        if (!d) continue;
        // Roles are tested independently, so one device can fill two roles, for example when
        // VELM_PEN and VELM_ERASER name the same device; the table then labels it only as STYLUS.
        if (!cLinuxMain_Stylus && cLinuxMain_IsStylusDevice(d->name, d->source, pen.c_str()))
            cLinuxMain_Stylus = d;
        if (!cLinuxMain_Eraser && cLinuxMain_IsEraserDevice(d->name, d->source, eraser.c_str()))
            cLinuxMain_Eraser = d;
        if (!cLinuxMain_Mouse && cLinuxMain_IsMouseDevice(d->name, d->source, mouse.c_str()))
            cLinuxMain_Mouse = d;
    }

    PrintRule();
    PrintVariable("VELM_PEN", pen, !cLinuxMain_Stylus, "stylus");
    PrintVariable("VELM_ERASER", eraser, !cLinuxMain_Eraser, "eraser");
    PrintVariable("VELM_MOUSE", mouse, !cLinuxMain_Mouse, "mouse");
    PrintRule();
    cLog::TerminalMessage("%s", "Input Devices (source | \"name\" | mode)");
    PrintRule();
    int number = 0;
    for (GList* l = devices; l; l = l->next)
    {
        GdkDevice* d = static_cast<GdkDevice*>(l->data);
        if (!d) continue;
        cStr row;
        row << ++number;
        row.Append(". ");
        row.Append(SourceWord(d->source));
        // Padding aligns the columns: "3. Pen" (6 characters) becomes 12, so the quoted name
        // starts in column 13. A longer text is never cut, which shifts the later columns of that
        // row.
        PadColumn(&row, 12);
        row.Append("\"");
        row.Append(NameOf(d));
        row.Append("\"");
        PadColumn(&row, 48);
        row.Append(ModeWord(d->mode)); // the mode before any switch
        const char* suffix = nullptr;
        if (d == cLinuxMain_Stylus)
            suffix = " --> Screen (enabled as STYLUS)";
        else if (d == cLinuxMain_Eraser)
            suffix = " --> Screen (enabled as ERASER)";
        else if (d == cLinuxMain_Mouse && cLinuxMain_Stylus)
            suffix = " --> Screen (enabled as MOUSE)";
        if (suffix)
        {
            row.Append(suffix);
            // The switch happens after the old mode word was added to the row, so the table shows
            // the mode before and the target after the arrow.
            cLinuxMain_SetDeviceMode(d, GDK_MODE_SCREEN);
        }
        PadColumn(&row, 58);
        cLog::TerminalMessage("%s", row.c_str());
    }
    PrintRule();
    fflush(stdout); // whole in a pipe or a file while the window is open
}

void cLinuxMain_InitTablet()
{
    cLinuxMain_ClassifyDevices(gdk_devices_list());
    if (cLinuxMain_DrawingArea)
        gtk_widget_set_extension_events(cLinuxMain_DrawingArea, GDK_EXTENSION_EVENTS_CURSOR);
}

// ---- pressure

void cLinuxMain_Tablet::ExtractPressure(GdkDevice* device, double* axes)
{
    double value = 0;
    // Returns early with CurPressure left as it was when the device or axes are null or no
    // pressure axis is present.
    if (!device || !axes || !gdk_device_get_axis(device, axes, GDK_AXIS_PRESSURE, &value)) return;
    double minimum = 0, maximum = 1;
    // The range of the last pressure axis wins; without one, 0..1 is used, so the value passes
    // through unchanged.
    for (int i = 0; i < device->num_axes; i++)
        if (device->axes[i].use == GDK_AXIS_PRESSURE)
        {
            minimum = device->axes[i].min;
            maximum = device->axes[i].max;
        }
    float p = static_cast<float>(value);
    // An empty range (Xvfb's devices report 0..0) would give inf or NaN: the raw value is used then.
    if (maximum > minimum)
        p = (static_cast<float>(value) - static_cast<float>(minimum)) /
            (static_cast<float>(maximum) - static_cast<float>(minimum));
    // A NaN left over falls back to the raw value, and a NaN raw value becomes 0 on the next line.
    // Over an empty range, a raw value of 3 ends up clamped to 1.
    if (std::isnan(p)) p = static_cast<float>(value);
    if (std::isnan(p) || p < 0) p = 0;
    if (p > 1) p = 1;
    CurPressure = p;
}

void cMain_GetTabletState(float* pressure, bool* penPressed, bool* eraser, int* unused)
{
    // Full pressure 1.0 reports 650; unused always gets -1.
    if (pressure) *pressure = cLinuxMain_Tablet::CurPressure * 650;
    if (penPressed) *penPressed = cLinuxMain_Tablet::PenPressed;
    if (eraser) *eraser = cLinuxMain_Tablet::EraserUsed;
    if (unused) *unused = -1;
}
} // namespace quorl
