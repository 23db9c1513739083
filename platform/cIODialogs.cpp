// The file system's dialog front: plain forwards to the shell's choosers, the
// image and XML dialogs that remember their last folder and file, the named
// initial folders, and the text-input entries. The remembered texts and the
// preference list are made on first use and kept for the process. The shell
// answers false without its window, and then nothing here changes.
#include "platform/cIODialogs.h"

#include "io/cIO.h"
#include "io/cIOImage.h"

namespace quorl
{
namespace
{
// One named initial folder.
struct cIO_FileDialogPref
{
    cStr Key;
    cStr Folder; // absolute
};

// The named initial folders, in the order first set; entries are never removed.
cList<cIO_FileDialogPref>& cIO_FileDialogPrefs()
{
    static cList<cIO_FileDialogPref>* p = new cList<cIO_FileDialogPref>;
    return *p;
}

// The remembered paths, each made with its start value on first use.
#define QUORL_REMEMBERED(name, start)                                                                        \
    cStr& name()                                                                                             \
    {                                                                                                        \
        static cStr* p = new cStr(start);                                                                    \
        return *p;                                                                                           \
    }
QUORL_REMEMBERED(cIO_ModelAnimCameraBspDialogsInitialPath, "Models")
QUORL_REMEMBERED(cIO_ModelDialogInitialFile, "")
QUORL_REMEMBERED(cIO_AnimDialogInitialFile, "")
QUORL_REMEMBERED(cIO_BspDialogInitialFile, "")
QUORL_REMEMBERED(cIO_CameraDialogInitialFile, "")
QUORL_REMEMBERED(cIO_ImageDialogInitialPath, "data/Textures")
QUORL_REMEMBERED(cIO_ImageDialogInitialFile, "")
QUORL_REMEMBERED(cIO_XmlDialogInitialPath, "Xmls")
QUORL_REMEMBERED(cIO_XmlDialogInitialFile, "")
#undef QUORL_REMEMBERED

int FindPref(const char* key)
{
    const cList<cIO_FileDialogPref>& prefs = cIO_FileDialogPrefs();
    for (int i = 0; i < prefs.Count(); i++)
        if (cStr::Compare(prefs[i].Key.c_str(), key) == 0) return i;
    return -1;
}

cList<cStr> ImageTypes()
{
    cList<cStr> types;
    const cList<cIO::ImageCodecInfo>& codecs = cIO::GetImageCodecs();
    for (int i = 0; i < codecs.Count(); i++)
        types.Add(codecs[i].Name);
    return types;
}

// Where a load or save dialog of one kind starts: the remembered file's
// folder (and the file, as name or as base) or else the remembered folder.
void StartPlace(const cStr& file, const cStr& folder, bool baseOnly, cStr* startFolder, cStr* startName)
{
    if (file.Length > 0)
    {
        *startFolder = file.GetFilePath();
        *startName = baseOnly ? file.GetFileBase() : file.GetFileName();
    }
    else
    {
        *startFolder = folder;
        startName->Clear();
    }
}

bool LoadKind(const char* title, const cList<cStr>& types, const char* key, cStr& initialPath,
              cStr& initialFile, cStr* path)
{
    if (!path) return false;
    cStr folder, name;
    StartPlace(initialFile, initialPath, false, &folder, &name);
    cIO::SetFileDialogInitialFolder(key, folder.c_str());
    if (!cLinuxMain_LoadFileDialog(title, types, path, nullptr, key, name.c_str())) return false;
    initialPath = path->GetFilePath();
    initialFile = *path;
    path->RemoveFileAbsPath(cIO::GetDefaultSourceFolder().c_str());
    return true;
}

// The index of the type that names the file's extension (without case), or -1.
int TypeOfExtension(const cStr& file, const cList<cStr>& types)
{
    const cStr extension = file.GetFileExtension();
    if (extension.Length == 0) return -1;
    for (int i = 0; i < types.Count(); i++)
        if (cStr::CompareNoCase(extension.c_str(), types[i].c_str()) == 0) return i;
    return -1;
}

// keepKnownType: a remembered file whose extension is one of the types is
// proposed whole with that type preselected (a screenshot's ".jpg" stays a
// JPEG); any other name is proposed as its base with the first type.
bool SaveKind(const char* title, const cList<cStr>& types, const char* key, cStr& initialPath,
              cStr& initialFile, bool keepKnownType, cStr* path)
{
    if (!path) return false;
    cStr folder, name;
    StartPlace(initialFile, initialPath, true, &folder, &name);
    cIO::SetFileDialogInitialFolder(key, folder.c_str());
    const char* defaultType = types.Count() > 0 ? types[0].c_str() : "";
    const int known = keepKnownType ? TypeOfExtension(initialFile, types) : -1;
    if (known >= 0)
    {
        name = initialFile.GetFileName();
        defaultType = types[known].c_str();
    }
    if (!cLinuxMain_SaveFileDialog(title, types, path, key, defaultType, name.c_str())) return false;
    initialPath = path->GetFilePath();
    initialFile = *path;
    return true;
}

cList<cStr> XmlTypes()
{
    cList<cStr> types;
    types.Add(cStr("Xml"));
    return types;
}
} // namespace

// ---- forwards

bool cIO::LoadFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                         const char* initialFile)
{
    return cLinuxMain_LoadFileDialog(title, types, result, nullptr, prefKey, initialFile);
}

bool cIO::LoadFileDialog(const char* title, const cList<cStr>& types, cList<cStr>* results,
                         const char* prefKey, const char* initialFile)
{
    return cLinuxMain_LoadFileDialog(title, types, nullptr, results, prefKey, initialFile);
}

bool cIO::SaveFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                         const char* defaultType, const char* initialFile)
{
    return cLinuxMain_SaveFileDialog(title, types, result, prefKey, defaultType, initialFile);
}

bool cIO::SelectFolderDialog(const char* title, cStr* result, const char* initialFolder)
{
    return cLinuxMain_SelectFolderDialog(title, result, initialFolder);
}

// ---- image and XML dialogs

bool cIO::LoadImageDialog(cStr* path)
{
    return LoadKind("Load Image File", ImageTypes(), "Image", cIO_ImageDialogInitialPath(),
                    cIO_ImageDialogInitialFile(), path);
}

bool cIO::SaveImageDialog(cStr* path)
{
    return SaveKind("Save Image File", ImageTypes(), "Image", cIO_ImageDialogInitialPath(),
                    cIO_ImageDialogInitialFile(), true, path);
}

bool cIO::LoadXmlDialog(cStr* path)
{
    return LoadKind("Load Xml File", XmlTypes(), "Xml", cIO_XmlDialogInitialPath(),
                    cIO_XmlDialogInitialFile(), path);
}

bool cIO::SaveXmlDialog(cStr* path)
{
    return SaveKind("Save Xml File", XmlTypes(), "Xml", cIO_XmlDialogInitialPath(),
                    cIO_XmlDialogInitialFile(), false, path);
}

// ---- preferences

void cIO::SetFileDialogInitialFolder(const char* key, const char* folder)
{
    if (!key) key = "";
    cStr absolute = EnsureAbsolutePath(folder);
    int i = FindPref(key);
    if (i >= 0)
    {
        cIO_FileDialogPrefs()[i].Folder = absolute;
        return;
    }
    cIO_FileDialogPref pref;
    pref.Key = key;
    pref.Folder = absolute;
    cIO_FileDialogPrefs().Add(pref);
}

cStr cIO::GetFileDialogInitialFolder(const char* key)
{
    int i = FindPref(key ? key : "");
    if (i >= 0) return cIO_FileDialogPrefs()[i].Folder;
    cStr folder = GetDefaultSourceFolder();
    ReplaceReadPath(&folder);
    return folder;
}

bool cIO::GetFileDialogPrefExists(const char* key)
{
    return FindPref(key ? key : "") >= 0;
}

// ---- remembered paths

void cIO::SetModelAnimCameraBspDialogsInitialPath(const char* path)
{
    cIO_ModelAnimCameraBspDialogsInitialPath() = path;
}

void cIO::SetModelDialogInitialFile(const char* path)
{
    cIO_ModelDialogInitialFile() = path;
}

void cIO::SetAnimDialogInitialFile(const char* path)
{
    cIO_AnimDialogInitialFile() = path;
}

void cIO::SetBspDialogInitialFile(const char* path)
{
    cIO_BspDialogInitialFile() = path;
}

void cIO::SetCameraDialogInitialFile(const char* path)
{
    cIO_CameraDialogInitialFile() = path;
}

void cIO::SetImageDialogInitialPath(const char* path)
{
    cIO_ImageDialogInitialPath() = path;
}

void cIO::SetImageDialogInitialFile(const char* path)
{
    cIO_ImageDialogInitialFile() = path;
}

void cIO::SetXmlDialogInitialPath(const char* path)
{
    cIO_XmlDialogInitialPath() = path;
}

void cIO::SetXmlDialogInitialFile(const char* path)
{
    cIO_XmlDialogInitialFile() = path;
}

cStr& cIO::GetModelAnimCameraBspDialogsInitialPath()
{
    return cIO_ModelAnimCameraBspDialogsInitialPath();
}

cStr& cIO::GetImageDialogInitialPath()
{
    return cIO_ImageDialogInitialPath();
}

cStr& cIO::GetImageDialogInitialFile()
{
    return cIO_ImageDialogInitialFile();
}

cStr& cIO::GetXmlDialogInitialPath()
{
    return cIO_XmlDialogInitialPath();
}

cStr& cIO::GetXmlDialogInitialFile()
{
    return cIO_XmlDialogInitialFile();
}

// ---- text input

bool cIO::InputString(int, int, cStr* text, int)
{
    return cLinuxMain_InputString(text);
}

void cIO::ShowString(const cStr*, int, int) {}

bool cIO::GetString(cStr*)
{
    return false;
}
} // namespace quorl
