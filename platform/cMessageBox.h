// Modal message boxes of the shell. Until the shell's main window exists the
// box is not shown: its title and message go to the log as one warning line.
// The message is cut to 1023 bytes on a character boundary; outside text goes
// through "%s", never as the format. Main thread only. Free of GTK, GDK,
// X11 and GL types: core and io include it.
#pragma once

namespace quorl
{
class cMessageBox
{
  public:
    // An information box with one OK button.
    static void Ok(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same with Yes and No; true only for Yes (closing the box is No).
    static bool YesNo(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The shell's GTK box (cLinuxMainMessageBox.cpp) over its top-level window,
// which must exist: sets the system pause, runs the box, releases held keys.
// Both texts must be valid UTF-8. Answers the GTK response.
int cLinuxMain_RunMessageBox(const char* title, const char* message, bool yesNo);
} // namespace quorl
