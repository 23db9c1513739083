// Message boxes: the message is formatted into 1024 bytes and cut on a
// character boundary. With the shell's window the GTK box shows both texts
// made valid UTF-8; without it the title and the message go to the log as one
// warning line (line ends become blanks), and YesNo answers No.
#include "platform/cMessageBox.h"

#include <glib.h>

#include <cstdarg>
#include <cstdio>

#include "core/cLog.h"
#include "core/cStr.h"
#include "platform/cLinuxMainLocal.h"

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

__attribute__((format(printf, 1, 0))) cStr FormatMessage(const char* format, va_list args)
{
    char buffer[1024];
    buffer[0] = 0;
    int written = format ? vsnprintf(buffer, sizeof buffer, format, args) : 0;
    cStr message(buffer);
    if (written >= static_cast<int>(sizeof buffer)) CutToCharacter(&message);
    return message;
}

// GTK labels refuse invalid UTF-8: such bytes become replacement characters.
cStr Showable(const char* text)
{
    if (!text) return cStr();
    if (g_utf8_validate(text, -1, nullptr)) return cStr(text);
    gchar* valid = g_utf8_make_valid(text, -1);
    cStr copy(valid);
    g_free(valid);
    return copy;
}

// Shows the box, or logs it without a window; answers the GTK response.
int Show(const char* title, const cStr& message, bool yesNo)
{
    if (cLinuxMain_Window)
        return cLinuxMain_RunMessageBox(Showable(title).c_str(), Showable(message.c_str()).c_str(), yesNo);
    cStr line = message;
    line.ReplaceAny("\r\n", ' ');
    cLog::Warning("%s: %s", title ? title : "", line.c_str());
    return GTK_RESPONSE_NO;
}
} // namespace

void cMessageBox::Ok(const char* title, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cStr message = FormatMessage(format, args);
    va_end(args);
    Show(title, message, false);
}

bool cMessageBox::YesNo(const char* title, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cStr message = FormatMessage(format, args);
    va_end(args);
    return Show(title, message, true) == GTK_RESPONSE_YES;
}
} // namespace quorl
