// The offline shader precompile tool: every permutation of every "hlsl"
// source below data/Shaders goes through an external compiler into a cache
// folder, with an index "Cache.txt" (written in every run, empty when nothing
// compiled). The compiler is started with an argument vector and waited for;
// a stage counts only on exit 0 with its object file present. The cache
// folder is never the program's folder, and clearing it deletes only the
// files this tool writes.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cList.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "render/cRender.h"
#include "render/cRenderPrecompile.h"

extern char** environ;

namespace quorl
{

namespace
{

struct cPlatform
{
    const char* CacheFolder;
    const char* Compiler;
    // Argument words; SRC and OBJ are replaced inside each word.
    std::vector<const char*> VertexArgs, PixelArgs;
};

const cPlatform& Platform(int platform)
{
    static const cPlatform table[2] = {
        {"Shaders/PC",
         "../Libs/PrecompileShaders/PC.exe",
         {"/T", "vs_3_0", "/Fo", "OBJ", "SRC"},
         {"/T", "ps_3_0", "/Fo", "OBJ", "SRC"}},
        // Its own folder: clearing the program's folder would delete the program.
        {"Shaders/Platform1",
         "../Libs/PrecompileShaders/Xbox360.exe",
         {"SRC", "/Tvs_3_0", "/FoOBJ"},
         {"SRC", "/Tps_3_0", "/FoOBJ"}},
    };
    return table[platform];
}

std::string ReplaceAll(std::string text, const std::string& find, const std::string& with)
{
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
        text.replace(at, find.size(), with);
    return text;
}

// Spawns the compiler and waits; true on exit status 0 with the object written.
bool RunCompiler(const cStr& program, const std::vector<const char*>& words, const cStr& src, const cStr& obj)
{
    std::vector<std::string> args{program.c_str()};
    for (const char* w : words)
        args.push_back(ReplaceAll(ReplaceAll(w, "SRC", src.c_str()), "OBJ", obj.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    cIO::RemoveFile(obj.c_str());
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && cIO::FileExists(obj.c_str());
}

bool IsOwnFile(const cStr& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    const char* base = slash ? slash + 1 : path.c_str();
    const size_t n = strlen(base);
    if (!strcmp(base, "Cache.txt") || !strcmp(base, "Temp.txt")) return true;
    return n > 3 && (!strcmp(base + n - 3, ".VS") || !strcmp(base + n - 3, ".PS"));
}

bool IsStageMarker(const char* line)
{
    return !strcmp(line, "// Vertex shader") || !strcmp(line, "// Fragment shader") ||
           !strcmp(line, "// Pixel shader");
}

struct cPermutation
{
    cStr Line;
    cStr Defines;
};

// The block after an exact "// Precompile" line up to the first exact stage
// marker; false when the source has no such line.
bool ReadPermutations(const cFile& file, cList<cPermutation>* out)
{
    cStr line;
    bool found = false;
    while (!found && file.ReadString(&line, "\r\n"))
        found = !strcmp(line.c_str(), "// Precompile");
    if (!found) return false;
    while (file.ReadString(&line, "\r\n"))
    {
        if (IsStageMarker(line.c_str())) break;
        cList<cStr> tokens;
        cStr::Split(line.c_str(), &tokens, " ,;\t");
        if (tokens.Count() == 0 || !strncmp(tokens[0].c_str(), "//", 2)) continue;
        cPermutation p;
        if (strcmp(tokens[0].c_str(), "nullptr"))
            for (int i = 0; i < tokens.Count(); i++)
                p.Defines.AppendFormat("#define %s\r\n", tokens[i].c_str());
        bool seen = false;
        for (int i = 0; i < out->Count() && !seen; i++)
            seen = !strcmp((*out)[i].Defines.c_str(), p.Defines.c_str());
        if (seen) continue;
        p.Line = line;
        p.Line.TrimStart(" ");
        p.Line.TrimEnd(" ");
        out->Add(p);
    }
    return true;
}

} // namespace

std::string cRender_PrecompiledName(int file, int permutation)
{
    std::string perm = std::to_string(permutation);
    if (perm.size() < 4) perm.insert(0, 4 - perm.size(), '0');
    std::string name = std::to_string(file) + perm;
    name.erase(0,
               name.find_first_not_of('0') == std::string::npos ? name.size() : name.find_first_not_of('0'));
    if (name.size() < 8) name.insert(0, 8 - name.size(), '0');
    return name;
}

void cRender::PrecompileShaders(int platform)
{
    if (platform < 0 || platform > 1)
    {
        cLog::Warning("No shader precompiler for platform %d", platform);
        return;
    }
    const cPlatform& p = Platform(platform);
    const cStr cache(p.CacheFolder);
    if (cache.Length == 0) return;
    cStr temp(cache.c_str());
    temp.AppendPath("Temp.txt");
    temp = cIO::EnsureAbsolutePath(temp.c_str());

    cList<cStr> old;
    cIO::SearchFiles(cache.c_str(), &old, false);
    for (int i = 0; i < old.Count(); i++)
        if (IsOwnFile(old[i])) cIO::RemoveFile(old[i].c_str());
    cIO::CreatePath((std::string(cache.c_str()) + "/").c_str(), false);

    const cStr program = cIO::EnsureAbsolutePath(p.Compiler);
    cList<cStr> sources;
    cIO::SearchFilesRecursive("data/Shaders", &sources, "hlsl");
    cStr index;
    for (int f = 0; f < sources.Count(); f++)
    {
        const char* source = sources[f].c_str();
        cFile file;
        if (!cIO::LoadFile(source, &file, false)) continue;
        cList<cPermutation> perms;
        if (!ReadPermutations(file, &perms) || perms.Count() == 0) continue;
        cStr vs, gs, tcs, tes, fs;
        int lines[5];
        Stub::LoadShader(source, &vs, &gs, &tcs, &tes, &fs, &lines[0], &lines[1], &lines[2], &lines[3],
                         &lines[4]);
        for (int m = 0; m < perms.Count(); m++)
        {
            const cPermutation& perm = perms[m];
            const std::string name = cRender_PrecompiledName(f, m);
            std::string text = std::string(perm.Defines.c_str()) + vs.c_str();
            cIO::SaveFile(temp.c_str(), text.c_str(), text.size(), false, true);
            cStr obj = cIO::EnsureAbsolutePath((std::string(cache.c_str()) + "/" + name + ".VS").c_str());
            if (!RunCompiler(program, p.VertexArgs, temp, obj))
            {
                cLog::Warning("Can't compile vertex shader \"%s\"%s%s", source, "\r\n", perm.Line.c_str());
                continue;
            }
            text = std::string(perm.Defines.c_str()) + fs.c_str();
            cIO::SaveFile(temp.c_str(), text.c_str(), text.size(), false, true);
            obj.SetFileExtension("PS");
            if (!RunCompiler(program, p.PixelArgs, temp, obj))
            {
                cLog::Warning("Can't compile pixel shader \"%s\"%s%s", source, "\r\n", perm.Line.c_str());
                continue;
            }
            index.AppendFormat("%s\r\n%s\r\n%s\r\n", source, perm.Line.c_str(), name.c_str());
        }
    }
    // Always written: an empty index says that the run compiled nothing.
    cStr indexPath(cache.c_str());
    indexPath.AppendPath("Cache.txt");
    cIO::SaveFile(indexPath.c_str(), index.c_str(), (size_t)index.Length, false, true);
    cIO::RemoveFile(temp.c_str());
}

} // namespace quorl
