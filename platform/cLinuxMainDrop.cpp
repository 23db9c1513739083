// Drops on the drawing area: a local file URI goes to the application as a
// path, an http or https image URL is downloaded (bounded in time and size)
// and decoded into cMain_OnDropImage, any other text goes to the application
// as a URL. The pointer state moves to the drop point first. A path whose
// escapes decode to a NUL, a folder or a missing file calls nothing; a failed
// download (an answer other than 200 included) logs one line and decodes
// nothing; so does one that an end signal stopped. The downloaded bytes are
// given back once decoded or refused.
#include <curl/curl.h>
#include <gtk/gtk.h>

#include <cstring>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "platform/cLinuxMainDrop.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"

namespace quorl
{

cFile cLinuxMain_DropFile;
long cLinuxMain_DropConnectTimeout = 10;
long cLinuxMain_DropTimeout = 60;
int64_t cLinuxMain_DropMaxBytes = 256ll * 1024 * 1024;

// ---- the dropped text

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void RaiseWindow()
{
    if (cLinuxMain_Window) gtk_window_present(GTK_WINDOW(cLinuxMain_Window));
}

// Only these are fetched; libcurl would guess http for a text without a
// scheme, and knows many other schemes besides.
bool IsWebURL(const cStr& url)
{
    return cStr::CompareNoCase(url.c_str(), "http://", 7) == 0 ||
           cStr::CompareNoCase(url.c_str(), "https://", 8) == 0;
}
} // namespace

int cLinuxMain_ParseDroppedText(const char* text, cStr* out)
{
    out->Clear();
    if (!text) return cLinuxMain_DropNothing;
    size_t length = strlen(text);
    if (strncmp(text, "file:///", 8) == 0 && length <= 4095)
    {
        // From the '/' after "file://"; trailing line breaks and blanks go
        // before the escapes are decoded, so an escaped blank stays.
        size_t end = length;
        while (end > 7 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
            end--;
        for (size_t i = 7; i < end; i++)
        {
            int hi = -1, lo = -1;
            if (text[i] == '%' && i + 2 < end)
            {
                hi = HexValue(text[i + 1]);
                lo = HexValue(text[i + 2]);
            }
            if (hi >= 0 && lo >= 0)
            {
                char c = static_cast<char>(hi * 16 + lo);
                // A NUL would cut the path to a shorter one than the drop named.
                if (c == 0)
                {
                    out->Clear();
                    return cLinuxMain_DropNothing;
                }
                out->Append(c);
                i += 2;
            }
            else
                out->Append(text[i]);
        }
        return cLinuxMain_DropPath;
    }
    const char* query = strchr(text, '?');
    out->Append(text, 0, query ? static_cast<int>(query - text) : -1);
    return cLinuxMain_DropURL;
}

// ---- download

size_t cLinuxMain_DropWrite(void* data, size_t size, size_t count, void*)
{
    uint64_t bytes = static_cast<uint64_t>(size) * count;
    uint64_t have = static_cast<uint64_t>(cLinuxMain_DropFile.GetSize());
    // Past the cap libcurl stops the transfer with a write error.
    if (have + bytes > static_cast<uint64_t>(cLinuxMain_DropMaxBytes)) return 0;
    cLinuxMain_DropFile.WriteBytes(data, static_cast<int>(bytes));
    return bytes;
}

namespace
{
// libcurl asks at least once a second, stalled or not, and after each block.
int StopOnEnd(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return cLinuxMain_EndRequested() ? 1 : 0;
}
} // namespace

bool cLinuxMain_DownloadDrop(const char* url)
{
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // The URL comes from outside: only web transfers, bounded in time.
    CURLcode rc = curl_easy_setopt(curl, CURLOPT_URL, url);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, cLinuxMain_DropWrite);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, cLinuxMain_DropConnectTimeout);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_TIMEOUT, cLinuxMain_DropTimeout);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The GTK thread waits for the transfer: an end signal must stop it.
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopOnEnd);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The cleanup would join a resolver thread still waiting on a name server
    // (10 s and more): it is left to finish on its own.
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // An error page is no image.
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (rc == CURLE_OK) rc = curl_easy_perform(curl);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc == CURLE_ABORTED_BY_CALLBACK)
    {
        cLog::Message("Download of \"%s\" stopped: an end signal came", url);
        return false;
    }
    if (rc != CURLE_OK)
    {
        cLog::Warning("Can't download \"%s\": %s", url, curl_easy_strerror(rc));
        return false;
    }
    // Redirects are not followed: a 3xx (or any answer but 200) has no image.
    if (status != 200)
    {
        cLog::Warning("Can't download \"%s\": HTTP response %ld", url, status);
        return false;
    }
    return true;
}

// ---- handling a drop

namespace
{
// Clear keeps the block, and a large picture's would stay resident until
// the program ends.
void ReleaseDropBytes()
{
    cLinuxMain_DropFile.Clear();
    cLinuxMain_DropFile.Data.Resize(0, false);
}
} // namespace

void cLinuxMain_HandleDroppedText(const char* text, int x, int y)
{
    cLinuxMain_DropFile.Clear();
    cMain_OnDropImage.Free();

    cKeyMouseEvent* move = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    move->MousePos = cVec2(static_cast<float>(x), static_cast<float>(cMain_GetClientHeight() - y));
    cInput::AddEvent(move);
    while (cInputEvent* record = cInput::GetEvent())
        delete record;

    cStr target;
    int kind = cLinuxMain_ParseDroppedText(text, &target);
    if (kind == cLinuxMain_DropPath)
    {
        if (g_file_test(target.c_str(), G_FILE_TEST_EXISTS) &&
            !g_file_test(target.c_str(), G_FILE_TEST_IS_DIR))
        {
            cMain_OnDrop(target.c_str());
            RaiseWindow();
        }
        return;
    }
    if (kind != cLinuxMain_DropURL) return;
    cStr ext = target.GetFileExtension();
    cIO::ImageCodec* codec = ext.Length > 0 ? cIO::FindImageCodec(ext.c_str()) : nullptr;
    if (!codec || !IsWebURL(target))
    {
        cMain_OnDropURL(target.c_str());
        return;
    }
    bool decoded = false;
    if (cLinuxMain_DownloadDrop(target.c_str()))
    {
        cLinuxMain_DropFile.Pos = 0;
        decoded = codec->Decode(cLinuxMain_DropFile, &cMain_OnDropImage);
    }
    ReleaseDropBytes();
    if (!decoded)
    {
        cMain_OnDropImage.Free();
        return;
    }
    cMain_OnDrop(nullptr);
    RaiseWindow();
}

// ---- GTK handlers

gboolean cLinuxMain_DragDrop(GtkWidget* widget, GdkDragContext* context, int, int, unsigned time, void*)
{
    GList* offered = gdk_drag_context_list_targets(context);
    if (!offered) return FALSE;
    // The destination's defaults have already asked for the best registered
    // target; asking again would deliver the drop twice.
    if (gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE) return TRUE;
    gtk_drag_get_data(widget, context, GDK_POINTER_TO_ATOM(offered->data), time);
    return TRUE;
}

void cLinuxMain_DragDataReceived(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData* data, unsigned,
                                 unsigned, void*)
{
    const guchar* bytes = data ? gtk_selection_data_get_data(data) : nullptr;
    int length = data ? gtk_selection_data_get_length(data) : -1;
    if (bytes && length >= 0)
    {
        cStr text;
        text.Append(reinterpret_cast<const char*>(bytes), 0, length);
        cLinuxMain_HandleDroppedText(text.c_str(), x, y);
    }
    // Not finished here: the destination's defaults (GTK_DEST_DEFAULT_DROP)
    // finish every drop themselves once this handler returns, and a second
    // finish would reach the source as a second "drop finished".
}

} // namespace quorl
