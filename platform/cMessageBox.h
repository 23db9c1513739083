// Modal message boxes of the shell. Until the shell's main window exists the
// box is not shown: its title and message go to the log as one warning line.
// Outside text goes through "%s", never as the format.
#pragma once

namespace quorl
{
class cMessageBox
{
  public:
    // An information box with one OK button; the message is cut to 1023 bytes.
    static void Ok(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
};
} // namespace quorl
