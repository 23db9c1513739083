// Whole image files compared, combined and offered as screenshots
// (cImageCompare.cpp). Both images of a pair are read through LoadImage and
// compared in Rgba8; only level 0, the first slice or face, is used. The
// screenshot calls run the shell's modal save dialog: main thread only.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{
class cImage;
class cVec2;

namespace cIO
{
// The first image at the bottom, 32 rows of transparent white, the second on top.
bool CombineImages(const char* first, const char* second, const char* output);
// True when no channel of any pixel differs by more than tolerance; each
// differing pixel is appended to differences (top-origin rows) when given,
// else the walk stops at the first.
bool CompareImages(const char* first, const char* second, int tolerance, cList<cVec2>* differences);
// Proposes "<date> <time with '-'><suffix>.jpg" in the last screenshot folder.
void SaveScreenShot(const cImage& image, const char* suffix);
// Grabs the rendered frame and offers it; nothing without a drawing area.
void MakeAndSaveScreenShot();
} // namespace cIO

// Sets the image dialogs' initial file to proposed and shows the save dialog
// (cScreenShotDialog.cpp; a test program may define its own).
bool cIO_ScreenShotDialog(const char* proposed, cStr* chosen);
} // namespace quorl
