// Message boxes. The box needs the shell's main window; until the shell
// shows one, the title and the message go to the log as one warning line.
// The message is cut to 1023 bytes on a character boundary, and its line ends
// become blanks so that it stays one line.
#include "platform/cMessageBox.h"

#include <cstdarg>
#include <cstdio>

#include "core/cLog.h"
#include "core/cStr.h"

namespace quorl
{
namespace
{
// Drops a UTF-8 sequence that the cut left incomplete at the end.
void CutToCharacter(cStr* text)
{
    int n = text->Length;
    for (int back = 1; back <= 3 && back <= n; back++)
    {
        unsigned char c = static_cast<unsigned char>(text->Buffer[n - back]);
        if (c < 0x80) return;   // ASCII: complete
        if (c < 0xC0) continue; // a continuation byte: look further back
        int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (need > back)
        {
            text->Length = n - back;
            text->Buffer[text->Length] = 0;
        }
        return;
    }
}
} // namespace

void cMessageBox::Ok(const char* title, const char* format, ...)
{
    char buffer[1024];
    buffer[0] = 0;
    int written = 0;
    if (format)
    {
        va_list a;
        va_start(a, format);
        written = vsnprintf(buffer, sizeof buffer, format, a);
        va_end(a);
    }
    cStr message(buffer);
    if (written >= static_cast<int>(sizeof buffer)) CutToCharacter(&message);
    message.ReplaceAny("\r\n", ' ');
    cLog::Warning("%s: %s", title ? title : "", message.c_str());
}
} // namespace quorl
