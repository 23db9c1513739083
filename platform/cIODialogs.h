// The desktop functions of the file system and the shell functions behind
// them: file and folder dialogs with their remembered folders, the text-input
// popup and the clipboard (the shell's text rasterisation is in cMain.h).
// Without the shell's top-level window no dialog or popup is shown: they
// answer false and change nothing. No GTK types here (core and io include
// it). Main thread only. Sources: cIODialogs.cpp (the cIO front,
// preferences), cLinuxMainDialogs.cpp (choosers, filter, release of held
// keys), cLinuxMainMessageBox.cpp (popup), cLinuxMainClipboard.cpp.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{
class cImage;

namespace cIO
{
// ---- file and folder dialogs; true only when the user accepted

// One file; result is emptied before the dialog runs.
bool LoadFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                    const char* initialFile);
// Several files; results is emptied before the dialog runs.
bool LoadFileDialog(const char* title, const cList<cStr>& types, cList<cStr>* results, const char* prefKey,
                    const char* initialFile);
// The chosen name gets an extension of the types when it has none of them.
bool SaveFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                    const char* defaultType, const char* initialFile);
bool SelectFolderDialog(const char* title, cStr* result, const char* initialFolder);

// Image and XML dialogs that remember their last folder and file. A loaded
// path comes back relative to the default source folder, a saved one absolute.
// The image save dialog proposes a remembered name that ends in a codec's
// extension as it is, with that codec chosen; other names lose their extension.
bool LoadImageDialog(cStr* path);
bool SaveImageDialog(cStr* path);
bool LoadXmlDialog(cStr* path);
bool SaveXmlDialog(cStr* path);

// Named initial folders ("Image", "Xml"): keys compared byte for byte, the
// folder kept absolute. Without an entry the default source folder answers.
void SetFileDialogInitialFolder(const char* key, const char* folder);
cStr GetFileDialogInitialFolder(const char* key);
bool GetFileDialogPrefExists(const char* key);

// Remembered paths; null sets the empty text.
void SetModelAnimCameraBspDialogsInitialPath(const char* path);
void SetModelDialogInitialFile(const char* path);
void SetAnimDialogInitialFile(const char* path);
void SetBspDialogInitialFile(const char* path);
void SetCameraDialogInitialFile(const char* path);
void SetImageDialogInitialPath(const char* path);
void SetImageDialogInitialFile(const char* path);
void SetXmlDialogInitialPath(const char* path);
void SetXmlDialogInitialFile(const char* path);
cStr& GetModelAnimCameraBspDialogsInitialPath();
cStr& GetImageDialogInitialPath();
cStr& GetImageDialogInitialFile();
cStr& GetXmlDialogInitialPath();
cStr& GetXmlDialogInitialFile();

// ---- text input

// The one-line popup at the pointer; text gives the starting text and gets
// the accepted one. x, y and maxLength are not used on this platform.
bool InputString(int x, int y, cStr* text, int maxLength);
void ShowString(const cStr* text, int x, int y); // nothing on this platform
bool GetString(cStr* text);                      // false, text unchanged

// ---- clipboard (the CLIPBOARD selection)

void CopyToClipboard(const char* text);
// False with an empty text when the clipboard has none.
bool CopyFromClipboard(cStr* text);
// Depth, PVRTC, None and empty images put nothing there.
void CopyToClipboard(const cImage& image);
// False with a freed image when the clipboard holds no picture.
bool CopyFromClipboard(cImage* image);
} // namespace cIO

// ---- the shell's side

bool cLinuxMain_LoadFileDialog(const char* title, const cList<cStr>& types, cStr* result,
                               cList<cStr>* results, const char* prefKey, const char* initialFile);
bool cLinuxMain_SaveFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                               const char* defaultType, const char* initialFile);
bool cLinuxMain_SelectFolderDialog(const char* title, cStr* result, const char* initialFolder);
bool cLinuxMain_InputString(cStr* text);
// Queues a key release for every key code the key handler still marks held,
// in code order, and clears the marks: modal boxes swallow the real releases.
void cLinuxMain_ReleaseHeldKeys();
} // namespace quorl
