// Internals shared by the file system's own source files: the one-time set-up,
// copies of the default source's folders, the URL test and the one listing
// primitive. Not for use outside io/cIO*.cpp.
#pragma once

#include "io/cIO.h"

namespace quorl
{
// Runs the set-up once; returns at once when it has run or is running.
void cIO_Init();
// Copies source 0's folders under the sources mutex; empty before source 0 exists.
void cIO_CopyDefaultFolders(cStr* folder, cStr* writeFolder);
// Source 0, read under the mutex; null before the set-up made it.
SourceFolder* cIO_DefaultSource();
// The program file's path without running the set-up (empty before it).
cStr cIO_CopyThisFilePathName();
// A symbolic link's whole target, however long; false when it cannot be read.
bool cIO_ReadLink(const char* link, cStr* target);
// The program file and its folder from the executable link, with a build-output
// suffix cut. Answers the table row that applied (0 for none), or -1 when the
// link cannot be read: the program is then empty and the folder the working one.
int cIO_ProgramFolder(const char* link, cStr* program, cStr* folder);
// Whether path lies inside folder: cStr::ComparePath over the folder's
// length (no case, '/' equal to '\', ending on a separator or the end; the
// folder lies inside itself). rest, when given, gets the text after the
// folder's length, empty when the path is no longer.
bool cIO_PathInside(const cStr& path, const cStr& folder, cStr* rest);
// "http://", "https://" or "ftp://" at the start, without case.
bool cIO_PathIsURL(const char* path);
// Whether the path opens with mode "rb" (a folder does too).
bool cIO_OpensForReading(const char* path);
// Replaces the list by one folder's files (folders false) or subfolders,
// each shown as shownFolder joined with the entry name.
void SearchItems_AbsolutePath(const char* folder, const char* shownFolder, cList<cStr>* list, bool folders);
// One read of a folder: appends its files to files and its subfolders to
// folders (either may be null), each shown as shownFolder joined with the name.
void cIO_ListFolder(const char* folder, const char* shownFolder, cList<cStr>* files, cList<cStr>* folders);
// Registers the built-in image codecs, in their fixed order.
void cIO_RegisterCodecs();
} // namespace quorl
