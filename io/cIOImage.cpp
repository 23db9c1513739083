// The image codec registry and image files: registration, the magic-number
// correction of extensions, LoadImage through the file system's sources and
// SaveImage. A name becomes relative only when it lies inside the default
// folder on a component boundary; a failed decode leaves the image empty.
#include "io/cIOImage.h"

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cIO.h"
#include "io/cIOLocal.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
cList<cIO::ImageCodecInfo>& Registry()
{
    static cList<cIO::ImageCodecInfo>* p = new cList<cIO::ImageCodecInfo>;
    return *p;
}

cIO::ImageCodecInfo* FindEntry(const char* name)
{
    cList<cIO::ImageCodecInfo>& reg = Registry();
    for (int i = 0; i < reg.Count(); i++)
        if (cStr::CompareNoCase(reg[i].Name.c_str(), name) == 0) return &reg[i];
    return nullptr;
}

// Restores the current-image name on every way out of LoadImage.
class ResourceGuard
{
  public:
    explicit ResourceGuard(const char* name) : Saved(cIO::LastOpenedResource())
    {
        cIO::LastOpenedResource() = name;
    }
    ~ResourceGuard() { cIO::LastOpenedResource() = Saved; }
    ResourceGuard(const ResourceGuard&) = delete;
    ResourceGuard& operator=(const ResourceGuard&) = delete;

  private:
    cStr Saved;
};

// Cuts the default folder off an absolute path that lies inside it, with the
// separators after it; any other path is left as it is.
void MakeRelativeToDefault(cStr* path)
{
    cStr folder, writeFolder;
    cIO_CopyDefaultFolders(&folder, &writeFolder);
    while (folder.Length > 1 &&
           (folder.c_str()[folder.Length - 1] == '/' || folder.c_str()[folder.Length - 1] == '\\'))
        folder.Copy(folder.c_str(), 0, folder.Length - 1);
    cStr rest;
    if (folder.Length == 0 || !cIO_PathInside(*path, folder, &rest)) return;
    rest.TrimStart("\\/");
    *path = rest;
}
} // namespace

namespace cIO
{

cStr& ImageCodecInfo::ErrorMessage()
{
    static cStr* p = new cStr;
    return *p;
}

cStr& LastOpenedResource()
{
    static cStr* p = new cStr;
    return *p;
}

bool AddCodec(const char* name, ImageCodec* codec)
{
    cIO_Init();
    if (!name || !codec || FindEntry(name)) return false;
    ImageCodecInfo info;
    info.Name = name;
    info.Codec = codec;
    Registry().Add(info, 1);
    cLog::Message("Added \"%s\" image codec.", name);
    return true;
}

const cList<ImageCodecInfo>& GetImageCodecs()
{
    cIO_Init();
    return Registry();
}

ImageCodec* FindImageCodec(const char* name)
{
    cIO_Init();
    if (!name) return nullptr;
    ImageCodecInfo* e = FindEntry(name);
    return e ? e->Codec : nullptr;
}

bool GetActualFileExtensionByMagic(unsigned magic, cStr& extension)
{
    // Codecs see the extension in one spelling, upper case, whatever the
    // file name used.
    cStr upper(extension);
    for (int i = 0; i < upper.Length; i++)
        if (upper.Buffer[i] >= 'a' && upper.Buffer[i] <= 'z')
            upper.Buffer[i] = (char)(upper.Buffer[i] - 'a' + 'A');
    cList<ImageCodecInfo>& reg = Registry();
    for (int i = 0; i < reg.Count(); i++)
        if (cStr::CompareNoCase(reg[i].Name.c_str(), upper.c_str()) == 0 &&
            reg[i].Codec->CheckMagic(magic, upper.c_str()) == 1)
            return true;
    for (int i = 0; i < reg.Count(); i++)
        if (reg[i].Codec->CheckMagic(magic, reg[i].Name.c_str()) == 1)
        {
            extension = reg[i].Name;
            return false;
        }
    return true;
}

bool GetActualFileExtensionByMagic(const char* path, cStr& extension)
{
    cStr abs = EnsureAbsolutePath(path);
    ReplaceReadPath(&abs);
    extension = abs.GetFileExtension();
    cFileDisk disk;
    if (!disk.Open(abs.c_str(), cFileDisk::Mode::Read)) return false;
    unsigned char bytes[4] = {0, 0, 0, 0};
    size_t got = fread(bytes, 1, 4, disk.File);
    (void)got;
    disk.Close();
    unsigned magic = cCodecBytes::Get32(bytes);
    cStr kept(extension);
    bool result = GetActualFileExtensionByMagic(magic, extension);
    // Case-sensitive on purpose, unlike the loader's "temp" rule: only a
    // lower-case "temp" extension goes without the message.
    if (!result && !kept.Contains("temp", false))
    {
        cStr name(path ? path : "");
        cStr& msg = ImageCodecInfo::ErrorMessage();
        msg = "Incorrect extension of ";
        msg.Append(name.GetFileName());
        msg.Append(".\n The file looks like ");
        msg.Append(extension);
        msg.Append(".");
    }
    return result;
}

bool LoadImage(const char* name, cImage* image)
{
    ResourceGuard guard(name ? name : "");
    cIO_Init();
    cStr rel = EnsureAbsolutePath(name);
    MakeRelativeToDefault(&rel);

    cStr ext = rel.GetFileExtension();
    if (ext.Contains("temp", true))
    {
        cStr base(rel);
        base.RemoveFileExtension();
        ext = base.GetFileExtension();
    }

    cFile file;
    if (!LoadFile(rel.c_str(), &file, false)) return false;
    unsigned magic = 0;
    if (file.GetSize() >= 4) magic = cCodecBytes::Get32(&file.Data[0]);
    file.Pos = 0;
    GetActualFileExtensionByMagic(magic, ext);

    ImageCodecInfo* e = FindEntry(ext.c_str());
    bool ok = false;
    if (e)
    {
        ok = e->Codec->Decode(file, image);
        if (!ok) image->Free();
    }
    if (!ok) cLog::Warning("Can't decode image file \"%s\"", rel.c_str());
    return ok;
}

bool SaveImage(const char* path, const cImage& image)
{
    cIO_Init();
    if (!path) return false;
    cStr ext = cStr(path).GetFileExtension();
    if (ext.Length == 0) return false;
    ImageCodecInfo* e = FindEntry(ext.c_str());
    if (!e) return false;
    cFile file;
    file.Name = path;
    if (!e->Codec->Encode(image, &file))
    {
        cLog::Warning("Can't encode image \"%s\"", path);
        return false;
    }
    if (file.GetSize() == 0) return true;
    return SaveFile(path, &file.Data[0], (size_t)file.GetSize(), false, true);
}

} // namespace cIO
} // namespace quorl
